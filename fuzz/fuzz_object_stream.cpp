// A binary object stream of any registered class: lists, hash maps and sets,
// the value types and the containers, read through their own stream bodies.
// What was read is written again, as Clone and saving would.

#include <exception>

#include "FuzzSupport.h"
#include "persistence/VelquinContainers.h"
#include "persistence/VelquinLists.h"
#include "persistence/VelquinMaps.h"
#include "persistence/VelquinSets.h"
#include "persistence/VelquinTypes.h"

namespace {

// The object is written through a 4096-byte buffer into memory; the inner block ends the writers
// before Data is taken, and Flush pushes out the last buffered bytes.
std::vector<uint8_t> Written(TVelquinObject* object) {
  TVelquinMemoryStream memory;
  {
    TVelquinStreamWriter bytes(memory, 4096);
    TVelquinObjectWriter writer(bytes);
    writer.WriteObject(object);
    bytes.Flush();
  }
  return memory.Data();
}

// One seed per container kind; each object is freed right after it is written.
fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  auto add = [&](const std::string& name, TVelquinObject* object) {
    seeds.emplace_back(name, Written(object));
    VelquinFree(object);
  };
  auto* map = new TVelquinHashMap;
  map->Put("eins", new TVelquinString("M\xFCller"));
  map->Put(42, new TVelquinLongInt(-7));
  // The keys are a text, an integer, a GUID and an object, and the last entry has a nil value, so
  // every kind of key and an empty value appear.
  map->Put(TGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, new TVelquinDouble(1.5));
  map->Put(new TVelquinString("nil"), nullptr);
  add("hash-map", map);
  auto* set = new TVelquinHashSet;
  // The set includes an empty text and non-ASCII bytes.
  for (const char* text : {"a", "b", "\xE4\xF6\xFC", ""}) set->Add(new TVelquinString(text));
  set->Add(new TVelquinInt64(-1));
  add("hash-set", set);
  auto* texts = new TVelquinStringArray(8);
  for (const char* text : {"x", "", "y;z"}) texts->Add(text);
  add("string-array", texts);
  auto* numbers = new TVelquinIntegerArray;
  // Zero, -1 and both int32 extremes are covered.
  for (int32_t n : {0, -1, 2147483647, -2147483647 - 1}) numbers->Add(n);
  add("integer-array", numbers);
  auto* matrix = new TVelquinShortIntMatrix(3, 4);
  matrix->SetCell(2, 3, -128);
  add("matrix", matrix);
  // An empty matrix seed covers zero rows and columns.
  add("empty-matrix", new TVelquinShortIntMatrix);
  auto* stack = new TVelquinStack;
  stack->List().Add(new TVelquinBoolean(true));
  stack->List().Add(new TVelquinChar('x'));
  add("stack", stack);
  auto* queue = new TVelquinQueue;
  queue->List().Add(new TVelquinCurrency(12.3456L));
  add("queue", queue);
  // Every value type in one list, one element twice (a back-reference).
  auto* list = new TVelquinArrayList;
  auto* shared = new TVelquinString("zweimal");
  for (TVelquinObject* value : std::initializer_list<TVelquinObject*>{
           new TVelquinBoolean(true), new TVelquinChar('c'), new TVelquinSmallInt(-300),
           new TVelquinShortInt(-5), new TVelquinLongInt(70000), new TVelquinInt64(-1),
           new TVelquinByte(255), new TVelquinWord(65535), new TVelquinLongWord(4000000000u),
           new TVelquinSingle(0.1f), new TVelquinDouble(-0.0), new TVelquinExtended(1e4000L),
           new TVelquinDateTime(40361.5), new TVelquinCurrency(-1.5L), shared,
           new TVelquinGuid(TGuid{0xFFFFFFFF, 0, 0xFFFF, {}}), nullptr}) {
    list->Add(value);
  }
  // AddRef gives the second slot in the list its own reference, because the same string is added
  // twice and the writer must emit a back-reference for the second one.
  shared->AddRef();
  list->Add(shared);
  auto* nested = new TVelquinLinkedList;
  nested->Add(new TVelquinString("innen"));
  list->Add(nested);
  add("value-types-in-a-list", list);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVelquinOwned<TVelquinPersistent> object;
  try {
    TVelquinMemoryStream memory(fuzz::Bytes(data, size));
    TVelquinStreamReader bytes(memory, 4096);
    TVelquinObjectReader reader(bytes);
    // Only a stream that reads completely goes on to be written; any exception while reading ends
    // the run as a refusal.
    object.reset(reader.ReadObject());
  } catch (const std::exception&) {
    return 0;
  }
  try {
    // The written bytes are discarded; all that matters is that writing either finishes or throws.
    Written(object.get());
  } catch (const std::exception&) {
    // Some classes refuse to be written; refusing is fine, crashing is not.
  }
  return 0;
}

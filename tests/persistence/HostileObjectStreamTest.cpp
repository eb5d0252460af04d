// Object streams found by fuzzing that once crashed, hung or leaked; each is
// now a load error or reads correctly. The sanitizer build runs these too,
// where a leak fails the test.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClasses.h"
#include "persistence/VelquinLists.h"
#include "persistence/VelquinMaps.h"
#include "persistence/VelquinSets.h"
#include "persistence/VelquinTypes.h"

namespace {

// Little-endian pieces of a stream.
class TStreamBytes {
 public:
  TStreamBytes& U32(uint32_t v) { return Raw(&v, 4); }
  TStreamBytes& F64(double v) { return Raw(&v, 8); }
  TStreamBytes& Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  // A new object: its number and class name; the body follows.
  TStreamBytes& Object(uint32_t identity, const std::string& cls) { return U32(identity).Str(cls); }
  TStreamBytes& ListHeader() { return Str("True").Str("dupAccept").Str("False"); }
  std::vector<uint8_t> Bytes;

 private:
  TStreamBytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
    return *this;
  }
};

// The object read, or nullptr when the stream was refused.
TVelquinOwned<TVelquinPersistent> Read(const std::vector<uint8_t>& bytes) {
  TVelquinMemoryStream memory(bytes);
  TVelquinStreamReader stream(memory, 4096);
  TVelquinObjectReader reader(stream);
  try {
    return TVelquinOwned<TVelquinPersistent>(reader.ReadObject());
  } catch (const EVelquinException&) {
    return nullptr;
  }
}

// A collection that holds itself would own itself and never be freed.
TEST(HostileObjectStream, ACollectionContainingItselfIsRefused) {
  struct Case {
    const char* Name;
    TStreamBytes Stream;
  };
  Case cases[] = {
      {"list", TStreamBytes().Object(1, "TVelquinArrayList").ListHeader().U32(1).U32(1)},
      {"list inside a list holding the outer one", TStreamBytes()
                                                       .Object(1, "TVelquinArrayList")
                                                       .ListHeader()
                                                       .U32(1)
                                                       .Object(2, "TVelquinLinkedList")
                                                       .ListHeader()
                                                       .U32(1)
                                                       .U32(1)},
      {"hash set",
       TStreamBytes().Object(1, "TVelquinHashSet").U32(16).F64(0.75).Str("True").U32(1).U32(1)},
      {"hash map as its own value", TStreamBytes()
                                        .Object(1, "TVelquinHashMap")
                                        .U32(16)
                                        .F64(0.75)
                                        .U32(1)
                                        .Object(2, "TVelquinString")
                                        .Str("k")
                                        .U32(1)},
      {"stack", TStreamBytes().Object(1, "TVelquinStack").ListHeader().U32(1).U32(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.Stream.Bytes), nullptr) << c.Name;
  }
}

// An object met again after its body was read is shared, not refused.
TEST(HostileObjectStream, AnObjectReadEarlierMayBeReferencedAgain) {
  TStreamBytes s;
  s.Object(1, "TVelquinArrayList").ListHeader().U32(3);
  s.Object(2, "TVelquinString").Str("geteilt").U32(2);
  s.Object(3, "TVelquinArrayList").ListHeader().U32(1).U32(2);
  auto object = Read(s.Bytes);
  ASSERT_NE(object, nullptr);
  auto* list = dynamic_cast<TVelquinArrayList*>(object.get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetItem(0), list->GetItem(1));
  auto* inner = dynamic_cast<TVelquinArrayList*>(list->GetItem(2));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetItem(0), list->GetItem(0));
}

}  // namespace

/*
 * Exercises TVelquinHashMap through counted probe keys and values: construction and doubling
 * growth, Put, Get and RemoveKey under the map's key and value ownership, lookup by equality with
 * nil and convenience keys, bucket iteration and removal through the iterator, and the stream form
 * of capacity, load factor, count and object references. Each MapTest registers the probe classes
 * so streams can name them and resets the live counter. TearDown then checks that every probe made
 * was freed exactly once. Stream bytes are built by hand from Int, Dbl, Str and ProbeRef, so the
 * tests fix the exact layout written and read.
 */
#include "persistence/VelquinMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinHash.h"
#include "persistence/VelquinTypes.h"

namespace {

// Key and value that count their live instances and compare by number, so
// that equal but distinct keys can be told apart and every test can see a
// leak or a double free.
class TMapProbe : public TVelquinPersistent {
  VELQUIN_CLASS(TMapProbe)
 public:
  explicit TMapProbe(int32_t value = 0) : Value(value) { ++Alive; }
  ~TMapProbe() override { --Alive; }
  // The hash is the number itself, so bucket order can be predicted: with 16 buckets probe 17
  // shares bucket 1 with probe 1.
  uint32_t HashCode() const override { return static_cast<uint32_t>(Value); }
  bool Equals(const TVelquinObject* other) const override {
    // The dynamic_cast makes objects of any other class unequal, and nil too.
    const auto* probe = dynamic_cast<const TMapProbe*>(other);
    return probe && probe->Value == Value;
  }

  int32_t Value;
  // The counter is static and shared by all tests, so MapTest::SetUp resets it and TearDown
  // requires it back at 0.
  static inline int Alive = 0;
};

const TVelquinClass& TMapProbe::StaticClass() {
  // Publishes Value as an Int32 property. That is the field a probe's stream body carries, written
  // after its id and class name as ProbeRef builds it.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TMapProbe>("TMapProbe", &TVelquinPersistent::StaticClass())
          .Int32("Value", &TMapProbe::Value)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TMapProbe)

// A map that owns neither keys nor values, as a class of the program may
// declare it.
class TMapProbeIndex : public TVelquinHashMap {
  VELQUIN_CLASS(TMapProbeIndex)
 public:
  // Ownership is switched off in the constructor, so a map made by new or by the class factory is
  // non-owning before any entry arrives.
  TMapProbeIndex() {
    SetKeysOwned(false);
    SetValuesOwned(false);
  }
};

const TVelquinClass& TMapProbeIndex::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TMapProbeIndex>("TMapProbeIndex", &TVelquinHashMap::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TMapProbeIndex)

TMapProbe* Probe(int32_t value) { return new TMapProbe(value); }
int32_t ValueOf(TVelquinObject* object) {
  // Gives -1 for nil so a missing value can be compared as a number. Any non-nil object is taken
  // to be a TMapProbe.
  return object ? static_cast<TMapProbe*>(object)->Value : -1;
}

// Stream pieces.
std::vector<uint8_t> Int(int32_t value) {
  // Copies the four bytes in host byte order, the order the saved streams in these tests match.
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}
std::vector<uint8_t> Dbl(double value) {
  std::vector<uint8_t> out(8);
  std::memcpy(out.data(), &value, 8);
  return out;
}
std::vector<uint8_t> Str(const std::string& text) {
  // A text is its length as a 4-byte integer followed by its bytes, with no terminator, so "ab"
  // takes 6 bytes.
  std::vector<uint8_t> out(4 + text.size());
  const auto length = static_cast<int32_t>(text.size());
  std::memcpy(out.data(), &length, 4);
  std::memcpy(out.data() + 4, text.data(), text.size());
  return out;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> ProbeRef(int32_t id, int32_t value) {
  // One object written in full: its reference id, its class name, then its published Value. Later
  // mentions of the same object are just Int(id), and Int(0) stands for nil, as the stream tests
  // below use them.
  return Cat({Int(id), Str("TMapProbe"), Int(value)});
}

std::vector<uint8_t> Save(TVelquinPersistent& object) {
  TVelquinMemoryStream stream;
  object.SaveToStream(stream);
  return stream.Data();
}
void Load(TVelquinPersistent& object, std::vector<uint8_t> bytes) {
  TVelquinMemoryStream stream(std::move(bytes));
  object.LoadFromStream(stream);
}

template <class F>
std::string MapErrorOf(F&& action) {
  // Only EVelquinMapError is caught, so any other exception still fails the test. An action that
  // throws nothing yields "<no error>".
  try {
    action();
  } catch (const EVelquinMapError& e) {
    return e.message();
  }
  return "<no error>";
}

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration lets reading a stream turn the class name "TMapProbe" back into an object.
    VelquinClassRegistry().RegisterClass(TMapProbe::StaticClass());
    VelquinClassRegistry().RegisterClass(TMapProbeIndex::StaticClass());
    TMapProbe::Alive = 0;
  }
  void TearDown() override { EXPECT_EQ(TMapProbe::Alive, 0) << "keys or values leaked or lost"; }
};

// ---- hashing ----------------------------------------------------------------

TEST(VelquinELFHashTest, HashesTextsLikeTheELFSymbolTable) {
  // Values follow the ELF hash. For example, "AB" gives 65 * 16 + 66 = 1106.
  const struct {
    std::string text;
    uint32_t hash;
  } cases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 1106},
      {"\xFF", 255},  // bytes count unsigned
      {"TVelquinHashMap", 45167712},
      {"abcdefghijklmnop", 196715280},  // long enough to fold the top bits back
  };
  for (const auto& c : cases) {
    // The free function and the hash object's HashCode must give the same number.
    EXPECT_EQ(VelquinELFHash(c.text), c.hash) << c.text;
    EXPECT_EQ(TVelquinELFHash(c.text).HashCode(), c.hash) << c.text;
  }
  // Hash objects compare by their text, case-sensitively.
  EXPECT_TRUE(TVelquinELFHash("x").Equals(std::make_unique<TVelquinELFHash>("x").get()));
  EXPECT_FALSE(TVelquinELFHash("x").Equals(std::make_unique<TVelquinELFHash>("X").get()));
}

// ---- construction and growth --------------------------------------------------

TEST_F(MapTest, CapacityIsAPowerOfTwoWithTheThresholdFromTheLoadFactor) {
  // Requested capacities round up to a power of two, and the threshold is capacity times load
  // factor, cut to an integer. For example, 20 gives 32 and 32 * 0.75 = 24, and 0 gives 1 with
  // 0.75 cut to 0. An infinite load factor caps the threshold at INT32_MAX.
  const struct {
    int32_t capacity;
    double loadFactor;
    int32_t expectedCapacity;
    int32_t expectedThreshold;
  } cases[] = {
      {0, 0.75, 1, 0},    {1, 0.75, 1, 0},
      {16, 0.75, 16, 12}, {20, 0.75, 32, 24},
      {3, 2.0, 4, 8},     {5, std::numeric_limits<double>::infinity(), 8, INT32_MAX},
  };
  for (const auto& c : cases) {
    TVelquinHashMap map(c.capacity, c.loadFactor);
    EXPECT_EQ(map.Capacity(), c.expectedCapacity) << c.capacity;
    EXPECT_EQ(map.Threshold(), c.expectedThreshold) << c.capacity;
  }
  TVelquinHashMap defaults;
  EXPECT_EQ(defaults.Capacity(), 16);
  EXPECT_EQ(defaults.LoadFactor(), 0.75);
  EXPECT_EQ(defaults.Threshold(), 12);
}

TEST_F(MapTest, RefusesANegativeCapacityAndALoadFactorNotAboveZero) {
  EXPECT_EQ(MapErrorOf([] { TVelquinHashMap(-1, 0.75); }),
            "InitialCapacity muss größer oder gleich 0 sein.");
  // NaN fails the check as well, since it is not above zero.
  for (double loadFactor : {0.0, -0.5, std::nan("")}) {
    EXPECT_EQ(MapErrorOf([&] { TVelquinHashMap(16, loadFactor); }),
              "LoadFactor muss größer 0 sein.")
        << loadFactor;
  }
}

TEST_F(MapTest, GrowsByDoublingAndKeepsEveryEntry) {
  TVelquinHashMap tiny(0, 0.75);
  tiny.Put(Probe(1), Probe(10));
  EXPECT_EQ(tiny.Capacity(), 2);  // threshold 0: the first entry doubles it

  // From 16 the threshold doubles along with the capacity up to 768 at capacity 1024. The 1000
  // entries pass 768, so the table doubles once more to 2048 with threshold 1536.
  TVelquinHashMap map;
  for (int32_t i = 0; i < 1000; ++i) map.Put(Probe(i), Probe(i + 5000));
  EXPECT_EQ(map.Count(), 1000);
  EXPECT_EQ(map.Capacity(), 2048);
  EXPECT_EQ(map.Threshold(), 1536);
  for (int32_t i = 0; i < 1000; ++i) {
    // A fresh equal probe must find each entry, so no entry was lost while rehashing.
    TMapProbe key(i);
    ASSERT_EQ(ValueOf(map.Get(&key)), i + 5000) << i;
  }
}

// ---- entries and ownership ----------------------------------------------------

TEST_F(MapTest, PutOfAnEqualKeyKeepsTheStoredKeyAndHandsBackTheOldValue) {
  TVelquinHashMap map;
  TMapProbe* key = Probe(7);
  TMapProbe* first = Probe(70);
  // Put returns the previous value, and nil for a new key.
  EXPECT_EQ(map.Put(key, first), nullptr);

  // A new but equal key object is freed; the old value comes back unfreed.
  TVelquinObject* previous = map.Put(Probe(7), Probe(71));
  EXPECT_EQ(previous, first);
  EXPECT_EQ(TMapProbe::Alive, 3);  // key, the new value and the returned one
  // The replaced value is now the caller's to free.
  VelquinFree(previous);
  EXPECT_EQ(map.Count(), 1);

  // The stored key object itself put again must stay alive.
  VelquinFree(map.Put(key, Probe(72)));
  TMapProbe lookup(7);
  EXPECT_EQ(ValueOf(map.Get(&lookup)), 72);
  TVelquinObject* storedKey = nullptr;
  TVelquinObject* storedValue = nullptr;
  // Next fills key and value by reference, and with one entry the first step yields it.
  map.Iterator()->Next(storedKey, storedValue);
  EXPECT_EQ(storedKey, key);
}

TEST_F(MapTest, RemoveKeyFreesOrHandsBackTheValueAndFreesOwnedKeys) {
  TVelquinHashMap map;
  map.Put(Probe(1), Probe(10));
  map.Put(Probe(2), Probe(20));
  TMapProbe one(1);
  TMapProbe two(2);
  TMapProbe three(3);

  // With false the value is handed back unfreed, while the owned key 1 is freed at once.
  TVelquinObject* handed = map.RemoveKey(&one, false);
  EXPECT_EQ(ValueOf(handed), 10);
  EXPECT_EQ(TMapProbe::Alive, 3 + 3);  // 3 on the stack, entry 2 and the handed value
  VelquinFree(handed);
  // With true the value is freed and nil returned. A key that is not present also gives nil and
  // changes nothing.
  EXPECT_EQ(map.RemoveKey(&two, true), nullptr);
  EXPECT_EQ(map.RemoveKey(&three, true), nullptr);
  EXPECT_TRUE(map.IsEmpty());
  EXPECT_EQ(TMapProbe::Alive, 3);
}

TEST_F(MapTest, ClearAndDestructionFreeOnlyWhatTheMapOwns) {
  std::vector<TMapProbe*> outside;
  {
    TVelquinHashMap map;
    // Only the values are owned here, so Clear and destruction free the values while the keys in
    // outside survive.
    map.SetKeysOwned(false);
    for (int32_t i = 0; i < 3; ++i) {
      outside.push_back(Probe(i));
      map.Put(outside.back(), Probe(i * 10));
    }
    map.Clear();
    EXPECT_EQ(TMapProbe::Alive, 3);  // the keys
    // This value is freed when the map goes out of scope.
    map.Put(outside[0], Probe(1));
  }
  EXPECT_EQ(TMapProbe::Alive, 3);
  for (TMapProbe* p : outside) VelquinFree(p);
}

TEST_F(MapTest, LooksUpByEqualityContainsValueAndAllowsANilKey) {
  TVelquinHashMap map;
  // A nil key is an entry of its own, and a nil value is stored as such.
  map.Put(nullptr, Probe(1));
  map.Put(Probe(5), nullptr);
  TMapProbe five(5);
  TMapProbe one(1);
  TMapProbe two(2);

  EXPECT_EQ(ValueOf(map.Get(nullptr)), 1);
  EXPECT_TRUE(map.ContainsKey(&five));
  // Get cannot tell a nil value from a missing key, but ContainsKey can.
  EXPECT_EQ(map.Get(&five), nullptr);
  EXPECT_FALSE(map.ContainsKey(&one));
  // ContainsValue compares by equality, so the stack probe 1 matches the stored value 1.
  EXPECT_TRUE(map.ContainsValue(&one));
  EXPECT_TRUE(map.ContainsValue(nullptr));
  EXPECT_FALSE(map.ContainsValue(&two));
  // Removing the nil key with false hands back its value.
  TVelquinObject* handed = map.RemoveKey(nullptr, false);
  EXPECT_EQ(ValueOf(handed), 1);
  VelquinFree(handed);
  EXPECT_EQ(map.Get(nullptr), nullptr);
  EXPECT_FALSE(map.ContainsValue(&one));
}

TEST_F(MapTest, ConvenienceKeysMatchByContentNotIdentity) {
  TVelquinHashMap map;
  // The integer, text and GUID overloads make key objects for the caller, and the later lookups
  // find them by content.
  map.Put(42, Probe(1));
  map.Put("Fach", Probe(2));
  const TGuid guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  map.Put(guid, Probe(3));

  EXPECT_EQ(ValueOf(map.Get(42)), 1);
  EXPECT_EQ(ValueOf(map.Get("Fach")), 2);
  EXPECT_EQ(map.Get("fach"), nullptr);  // texts compare case-sensitively
  EXPECT_TRUE(map.ContainsKey("Fach"));
  EXPECT_TRUE(map.ContainsKey(guid));
  EXPECT_EQ(ValueOf(map.Get(guid)), 3);
  // A value object made elsewhere finds the entry too.
  TVelquinLongInt key(42);
  EXPECT_EQ(ValueOf(map.Get(&key)), 1);
  // The GUID entry's value is freed and nil returned.
  EXPECT_EQ(map.RemoveKey(guid, true), nullptr);
  EXPECT_FALSE(map.ContainsKey(guid));

  // Replacing through a made key frees the made key, not the stored one.
  VelquinFree(map.Put(42, Probe(4)));
  EXPECT_EQ(ValueOf(map.Get(42)), 4);

  // Persistent keys without an Equals of their own are equal only to
  // themselves, however alike their content.
  TVelquinHashMap plain;
  auto* a = new TVelquinArrayList;
  plain.Put(a, Probe(5));
  TVelquinArrayList b;
  EXPECT_EQ(plain.Get(&b), nullptr);
  EXPECT_EQ(ValueOf(plain.Get(a)), 5);
}

TEST_F(MapTest, MadeKeysOfANonOwningMapLiveAsLongAsTheMap) {
  // The value outlives the map and must never be freed by it.
  TMapProbe value(1);
  {
    TVelquinHashMap map;
    map.SetKeysOwned(false);
    map.SetValuesOwned(false);
    map.Put(7, &value);
    // A non-owning map hands &value back from the second Put without freeing it, and Get still
    // returns it.
    map.Put(7, &value);
    EXPECT_EQ(map.Get(7), &value);
  }
  // Leak checkers catch the made keys; the value on the stack was not freed.
  EXPECT_EQ(value.Value, 1);
}

TEST_F(MapTest, EntriesCompareByKeyAndValue) {
  TMapProbe k1(1), k1b(1), k2(2), v1(10), v1b(10), v2(20);
  TVelquinHashMapEntry entry(1, &k1, &v1, nullptr);
  // HashCode is the key hash XOR the value hash, so 1 ^ 10 = 11. Equality checks key and value
  // with Equals, and a nil value differs from a set one.
  EXPECT_EQ(entry.HashCode(), 1u ^ 10u);
  EXPECT_TRUE(entry.Equals(std::make_unique<TVelquinHashMapEntry>(1, &k1b, &v1b, nullptr).get()));
  EXPECT_FALSE(entry.Equals(std::make_unique<TVelquinHashMapEntry>(1, &k2, &v1, nullptr).get()));
  EXPECT_FALSE(entry.Equals(std::make_unique<TVelquinHashMapEntry>(1, &k1, &v2, nullptr).get()));
  EXPECT_FALSE(
      entry.Equals(std::make_unique<TVelquinHashMapEntry>(1, &k1, nullptr, nullptr).get()));
  // With a nil key and a nil value each side contributes 0.
  EXPECT_EQ(TVelquinHashMapEntry(0, nullptr, nullptr, nullptr).HashCode(), 0u);
}

// ---- iteration ----------------------------------------------------------------

TEST_F(MapTest, IteratesBucketsDownwardsAndEachChainFromItsHead) {
  TVelquinHashMap map;  // 16 buckets
  map.Put(Probe(1), Probe(100));
  map.Put(Probe(3), Probe(300));
  map.Put(Probe(17), Probe(1700));  // bucket 1 again, before 1 in its chain
  std::vector<int32_t> keys;
  std::vector<int32_t> values;
  // Buckets are walked from the highest index down. Bucket 3 comes first, then bucket 1 from its
  // chain head.
  for (auto it = map.Iterator(); it->HasNext();) {
    TVelquinObject* key = nullptr;
    TVelquinObject* value = nullptr;
    // Next returns the same value it stores in value.
    EXPECT_EQ(it->Next(key, value), value);
    keys.push_back(ValueOf(key));
    values.push_back(ValueOf(value));
  }
  EXPECT_EQ(keys, (std::vector<int32_t>{3, 17, 1}));
  EXPECT_EQ(values, (std::vector<int32_t>{300, 1700, 100}));
  auto it = map.Iterator();
  // NextKey and NextValue each advance one entry, so the second call reads the second entry's
  // value, 1700.
  EXPECT_EQ(ValueOf(it->NextKey()), 3);
  EXPECT_EQ(ValueOf(it->NextValue()), 1700);
}

TEST_F(MapTest, IteratorRemovesTheEntryLastReturnedAndRefusesToOverstep) {
  TVelquinHashMap map;
  // Keys 1, 17 and 33 share bucket 1 and key 2 sits alone in bucket 2, so removal is tested inside
  // a chain.
  for (int32_t i : {1, 17, 33, 2}) map.Put(Probe(i), Probe(i));
  auto it = map.Iterator();
  // Before any Next there is no entry to remove, so Remove raises.
  EXPECT_EQ(MapErrorOf([&] { it->Remove(true); }), "Angefordertes Listenelement nicht gefunden.");
  std::vector<int32_t> kept;
  while (it->HasNext()) {
    TVelquinObject* key = it->NextKey();
    if (ValueOf(key) % 2 == 1) {
      // Remove(true) frees the key and value of the entry last returned and gives nil. A second
      // Remove raises, since no entry has been returned since.
      EXPECT_EQ(it->Remove(true), nullptr);
      EXPECT_EQ(MapErrorOf([&] { it->Remove(true); }),
                "Angefordertes Listenelement nicht gefunden.");
    } else {
      kept.push_back(ValueOf(key));
    }
  }
  // Stepping past the end raises the same error rather than returning nil.
  EXPECT_EQ(MapErrorOf([&] { it->Next(); }), "Angefordertes Listenelement nicht gefunden.");
  EXPECT_EQ(kept, std::vector<int32_t>{2});
  EXPECT_EQ(map.Count(), 1);
  // Only the key and value of entry 2 are left.
  EXPECT_EQ(TMapProbe::Alive, 2);
}

// ---- stream -----------------------------------------------------------------

TEST_F(MapTest, WritesCapacityLoadFactorCountAndTheReferences) {
  // Capacity 4 puts key 1 into bucket 1 and key 2 into bucket 2, so bucket 2 is written first.
  TVelquinHashMap map(4, 0.75);
  TMapProbe* shared = Probe(9);
  map.Put(Probe(1), shared);
  // Both owning entries hold the shared value, so it gets a second reference before the second
  // Put.
  shared->AddRef();
  map.Put(Probe(2), shared);
  // Order: bucket 2 before bucket 1; the second value is a back-reference.
  const auto expected =
      Cat({Int(4), Dbl(0.75), Int(2), ProbeRef(1, 2), ProbeRef(2, 9), ProbeRef(3, 1), Int(2)});
  // Key 2 and the shared value 9 are written in full as ids 1 and 2, and key 1 as id 3. The second
  // mention of the shared value is just Int(2).
  EXPECT_EQ(ToHex(Save(map)), ToHex(expected));

  TVelquinHashMap copy;
  // Reading restores capacity and load factor, and the map writes back identical bytes.
  Load(copy, expected);
  EXPECT_EQ(copy.Capacity(), 4);
  EXPECT_EQ(copy.LoadFactor(), 0.75);
  EXPECT_EQ(ToHex(Save(copy)), ToHex(expected));
  TMapProbe one(1), two(2);
  // The back-reference rebuilds one object for both keys, not two copies.
  EXPECT_EQ(copy.Get(&one), copy.Get(&two));  // still one shared object
  // Clone must give the same stream form as the original.
  TVelquinOwned<TVelquinPersistent> clone(map.Clone());
  EXPECT_EQ(ToHex(Save(*clone)), ToHex(expected));
}

TEST_F(MapTest, ReadingReplacesTheContentAndEmptyMapsWriteNoEntries) {
  TVelquinHashMap map;
  map.Put(Probe(1), Probe(1));
  // An empty map writes its capacity, load factor and count 0, with no entries after them.
  EXPECT_EQ(ToHex(Save(*std::make_unique<TVelquinHashMap>())),
            ToHex(Cat({Int(16), Dbl(0.75), Int(0)})));
  // Reading drops the old entry 1 and loads key 5 with a nil value, Int(0).
  Load(map, Cat({Int(16), Dbl(0.75), Int(1), ProbeRef(1, 5), Int(0)}));
  EXPECT_EQ(map.Count(), 1);
  TMapProbe five(5);
  EXPECT_TRUE(map.ContainsKey(&five));
  EXPECT_EQ(map.Get(&five), nullptr);
}

TEST_F(MapTest, UnusableCapacitiesAndLoadFactorsFromAStreamGiveAWorkingMap) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Capacities outside the powers of two, beyond what the data can fill, and
  // load factors that are no usable number; each map is read with three
  // entries and must then work as any other.
  const struct {
    int32_t capacity;
    double loadFactor;
    int32_t capacityAfterReading;
    double expectedLoadFactor;
  } cases[] = {
      {0, 0.75, 8, 0.75},     {-5, 0.75, 8, 0.75},         {3, 0.75, 8, 0.75},
      {20, 0.75, 16, 0.75},   {INT32_MAX, 0.75, 16, 0.75}, {1 << 30, 0.75, 16, 0.75},
      {16, 0.0, 16, 0.75},    {16, -1.0, 16, 0.75},        {16, nan, 16, 0.75},
      {16, 1e-300, 16, 0.75}, {16, 0.5, 16, 0.5},
  };
  for (const auto& c : cases) {
    TVelquinHashMap map;
    // Each value is Int(0), nil, so only the three keys are objects.
    Load(map, Cat({Int(c.capacity), Dbl(c.loadFactor), Int(3), ProbeRef(1, 1), Int(0),
                   ProbeRef(2, 2), Int(0), ProbeRef(3, 3), Int(0)}));
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(map.Count(), 3);
    // The table gives the capacity held after the read. Load factors not above zero, NaN or as
    // small as 1e-300 fall back to 0.75, while 0.5 is kept.
    EXPECT_EQ(map.Capacity(), c.capacityAfterReading);
    EXPECT_EQ(map.LoadFactor(), c.expectedLoadFactor);
    // Further puts force growth from whatever was read, and every key from 1 to 39 must still be
    // found.
    for (int32_t i = 4; i < 40; ++i) map.Put(Probe(i), nullptr);
    for (int32_t i = 1; i < 40; ++i) {
      TMapProbe key(i);
      ASSERT_TRUE(map.ContainsKey(&key)) << i;
    }
  }
}

TEST_F(MapTest, HostileCountsRunOutOfDataInsteadOfMemory) {
  TVelquinHashMap map;
  // Capacity 1 << 30, load factor 1e-300 and a count of INT32_MAX are followed by data for one
  // entry only.
  const auto bytes = Cat({Int(1 << 30), Dbl(1e-300), Int(INT32_MAX), ProbeRef(1, 1), Int(0)});
  EXPECT_THROW(Load(map, bytes), EVelquinStreamReaderError);
  // The read fails where the data ends, and the capacity stays at most 16, so the stated numbers
  // did not size the table.
  EXPECT_LE(map.Capacity(), 16);
  EXPECT_EQ(map.Count(), 1);  // what was read stays with the map
}

TEST_F(MapTest, DuplicateKeysInAStreamLeakNothing) {
  // Key 1 twice as equal objects, then the first key object again as a
  // back-reference; values: 10, 11, and 10 again as a back-reference.
  const auto bytes = Cat({Int(16), Dbl(0.75), Int(3), ProbeRef(1, 1), ProbeRef(2, 10),
                          ProbeRef(3, 1), ProbeRef(4, 11), Int(1), Int(2)});
  // Both an owning map and a non-owning TMapProbeIndex must end with one entry holding value 10.
  // The equal key id 3 brings 11, then the back-referenced key id 1 with value id 2 restores 10.
  // TearDown checks that no probe was leaked or freed twice.
  for (bool owning : {true, false}) {
    SCOPED_TRACE(owning);
    std::unique_ptr<TVelquinHashMap, TVelquinReleaser> map(owning ? new TVelquinHashMap
                                                                  : new TMapProbeIndex);
    Load(*map, bytes);
    EXPECT_EQ(map->Count(), 1);
    TMapProbe one(1);
    EXPECT_EQ(ValueOf(map->Get(&one)), 10);
  }
}

TEST_F(MapTest, ANonOwningMapReadFromAStreamKeepsItsObjectsAliveUntilItDies) {
  TVelquinHashMap* map = new TMapProbeIndex;
  // Two entries, with all four objects written in full.
  Load(*map, Cat({Int(16), Dbl(0.75), Int(2), ProbeRef(1, 1), ProbeRef(2, 10), ProbeRef(3, 2),
                  ProbeRef(4, 20)}));
  // Clear on this non-owning map leaves the four read objects alive. Freeing the map releases
  // them, as TearDown's zero count confirms.
  map->Clear();
  EXPECT_EQ(TMapProbe::Alive, 4);
  VelquinFree(map);
}

}  // namespace

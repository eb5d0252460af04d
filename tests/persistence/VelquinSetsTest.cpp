/*
 * Exercises TVelquinHashSet with counted probe elements. It covers construction rules shared with
 * the map but raising EVelquinCollectionError, and Add, which refuses nil and the object already
 * held yet takes equal ones. It also covers Contains by equality against Remove by identity,
 * ownership through SetItemOwner, bucket order and removal through the iterator, and a stream form
 * with capacity, load factor, owner flag and element list. Each SetTest registers the probe class
 * so streams can name it, and TearDown checks that every probe was freed exactly once.
 */
#include "persistence/VelquinSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"

namespace {

// Element that counts its live instances and compares by number, so that
// equal but distinct elements can be told apart.
class TSetProbe : public TVelquinPersistent {
  VELQUIN_CLASS(TSetProbe)
 public:
  explicit TSetProbe(int32_t value = 0) : Value(value) { ++Alive; }
  ~TSetProbe() override { --Alive; }
  // The hash is the number itself, so bucket order can be predicted: with 16 buckets, 17 lands in
  // bucket 1 beside 1.
  uint32_t HashCode() const override { return static_cast<uint32_t>(Value); }
  bool Equals(const TVelquinObject* other) const override {
    const auto* probe = dynamic_cast<const TSetProbe*>(other);
    return probe && probe->Value == Value;
  }

  int32_t Value;
  // Reset in SetTest::SetUp and required back at 0 in TearDown.
  static inline int Alive = 0;
};

const TVelquinClass& TSetProbe::StaticClass() {
  // Publishes Value, the one field of a probe's stream body.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TSetProbe>("TSetProbe", &TVelquinPersistent::StaticClass())
          .Int32("Value", &TSetProbe::Value)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TSetProbe)

TSetProbe* Probe(int32_t value) { return new TSetProbe(value); }
int32_t ValueOf(TVelquinObject* object) {
  return object ? static_cast<TSetProbe*>(object)->Value : -1;
}

// Values in iteration order.
std::vector<int32_t> Values(TVelquinHashSet& set) {
  std::vector<int32_t> out;
  // Keeps the set's own iteration order, unlike the sorted copy some tests make of it.
  for (auto it = set.Iterator(); it->HasNext();) out.push_back(ValueOf(it->Next()));
  return out;
}

std::vector<uint8_t> Int(int32_t value) {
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
  // A length as a 4-byte integer, then the bytes with no terminator.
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
  // An element in full: reference id, class name and published Value. Later mentions are just
  // Int(id), and Int(0) is nil.
  return Cat({Int(id), Str("TSetProbe"), Int(value)});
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

class SetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration lets a stream's class name "TSetProbe" be read back into an object.
    VelquinClassRegistry().RegisterClass(TSetProbe::StaticClass());
    TSetProbe::Alive = 0;
  }
  void TearDown() override { EXPECT_EQ(TSetProbe::Alive, 0) << "elements leaked or lost"; }
};

TEST_F(SetTest, ConstructionFollowsTheMapsRulesWithCollectionErrors) {
  // Sizes match the map's: 0 gives capacity 1 and threshold 0, and 20 rounds up to 32 with 32 *
  // 0.75 = 24.
  TVelquinHashSet zero(0, 0.75);
  EXPECT_EQ(zero.Capacity(), 1);
  EXPECT_EQ(zero.Threshold(), 0);
  TVelquinHashSet twenty(20, 0.75);
  EXPECT_EQ(twenty.Capacity(), 32);
  EXPECT_EQ(twenty.Threshold(), 24);

  const struct {
    int32_t capacity;
    double loadFactor;
    std::string message;
  } errors[] = {
      {-1, 0.75, "InitialCapacity muss größer oder gleich 0 sein."},
      {16, 0.0, "LoadFactor muss größer 0 sein."},
      {16, std::nan(""), "LoadFactor muss größer 0 sein."},
  };
  // Each invalid pair must throw before a set exists. Reaching ADD_FAILURE means it was accepted.
  for (const auto& e : errors) {
    try {
      TVelquinHashSet set(e.capacity, e.loadFactor);
      ADD_FAILURE() << e.message;
    } catch (const EVelquinCollectionError& error) {
      EXPECT_EQ(error.message(), e.message);
    }
  }
}

TEST_F(SetTest, AddRefusesNilAndTheSameObjectButTakesEqualOnes) {
  TVelquinHashSet set(0, 0.75);
  TSetProbe* first = Probe(1);
  // Nil is refused, and so is the object already held, while an equal but distinct probe is added.
  EXPECT_FALSE(set.Add(nullptr));
  EXPECT_TRUE(set.Add(first));
  EXPECT_FALSE(set.Add(first));
  EXPECT_TRUE(set.Add(Probe(1)));
  for (int32_t i = 2; i < 50; ++i) EXPECT_TRUE(set.Add(Probe(i)));
  // Capacity 64 has threshold 48, which 50 elements pass, so the set ends at 128.
  EXPECT_EQ(set.Count(), 50);
  EXPECT_EQ(set.Capacity(), 128);  // grown by doubling from 1
  // Sorted, the values show 1 twice, because both equal probes are held.
  std::vector<int32_t> values = Values(set);
  std::sort(values.begin(), values.end());
  std::vector<int32_t> expected{1};
  for (int32_t i = 1; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(values, expected);
}

TEST_F(SetTest, ContainsByEqualityRemovesByIdentity) {
  TVelquinHashSet set;
  TSetProbe* stored = Probe(4);
  set.Add(stored);
  TSetProbe equal(4);
  TSetProbe other(5);
  EXPECT_TRUE(set.Contains(&equal));
  EXPECT_FALSE(set.Contains(&other));
  EXPECT_FALSE(set.Contains(nullptr));
  EXPECT_EQ(set.Remove(&equal, true), nullptr);  // equal, but not the one held
  EXPECT_EQ(set.Count(), 1);
  // Removing the held object with false hands it back unfreed, so it can be added again below.
  EXPECT_EQ(set.Remove(stored, false), stored);
  EXPECT_TRUE(set.IsEmpty());
  set.Add(stored);
  // With true the element is freed and nil returned.
  EXPECT_EQ(set.Remove(stored, true), nullptr);
  // Only the two stack probes remain.
  EXPECT_EQ(TSetProbe::Alive, 2);
}

TEST_F(SetTest, ClearFreesTheElementsOnlyWhenTheSetOwnsThem) {
  TSetProbe kept(1);
  {
    TVelquinHashSet set;
    // A non-owning set must leave the stack probe alone on Clear and on destruction.
    set.SetItemOwner(false);
    set.Add(&kept);
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    set.Add(&kept);
  }
  TVelquinHashSet owning;
  owning.Add(Probe(2));
  owning.Add(Probe(3));
  // The owning set frees 2 and 3, leaving only kept.
  owning.Clear();
  EXPECT_EQ(TSetProbe::Alive, 1);
}

TEST_F(SetTest, IteratorVisitsBucketsDownwardsAndRemovesTheLastElement) {
  TVelquinHashSet set;  // 16 buckets
  for (int32_t i : {1, 3, 17, 2}) set.Add(Probe(i));
  // Buckets run from the highest down: 3, 2, then bucket 1 with 17, the later of its two, ahead of
  // 1.
  EXPECT_EQ(Values(set), (std::vector<int32_t>{3, 2, 17, 1}));

  auto it = set.Iterator();
  // The set iterator raises the map's error type, because before Next it has nothing to remove.
  EXPECT_THROW(it->Remove(true), EVelquinMapError);
  while (it->HasNext()) {
    if (ValueOf(it->Next()) % 2 == 1) {
      // Frees the odd elements 3, 17 and 1 as the walk passes them.
      EXPECT_EQ(it->Remove(true), nullptr);
    }
  }
  try {
    it->Next();
    ADD_FAILURE() << "stepped past the end";
  } catch (const EVelquinMapError& e) {
    EXPECT_EQ(e.message(), "Angefordertes Listenelement nicht gefunden.");
  }
  EXPECT_EQ(Values(set), std::vector<int32_t>{2});
}

TEST_F(SetTest, StreamsCapacityLoadFactorAndTheCollectionBody) {
  TVelquinHashSet set(8, 0.75);
  set.Add(Probe(1));
  set.Add(Probe(2));
  // Capacity 8, load factor, the owner flag as text and count 2 come first, then the elements in
  // bucket order, 2 before 1.
  const auto expected =
      Cat({Int(8), Dbl(0.75), Str("True"), Int(2), ProbeRef(1, 2), ProbeRef(2, 1)});
  EXPECT_EQ(ToHex(Save(set)), ToHex(expected));

  TVelquinHashSet copy;
  copy.Add(Probe(9));  // replaced by the stream's content
  Load(copy, expected);
  // The stream's capacity replaces the default 16.
  EXPECT_EQ(copy.Capacity(), 8);
  EXPECT_EQ(ToHex(Save(copy)), ToHex(expected));

  TVelquinOwned<TVelquinPersistent> clone(set.Clone());
  EXPECT_EQ(ToHex(Save(*clone)), ToHex(expected));
}

TEST_F(SetTest, ReadingAStreamTakesOnlyWhatTheSetAccepts) {
  // The second element is the first again (a back-reference), the third is
  // nil; neither may leak or be freed while held.
  const auto bytes = Cat({Int(3), Dbl(-1.0), Str("False"), Int(3), ProbeRef(1, 5), Int(1), Int(0)});
  TVelquinHashSet set;
  Load(set, bytes);
  // The owner flag comes from the stream, so this set does not own probe 5.
  EXPECT_FALSE(set.ItemOwner());
  EXPECT_EQ(Values(set), std::vector<int32_t>{5});
  // Capacity 3 comes back as 4, and the unusable load factor -1 as 0.75.
  EXPECT_EQ(set.Capacity(), 4);
  EXPECT_EQ(set.LoadFactor(), 0.75);
  set.Clear();
  EXPECT_EQ(TSetProbe::Alive, 1);  // held by the non-owning set until it dies
}

TEST_F(SetTest, HostileNumbersInAStreamRunOutOfDataInsteadOfMemory) {
  TVelquinHashSet set;
  const auto bytes =
      Cat({Int(0x40000000), Dbl(1e-300), Str("True"), Int(0x7FFFFFFF), ProbeRef(1, 5)});
  // Capacity 0x40000000, load factor 1e-300 and count 0x7FFFFFFF come with one element only.
  // Reading fails where the data ends, the capacity stays 16 and the element read stays in the
  // set.
  EXPECT_THROW(Load(set, bytes), EVelquinStreamReaderError);
  EXPECT_EQ(set.Capacity(), 16);
  EXPECT_EQ(Values(set), std::vector<int32_t>{5});
}

}  // namespace

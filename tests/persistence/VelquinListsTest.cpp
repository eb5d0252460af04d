/*
 * Tests the two object lists, array and linked, through one typed suite for the shared behaviour
 * and through separate fixtures for what only one of them has. Elements are TListTestItem objects
 * that count their live instances in Alive. The fixture resets that count and registers the item
 * class so loads can create it by name. TearDown requires Alive back at zero, so every test also
 * checks that ownership frees each element exactly once. Stream helpers build little-endian bytes
 * by hand: a full element reference is an id, the class name and the value, a bare id refers back,
 * and 0 is nil.
 */
#include "persistence/VelquinLists.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"

namespace {

// Element that counts its live instances, so that every test can tell a leak
// or a double free from correct ownership.
class TListTestItem : public TVelquinPersistent {
  VELQUIN_CLASS(TListTestItem)
 public:
  // Each construction adds one to Alive and each destruction takes one away.
  explicit TListTestItem(int32_t value = 0) : Value(value) { ++Alive; }
  ~TListTestItem() override { --Alive; }
  // Assign and CompareTo cast without a check, so the other object must be a TListTestItem.
  void Assign(const TVelquinObject* source) override {
    Value = static_cast<const TListTestItem*>(source)->Value;
  }
  int32_t CompareTo(const TVelquinObject* other) const override {
    const int32_t o = static_cast<const TListTestItem*>(other)->Value;
    // Yields -1, 0 or 1 without the overflow a plain subtraction could hit.
    return (Value > o) - (Value < o);
  }

  int32_t Value;
  static inline int Alive = 0;
};

// The class record exposes Value as an int32 property, which is how an element's value gets into
// and out of the stream.
const TVelquinClass& TListTestItem::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TListTestItem>("TListTestItem", &TVelquinPersistent::StaticClass())
          .Int32("Value", &TListTestItem::Value)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TListTestItem)

// Keeps the default CompareTo, under which all elements are equal.
class TListPlainItem : public TVelquinPersistent {
 public:
  // Uses TListTestItem's counter so the fixture sees leaks of these elements too.
  TListPlainItem() { ++TListTestItem::Alive; }
  ~TListPlainItem() override { --TListTestItem::Alive; }
};

// A typed list as the domain model declares them.
class TListTestItems : public TVelquinArrayList {
  VELQUIN_CLASS(TListTestItems)
 public:
  // Restricts what a load may place in this list to TListTestItem.
  const TVelquinClass& ElementClass() const override { return TListTestItem::StaticClass(); }
};

const TVelquinClass& TListTestItems::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TListTestItems>("TListTestItems", &TVelquinArrayList::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TListTestItems)

TListTestItem* Item(int32_t value) { return new TListTestItem(value); }

int32_t ValueOf(TVelquinObject* element) {
  // Nil maps to -1, a value no test item uses.
  return element ? static_cast<TListTestItem*>(element)->Value : -1;
}

// Values in iteration order; nil shows as -1.
std::vector<int32_t> Values(TVelquinAbstractCollection& list) {
  std::vector<int32_t> out;
  // Walks the list's own iterator, so the order checked is the order the list reports.
  for (auto it = list.Iterator(); it->HasNext();) out.push_back(ValueOf(it->Next()));
  return out;
}

void Fill(TVelquinAbstractList& list, std::initializer_list<int32_t> values) {
  for (int32_t v : values) list.Add(Item(v));
}

template <class F>
std::string CollectionErrorOf(F&& action) {
  try {
    action();
  } catch (const EVelquinCollectionError& e) {
    return e.message();
  }
  return "<no error>";
}

// The message the lists raise for a bad index, with the index in parentheses.
std::string IndexMessage(int32_t index) {
  return "Listenindex überschreitet das Maximum (" + std::to_string(index) + ")";
}

// Stream pieces.
std::vector<uint8_t> Int(int32_t value) {
  // Shifts out each byte in little-endian order, whatever the host's byte order.
  std::vector<uint8_t> out(4);
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return out;
}
std::vector<uint8_t> Str(const std::string& text) {
  std::vector<uint8_t> out = Int(static_cast<int32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::vector<uint8_t> Header(const std::string& owner, const std::string& dup,
                            const std::string& sorted) {
  // The three list properties in stream order, ItemOwner, Duplicates and Sorted, each as text.
  return Cat({Str(owner), Str(dup), Str(sorted)});
}
// A full reference to a TListTestItem.
std::vector<uint8_t> ItemRef(uint32_t id, int32_t value) {
  return Cat({Int(static_cast<int32_t>(id)), Str("TListTestItem"), Int(value)});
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

class ListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering lets LoadFromStream create TListTestItem by its class name; resetting Alive
    // keeps one test's leak from failing the next.
    VelquinClassRegistry().RegisterClass(TListTestItem::StaticClass());
    TListTestItem::Alive = 0;
  }
  // A nonzero count means elements were left alive or freed twice.
  void TearDown() override { EXPECT_EQ(TListTestItem::Alive, 0) << "elements leaked or lost"; }
};

template <class L>
class ListTest : public ListFixture {};
using ListTypes = ::testing::Types<TVelquinArrayList, TVelquinLinkedList>;
TYPED_TEST_SUITE(ListTest, ListTypes);

// ---- behaviour shared by both lists -------------------------------------------

TYPED_TEST(ListTest, PositionalOperationsCheckTheirBounds) {
  TypeParam list;
  Fill(list, {1, 2});
  list.Insert(2, Item(3));  // index = Count appends
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));

  struct Case {
    const char* name;
    std::function<void()> action;
    int32_t index;
  };
  // spare stays owned by the test, since every call below must refuse it without taking it.
  TVelquinOwned<TListTestItem> spare(Item(9));
  const Case cases[] = {
      {"Insert past the end", [&] { list.Insert(4, spare.get()); }, 4},
      {"Insert before 0", [&] { list.Insert(-1, spare.get()); }, -1},
      {"GetItem at Count", [&] { list.GetItem(3); }, 3},
      {"GetItem before 0", [&] { list.GetItem(-1); }, -1},
      {"Delete at Count", [&] { list.Delete(3, true); }, 3},
  };
  // Each bad index raises the index message with that index and must leave 1, 2, 3 as they were.
  for (const Case& c : cases) {
    EXPECT_EQ(CollectionErrorOf(c.action), IndexMessage(c.index)) << c.name;
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3})) << c.name << " changed the list";
  }
}

TYPED_TEST(ListTest, SortedAddFollowsTheDuplicatesRule) {
  struct Case {
    TDuplicates rule;
    bool added;
    std::string error;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {dupIgnore, false, "<no error>", {3, 5, 7}},
      {dupError, false, "Keine Duplikate in der Liste erlaubt.", {3, 5, 7}},
      {dupAccept, true, "<no error>", {3, 5, 5, 7}},
  };
  // Each case sorts {7, 3, 5} into {3, 5, 7}, then adds a second 5 under one duplicates rule.
  for (const Case& c : cases) {
    TypeParam list;
    list.SetDuplicates(c.rule);
    list.SetSorted(true);
    Fill(list, {7, 3, 5});
    // The existing 5 is kept to check where the twin lands.
    TVelquinObject* existing = list.GetItem(1);
    TListTestItem* twin = Item(5);
    bool added = false;
    // Add reports whether it took the element: dupIgnore refuses quietly, dupError raises,
    // dupAccept inserts.
    EXPECT_EQ(CollectionErrorOf([&] { added = list.Add(twin); }), c.error);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(Values(list), c.after);
    if (added) {
      // The newcomer goes before the equal elements already present.
      EXPECT_EQ(list.GetItem(1), twin);
      EXPECT_EQ(list.GetItem(2), existing);
    } else {
      VelquinFree(twin);  // refused: still the caller's
    }
  }
}

TYPED_TEST(ListTest, DefaultCompareToMakesAllElementsEqual) {
  TypeParam accepting;
  accepting.SetSorted(true);
  TVelquinObject* made[4];
  // All four compare equal, so under the default dupAccept every Add succeeds.
  for (auto*& m : made) {
    m = new TListPlainItem;
    EXPECT_TRUE(accepting.Add(m));
  }
  // Each newcomer is inserted before all its equals.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(accepting.GetItem(i), made[3 - i]) << i;

  TypeParam ignoring;
  ignoring.SetDuplicates(dupIgnore);
  ignoring.SetSorted(true);
  EXPECT_TRUE(ignoring.Add(new TListPlainItem));
  TListPlainItem* second = new TListPlainItem;
  // A second element equal to the first is refused under dupIgnore and stays the test's to free.
  EXPECT_FALSE(ignoring.Add(second));
  EXPECT_EQ(ignoring.Count(), 1);
  VelquinFree(second);
}

TYPED_TEST(ListTest, ClearAndDestructionFreeOnlyOwnedElements) {
  // Runs once as owner and once not; items keeps the pointers so the non-owning pass can free them
  // itself.
  for (bool owner : {true, false}) {
    std::vector<TListTestItem*> items{Item(1), Item(2), Item(3)};
    {
      TypeParam list;
      list.SetItemOwner(owner);
      for (auto* i : items) list.Add(i);
      // Clear frees elements only when the list owns them: Alive is 0 as owner and 3 otherwise.
      list.Clear();
      EXPECT_TRUE(list.IsEmpty());
      EXPECT_EQ(TListTestItem::Alive, owner ? 0 : 3) << "owner " << owner;
      // Refilling checks that the destructor follows the same ownership rule as Clear.
      if (owner) {
        Fill(list, {4, 5});
      } else {
        for (auto* i : items) list.Add(i);
      }
    }
    EXPECT_EQ(TListTestItem::Alive, owner ? 0 : 3) << "destroyed, owner " << owner;
    if (!owner) {
      for (auto* i : items) VelquinFree(i);
    }
  }
}

TYPED_TEST(ListTest, DeleteAndRemoveHandBackOrFree) {
  TypeParam list;
  Fill(list, {1, 2, 3, 4});
  // Delete with false hands the element back; with true it frees it and returns nullptr.
  TVelquinObject* handed = list.Delete(1, false);
  EXPECT_EQ(ValueOf(handed), 2);
  EXPECT_EQ(list.Delete(0, true), nullptr);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(TListTestItem::Alive, 3);  // the handed-back one is not the list's any more

  TVelquinObject* three = list.GetItem(0);
  EXPECT_TRUE(list.Contains(three));
  EXPECT_FALSE(list.Contains(handed));
  EXPECT_EQ(list.Remove(handed, true), nullptr);  // absent: nothing happens
  // Remove with false returns the element unfreed, and the list no longer holds it.
  EXPECT_EQ(list.Remove(three, false), three);
  EXPECT_EQ(list.IndexOf(three), -1);
  // Both taken elements now belong to the test; the list's 4 is freed by its destructor.
  VelquinFree(three);
  VelquinFree(handed);
}

TYPED_TEST(ListTest, IteratorRemoveTakesTheElementLastReturned) {
  TypeParam list;
  Fill(list, {0, 1, 2, 3, 4});

  // After Next returns 0 and then 1, Remove takes the 1 and the cursor moves back, so the next
  // index is 1.
  auto forward = list.ListIterator(0);
  forward->Next();
  EXPECT_EQ(ValueOf(forward->Next()), 1);
  forward->Remove(true);
  EXPECT_EQ(forward->NextIndex(), 1);
  EXPECT_EQ(ValueOf(forward->Next()), 2);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 2, 3, 4}));

  // Starting at 3 on {0, 2, 3, 4}, Previous returns the 3 at index 2; removing it leaves the next
  // index at 2.
  auto backward = list.ListIterator(3);
  EXPECT_EQ(ValueOf(backward->Previous()), 3);
  forward.reset();
  backward->Remove(true);
  EXPECT_EQ(backward->NextIndex(), 2);
  EXPECT_EQ(ValueOf(backward->Previous()), 2);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 2, 4}));

  // Without an element last returned there is nothing to remove.
  backward->Remove(true);
  // The lists report the missing element differently: the array list as index -1, the linked list
  // as an illegal call.
  const std::string expected = std::is_same_v<TypeParam, TVelquinArrayList>
                                   ? IndexMessage(-1)
                                   : std::string("Illegaler Befehlsaufruf.");
  EXPECT_EQ(CollectionErrorOf([&] { backward->Remove(true); }), expected);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{0, 4}));
}

TYPED_TEST(ListTest, IteratorAddInsertsBeforeTheCursor) {
  TypeParam list;
  Fill(list, {1, 3});
  // The cursor sits before 3; Add puts 2 there and steps past it, so the next index is 2 and Next
  // still returns 3.
  auto it = list.ListIterator(1);
  it->Add(Item(2));
  EXPECT_EQ(it->NextIndex(), 2);
  EXPECT_EQ(ValueOf(it->Next()), 3);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
}

TYPED_TEST(ListTest, PackDropsNilEntries) {
  TypeParam list;
  list.Add(Item(1));
  // Nil entries are legal and count for Contains until Pack drops them, keeping the others in
  // order.
  list.Add(nullptr);
  list.Add(Item(2));
  list.Add(nullptr);
  EXPECT_TRUE(list.Contains(nullptr));
  list.Pack();
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2}));
}

TYPED_TEST(ListTest, SortOrdersAndExchangeSwaps) {
  const std::vector<std::vector<int32_t>> inputs = {
      {},
      {1},
      {2, 1},
      {3, 1, 2},
      {1, 2, 0, 0},  // sorts only while the pivot is followed through exchanges
      {5, 3, 8, 1, 9, 2, 7},
      {2, 1, 2, 1, 3, 1},
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
  };
  // Elements go in unsorted and SetSorted(true) must sort them; std::sort gives the expected order
  // with duplicates kept.
  for (const auto& input : inputs) {
    TypeParam list;
    for (int32_t v : input) list.Add(Item(v));
    list.SetSorted(true);
    auto expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(list), expected);
  }

  TypeParam list;
  Fill(list, {1, 2, 3});
  // Exchange(0, 2) swaps the ends, and Exchange(1, 1) must change nothing.
  list.Exchange(0, 2);
  list.Exchange(1, 1);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 2, 1}));
  // Only becoming sorted sorts; clearing the flag keeps the order.
  list.SetSorted(true);
  list.SetSorted(false);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
  // A list flagged sorted is taken to be in order already.
  list.SetSorted(true);
  list.Exchange(0, 2);
  list.Sort();
  EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 2, 1}));
}

TYPED_TEST(ListTest, OnCompareReplacesCompareTo) {
  TypeParam list;
  // OnCompare takes the place of CompareTo; b minus a orders descending, so both the sort and the
  // later sorted Add put larger values first.
  list.OnCompare = [](TVelquinAbstractList&, TVelquinObject* a, TVelquinObject* b,
                      int32_t& result) { result = ValueOf(b) - ValueOf(a); };
  Fill(list, {2, 9, 4});
  list.SetSorted(true);
  list.Add(Item(5));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{9, 5, 4, 2}));
}

TYPED_TEST(ListTest, AssignCopiesTheElements) {
  TypeParam source;
  Fill(source, {4, 1, 4});
  TVelquinLinkedList target;
  target.Add(Item(99));
  // Assign frees the target's 99 and fills it with copies: Alive 6 is the 3 originals plus 3
  // copies.
  target.Assign(&source);
  EXPECT_EQ(Values(target), (std::vector<int32_t>{4, 1, 4}));
  EXPECT_NE(target.GetItem(0), source.GetItem(0));
  EXPECT_EQ(TListTestItem::Alive, 6);

  // A non-owning target still releases its copies when it dies.
  {
    TypeParam borrowing;
    borrowing.SetItemOwner(false);
    borrowing.Assign(&source);
    EXPECT_EQ(TListTestItem::Alive, 9);
  }
  // Assigning a list to itself must keep its elements.
  source.Assign(&source);
  EXPECT_EQ(Values(source), (std::vector<int32_t>{4, 1, 4}));

  TVelquinOwned<TListTestItem> other(Item(0));
  try {
    // A non-list source raises EVelquinAssignError and leaves the target as it was.
    source.Assign(other.get());
    ADD_FAILURE() << "a non-list source was accepted";
  } catch (const EVelquinAssignError& e) {
    EXPECT_EQ(e.message(), "Inhaltszweisung wird nicht unterstützt.");
  }
  EXPECT_EQ(Values(source), (std::vector<int32_t>{4, 1, 4}));
}

// ---- array list --------------------------------------------------------------

using ArrayListTest = ListFixture;

TEST_F(ArrayListTest, GrowsByTheCapacityRule) {
  TVelquinArrayList list;
  std::vector<int32_t> capacities;
  while (list.Count() < 95) {
    // Nil elements suffice since only the capacity is under test; a new value is recorded each
    // time it changes.
    list.Add(nullptr);
    if (capacities.empty() || capacities.back() != list.Capacity()) {
      capacities.push_back(list.Capacity());
    }
  }
  // Same steps as the value arrays: 4, 8, 12, then 16 at a time to 76, then 76 + 19 = 95.
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95}));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
}

TEST_F(ArrayListTest, SetCapacityRefusesBelowCountAndAboveMaximum) {
  TVelquinArrayList list;
  Fill(list, {1, 2, 3});
  // A capacity below Count, a negative one and one past MaxCapacity are each refused with the
  // value in the message; exactly Count is allowed.
  for (int32_t n : {2, -1, TVelquinArrayList::MaxCapacity + 1}) {
    EXPECT_EQ(CollectionErrorOf([&] { list.SetCapacity(n); }),
              "Kapazität der Liste ist erschöpft (" + std::to_string(n) + ")");
  }
  list.SetCapacity(3);
  EXPECT_EQ(list.Capacity(), 3);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(ArrayListTest, SetItemReplacesWithoutFreeing) {
  TVelquinArrayList list;
  Fill(list, {1, 2});
  TVelquinObject* old = list.GetItem(0);
  // SetItem does not free the replaced element, so the test frees it; index 2 equals Count and is
  // refused.
  list.SetItem(0, Item(7));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{7, 2}));
  EXPECT_EQ(CollectionErrorOf([&] { list.SetItem(2, nullptr); }), IndexMessage(2));
  VelquinFree(old);
}

// ---- linked list -------------------------------------------------------------

using LinkedListTest = ListFixture;

TEST_F(LinkedListTest, IteratorStartsAtEveryIndexFromEitherEnd) {
  TVelquinLinkedList list;
  Fill(list, {0, 1, 2, 3, 4, 5});
  // Starts below Count / 2 walk forward, the others backward from the header.
  for (int32_t start = 0; start <= 6; ++start) {
    // For each start, NextIndex, HasNext and HasPrevious must match the index, and Next or
    // Previous returns the neighbouring value.
    auto it = list.ListIterator(start);
    EXPECT_EQ(it->NextIndex(), start);
    EXPECT_EQ(it->HasNext(), start < 6);
    EXPECT_EQ(it->HasPrevious(), start > 0);
    if (start < 6) {
      EXPECT_EQ(ValueOf(it->Next()), start);
    }
    if (start > 0) {
      EXPECT_EQ(ValueOf(list.ListIterator(start)->Previous()), start - 1);
    }
  }
  for (int32_t start : {-1, 7}) {
    // Starts outside 0 through Count fail with the index message.
    EXPECT_EQ(CollectionErrorOf([&] { list.ListIterator(start); }), IndexMessage(start));
  }
  const std::string pastEnd = "Angefordertes Listenelement nicht gefunden.";
  // Stepping past either end raises the not-found message rather than the index one.
  EXPECT_EQ(CollectionErrorOf([&] { list.ListIterator(6)->Next(); }), pastEnd);
  EXPECT_EQ(CollectionErrorOf([&] { list.ListIterator(0)->Previous(); }), pastEnd);
}

// ---- class tables and streaming ----------------------------------------------

using ListStreamTest = ListFixture;

TEST_F(ListStreamTest, ConcreteListsAreRegisteredWithTheListProperties) {
  for (const char* name : {"TVelquinArrayList", "TVelquinLinkedList"}) {
    // Each concrete list is found by name, has exactly the three list properties in stream order,
    // and its factory makes that class.
    const TVelquinClass* cls = VelquinClassRegistry().FindClass(name);
    ASSERT_NE(cls, nullptr) << name;
    TVelquinClassRTTI rtti(*cls);
    ASSERT_EQ(rtti.PropertyCount(), 3) << name;
    EXPECT_EQ(rtti.PropertyName(0), "ItemOwner");
    EXPECT_EQ(rtti.PropertyName(1), "Duplicates");
    EXPECT_EQ(rtti.PropertyName(2), "Sorted");
    TVelquinOwned<TVelquinPersistent> made(cls->Factory());
    EXPECT_EQ(made->ClassName(), name);
  }
  // The abstract base is not registered, so no stream can name it.
  EXPECT_EQ(VelquinClassRegistry().FindClass("TVelquinAbstractList"), nullptr);
}

TEST_F(ListStreamTest, EmptyListWritesItsPropertiesAndCountZero) {
  TVelquinArrayList list;
  // The exact bytes of an empty array list: its three property values as text, then a zero count.
  EXPECT_EQ(ToHex(Save(list)),
            "04 00 00 00 54 72 75 65 09 00 00 00 64 75 70 41 63 63 65 70 74 "
            "05 00 00 00 46 61 6C 73 65 00 00 00 00");
}

TEST_F(ListStreamTest, SharedElementRoundTripsAsTheSameObject) {
  TVelquinArrayList list;
  TListTestItem* shared = Item(42);
  shared->AddRef();  // the list owns both of its references
  list.Add(shared);
  list.Add(nullptr);  // written in place, as a nil reference
  list.Add(shared);
  const auto bytes = Save(list);
  // The first occurrence is a full reference with id 1, nil is written as 0, and the repeat is the
  // bare id 1.
  EXPECT_EQ(bytes,
            Cat({Header("True", "dupAccept", "False"), Int(3), ItemRef(1, 42), Int(0), Int(1)}));

  TVelquinLinkedList read;
  // Reading into the other list kind shows the format is shared; the back-reference resolves to
  // the same object, which then has two owners.
  Load(read, bytes);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read.GetItem(1), nullptr);
  EXPECT_EQ(read.GetItem(0), read.GetItem(2));
  EXPECT_EQ(read.GetItem(0)->OwnerCount(), 2);
  EXPECT_EQ(ValueOf(read.GetItem(0)), 42);
}

TEST_F(ListStreamTest, SortedReadAppliesTheDuplicatesRuleWithoutLeaking) {
  struct Case {
    const char* owner;
    const char* rule;
    bool fails;
    std::vector<int32_t> values;
    int alive;  // distinct objects the list keeps
  };
  // alive counts the distinct objects held. dupIgnore keeps ids 1 and 3 and frees id 2, while
  // dupAccept keeps all three. dupError stops at the second element with only the first kept.
  const Case cases[] = {
      {"True", "dupIgnore", false, {1, 2}, 2}, {"True", "dupAccept", false, {1, 2, 2, 2}, 3},
      {"True", "dupError", true, {2}, 1},      {"False", "dupIgnore", false, {1, 2}, 2},
      {"False", "dupError", true, {2}, 1},
  };
  for (const Case& c : cases) {
    // The duplicate is a distinct object and a back-reference to the first.
    const auto bytes = Cat({Header(c.owner, c.rule, "True"), Int(4), ItemRef(1, 2), ItemRef(2, 2),
                            ItemRef(3, 1), Int(1)});
    {
      TVelquinArrayList list;
      bool failed = false;
      try {
        // Load throws under dupError; whatever the list took must still be freed when it dies,
        // owner or not, as the zero check after the block requires.
        Load(list, bytes);
      } catch (const EVelquinCollectionError& e) {
        failed = true;
        EXPECT_EQ(e.message(), "Keine Duplikate in der Liste erlaubt.");
      }
      EXPECT_EQ(failed, c.fails) << c.owner << " " << c.rule;
      EXPECT_EQ(Values(list), c.values) << c.owner << " " << c.rule;
      EXPECT_EQ(TListTestItem::Alive, c.alive) << "only listed elements survive the read";
    }
    EXPECT_EQ(TListTestItem::Alive, 0) << c.owner << " " << c.rule;
  }
}

TEST_F(ListStreamTest, HugeCountRunsOutOfDataInsteadOfMemory) {
  TVelquinArrayList list;
  // The count asks for 0x7FFFFFFF elements but only one follows; the read fails on the data, and
  // the element already read stays in the list.
  EXPECT_THROW(
      Load(list, Cat({Header("True", "dupAccept", "False"), Int(0x7FFFFFFF), ItemRef(1, 5)})),
      EVelquinStreamReaderError);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{5}));
  list.Clear();
  // A negative count reads no element and leaves the list empty.
  Load(list, Cat({Header("True", "dupAccept", "False"), Int(-3)}));
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ListStreamTest, TypedListRefusesForeignElementsAndKeepsNil) {
  TListTestItems list;
  // Nil entries, written as 0, are allowed even in a typed list.
  Load(list, Cat({Header("True", "dupAccept", "False"), Int(3), Int(0), ItemRef(1, 8), Int(0)}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{-1, 8, -1}));
  // A sorted list places nil first rather than comparing it.
  Load(list,
       Cat({Header("True", "dupAccept", "True"), Int(3), ItemRef(1, 8), Int(0), ItemRef(2, 4)}));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{-1, 4, 8}));

  // The element names TVelquinArrayList, which is not this list's element class; the load raises
  // and leaves the list empty.
  const auto foreign =
      Cat({Header("True", "dupAccept", "False"), Int(1), Int(1), Str("TVelquinArrayList"),
           Header("True", "dupAccept", "False"), Int(0)});
  EXPECT_THROW(Load(list, foreign), EVelquinPersistentError);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ListStreamTest, CloneCopiesListAndElements) {
  TVelquinArrayList list;
  list.SetDuplicates(dupError);
  list.SetSorted(true);
  Fill(list, {3, 1, 2});
  // Clone copies the flags along with new elements, so the sorted order and the dupError rule
  // carry over.
  TVelquinOwned<TVelquinPersistent> copy(list.Clone());
  auto* cloned = dynamic_cast<TVelquinArrayList*>(copy.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(Values(*cloned), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(cloned->Duplicates(), dupError);
  EXPECT_TRUE(cloned->Sorted());
  EXPECT_NE(cloned->GetItem(0), list.GetItem(0));
}

}  // namespace

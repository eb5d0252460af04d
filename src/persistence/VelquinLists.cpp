/*
 * Implements the object lists declared in the header: a collection layer whose Clear, Pack, Remove
 * and Contains work only through Iterator(), a list layer that adds comparison, binary search,
 * sorting and positional access, an array list over a vector of references, and a circular linked
 * list with its own iterator. A list's Iterator is ListIterator(0); the index iterator calls back
 * into GetItem, Delete and Insert, while the sequenced list builds GetItem, Delete and Insert on
 * the linked list's iterator, so each concrete list supplies one side and borrows the other.
 * Reading from a stream clears first, then hands each element read to AddTaken, which decides who
 * releases its reference. VelquinListsInitialization registers the two concrete classes.
 */
#include "persistence/VelquinLists.h"

#include <algorithm>
#include <string>
#include <utility>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"

// Listed in the order of the TDuplicates enumerators.
const TEnumInfo DuplicatesEnumInfo{{"dupIgnore", "dupAccept", "dupError"}};

namespace {

// The %d is filled with the refused capacity.
constexpr std::string_view CapacityError = "Kapazität der Liste ist erschöpft (%d)";
constexpr std::string_view DuplicatesError = "Keine Duplikate in der Liste erlaubt.";
constexpr std::string_view ElementNotFound = "Angefordertes Listenelement nicht gefunden.";
constexpr std::string_view IllegalCall = "Illegaler Befehlsaufruf.";
constexpr std::string_view AssignNotSupported = "Inhaltszweisung wird nicht unterstützt.";

// Shared by every index check in this unit, so the array list, the sequenced list and the linked
// list iterator all report a bad index with the same error.
[[noreturn]] void IndexError(int32_t index) {
  throw EVelquinCollectionError(
      VelquinFormat(VelquinMessages::ListIndexError, {std::to_string(index)}));
}

}  // namespace

// ---- TVelquinAbstractCollection ---------------------------------------------

const TVelquinClass& TVelquinAbstractCollection::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinAbstractCollection>("TVelquinAbstractCollection",
                                                       &TVelquinPersistent::StaticClass())
          .Bool("ItemOwner", &TVelquinAbstractCollection::ItemOwner_)
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinAbstractCollection)

TVelquinAbstractCollection::~TVelquinAbstractCollection() {
  // Only references recorded by AddTaken while the collection did not own its elements; owned
  // elements are released by the concrete class's Clear.
  for (TVelquinObject* element : HeldReferences_) VelquinFree(element);
}

void TVelquinAbstractCollection::WriteTo(TVelquinObjectWriter& writer) {
  // Not packed: empty entries are written in place, so a list goes back to
  // the office with the length and positions it came with.
  WriteDefaultBody(*this, writer);
  // The count includes nil entries, and ReadFrom reads exactly this many objects back.
  writer.WriteInteger(Count());
  for (auto it = Iterator(); it->HasNext();) writer.WriteObject(it->Next());
}

void TVelquinAbstractCollection::ReadFrom(TVelquinObjectReader& reader) {
  // Cleared before the body is read, so the old elements are released under the ItemOwner value
  // they were added with, not the one the stream carries.
  Clear();
  ReadDefaultBody(*this, reader);
  const int32_t count = reader.ReadInteger();
  // Looked up once and passed to every ReadObject, which gets the class each element must have.
  const TVelquinClass& elementClass = ElementClass();
  // Element by element and nothing reserved: a count larger than the data
  // runs out of bytes instead of memory.
  for (int32_t i = 0; i < count; ++i) {
    // nil stays nil: a file from elsewhere may hold empty entries, and they
    // are kept (and written back) as they are.
    AddTaken(reader.ReadObject(&elementClass));
  }
}

void TVelquinAbstractCollection::Clear() {
  // Each Next is followed by Remove, which frees the element when the collection owns it; with
  // three elements, three such pairs leave the count at 0.
  auto it = Iterator();
  while (it->HasNext()) {
    it->Next();
    it->Remove(ItemOwner_);
  }
}

void TVelquinAbstractCollection::Pack() {
  // Removes only nil entries; Remove leaves the cursor before the element that followed, so
  // consecutive nils are all seen.
  auto it = Iterator();
  while (it->HasNext()) {
    if (!it->Next()) it->Remove(ItemOwner_);
  }
}

// First match only; with free a found element also gives nullptr, so the result cannot tell found
// from not found.
TVelquinObject* TVelquinAbstractCollection::Remove(TVelquinObject* element, bool free) {
  for (auto it = Iterator(); it->HasNext();) {
    if (Matches(element, it->Next())) return it->Remove(free);
  }
  return nullptr;
}

bool TVelquinAbstractCollection::IsEmpty() const { return Count() == 0; }

bool TVelquinAbstractCollection::Contains(TVelquinObject* element) {
  for (auto it = Iterator(); it->HasNext();) {
    if (Matches(element, it->Next())) return true;
  }
  return false;
}

const TVelquinClass& TVelquinAbstractCollection::ElementClass() const {
  return TVelquinPersistent::StaticClass();
}

bool TVelquinAbstractCollection::Matches(const TVelquinObject* wanted,
                                         const TVelquinObject* stored) {
  // Equals is never handed nil: the default one would dereference it.
  if (!wanted) return !stored;
  return stored && wanted->Equals(stored);
}

bool TVelquinAbstractCollection::AddTaken(TVelquinObject* element) {
  if (!element) return Add(nullptr);
  TVelquinOwned<TVelquinObject> taken(element);
  // Recorded before Add, so that a failing record cannot leave the list with
  // an element whose reference was already released.
  const bool hold = !ItemOwner_;
  // Kept only when the collection does not own the element, since an owning collection releases it
  // itself through Clear or Delete.
  if (hold) HeldReferences_.push_back(element);
  bool added = false;
  try {
    added = Add(element);
  } catch (...) {
    if (hold) HeldReferences_.pop_back();
    throw;
  }
  if (!added) {
    if (hold) HeldReferences_.pop_back();
    return false;
  }
  (void)taken.release();
  return true;
}

// ---- TVelquinAbstractList ---------------------------------------------------

const TVelquinClass& TVelquinAbstractList::StaticClass() {
  // Both properties are read before the elements, and Sorted goes through SetSorted, so a stream
  // that turns sorting on gets its elements placed by AddIndexed as they arrive.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinAbstractList>("TVelquinAbstractList",
                                                 &TVelquinAbstractCollection::StaticClass())
          .Enum("Duplicates", &TVelquinAbstractList::Duplicates_, DuplicatesEnumInfo)
          .EnumFn("Sorted", &TVelquinAbstractList::Sorted, &TVelquinAbstractList::SetSorted,
                  BooleanEnumInfo)
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinAbstractList)

void TVelquinAbstractList::Assign(const TVelquinObject* source) {
  const auto* list = dynamic_cast<const TVelquinAbstractList*>(source);
  if (!list) throw EVelquinAssignError(std::string(AssignNotSupported));
  // Clearing first would empty the source as well.
  if (list == this) return;
  // Walking needs iterators, which are not const; the source is only read.
  auto& from = const_cast<TVelquinAbstractList&>(*list);
  // Only after the type and self checks, so a refused source leaves this list as it was; a
  // non-persistent element found later raises after the earlier copies were added.
  Clear();
  for (auto it = from.Iterator(); it->HasNext();) {
    TVelquinObject* item = it->Next();
    TVelquinObject* copy = nullptr;
    if (item) {
      const auto* persistent = dynamic_cast<const TVelquinPersistent*>(item);
      if (!persistent) throw EVelquinAssignError(std::string(AssignNotSupported));
      // Create gives a fresh instance of the element's class; the guard releases it if Assign
      // raises.
      TVelquinOwned<TVelquinPersistent> made(persistent->Create());
      made->Assign(item);
      copy = made.release();
    }
    // Goes through AddTaken, so a copy refused by a sorted dupIgnore list is released, and in a
    // list that does not own its elements each copy is kept in HeldReferences_.
    AddTaken(copy);
  }
}

bool TVelquinAbstractList::Add(TVelquinObject* element) {
  // The position found is not needed by Add.
  int32_t index = 0;
  return AddIndexed(element, index);
}

bool TVelquinAbstractList::Contains(TVelquinObject* element) { return IndexOf(element) != -1; }

std::unique_ptr<TVelquinIterator> TVelquinAbstractList::Iterator() { return ListIterator(0); }

int32_t TVelquinAbstractList::Compare(TVelquinObject* a, TVelquinObject* b) {
  // The handler takes precedence, nil included; result starts at 0, so a handler that sets nothing
  // makes the two equal.
  if (OnCompare) {
    int32_t result = 0;
    OnCompare(*this, a, b, result);
    return result;
  }
  // nil sorts first instead of being dereferenced.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return a->CompareTo(b);
}

bool TVelquinAbstractList::Find(TVelquinObject* element, int32_t& index) {
  // Lower-bound search: for items 1, 3, 3, 5 and element 3 the first probe is mid 1, equal;
  // dupAccept keeps searching left (high 0, then low 1), other modes stop at once with low = 1;
  // both return index 1 and true.
  int32_t low = 0;
  int32_t high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
    const int32_t order = Compare(GetItem(mid), element);
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (order == 0) {
        found = true;
        if (Duplicates_ != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

std::unique_ptr<TVelquinAbstractListIterator> TVelquinAbstractList::ListIterator(int32_t index) {
  return std::make_unique<TVelquinListIterator>(*this, index);
}

void TVelquinAbstractList::Exchange(int32_t i, int32_t j) {
  if (i == j) return;
  // Both read before anything moves. Each Delete is followed by an Insert at the same index, so
  // the count and the other index stay valid whichever of i and j is larger.
  TVelquinObject* first = GetItem(i);
  TVelquinObject* second = GetItem(j);
  Delete(i, false);
  Insert(i, second);
  Delete(j, false);
  Insert(j, first);
}

int32_t TVelquinAbstractList::IndexOf(TVelquinObject* element) {
  for (auto it = ListIterator(0); it->HasNext();) {
    // Read before Next, which advances it.
    const int32_t index = it->NextIndex();
    if (Matches(element, it->Next())) return index;
  }
  return -1;
}

bool TVelquinAbstractList::AddIndexed(TVelquinObject* element, int32_t& index) {
  // Unsorted lists append without searching; a sorted one inserts at Find's index, before any
  // equal elements.
  if (!Sorted_) {
    index = Count();
  } else if (Find(element, index)) {
    if (Duplicates_ == dupIgnore) return false;
    if (Duplicates_ == dupError) throw EVelquinCollectionError(std::string(DuplicatesError));
  }
  Insert(index, element);
  return true;
}

void TVelquinAbstractList::Sort() {
  // A sorted list is already kept in order by AddIndexed, so it is not re-sorted.
  if (!Sorted_ && Count() > 1) QuickSort(0, Count() - 1);
}

void TVelquinAbstractList::QuickSort(int32_t l, int32_t r) {
  // Each pass recurses on the left part and loops on the right one, so recursion depth follows
  // only the left parts.
  int32_t i;
  do {
    i = l;
    int32_t j = r;
    // The pivot is followed by index, since Exchange moves it.
    int32_t p = (l + r) / 2;
    do {
      while (Compare(GetItem(i), GetItem(p)) < 0) ++i;
      while (Compare(GetItem(j), GetItem(p)) > 0) --j;
      if (i <= j) {
        Exchange(i, j);
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSort(l, j);
    l = i;
  } while (i < r);
}

void TVelquinAbstractList::SetSorted(bool value) {
  // Sort must run while Sorted_ is still false, since it does nothing on a sorted list.
  if (value == Sorted_) return;
  if (value) Sort();
  Sorted_ = value;
}

// ---- TVelquinAbstractSequencedList ------------------------------------------

const TVelquinClass& TVelquinAbstractSequencedList::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinAbstractSequencedList>("TVelquinAbstractSequencedList",
                                                          &TVelquinAbstractList::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinAbstractSequencedList)

// Checked here so that index = Count gives the index error like every other
// list, not the iterator's end-of-list error.
TVelquinObject* TVelquinAbstractSequencedList::GetItem(int32_t index) {
  if (index < 0 || index >= Count()) IndexError(index);
  // The linked list iterator walks from the nearer end, so this costs up to Count / 2 steps.
  return ListIterator(index)->Next();
}

TVelquinObject* TVelquinAbstractSequencedList::Delete(int32_t index, bool free) {
  if (index < 0 || index >= Count()) IndexError(index);
  auto it = ListIterator(index);
  it->Next();
  // Remove right after Next takes out exactly the element at index.
  return it->Remove(free);
}

void TVelquinAbstractSequencedList::Insert(int32_t index, TVelquinObject* element) {
  // Index checks happen in the iterator's constructor; index = Count appends.
  ListIterator(index)->Add(element);
}

// ---- TVelquinListIterator ---------------------------------------------------

bool TVelquinListIterator::HasNext() { return Cursor_ < List_.Count(); }

TVelquinObject* TVelquinListIterator::Next() {
  // Past either end GetItem's index check raises.
  TVelquinObject* element = List_.GetItem(Cursor_);
  Last_ = Cursor_;
  ++Cursor_;
  return element;
}

TVelquinObject* TVelquinListIterator::Remove(bool free) {
  TVelquinObject* element = List_.Delete(Last_, free);
  // Removal after Next shifts the following elements down, so the cursor moves back; after
  // Previous, Last_ equals Cursor_ and it stays.
  if (Last_ < Cursor_) --Cursor_;
  // A second Remove without a step passes -1 to Delete, which raises the index error.
  Last_ = -1;
  return element;
}

void TVelquinListIterator::Add(TVelquinObject* element) {
  // The new element goes before the cursor and the cursor steps past it, so the next forward step
  // returns the same element as before.
  List_.Insert(Cursor_, element);
  ++Cursor_;
  Last_ = -1;
}

bool TVelquinListIterator::HasPrevious() { return Cursor_ > 0; }

int32_t TVelquinListIterator::NextIndex() { return Cursor_; }

TVelquinObject* TVelquinListIterator::Previous() {
  TVelquinObject* element = List_.GetItem(Cursor_ - 1);
  --Cursor_;
  Last_ = Cursor_;
  return element;
}

int32_t TVelquinListIterator::PreviousIndex() { return Cursor_ - 1; }

// ---- TVelquinArrayList ------------------------------------------------------

const TVelquinClass& TVelquinArrayList::StaticClass() {
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinArrayList>(
                                       "TVelquinArrayList", &TVelquinAbstractList::StaticClass())
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinArrayList)

TVelquinArrayList::~TVelquinArrayList() { Clear(); }

void TVelquinArrayList::Clear() {
  while (Count_ > 0) Delete(Count_ - 1, ItemOwner());
  SetCapacity(0);
}

TVelquinObject* TVelquinArrayList::Remove(TVelquinObject* element, bool free) {
  const int32_t index = IndexOf(element);
  if (index == -1) return nullptr;
  return Delete(index, free);
}

TVelquinObject* TVelquinArrayList::GetItem(int32_t index) {
  CheckIndex(index);
  return Items_[static_cast<size_t>(index)];
}

void TVelquinArrayList::SetItem(int32_t index, TVelquinObject* element) {
  CheckIndex(index);
  Items_[static_cast<size_t>(index)] = element;
}

TVelquinObject* TVelquinArrayList::Delete(int32_t index, bool free) {
  CheckIndex(index);
  const auto slot = static_cast<size_t>(index);
  // Taken out before freeing; if VelquinFree raises, the reference is put back and the list is
  // unchanged.
  TVelquinObject* element = std::exchange(Items_[slot], nullptr);
  if (element && free) {
    try {
      VelquinFree(element);
    } catch (...) {
      Items_[slot] = element;
      throw;
    }
    element = nullptr;
  }
  --Count_;
  // Shifts the elements after index down by one: with count 4 and index 1, Count_ becomes 3, items
  // 2 and 3 move to 1 and 2, and slot 3 is cleared.
  std::move(Items_.begin() + index + 1, Items_.begin() + Count_ + 1, Items_.begin() + index);
  Items_[static_cast<size_t>(Count_)] = nullptr;
  return element;
}

// Checked although callers should pass valid indices: a wrong one would
// write outside the array.
void TVelquinArrayList::Exchange(int32_t i, int32_t j) {
  CheckIndex(i);
  CheckIndex(j);
  std::swap(Items_[static_cast<size_t>(i)], Items_[static_cast<size_t>(j)]);
}

void TVelquinArrayList::Insert(int32_t index, TVelquinObject* element) {
  if (index < 0 || index > Count_) IndexError(index);
  // Grows before shifting, so Items_ has at least Count_ + 1 slots for move_backward.
  if (Count_ == Capacity()) Grow();
  std::move_backward(Items_.begin() + index, Items_.begin() + Count_, Items_.begin() + Count_ + 1);
  Items_[static_cast<size_t>(index)] = element;
  ++Count_;
}

void TVelquinArrayList::SetCapacity(int32_t value) {
  // Refuses dropping below the count, which would lose elements, and anything above MaxCapacity.
  if (value < Count_ || value > MaxCapacity) {
    throw EVelquinCollectionError(VelquinFormat(CapacityError, {std::to_string(value)}));
  }
  const auto size = static_cast<size_t>(value);
  if (size > Items_.size()) {
    Items_.reserve(size);  // exactly the slots asked for, not more
    Items_.resize(size, nullptr);
  } else {
    Items_.resize(size);
    // Only a request to release memory; the vector's size is what counts as capacity.
    Items_.shrink_to_fit();
  }
}

void TVelquinArrayList::Grow() {
  const int32_t capacity = Capacity();
  // Worked steps: 0 to 4, 8 to 12, 12 to 28, 64 to 80, 80 to 100.
  int32_t delta = 4;
  if (capacity > 64) {
    delta = capacity / 4;
  } else if (capacity > 8) {
    delta = 16;
  }
  SetCapacity(capacity + delta);
}

void TVelquinArrayList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= Count_) IndexError(index);
}

// ---- TVelquinLinkedList -----------------------------------------------------

const TVelquinClass& TVelquinLinkedList::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinLinkedList>("TVelquinLinkedList",
                                               &TVelquinAbstractSequencedList::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinLinkedList)

TVelquinLinkedList::TVelquinLinkedList() {
  // An empty list links the header to itself, so inserting before the header appends and the
  // header's Next is the first node.
  Header_.Next = &Header_;
  Header_.Previous = &Header_;
}

TVelquinLinkedList::~TVelquinLinkedList() { Clear(); }

std::unique_ptr<TVelquinAbstractListIterator> TVelquinLinkedList::ListIterator(int32_t index) {
  return std::make_unique<TVelquinLinkedListIterator>(*this, index);
}

// ---- TVelquinLinkedListIterator ---------------------------------------------

TVelquinLinkedListIterator::TVelquinLinkedListIterator(TVelquinLinkedList& list, int32_t start)
    : List_(list), LastNode_(&list.Header_), Index_(0), CursorNode_(&list.Header_) {
  // start = Count is allowed and leaves the cursor on the header, at the end.
  if (start < 0 || start > list.Count_) IndexError(start);
  // With 10 elements, start 3 walks three steps forward from the first node; start 7 walks three
  // steps back from the header.
  if (start < list.Count_ / 2) {
    CursorNode_ = list.Header_.Next;
    for (Index_ = 0; Index_ < start; ++Index_) CursorNode_ = CursorNode_->Next;
  } else {
    CursorNode_ = &list.Header_;
    for (Index_ = list.Count_; Index_ > start; --Index_) CursorNode_ = CursorNode_->Previous;
  }
}

bool TVelquinLinkedListIterator::HasNext() { return Index_ < List_.Count_; }

TVelquinObject* TVelquinLinkedListIterator::Next() {
  // The header's Next leads back to the first node, so the end is told by the index, not by the
  // node.
  if (Index_ == List_.Count_) throw EVelquinCollectionError(std::string(ElementNotFound));
  LastNode_ = CursorNode_;
  CursorNode_ = CursorNode_->Next;
  ++Index_;
  return LastNode_->Element;
}

TVelquinObject* TVelquinLinkedListIterator::Remove(bool free) {
  TVelquinLinkedListNode* node = LastNode_;
  // LastNode_ is the header when no element was returned since the last Add or Remove.
  if (node == &List_.Header_) throw EVelquinCollectionError(std::string(IllegalCall));
  node->Previous->Next = node->Next;
  node->Next->Previous = node->Previous;
  --List_.Count_;
  if (node == CursorNode_) {
    CursorNode_ = node->Next;  // removed after Previous
  } else {
    --Index_;  // removed after Next
  }
  LastNode_ = &List_.Header_;
  TVelquinObject* element = node->Element;
  delete node;
  if (free) {
    VelquinFree(element);
    return nullptr;
  }
  return element;
}

void TVelquinLinkedListIterator::Add(TVelquinObject* element) {
  LastNode_ = &List_.Header_;
  // Linked in before the cursor node, which stays the cursor, so Next still returns the same
  // element.
  auto* node = new TVelquinLinkedListNode{element, CursorNode_, CursorNode_->Previous};
  CursorNode_->Previous->Next = node;
  CursorNode_->Previous = node;
  ++List_.Count_;
  ++Index_;
}

bool TVelquinLinkedListIterator::HasPrevious() { return Index_ != 0; }

int32_t TVelquinLinkedListIterator::NextIndex() { return Index_; }

TVelquinObject* TVelquinLinkedListIterator::Previous() {
  if (Index_ == 0) throw EVelquinCollectionError(std::string(ElementNotFound));
  CursorNode_ = CursorNode_->Previous;
  // The cursor now stands on the returned node, which is why Remove then moves the cursor to the
  // node's successor.
  LastNode_ = CursorNode_;
  --Index_;
  return LastNode_->Element;
}

int32_t TVelquinLinkedListIterator::PreviousIndex() { return Index_ - 1; }

// ---- Unit start-up -----------------------------------------------------------

void VelquinListsInitialization() {
  // Only the concrete classes are registered; the abstract layers are not.
  VelquinClassRegistry().RegisterClass(TVelquinArrayList::StaticClass());
  VelquinClassRegistry().RegisterClass(TVelquinLinkedList::StaticClass());
}

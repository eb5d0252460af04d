#pragma once

// Object lists of the persistence core: the abstract collection and list
// layers, the array list (base of every list of the domain model), the
// circular linked list, and their iterators.
//
// Elements are TVelquinObject references. "Freeing" an element always means
// VelquinFree: a list that owns its elements holds one owner reference of
// each, so the same object may sit in a list twice when it holds two.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "persistence/VelquinClasses.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };
extern const TEnumInfo DuplicatesEnumInfo;  // "dupIgnore", "dupAccept", "dupError"

// Forward iterator of any collection.
class TVelquinIterator {
 public:
  virtual ~TVelquinIterator() = default;
  virtual bool HasNext() = 0;
  virtual TVelquinObject* Next() = 0;
  // Removes the element last returned. With free the element is released and
  // nil returned; otherwise the caller takes over the reference.
  virtual TVelquinObject* Remove(bool free) = 0;
};

// Iterator of a list, movable both ways; the cursor stands between elements.
class TVelquinAbstractListIterator : public TVelquinIterator {
 public:
  // Inserts before the element the next forward step returns.
  virtual void Add(TVelquinObject* element) = 0;
  virtual bool HasPrevious() = 0;
  virtual int32_t NextIndex() = 0;
  virtual TVelquinObject* Previous() = 0;
  virtual int32_t PreviousIndex() = 0;
};

class TVelquinAbstractCollection : public TVelquinPersistent {
  VELQUIN_CLASS(TVelquinAbstractCollection)
 public:
  TVelquinAbstractCollection() = default;
  // Releases the held references only: each concrete class clears itself in
  // its own destructor, while its overrides still exist.
  ~TVelquinAbstractCollection() override;

  // Packs, then writes the published properties, the count and each element.
  void WriteTo(TVelquinObjectWriter& writer) override;
  // Clears, reads the published properties, then adds the elements one by one.
  void ReadFrom(TVelquinObjectReader& reader) override;

  virtual int32_t Count() const = 0;
  virtual void Clear();
  virtual void Pack();
  virtual bool Add(TVelquinObject* element) = 0;
  virtual TVelquinObject* Remove(TVelquinObject* element, bool free);
  virtual bool IsEmpty() const;
  virtual bool Contains(TVelquinObject* element);
  virtual std::unique_ptr<TVelquinIterator> Iterator() = 0;

  // The class every element read from a stream must have; typed lists narrow
  // it so that a file cannot slip in objects of another class.
  virtual const TVelquinClass& ElementClass() const;

  bool ItemOwner() const { return ItemOwner_; }
  void SetItemOwner(bool value) { ItemOwner_ = value; }

  // Adds an element whose reference the caller hands over (from a reader or a
  // copy): released again when Add refuses it or raises, and kept until the
  // collection dies when the collection does not own its elements. nil is
  // added as nil.
  bool AddTaken(TVelquinObject* element);

 protected:
  // Element equality: the given element's Equals of the stored one; nil only
  // matches nil.
  static bool Matches(const TVelquinObject* wanted, const TVelquinObject* stored);

 private:
  bool ItemOwner_ = true;
  std::vector<TVelquinObject*> HeldReferences_;
};

class TVelquinAbstractList : public TVelquinAbstractCollection {
  VELQUIN_CLASS(TVelquinAbstractList)
 public:
  using TCompareEvent =
      std::function<void(TVelquinAbstractList&, TVelquinObject*, TVelquinObject*, int32_t&)>;

  // Copies the elements of another list: a new instance of each element's
  // class, filled with its Assign, added with Add.
  void Assign(const TVelquinObject* source) override;

  bool Add(TVelquinObject* element) override;
  bool Contains(TVelquinObject* element) override;
  std::unique_ptr<TVelquinIterator> Iterator() override;

  virtual int32_t Compare(TVelquinObject* a, TVelquinObject* b);
  // Binary search of a sorted list; index is where the element belongs.
  virtual bool Find(TVelquinObject* element, int32_t& index);
  virtual TVelquinObject* GetItem(int32_t index) = 0;
  virtual std::unique_ptr<TVelquinAbstractListIterator> ListIterator(int32_t index);
  virtual TVelquinObject* Delete(int32_t index, bool free) = 0;
  virtual void Exchange(int32_t i, int32_t j);
  // Inserts before the element at index; index = Count appends.
  virtual void Insert(int32_t index, TVelquinObject* element) = 0;

  int32_t IndexOf(TVelquinObject* element);
  // Adds at the end, or at the sorted position by the Duplicates rule.
  bool AddIndexed(TVelquinObject* element, int32_t& index);
  void Sort();

  TDuplicates Duplicates() const { return Duplicates_; }
  void SetDuplicates(TDuplicates value) { Duplicates_ = value; }
  bool Sorted() const { return Sorted_; }
  // Becoming sorted sorts the elements first.
  void SetSorted(bool value);

  TCompareEvent OnCompare;

 private:
  void QuickSort(int32_t l, int32_t r);
  TDuplicates Duplicates_ = dupAccept;
  bool Sorted_ = false;
};

// Positional operations through a list iterator placed at the index.
class TVelquinAbstractSequencedList : public TVelquinAbstractList {
  VELQUIN_CLASS(TVelquinAbstractSequencedList)
 public:
  TVelquinObject* GetItem(int32_t index) override;
  TVelquinObject* Delete(int32_t index, bool free) override;
  void Insert(int32_t index, TVelquinObject* element) override;
  // Must not fall back to the index iterator, which is built on GetItem.
  std::unique_ptr<TVelquinAbstractListIterator> ListIterator(int32_t index) override = 0;
};

// Iterator of a list by index, built on GetItem, Delete and Insert.
class TVelquinListIterator : public TVelquinAbstractListIterator {
 public:
  TVelquinListIterator(TVelquinAbstractList& list, int32_t start) : List_(list), Cursor_(start) {}
  bool HasNext() override;
  TVelquinObject* Next() override;
  TVelquinObject* Remove(bool free) override;
  void Add(TVelquinObject* element) override;
  bool HasPrevious() override;
  int32_t NextIndex() override;
  TVelquinObject* Previous() override;
  int32_t PreviousIndex() override;

 private:
  TVelquinAbstractList& List_;
  int32_t Cursor_;
  int32_t Last_ = -1;
};

class TVelquinArrayList : public TVelquinAbstractList {
  VELQUIN_CLASS(TVelquinArrayList)
 public:
  static constexpr int32_t MaxCapacity = 0x7FFFFFF;

  TVelquinArrayList() = default;
  ~TVelquinArrayList() override;

  int32_t Count() const override { return Count_; }
  void Clear() override;
  TVelquinObject* Remove(TVelquinObject* element, bool free) override;
  TVelquinObject* GetItem(int32_t index) override;
  TVelquinObject* Delete(int32_t index, bool free) override;
  void Exchange(int32_t i, int32_t j) override;
  void Insert(int32_t index, TVelquinObject* element) override;
  // Replaces the reference; the old element is not freed.
  virtual void SetItem(int32_t index, TVelquinObject* element);

  int32_t Capacity() const { return static_cast<int32_t>(Items_.size()); }
  // The elements in index order, for loops that only read them.
  std::span<TVelquinObject* const> Elements() const {
    return {Items_.data(), static_cast<size_t>(Count_)};
  }
  void SetCapacity(int32_t value);
  void Grow();

 private:
  void CheckIndex(int32_t index) const;
  std::vector<TVelquinObject*> Items_;  // size() is the capacity
  int32_t Count_ = 0;
};

struct TVelquinLinkedListNode {
  TVelquinObject* Element = nullptr;
  TVelquinLinkedListNode* Next = nullptr;
  TVelquinLinkedListNode* Previous = nullptr;
};

// Circular, doubly linked through a header node whose element is none.
class TVelquinLinkedList : public TVelquinAbstractSequencedList {
  VELQUIN_CLASS(TVelquinLinkedList)
 public:
  TVelquinLinkedList();
  ~TVelquinLinkedList() override;

  int32_t Count() const override { return Count_; }
  std::unique_ptr<TVelquinAbstractListIterator> ListIterator(int32_t index) override;

 private:
  friend class TVelquinLinkedListIterator;
  TVelquinLinkedListNode Header_;
  int32_t Count_ = 0;
};

class TVelquinLinkedListIterator : public TVelquinAbstractListIterator {
 public:
  // Walks from the nearer end to the start index.
  TVelquinLinkedListIterator(TVelquinLinkedList& list, int32_t start);
  bool HasNext() override;
  TVelquinObject* Next() override;
  TVelquinObject* Remove(bool free) override;
  void Add(TVelquinObject* element) override;
  bool HasPrevious() override;
  int32_t NextIndex() override;
  TVelquinObject* Previous() override;
  int32_t PreviousIndex() override;

 private:
  TVelquinLinkedList& List_;
  TVelquinLinkedListNode* LastNode_;  // the header when there is none
  int32_t Index_;
  TVelquinLinkedListNode* CursorNode_;
};

// Registers the concrete list classes.
void VelquinListsInitialization();

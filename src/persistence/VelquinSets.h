#pragma once

// Sets of the persistence core: the chained hash set. An element is placed by
// its HashCode; the set refuses nil and the very object it already holds, but
// holds distinct objects that are equal. Stream body: capacity, load factor,
// then the collection body.

#include <cstdint>
#include <memory>
#include <vector>

#include "persistence/VelquinHash.h"
#include "persistence/VelquinLists.h"

class TVelquinAbstractSet : public TVelquinAbstractCollection {
  VELQUIN_CLASS(TVelquinAbstractSet)
};

// One entry of a bucket chain.
class TVelquinHashSetEntry : public TVelquinObject {
 public:
  TVelquinHashSetEntry(uint32_t hash, TVelquinObject* element, TVelquinHashSetEntry* next)
      : Hash(hash), Element(element), Next(next) {}
  uint32_t HashCode() const override;
  // Another entry holding the same object or an equal one.
  bool Equals(const TVelquinObject* other) const override;

  uint32_t Hash;
  TVelquinObject* Element;
  TVelquinHashSetEntry* Next;
};

class TVelquinHashSet : public TVelquinAbstractSet {
  VELQUIN_CLASS(TVelquinHashSet)
 public:
  TVelquinHashSet()
      : TVelquinHashSet(VelquinHashing::DefaultCapacity, VelquinHashing::DefaultLoadFactor) {}
  // The capacity becomes the next power of two (1 to 2^30); a negative
  // capacity or a load factor not above 0 raises EVelquinCollectionError.
  TVelquinHashSet(int32_t initialCapacity, double loadFactor);
  ~TVelquinHashSet() override;

  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  int32_t Count() const override { return Count_; }
  void Clear() override;
  // False for nil and for the very object already held.
  bool Add(TVelquinObject* element) override;
  // Removes the entry holding this very object.
  TVelquinObject* Remove(TVelquinObject* element, bool free) override;
  // Whether some stored element's Equals accepts the element; nil is never
  // contained.
  bool Contains(TVelquinObject* element) override;
  std::unique_ptr<TVelquinIterator> Iterator() override;

  int32_t Capacity() const { return static_cast<int32_t>(Buckets_.size()); }
  double LoadFactor() const { return LoadFactor_; }
  int32_t Threshold() const { return Threshold_; }

 private:
  friend class TVelquinHashSetIterator;
  TVelquinObject* RemoveEntry(TVelquinHashSetEntry* entry, bool free);
  // Doubles the bucket array; leaves the set unchanged when that fails.
  void Grow();
  void Resize(int32_t capacity);

  std::vector<TVelquinHashSetEntry*> Buckets_;
  int32_t Count_ = 0;
  double LoadFactor_ = VelquinHashing::DefaultLoadFactor;
  int32_t Threshold_ = 0;
};

// Buckets from the highest index down, each chain from its head.
class TVelquinHashSetIterator : public TVelquinIterator {
 public:
  explicit TVelquinHashSetIterator(TVelquinHashSet& set);
  bool HasNext() override { return Next_ != nullptr; }
  TVelquinObject* Next() override;
  TVelquinObject* Remove(bool free) override;

 private:
  void Advance();
  TVelquinHashSet& Set_;
  int32_t Index_;  // buckets below this index are still to visit
  TVelquinHashSetEntry* Next_ = nullptr;
  TVelquinHashSetEntry* Last_ = nullptr;
};

// Registers the hash set.
void VelquinSetsInitialization();

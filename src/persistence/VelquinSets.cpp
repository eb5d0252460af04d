/*
 * Implements the chained hash set: a power-of-two array of bucket heads, each holding a singly
 * linked chain of entries that carry the element and its hash taken when it was added. Add and
 * Remove match by the very pointer within the element's bucket, while Contains asks the stored
 * elements' Equals. The array doubles once the count reaches the threshold. The iterator walks the
 * buckets from the top down and removes through RemoveEntry, which finds the chain again from the
 * stored hash. Streaming writes capacity and load factor ahead of the inherited collection body,
 * and reading takes them back in that order.
 */
#include "persistence/VelquinSets.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"

namespace {
constexpr std::string_view CapacityError = "InitialCapacity muss größer oder gleich 0 sein.";
constexpr std::string_view LoadFactorError = "LoadFactor muss größer 0 sein.";
constexpr std::string_view ElementNotFound = "Angefordertes Listenelement nicht gefunden.";
}  // namespace

// ---- TVelquinAbstractSet ----------------------------------------------------

const TVelquinClass& TVelquinAbstractSet::StaticClass() {
  // Built once, on the first call; abstract, so it has no factory and VelquinSetsInitialization
  // does not register it.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinAbstractSet>("TVelquinAbstractSet",
                                                &TVelquinAbstractCollection::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinAbstractSet)

// ---- TVelquinHashSetEntry ---------------------------------------------------

uint32_t TVelquinHashSetEntry::HashCode() const { return Element ? Element->HashCode() : 0; }

// Two entries are equal when they hold the same pointer (two nil elements included) or two non-nil
// elements that Equals accepts; an object that is not an entry is never equal.
bool TVelquinHashSetEntry::Equals(const TVelquinObject* other) const {
  const auto* entry = dynamic_cast<const TVelquinHashSetEntry*>(other);
  if (!entry) return false;
  return Element == entry->Element ||
         (Element && entry->Element && Element->Equals(entry->Element));
}

// ---- TVelquinHashSet --------------------------------------------------------

const TVelquinClass& TVelquinHashSet::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinHashSet>("TVelquinHashSet", &TVelquinAbstractSet::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinHashSet)

TVelquinHashSet::TVelquinHashSet(int32_t initialCapacity, double loadFactor) {
  // Both checks come before any member is set; a NaN load factor fails the negated test too.
  if (initialCapacity < 0) throw EVelquinCollectionError(std::string(CapacityError));
  if (!(loadFactor > 0)) throw EVelquinCollectionError(std::string(LoadFactorError));
  LoadFactor_ = loadFactor;
  // A power-of-two bucket count lets Add, Remove and RemoveEntry pick a bucket with a mask instead
  // of a division.
  const int32_t capacity = VelquinHashing::RoundCapacity(initialCapacity);
  Buckets_.assign(static_cast<size_t>(capacity), nullptr);
  Threshold_ = VelquinHashing::ThresholdOf(capacity, loadFactor);
}

TVelquinHashSet::~TVelquinHashSet() { Clear(); }

// ReadFrom depends on exactly this order: capacity, load factor, then the inherited body with the
// count and the elements.
void TVelquinHashSet::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteInteger(Capacity());
  writer.WriteDouble(LoadFactor_);
  TVelquinAbstractCollection::WriteTo(writer);
}

void TVelquinHashSet::ReadFrom(TVelquinObjectReader& reader) {
  const int32_t requested = reader.ReadInteger();
  const double loadFactor = VelquinHashing::StreamLoadFactor(reader.ReadDouble());
  // The collection body, read here because the bucket array is sized by the
  // count that sits inside it.
  Clear();
  ReadDefaultBody(*this, reader);
  const int32_t count = reader.ReadInteger();
  // Each element takes at least a 4-byte reference.
  const int32_t capacity =
      VelquinHashing::StreamCapacity(requested, count, reader.ByteReader().Available(), 4);
  Buckets_.assign(static_cast<size_t>(capacity), nullptr);
  LoadFactor_ = loadFactor;
  Threshold_ = VelquinHashing::ThresholdOf(capacity, loadFactor);
  const TVelquinClass& elementClass = ElementClass();
  for (int32_t i = 0; i < count; ++i) {
    // A refused element (nil, or the same object twice) is released again.
    AddTaken(reader.ReadObject(&elementClass));
  }
}

void TVelquinHashSet::Clear() {
  // Unlinked first, so that an element whose release reaches back into the
  // set finds it consistent.
  std::vector<TVelquinHashSetEntry*> chains(Buckets_.size(), nullptr);
  chains.swap(Buckets_);
  Count_ = 0;
  for (TVelquinHashSetEntry* entry : chains) {
    while (entry) {
      TVelquinHashSetEntry* next = entry->Next;
      // Elements are released only when the set owns its items; the entries always belong to the
      // set.
      if (ItemOwner()) VelquinFree(entry->Element);
      VelquinFree(entry);
      entry = next;
    }
  }
}

bool TVelquinHashSet::Add(TVelquinObject* element) {
  if (!element) return false;
  const uint32_t hash = element->HashCode();
  // Example: with 16 buckets the mask is 15, so hash 0x2B lands in bucket 11. Only this chain is
  // searched, and only for the same pointer, so an equal but distinct object is added beside the
  // one already there.
  const size_t bucket = hash & static_cast<uint32_t>(Buckets_.size() - 1);
  for (TVelquinHashSetEntry* entry = Buckets_[bucket]; entry; entry = entry->Next) {
    if (entry->Element == element) return false;
  }
  // The new entry becomes the chain head, which lets the rollback below unlink it with one
  // assignment.
  auto* entry = new TVelquinHashSetEntry(hash, element, Buckets_[bucket]);
  Buckets_[bucket] = entry;
  ++Count_;
  // Growth runs after the insert, as soon as the count reaches the threshold.
  if (Count_ >= Threshold_) {
    try {
      Grow();
    } catch (...) {
      // Not added after all: the caller keeps the element.
      Buckets_[bucket] = entry->Next;
      --Count_;
      VelquinFree(entry);
      throw;
    }
  }
  return true;
}

TVelquinObject* TVelquinHashSet::Remove(TVelquinObject* element, bool free) {
  if (!element) return nullptr;
  // Same mask as in Add but with the element's current HashCode, so an element is found only while
  // its HashCode still matches the one taken when it was added.
  const size_t bucket = element->HashCode() & static_cast<uint32_t>(Buckets_.size() - 1);
  for (TVelquinHashSetEntry* entry = Buckets_[bucket]; entry; entry = entry->Next) {
    if (entry->Element == element) return RemoveEntry(entry, free);
  }
  return nullptr;
}

TVelquinObject* TVelquinHashSet::RemoveEntry(TVelquinHashSetEntry* entry, bool free) {
  // Uses the hash stored in the entry, so the bucket is found even when the element's HashCode has
  // changed since it was added.
  const size_t bucket = entry->Hash & static_cast<uint32_t>(Buckets_.size() - 1);
  TVelquinHashSetEntry** link = &Buckets_[bucket];
  while (*link && *link != entry) link = &(*link)->Next;
  // An entry that is not in its chain leaves the set untouched and yields nil.
  if (!*link) return nullptr;
  *link = entry->Next;
  --Count_;
  TVelquinObject* element = entry->Element;
  VelquinFree(entry);
  // With free the element is released and nil returned; otherwise the caller receives it and
  // becomes responsible for it.
  if (free) {
    VelquinFree(element);
    return nullptr;
  }
  return element;
}

bool TVelquinHashSet::Contains(TVelquinObject* element) {
  if (!element) return false;
  // Walks every chain rather than only the element's bucket, so an equal object is found in
  // whatever bucket it lies; the cost grows with capacity plus count.
  for (TVelquinHashSetEntry* chain : Buckets_) {
    for (TVelquinHashSetEntry* entry = chain; entry; entry = entry->Next) {
      if (entry->Element->Equals(element)) return true;
    }
  }
  return false;
}

std::unique_ptr<TVelquinIterator> TVelquinHashSet::Iterator() {
  return std::make_unique<TVelquinHashSetIterator>(*this);
}

void TVelquinHashSet::Grow() {
  // At the maximum capacity Grow passes the maximum itself, and Resize then only raises the
  // threshold.
  Resize(Capacity() >= VelquinHashing::MaxCapacity ? VelquinHashing::MaxCapacity : Capacity() * 2);
}

void TVelquinHashSet::Resize(int32_t capacity) {
  // From here on the threshold is the largest int32, so no later Add asks for growth again.
  if (Capacity() >= VelquinHashing::MaxCapacity) {
    Threshold_ = std::numeric_limits<int32_t>::max();
    return;
  }
  VelquinHashing::Rechain(Buckets_, capacity);
  Threshold_ = VelquinHashing::ThresholdOf(capacity, LoadFactor_);
}

// ---- TVelquinHashSetIterator ------------------------------------------------

TVelquinHashSetIterator::TVelquinHashSetIterator(TVelquinHashSet& set)
    : Set_(set), Index_(set.Capacity()) {
  // Places Next_ on the first entry before the first HasNext call.
  Advance();
}

void TVelquinHashSetIterator::Advance() {
  // Clamped so the index never lies beyond the current bucket count; the loop then steps down past
  // empty buckets until one has a chain or index 0 is reached.
  Index_ = std::min(Index_, Set_.Capacity());
  while (!Next_ && Index_ > 0) Next_ = Set_.Buckets_[static_cast<size_t>(--Index_)];
}

TVelquinObject* TVelquinHashSetIterator::Next() {
  // After the last element this raises EVelquinMapError.
  if (!Next_) throw EVelquinMapError(std::string(ElementNotFound));
  Last_ = Next_;
  // The successor is taken before the element is returned, so removing Last_ through Remove keeps
  // the iterator's place.
  Next_ = Next_->Next;
  if (!Next_) Advance();
  return Last_->Element;
}

TVelquinObject* TVelquinHashSetIterator::Remove(bool free) {
  if (!Last_) throw EVelquinMapError(std::string(ElementNotFound));
  // Last_ is cleared first, so a second Remove without a Next in between raises instead of
  // removing again.
  return Set_.RemoveEntry(std::exchange(Last_, nullptr), free);
}

// ---- Unit start-up -----------------------------------------------------------

void VelquinSetsInitialization() {
  // Only the concrete hash set is registered.
  VelquinClassRegistry().RegisterClass(TVelquinHashSet::StaticClass());
}

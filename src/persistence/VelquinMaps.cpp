/*
 * Holds the persistent map types: an abstract map that streams as an entry count followed by key
 * and value references, and a hash map with chained buckets. Typed Get, Put and ContainsKey
 * overloads wrap their argument in a key object and pass it to the virtual object-keyed methods.
 * The hash map places a key by its HashCode masked to the bucket count, and finds it by comparing
 * the cached hash and then Equals. Whether keys and values are freed is controlled by the
 * KeysOwned and ValuesOwned flags. References the map keeps but does not own are recorded in
 * HeldReferences and freed by the abstract destructor. The iterator walks the buckets from the
 * highest index down and can remove the entry it last returned.
 */
#include "persistence/VelquinMaps.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinTypes.h"

namespace {

// Messages for the EVelquinMapError raised by the constructor checks and by an iterator that has
// nothing to return or remove.
constexpr std::string_view CapacityError = "InitialCapacity muss größer oder gleich 0 sein.";
constexpr std::string_view LoadFactorError = "LoadFactor muss größer 0 sein.";
constexpr std::string_view ElementNotFound = "Angefordertes Listenelement nicht gefunden.";

// Key equality: the given key's Equals of the stored one. Equals is never
// handed nil, so a nil key only matches a nil key.
bool KeyMatches(const TVelquinObject* wanted, const TVelquinObject* stored) {
  if (!wanted || !stored) return wanted == stored;
  return wanted->Equals(stored);
}

// A nil key hashes to 0, so in the hash map it always lands in bucket 0.
uint32_t HashOf(const TVelquinObject* object) { return object ? object->HashCode() : 0; }

}  // namespace

// ---- TVelquinAbstractMap ----------------------------------------------------

const TVelquinClass& TVelquinAbstractMap::StaticClass() {
  // Built on the first call and kept; the parent class object comes from the persistent base's own
  // StaticClass.
  static const TVelquinClass cls = TVelquinClassBuilder<TVelquinAbstractMap>(
                                       "TVelquinAbstractMap", &TVelquinPersistent::StaticClass())
                                       .Abstract()
                                       .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinAbstractMap)

TVelquinAbstractMap::~TVelquinAbstractMap() {
  // Only the references recorded by PutMadeKey and PutTaken are freed here; owned entries are
  // freed by the concrete map's Clear.
  for (TVelquinObject* object : HeldReferences_) VelquinFree(object);
}

void TVelquinAbstractMap::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteInteger(Count());
  // A count of zero or less writes nothing more, and no iterator is created.
  if (Count() <= 0) return;
  TVelquinObject* key = nullptr;
  TVelquinObject* value = nullptr;
  for (auto it = Iterator(); it->HasNext();) {
    it->Next(key, value);
    writer.WriteObject(key);
    writer.WriteObject(value);
  }
}

void TVelquinAbstractMap::ReadFrom(TVelquinObjectReader& reader) {
  // Clear runs before the count is read, so owned old entries are freed even if reading the count
  // fails.
  Clear();
  ReadEntries(reader, reader.ReadInteger());
}

void TVelquinAbstractMap::ReadEntries(TVelquinObjectReader& reader, int32_t count) {
  // Entry by entry and nothing reserved: a count larger than the data runs
  // out of bytes instead of memory.
  for (int32_t i = 0; i < count; ++i) {
    // The key is guarded until PutTaken takes it: if reading the value throws, the guard frees the
    // key already read.
    TVelquinOwned<TVelquinObject> key(reader.ReadObject());
    TVelquinObject* value = reader.ReadObject();
    PutTaken(key.release(), value);
  }
}

TVelquinObject* TVelquinAbstractMap::PutMadeKey(TVelquinObject* key, TVelquinObject* value) {
  TVelquinOwned<TVelquinObject> made(key);
  // Recorded before Put, so that a failing record cannot leave the map with a
  // key whose reference was already released.
  const bool hold = !KeysOwned_;
  // With owned keys nothing is recorded, because the map frees the key itself on removal or Clear.
  if (hold) HeldReferences_.push_back(key);
  TVelquinObject* previous = nullptr;
  try {
    previous = Put(key, value);
  } catch (...) {
    // The key pushed just above is the last element, so pop_back undoes exactly this record before
    // the guard frees the key.
    if (hold) HeldReferences_.pop_back();
    throw;
  }
  // Owned keys are now the map's, or were freed by Put as duplicates.
  (void)made.release();
  return previous;
}

TVelquinObject* TVelquinAbstractMap::Get(int32_t key) {
  // The key object lives on the stack only for this lookup and is never stored, so it needs no
  // ownership handling.
  TVelquinLongInt k(key);
  return Get(&k);
}

TVelquinObject* TVelquinAbstractMap::Get(std::string_view key) {
  TVelquinString k{std::string(key)};
  return Get(&k);
}

TVelquinObject* TVelquinAbstractMap::Get(const TGuid& key) {
  TVelquinGuid k(key);
  return Get(&k);
}

TVelquinObject* TVelquinAbstractMap::Put(int32_t key, TVelquinObject* value) {
  // The key is allocated here, so the map either keeps it or frees it, or it is freed through
  // HeldReferences when keys are not owned.
  return PutMadeKey(new TVelquinLongInt(key), value);
}

TVelquinObject* TVelquinAbstractMap::Put(std::string_view key, TVelquinObject* value) {
  return PutMadeKey(new TVelquinString(std::string(key)), value);
}

TVelquinObject* TVelquinAbstractMap::Put(const TGuid& key, TVelquinObject* value) {
  return PutMadeKey(new TVelquinGuid(key), value);
}

TVelquinObject* TVelquinAbstractMap::RemoveKey(const TGuid& key, bool free) {
  TVelquinGuid k(key);
  return RemoveKey(&k, free);
}

bool TVelquinAbstractMap::ContainsKey(std::string_view key) {
  TVelquinString k{std::string(key)};
  return ContainsKey(&k);
}

bool TVelquinAbstractMap::ContainsKey(const TGuid& key) {
  TVelquinGuid k(key);
  return ContainsKey(&k);
}

// ---- TVelquinHashMapEntry ---------------------------------------------------

uint32_t TVelquinHashMapEntry::HashCode() const { return HashOf(Key) ^ HashOf(Value); }

bool TVelquinHashMapEntry::Equals(const TVelquinObject* other) const {
  const auto* entry = dynamic_cast<const TVelquinHashMapEntry*>(other);
  // A nil key matches only a nil key, as in KeyMatches.
  if (!entry || !KeyMatches(Key, entry->Key)) return false;
  // Identical values match first, so two nil values are equal and Equals is never called with nil.
  return Value == entry->Value || (Value && entry->Value && Value->Equals(entry->Value));
}

// ---- TVelquinHashMap --------------------------------------------------------

const TVelquinClass& TVelquinHashMap::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinHashMap>("TVelquinHashMap", &TVelquinAbstractMap::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinHashMap)

TVelquinHashMap::TVelquinHashMap(int32_t initialCapacity, double loadFactor) {
  if (initialCapacity < 0) throw EVelquinMapError(std::string(CapacityError));
  // The negated comparison also rejects NaN, because any comparison with NaN is false.
  if (!(loadFactor > 0)) throw EVelquinMapError(std::string(LoadFactorError));
  LoadFactor_ = loadFactor;
  const int32_t capacity = VelquinHashing::RoundCapacity(initialCapacity);
  Buckets_.assign(static_cast<size_t>(capacity), nullptr);
  // The threshold follows the rounded capacity, not the requested one.
  Threshold_ = VelquinHashing::ThresholdOf(capacity, loadFactor);
}

TVelquinHashMap::~TVelquinHashMap() { Clear(); }

void TVelquinHashMap::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteInteger(Capacity());
  writer.WriteDouble(LoadFactor_);
  TVelquinAbstractMap::WriteTo(writer);
}

void TVelquinHashMap::ReadFrom(TVelquinObjectReader& reader) {
  const int32_t requested = reader.ReadInteger();
  // The load factor and requested capacity are read before Clear, so a read failure here leaves
  // the current entries in place.
  const double loadFactor = VelquinHashing::StreamLoadFactor(reader.ReadDouble());
  Clear();
  const int32_t count = reader.ReadInteger();
  // Each entry takes at least two references of 4 bytes.
  const int32_t capacity =
      VelquinHashing::StreamCapacity(requested, count, reader.ByteReader().Available(), 8);
  Buckets_.assign(static_cast<size_t>(capacity), nullptr);
  LoadFactor_ = loadFactor;
  Threshold_ = VelquinHashing::ThresholdOf(capacity, loadFactor);
  ReadEntries(reader, count);
}

void TVelquinHashMap::Clear() {
  // Unlinked first, so that a key or value whose release reaches back into
  // the map finds it consistent.
  std::vector<TVelquinHashMapEntry*> chains(Buckets_.size(), nullptr);
  // Swapping in an all-nil array of the same size keeps the capacity; only the entries go.
  chains.swap(Buckets_);
  Count_ = 0;
  for (TVelquinHashMapEntry* entry : chains) {
    while (entry) {
      TVelquinHashMapEntry* next = entry->Next;
      // Key and value are freed before the entry that points to them, and only when the map owns
      // that kind.
      if (KeysOwned()) VelquinFree(entry->Key);
      if (ValuesOwned()) VelquinFree(entry->Value);
      VelquinFree(entry);
      entry = next;
    }
  }
}

TVelquinHashMapEntry* TVelquinHashMap::FindEntry(TVelquinObject* key) const {
  // An empty map answers without calling the key's HashCode.
  if (Count_ == 0) return nullptr;
  const uint32_t hash = HashOf(key);
  // The mask picks the low bits and relies on a power-of-two bucket count: a hash of 0x2B with 16
  // buckets gives 0x2B & 15 = 11.
  const size_t bucket = hash & static_cast<uint32_t>(Buckets_.size() - 1);
  for (TVelquinHashMapEntry* entry = Buckets_[bucket]; entry; entry = entry->Next) {
    // The cached hash is compared first, so Equals runs only for keys with the same full hash.
    if (entry->Hash == hash && KeyMatches(key, entry->Key)) return entry;
  }
  return nullptr;
}

TVelquinObject* TVelquinHashMap::Get(TVelquinObject* key) {
  TVelquinHashMapEntry* entry = FindEntry(key);
  return entry ? entry->Value : nullptr;
}

TVelquinObject* TVelquinHashMap::PutEntry(TVelquinObject* key, TVelquinObject* value,
                                          bool& replaced, TVelquinObject*& storedKey) {
  const uint32_t hash = HashOf(key);
  const size_t bucket = hash & static_cast<uint32_t>(Buckets_.size() - 1);
  for (TVelquinHashMapEntry* entry = Buckets_[bucket]; entry; entry = entry->Next) {
    if (entry->Hash == hash && KeyMatches(key, entry->Key)) {
      replaced = true;
      storedKey = entry->Key;
      // On a match, the stored key object stays and the count does not change. The old value is
      // returned without being freed.
      return std::exchange(entry->Value, value);
    }
  }
  // New entries go to the head of the chain, so a lookup finds the newest insert first.
  auto* entry = new TVelquinHashMapEntry(hash, key, value, Buckets_[bucket]);
  Buckets_[bucket] = entry;
  ++Count_;
  // Growth is checked only after a new entry, never after a replacement.
  if (Count_ >= Threshold_) {
    try {
      Grow();
    } catch (...) {
      // Without the larger array the pair is not stored at all, so that the
      // caller keeps its references.
      Buckets_[bucket] = entry->Next;
      --Count_;
      VelquinFree(entry);
      throw;
    }
  }
  replaced = false;
  storedKey = key;
  return nullptr;
}

TVelquinObject* TVelquinHashMap::Put(TVelquinObject* key, TVelquinObject* value) {
  bool replaced = false;
  TVelquinObject* storedKey = nullptr;
  TVelquinObject* previous = PutEntry(key, value, replaced, storedKey);
  // The very key object stored must survive being put again.
  if (replaced && KeysOwned() && key != storedKey) VelquinFree(key);
  return previous;
}

void TVelquinHashMap::PutTaken(TVelquinObject* key, TVelquinObject* value) {
  TVelquinOwned<TVelquinObject> takenKey(key);
  TVelquinOwned<TVelquinObject> takenValue(value);
  // Recorded before the put, so that a failing record cannot leave the map
  // with a reference that was already released.
  std::vector<TVelquinObject*>& held = HeldReferences();
  const size_t heldBefore = held.size();
  // Nil references are not recorded, since there is nothing to free later.
  if (!KeysOwned() && key) held.push_back(key);
  if (!ValuesOwned() && value) held.push_back(value);
  bool replaced = false;
  TVelquinObject* storedKey = nullptr;
  TVelquinObject* previous = nullptr;
  try {
    previous = PutEntry(key, value, replaced, storedKey);
  } catch (...) {
    // Trimming to the earlier size drops only this call's records, and the guards then free both
    // references.
    held.resize(heldBefore);
    throw;
  }
  (void)storedKey;
  // An owned key that met an equal stored key is a spare reference: the
  // guard releases it. Everything else now belongs to the map or its holds.
  if (!replaced || !KeysOwned()) (void)takenKey.release();
  (void)takenValue.release();
  // The replaced value came back to this caller, who has no use for it.
  if (replaced && ValuesOwned()) VelquinFree(previous);
}

TVelquinObject* TVelquinHashMap::RemoveEntry(TVelquinHashMapEntry* entry, bool free) {
  // The bucket comes from the cached hash, so the entry's key is not asked for its hash again.
  const size_t bucket = entry->Hash & static_cast<uint32_t>(Buckets_.size() - 1);
  TVelquinHashMapEntry** link = &Buckets_[bucket];
  while (*link && *link != entry) link = &(*link)->Next;
  // An entry no longer in its bucket, for example one already removed, leaves the map unchanged
  // and gives nil.
  if (!*link) return nullptr;
  *link = entry->Next;
  --Count_;
  TVelquinObject* key = entry->Key;
  TVelquinObject* value = entry->Value;
  VelquinFree(entry);
  if (KeysOwned()) VelquinFree(key);
  // The free flag decides the value's fate regardless of ValuesOwned.
  if (free) {
    VelquinFree(value);
    return nullptr;
  }
  return value;
}

TVelquinObject* TVelquinHashMap::RemoveKey(TVelquinObject* key, bool free) {
  TVelquinHashMapEntry* entry = FindEntry(key);
  return entry ? RemoveEntry(entry, free) : nullptr;
}

bool TVelquinHashMap::ContainsKey(TVelquinObject* key) { return FindEntry(key) != nullptr; }

bool TVelquinHashMap::ContainsValue(TVelquinObject* value) {
  for (TVelquinHashMapEntry* chain : Buckets_) {
    for (TVelquinHashMapEntry* entry = chain; entry; entry = entry->Next) {
      const TVelquinObject* stored = entry->Value;
      // The stored value's Equals is called with the argument, and a nil argument matches only a
      // nil stored value.
      if (stored ? value && stored->Equals(value) : !value) return true;
    }
  }
  return false;
}

std::unique_ptr<TVelquinMapIterator> TVelquinHashMap::Iterator() {
  return std::make_unique<TVelquinHashMapIterator>(*this);
}

void TVelquinHashMap::Grow() {
  // Example: 16 buckets become 32. At MaxCapacity the same size is passed, and Resize then stops
  // further growth.
  Resize(Capacity() >= VelquinHashing::MaxCapacity ? VelquinHashing::MaxCapacity : Capacity() * 2);
}

void TVelquinHashMap::Resize(int32_t capacity) {
  if (Capacity() >= VelquinHashing::MaxCapacity) {
    // The maximum int threshold means Count_ never reaches it, so Grow is not called again.
    Threshold_ = std::numeric_limits<int32_t>::max();
    return;
  }
  VelquinHashing::Rechain(Buckets_, capacity);
  // The threshold is recomputed after the rechain, so it matches the new bucket count.
  Threshold_ = VelquinHashing::ThresholdOf(capacity, LoadFactor_);
}

// ---- TVelquinHashMapIterator ------------------------------------------------

TVelquinHashMapIterator::TVelquinHashMapIterator(TVelquinHashMap& map)
    : Map_(map), Index_(map.Capacity()) {
  // Advance finds the first non-empty bucket at once, so HasNext is already correct after
  // construction.
  Advance();
}

// Buckets from the highest index down, each chain from its head.
void TVelquinHashMapIterator::Advance() {
  // Clamping keeps the index inside the array if the bucket array became smaller since the last
  // step. Example: with entries in buckets 1 and 3 of 4, bucket 3 is visited, then bucket 1.
  Index_ = std::min(Index_, Map_.Capacity());
  while (!Next_ && Index_ > 0) Next_ = Map_.Buckets_[static_cast<size_t>(--Index_)];
}

TVelquinHashMapEntry* TVelquinHashMapIterator::Step() {
  if (!Next_) throw EVelquinMapError(std::string(ElementNotFound));
  Last_ = Next_;
  // Next_ is taken before the caller can Remove Last_, so removing the returned entry does not
  // break the walk.
  Next_ = Next_->Next;
  if (!Next_) Advance();
  return Last_;
}

TVelquinObject* TVelquinHashMapIterator::Next(TVelquinObject*& key, TVelquinObject*& value) {
  TVelquinHashMapEntry* entry = Step();
  key = entry->Key;
  value = entry->Value;
  return value;
}

TVelquinObject* TVelquinHashMapIterator::NextKey() { return Step()->Key; }

TVelquinObject* TVelquinHashMapIterator::NextValue() { return Step()->Value; }

TVelquinObject* TVelquinHashMapIterator::Remove(bool free) {
  if (!Last_) throw EVelquinMapError(std::string(ElementNotFound));
  // Last_ is cleared, so a second Remove without a new step throws.
  TVelquinHashMapEntry* entry = std::exchange(Last_, nullptr);
  return Map_.RemoveEntry(entry, free);
}

// ---- Unit start-up -----------------------------------------------------------

void VelquinMapsInitialization() {
  // Only the concrete hash map is registered; the abstract map has no registry entry here.
  VelquinClassRegistry().RegisterClass(TVelquinHashMap::StaticClass());
}

#pragma once

// Maps of the persistence core: the abstract map (stream body: count, then
// key and value references) and the chained hash map.
//
// Keys and values are TVelquinObject references; keys are placed by their
// HashCode and matched by their Equals. "Freeing" always means VelquinFree.
// With owned keys or values the map holds one owner reference of each.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "persistence/VelquinClasses.h"
#include "persistence/VelquinHash.h"
#include "persistence/VelquinLists.h"

class TVelquinHashMap;

// Iterator over the entries of a map. Next returns the value; the other forms
// give the key, or key and value together. Remove takes out the entry last
// returned.
class TVelquinMapIterator : public TVelquinIterator {
 public:
  virtual TVelquinObject* Next(TVelquinObject*& key, TVelquinObject*& value) = 0;
  virtual TVelquinObject* NextKey() = 0;
  virtual TVelquinObject* NextValue() = 0;
  TVelquinObject* Next() override { return NextValue(); }
};

class TVelquinAbstractMap : public TVelquinPersistent {
  VELQUIN_CLASS(TVelquinAbstractMap)
 public:
  TVelquinAbstractMap() = default;
  // Releases the held references only: the concrete map clears itself in its
  // own destructor, while its overrides still exist.
  ~TVelquinAbstractMap() override;

  // The entry count, then key and value of every entry.
  void WriteTo(TVelquinObjectWriter& writer) override;
  // Clears, then reads the entries and puts them one by one.
  void ReadFrom(TVelquinObjectReader& reader) override;

  virtual int32_t Count() const = 0;
  virtual void Clear() = 0;
  virtual TVelquinObject* Get(TVelquinObject* key) = 0;
  // Stores the pair and returns the value it replaced (not freed), or nil.
  // The map takes over the caller's reference of the key and the value when
  // it owns them; for a key already present the stored key object stays.
  virtual TVelquinObject* Put(TVelquinObject* key, TVelquinObject* value) = 0;
  // Removes the entry of an equal key; the value is freed (nil returned) or
  // handed back, the stored key is freed when keys are owned.
  virtual TVelquinObject* RemoveKey(TVelquinObject* key, bool free) = 0;
  virtual bool ContainsKey(TVelquinObject* key) = 0;
  // Whether some stored value's Equals accepts the value.
  virtual bool ContainsValue(TVelquinObject* value) = 0;
  virtual bool IsEmpty() const { return Count() == 0; }
  virtual std::unique_ptr<TVelquinMapIterator> Iterator() = 0;

  // Lookups with a temporary key of the value types.
  TVelquinObject* Get(int32_t key);
  TVelquinObject* Get(std::string_view key);
  TVelquinObject* Get(const TGuid& key);
  // Stores under a key object made for the value; the map receives it.
  TVelquinObject* Put(int32_t key, TVelquinObject* value);
  TVelquinObject* Put(std::string_view key, TVelquinObject* value);
  TVelquinObject* Put(const TGuid& key, TVelquinObject* value);
  TVelquinObject* RemoveKey(const TGuid& key, bool free);
  bool ContainsKey(std::string_view key);
  bool ContainsKey(const TGuid& key);

  bool KeysOwned() const { return KeysOwned_; }
  void SetKeysOwned(bool value) { KeysOwned_ = value; }
  bool ValuesOwned() const { return ValuesOwned_; }
  void SetValuesOwned(bool value) { ValuesOwned_ = value; }

 protected:
  // Reads count entries and puts them; the references the reader hands out
  // end up with the map or are released.
  void ReadEntries(TVelquinObjectReader& reader, int32_t count);
  // Puts a key and a value whose references the caller hands over (from a
  // reader or a key made here): whatever the map does not keep is released,
  // at once or, when the map does not own that kind, with the map.
  virtual void PutTaken(TVelquinObject* key, TVelquinObject* value) = 0;
  // Puts under a key object made here, which the map receives.
  TVelquinObject* PutMadeKey(TVelquinObject* key, TVelquinObject* value);
  // References the map does not own but must keep alive until it dies.
  std::vector<TVelquinObject*>& HeldReferences() { return HeldReferences_; }

 private:
  bool KeysOwned_ = true;
  bool ValuesOwned_ = true;
  std::vector<TVelquinObject*> HeldReferences_;
};

// One entry of a bucket chain.
class TVelquinHashMapEntry : public TVelquinObject {
 public:
  TVelquinHashMapEntry(uint32_t hash, TVelquinObject* key, TVelquinObject* value,
                       TVelquinHashMapEntry* next)
      : Hash(hash), Value(value), Key(key), Next(next) {}
  // The key's hash code XOR the value's, nil counting as 0.
  uint32_t HashCode() const override;
  // Another entry with an equal key and the same or an equal value.
  bool Equals(const TVelquinObject* other) const override;

  uint32_t Hash;
  TVelquinObject* Value;
  TVelquinObject* Key;
  TVelquinHashMapEntry* Next;
};

class TVelquinHashMap : public TVelquinAbstractMap {
  VELQUIN_CLASS(TVelquinHashMap)
 public:
  TVelquinHashMap()
      : TVelquinHashMap(VelquinHashing::DefaultCapacity, VelquinHashing::DefaultLoadFactor) {}
  // The capacity becomes the next power of two (1 to 2^30); a negative
  // capacity or a load factor not above 0 raises EVelquinMapError.
  TVelquinHashMap(int32_t initialCapacity, double loadFactor);
  ~TVelquinHashMap() override;

  // Capacity and load factor, then the abstract map body.
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  using TVelquinAbstractMap::ContainsKey;
  using TVelquinAbstractMap::Get;
  using TVelquinAbstractMap::Put;
  using TVelquinAbstractMap::RemoveKey;

  int32_t Count() const override { return Count_; }
  void Clear() override;
  TVelquinObject* Get(TVelquinObject* key) override;
  TVelquinObject* Put(TVelquinObject* key, TVelquinObject* value) override;
  TVelquinObject* RemoveKey(TVelquinObject* key, bool free) override;
  bool ContainsKey(TVelquinObject* key) override;
  bool ContainsValue(TVelquinObject* value) override;
  std::unique_ptr<TVelquinMapIterator> Iterator() override;

  int32_t Capacity() const { return static_cast<int32_t>(Buckets_.size()); }
  double LoadFactor() const { return LoadFactor_; }
  int32_t Threshold() const { return Threshold_; }

 protected:
  void PutTaken(TVelquinObject* key, TVelquinObject* value) override;

 private:
  friend class TVelquinHashMapIterator;
  TVelquinHashMapEntry* FindEntry(TVelquinObject* key) const;
  // Stores the pair; replaced tells whether an entry of an equal key existed,
  // storedKey is the key object the map keeps.
  TVelquinObject* PutEntry(TVelquinObject* key, TVelquinObject* value, bool& replaced,
                           TVelquinObject*& storedKey);
  // Unlinks an entry and releases it; the value is freed or handed back.
  TVelquinObject* RemoveEntry(TVelquinHashMapEntry* entry, bool free);
  // Doubles the bucket array; leaves the map unchanged when that fails.
  void Grow();
  void Resize(int32_t capacity);

  std::vector<TVelquinHashMapEntry*> Buckets_;
  int32_t Count_ = 0;
  double LoadFactor_ = VelquinHashing::DefaultLoadFactor;
  int32_t Threshold_ = 0;
};

class TVelquinHashMapIterator : public TVelquinMapIterator {
 public:
  explicit TVelquinHashMapIterator(TVelquinHashMap& map);
  bool HasNext() override { return Next_ != nullptr; }
  TVelquinObject* Next(TVelquinObject*& key, TVelquinObject*& value) override;
  TVelquinObject* NextKey() override;
  TVelquinObject* NextValue() override;
  TVelquinObject* Remove(bool free) override;
  using TVelquinMapIterator::Next;

 private:
  TVelquinHashMapEntry* Step();
  void Advance();
  TVelquinHashMap& Map_;
  int32_t Index_;  // buckets below this index are still to visit
  TVelquinHashMapEntry* Next_ = nullptr;
  TVelquinHashMapEntry* Last_ = nullptr;
};

// Registers the hash map.
void VelquinMapsInitialization();

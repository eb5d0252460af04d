#pragma once

// Hashing of texts: the ELF hash, used for text and GUID keys of the hash
// containers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/VelquinClasses.h"

// The System V ELF symbol-table hash over the text's bytes (unsigned), with the
// top bit cleared; the empty text hashes to 0.
uint32_t VelquinELFHash(std::string_view text);

// A text whose hash code is its ELF hash; two are equal when their texts are.
class TVelquinELFHash : public TVelquinObject {
 public:
  explicit TVelquinELFHash(std::string text = {}) : Text_(std::move(text)) {}

  uint32_t HashCode() const override { return VelquinELFHash(Text_); }
  bool Equals(const TVelquinObject* other) const override;

  const std::string& Text() const { return Text_; }
  void SetText(std::string text) { Text_ = std::move(text); }

 private:
  std::string Text_;
};

// Capacity and threshold rules shared by the hash containers.
namespace VelquinHashing {
inline constexpr int32_t DefaultCapacity = 16;
inline constexpr double DefaultLoadFactor = 0.75;
inline constexpr int32_t MaxCapacity = 1 << 30;

// The smallest power of two at least n, within 1 .. MaxCapacity.
int32_t RoundCapacity(int64_t n);
// capacity × load factor, truncated, at most the largest 32-bit integer.
int32_t ThresholdOf(int32_t capacity, double loadFactor);
// The capacity to take from a stream that asks for requested with count
// elements of at least elementBytes each to follow (available bytes left, -1
// if unknown): never more buckets than the stream can fill, so a damaged or
// hostile number cannot make the reader allocate.
int32_t StreamCapacity(int32_t requested, int32_t count, int64_t available, int32_t elementBytes);
// A stream's load factor; one that is no number or below 1/16 becomes the
// default. A tinier one would double the buckets with every entry read, so a
// few bytes could ask for gigabytes.
double StreamLoadFactor(double loadFactor);

// Moves every entry of the chains into capacity new buckets by its stored
// hash (Entry has Hash and Next). The new buckets are allocated before
// anything moves, so a failure leaves the container as it was.
template <class Entry>
void Rechain(std::vector<Entry*>& buckets, int32_t capacity) {
  std::vector<Entry*> rechained(static_cast<size_t>(capacity), nullptr);
  const auto mask = static_cast<uint32_t>(capacity - 1);
  for (Entry* chain : buckets) {
    for (Entry* entry = chain; entry;) {
      Entry* next = entry->Next;
      Entry*& head = rechained[entry->Hash & mask];
      entry->Next = head;
      head = entry;
      entry = next;
    }
  }
  buckets.swap(rechained);
}
}  // namespace VelquinHashing

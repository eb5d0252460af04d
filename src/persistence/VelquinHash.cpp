#include "persistence/VelquinHash.h"

#include <algorithm>
#include <limits>

uint32_t VelquinELFHash(std::string_view text) {
  uint32_t h = 0;
  for (char c : text) {
    h = (h << 4) + static_cast<uint8_t>(c);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h & 0x7FFFFFFFu;
}

bool TVelquinELFHash::Equals(const TVelquinObject* other) const {
  const auto* hash = dynamic_cast<const TVelquinELFHash*>(other);
  return hash && hash->Text_ == Text_;
}

namespace VelquinHashing {

int32_t RoundCapacity(int64_t n) {
  int64_t capacity = 1;
  while (capacity < n && capacity < MaxCapacity) capacity <<= 1;
  return static_cast<int32_t>(capacity);
}

int32_t ThresholdOf(int32_t capacity, double loadFactor) {
  const double threshold = static_cast<double>(capacity) * loadFactor;
  // Also catches an infinite load factor, whose product has no integer form.
  if (!(threshold < 2147483647.0)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(threshold);
}

int32_t StreamCapacity(int32_t requested, int32_t count, int64_t available, int32_t elementBytes) {
  // The count is as untrusted as the capacity; the bytes left bound both.
  int64_t fillable = std::max<int32_t>(count, 0);
  fillable = available >= 0 ? std::min<int64_t>(fillable, available / std::max(elementBytes, 1))
                            : std::min<int64_t>(fillable, int64_t{1} << 16);
  // Room for what can follow without resizing, and at least the default, so
  // that the capacity of an ordinary container survives a round trip.
  const int32_t allowed = std::max(DefaultCapacity, RoundCapacity(2 * fillable));
  return std::min(RoundCapacity(requested), allowed);
}

double StreamLoadFactor(double loadFactor) {
  return loadFactor >= 1.0 / 16 ? loadFactor : DefaultLoadFactor;  // also NaN
}

}  // namespace VelquinHashing

// The pool hands out slots that never overlap and gives every block back
// once the last of its slots is released, in whatever order that happens
// and from whichever thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "util/VelquinBlockPool.h"

namespace {

constexpr size_t Slot = 424;  // taken as 432, the next multiple of 16
const size_t PerBlock = TVelquinBlockPool::BlockSize / 432;

TEST(VelquinBlockPool, SlotsAreAlignedAndDisjointAndBlocksGoWithTheirLastSlot) {
  const size_t before = TVelquinBlockPool::BlocksHeld();
  // Sizes as the objects of a file have them, and one below the alignment.
  const size_t sizes[] = {424, 120, 576, 8};
  struct TSlot {
    void* At;
    size_t Size;
  };
  std::vector<TSlot> slots;
  {
    TVelquinBlockPool pool;
    // Three and a half blocks' worth; each slot is filled with its own mark.
    size_t taken = 0;
    for (size_t i = 0; taken < TVelquinBlockPool::BlockSize * 7 / 2; ++i) {
      const size_t size = sizes[i % 4];
      void* p = pool.Allocate(size);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
      std::memset(p, static_cast<int>(i & 0xFF), size);
      slots.push_back({p, size});
      taken += (size + 15) / 16 * 16;
    }
    EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before + 4);
    for (size_t i = 0; i < slots.size(); ++i) {
      const auto* bytes = static_cast<const unsigned char*>(slots[i].At);
      ASSERT_TRUE(std::all_of(bytes, bytes + slots[i].Size,
                              [&](unsigned char b) { return b == (i & 0xFF); }))
          << "slot " << i << " was overwritten";
    }
    // Released in a scrambled order: a full block goes with its last slot,
    // the block still being cut from stays with the pool.
    std::mt19937 random(7);
    std::shuffle(slots.begin(), slots.end(), random);
    for (const TSlot& slot : slots) TVelquinBlockPool::Release(slot.At, slot.Size);
    EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before + 1);
    slots.clear();
    // Slots still out outlive the pool; their block goes with the last one.
    slots.push_back({pool.Allocate(Slot), Slot});
    slots.push_back({pool.Allocate(Slot), Slot});
  }
  EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before + 1);
  TVelquinBlockPool::Release(slots[0].At, Slot);
  EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before + 1);
  TVelquinBlockPool::Release(slots[1].At, Slot);
  EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before);
  EXPECT_THROW(TVelquinBlockPool().Allocate(TVelquinBlockPool::MaxSlotSize + 1), std::bad_alloc);
}

TEST(VelquinBlockPool, ThreadsShareAPoolAndReleaseEachOthersSlots) {
  const size_t before = TVelquinBlockPool::BlocksHeld();
  {
    TVelquinBlockPool pool;
    std::vector<void*> made[2];
    auto fill = [&](int t) {
      for (size_t i = 0; i < PerBlock * 2; ++i) {
        void* p = pool.Allocate(Slot);
        std::memset(p, t, Slot);
        made[t].push_back(p);
      }
    };
    std::thread a(fill, 0), b(fill, 1);
    a.join();
    b.join();
    std::set<void*> distinct(made[0].begin(), made[0].end());
    distinct.insert(made[1].begin(), made[1].end());
    EXPECT_EQ(distinct.size(), PerBlock * 4);
    // Each thread releases what the other made.
    auto release = [&](int t) {
      for (void* p : made[1 - t]) {
        ASSERT_EQ(*static_cast<unsigned char*>(p), 1 - t);
        TVelquinBlockPool::Release(p, Slot);
      }
    };
    std::thread c(release, 0), d(release, 1);
    c.join();
    d.join();
  }
  EXPECT_EQ(TVelquinBlockPool::BlocksHeld(), before);
}

}  // namespace

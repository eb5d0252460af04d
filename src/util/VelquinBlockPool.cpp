#include "util/VelquinBlockPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(GRADELUX_ADDRESS_CHECKS)
#include <sanitizer/asan_interface.h>
#define GRADELUX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GRADELUX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GRADELUX_POISON(p, n) ((void)(p), (void)(n))
#define GRADELUX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// The head of every block. While the pool cuts slots from a block, Live
// holds a bias that no count of releases reaches, so handing out a slot
// needs no atomic step; when the pool moves on it takes the bias back less
// the slots it handed out. The block goes when Live comes to 0.
struct alignas(64) TVelquinBlockPool::TBlock {
  static constexpr int64_t Bias = int64_t{1} << 40;
  std::atomic<int64_t> Live{Bias};
};

namespace {
constexpr size_t SlotAlignment = alignof(std::max_align_t);
std::atomic<size_t> Held{0};

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

class TSpin {
 public:
  explicit TSpin(std::atomic_flag& flag) : Flag_(flag) {
    while (Flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~TSpin() { Flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& Flag_;
};
}  // namespace

TVelquinBlockPool::~TVelquinBlockPool() {
  // Slots still out keep their block; it goes with the last of them.
  if (Current_) Drop(Current_, TBlock::Bias - HandedOut_);
}

TVelquinBlockPool::TBlock* TVelquinBlockPool::NewBlock() {
  static_assert(sizeof(TBlock) % SlotAlignment == 0);
  static_assert(MaxSlotSize <= BlockSize / 4);
  // From the heap rather than a mapping of its own, so that leak checkers
  // see the pointers held in the objects.
  void* memory = std::aligned_alloc(BlockSize, BlockSize);
  if (!memory) throw std::bad_alloc();
  // Filled completely when a file is read, so huge pages spare most of the
  // faults; the kernel may ignore the hint.
  madvise(memory, BlockSize, MADV_HUGEPAGE);
  auto* block = new (memory) TBlock;
  Held.fetch_add(1, std::memory_order_relaxed);
  GRADELUX_POISON(static_cast<char*>(memory) + sizeof(TBlock), BlockSize - sizeof(TBlock));
  return block;
}

void TVelquinBlockPool::Drop(TBlock* block, int64_t count) {
  if (block->Live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    GRADELUX_UNPOISON(block, BlockSize);
    block->~TBlock();
    std::free(block);
    Held.fetch_sub(1, std::memory_order_relaxed);
  }
}

size_t TVelquinBlockPool::BlocksHeld() { return Held.load(std::memory_order_relaxed); }

void* TVelquinBlockPool::Allocate(size_t size) {
  if (size > MaxSlotSize) throw std::bad_alloc();
  size = RoundUp(size == 0 ? 1 : size, SlotAlignment);
  TBlock* retired = nullptr;
  int64_t retiredCount = 0;
  char* slot;
  {
    TSpin lock(Busy_);
    if (static_cast<size_t>(End_ - Next_) < size) {
      TBlock* block = NewBlock();
      retired = Current_;
      retiredCount = TBlock::Bias - HandedOut_;
      Current_ = block;
      Next_ = reinterpret_cast<char*>(block) + sizeof(TBlock);
      End_ = reinterpret_cast<char*>(block) + BlockSize;
      HandedOut_ = 0;
    }
    slot = Next_;
    Next_ += size;
    ++HandedOut_;
  }
  // The pool's own hold on a full block ends outside the lock.
  if (retired) Drop(retired, retiredCount);
  GRADELUX_UNPOISON(slot, size);
  return slot;
}

void TVelquinBlockPool::Release(void* slot, size_t size) {
  if (!slot) return;
  auto* block = reinterpret_cast<TBlock*>(reinterpret_cast<uintptr_t>(slot) & ~(BlockSize - 1));
  // Released slots stay unusable until the block goes; a use after release
  // is then caught by the address checker.
  GRADELUX_POISON(slot, RoundUp(size == 0 ? 1 : size, SlotAlignment));
  Drop(block, 1);
}

#pragma once

// Memory for many small objects, cut from large blocks one after the other
// instead of taking each from the heap on its own. A whole school's file
// holds tens of thousands of objects; from a pool they cost no heap call
// each, lie in the order they were read (so a pass over them reads memory
// in order) and fill fresh pages completely.
//
// A block goes back to the heap when the last object in it is released;
// a released slot is not handed out again before that. Loading a file makes
// its objects together and freeing the file releases them together, so
// blocks empty as a whole.
//
// Safe to use from several threads.

#include <atomic>
#include <cstddef>
#include <cstdint>

class TVelquinBlockPool {
 public:
  TVelquinBlockPool() = default;
  ~TVelquinBlockPool();
  TVelquinBlockPool(const TVelquinBlockPool&) = delete;
  TVelquinBlockPool& operator=(const TVelquinBlockPool&) = delete;

  // A slot of at least size bytes, aligned as the largest fundamental type;
  // throws std::bad_alloc when no block can be had or size exceeds
  // MaxSlotSize.
  void* Allocate(size_t size);
  // Gives back a slot that Allocate of any pool handed out for this size.
  static void Release(void* slot, size_t size);
  static constexpr size_t MaxSlotSize = 64 * 1024;

  // Blocks of all pools that have not gone back yet.
  static size_t BlocksHeld();

  // Blocks are this large and aligned to their size, so that a slot finds
  // its block from its own address.
  static constexpr size_t BlockSize = size_t{2} << 20;

 private:
  struct TBlock;
  TBlock* NewBlock();
  // Takes count from the block's live count; frees it when that ends it.
  static void Drop(TBlock* block, int64_t count);

  std::atomic_flag Busy_ = ATOMIC_FLAG_INIT;
  TBlock* Current_ = nullptr;  // the block slots are being cut from
  char* Next_ = nullptr;
  char* End_ = nullptr;
  int64_t HandedOut_ = 0;  // slots cut from the current block
};

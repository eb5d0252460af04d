#pragma once

// Memory for many objects of one size, cut from large blocks instead of
// taking each from the heap on its own. A whole school's file holds tens of
// thousands of courses; from a pool they cost no heap call each, lie one
// after the other in the order they were read (so a pass over them reads
// memory in order) and fill fresh pages completely.
//
// A block goes back to the system when the last object in it is released;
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
  // Every slot is slotSize bytes, aligned as the largest fundamental type.
  explicit TVelquinBlockPool(size_t slotSize);
  ~TVelquinBlockPool();
  TVelquinBlockPool(const TVelquinBlockPool&) = delete;
  TVelquinBlockPool& operator=(const TVelquinBlockPool&) = delete;

  size_t SlotSize() const { return SlotSize_; }
  // A slot of SlotSize() bytes; throws std::bad_alloc when no block can be
  // had.
  void* Allocate();
  // Gives back a slot that Allocate of any pool handed out.
  static void Release(void* slot);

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

  const size_t SlotSize_;
  std::atomic_flag Busy_ = ATOMIC_FLAG_INIT;
  TBlock* Current_ = nullptr;  // the block slots are being cut from
  char* Next_ = nullptr;
  char* End_ = nullptr;
  int64_t HandedOut_ = 0;  // slots cut from the current block
};

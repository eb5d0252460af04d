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

#if defined(__SANITIZE_ADDRESS__)
#define GRADELUX_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRADELUX_ADDRESS_CHECKS 1
#endif
#endif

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

  // Whether the classes that could take their objects from a pool do. Not
  // under AddressSanitizer (the sanitizer and fuzz builds): there each object
  // comes from the heap with redzones of its own, so that a write past one
  // is caught and a leaked one is named by where it was made.
#if defined(GRADELUX_ADDRESS_CHECKS)
  static constexpr bool ForObjects = false;
#else
  static constexpr bool ForObjects = true;
#endif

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

#pragma once

// The byte-stream abstraction that files and memory blocks share.

#include <cstdint>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TVelquinStream {
 public:
  virtual ~TVelquinStream() = default;
  // Return the number of bytes transferred (0 at the end of the data).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
};

#pragma once

// Files opened with explicit open and share modes. Sharing is enforced with
// flock(2) between everyone who opens files this way: exclusive modes take
// an exclusive lock, the others a shared one, and a lock that is held
// elsewhere makes the open fail instead of waiting.

#include <cstdint>
#include <string>

#include "util/VelquinExceptions.h"
#include "util/VelquinStreams.h"

// Open mode codes, as callers pass them.
namespace VelquinOpenMode {
inline constexpr uint8_t Create = 0;        // read and write; created, or emptied if it exists
inline constexpr uint8_t Read = 1;          // the file must exist
inline constexpr uint8_t Write = 2;         // the file must exist
inline constexpr uint8_t ReadWrite = 3;     // the file must exist
inline constexpr uint8_t OpenOrCreate = 4;  // becomes ReadWrite if the file exists, else Create
}  // namespace VelquinOpenMode

// Share mode codes; 4 is exclusive as well.
namespace VelquinShareMode {
inline constexpr uint8_t Exclusive = 0;
inline constexpr uint8_t OthersRead = 1;
inline constexpr uint8_t OthersWrite = 2;
inline constexpr uint8_t OthersReadWrite = 3;
}  // namespace VelquinShareMode

class TVelquinFileHandle {
 public:
  // Opens or creates path; raises EVelquinFileHandleError with errno, with
  // EWOULDBLOCK when the lock for the share mode is held elsewhere, with
  // EISDIR for a folder and VelquinNotARegularFile for anything else that is
  // not a regular file (links followed). Never blocks.
  TVelquinFileHandle(const std::string& path, uint8_t shareMode, uint8_t openMode);
  // Adopts a descriptor that is already open (and locked as the share mode
  // says); it is closed with the handle.
  TVelquinFileHandle(int fd, std::string path, uint8_t shareMode, uint8_t openMode);
  // Closes silently; call Close() first to learn about a failed close.
  ~TVelquinFileHandle();

  TVelquinFileHandle(const TVelquinFileHandle&) = delete;
  TVelquinFileHandle& operator=(const TVelquinFileHandle&) = delete;

  int Handle() const { return Fd; }
  const std::string& Path() const { return Path_; }
  // The effective open mode: open-or-create reports 0 or 3.
  uint8_t OpenMode() const { return OpenMode_; }
  uint8_t ShareMode() const { return ShareMode_; }

  int64_t GetSize() const;
  // Moves the position to size and truncates or extends the file there.
  void SetSize(int64_t size);
  // Flushes the file's data to the disk.
  void Sync();
  // Closes the file and raises if that fails; afterwards Handle() is -1.
  void Close();

 private:
  int Fd = -1;
  std::string Path_;
  uint8_t ShareMode_;
  uint8_t OpenMode_;
};

class TVelquinFileStream : public TVelquinStream {
 public:
  TVelquinFileStream(const std::string& path, uint8_t shareMode, uint8_t openMode);
  TVelquinFileStream(int fd, std::string path, uint8_t shareMode, uint8_t openMode);

  // Transfer until count bytes are done or (reading) the file ends.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;

  TVelquinFileHandle& Handle() { return FileHandle; }

 private:
  TVelquinFileHandle FileHandle;
};

#include "util/VelquinFileStreams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Large transfers go in pieces that read(2) and write(2) accept everywhere.
constexpr int64_t MaxTransfer = int64_t{1} << 30;

[[noreturn]] void RaiseHandleError(int code) { throw EVelquinFileHandleError(code); }

// Never blocks in open(2) (a FIFO without writer would) and never makes a
// terminal the controlling one; anything but a regular file is refused
// after the open anyway.
int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The error code for what a path names if it is no regular file; 0 for a
// regular file or nothing at all.
int NonRegularError(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : VelquinNotARegularFile;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVelquinFileHandle

TVelquinFileHandle::TVelquinFileHandle(const std::string& path, uint8_t shareMode, uint8_t openMode)
    : Path_(path), ShareMode_(shareMode), OpenMode_(openMode) {
  if (shareMode > 4 || openMode > 4) RaiseHandleError(EINVAL);

  // Devices, FIFOs and sockets are not opened at all where that can be seen
  // beforehand: opening some of them has effects of its own.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (int error = NonRegularError(st)) RaiseHandleError(error);
  }

  int fd = -1;
  if (openMode == VelquinOpenMode::OpenOrCreate) {
    // Decide atomically whether the file existed, even if it appears or
    // vanishes meanwhile.
    while (true) {
      fd = OpenRetrying(path.c_str(), O_RDWR);
      if (fd >= 0) {
        OpenMode_ = VelquinOpenMode::ReadWrite;
        break;
      }
      if (errno != ENOENT) RaiseHandleError(errno);
      fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL);
      if (fd >= 0) {
        OpenMode_ = VelquinOpenMode::Create;
        break;
      }
      if (errno != EEXIST) RaiseHandleError(errno);
    }
  } else {
    static constexpr int Flags[] = {O_RDWR | O_CREAT, O_RDONLY, O_WRONLY, O_RDWR};
    fd = OpenRetrying(path.c_str(), Flags[openMode]);
    if (fd < 0) RaiseHandleError(errno);
  }

  auto fail = [fd](int code) {
    ::close(fd);
    RaiseHandleError(code);
  };

  // What was opened decides (the path may have changed meanwhile): only a
  // regular file is a file here, and it is read and written blocking.
  if (::fstat(fd, &st) != 0) fail(errno);
  if (int error = NonRegularError(st)) fail(error);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);

  const bool exclusive = shareMode == VelquinShareMode::Exclusive || shareMode == 4;
  int rc;
  do {
    rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) fail(errno);

  // Emptied only once the lock is ours: a file that someone else holds open
  // must not lose its contents to a refused open.
  if (openMode == VelquinOpenMode::Create && ::ftruncate(fd, 0) != 0) fail(errno);

  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  Fd = fd;
}

TVelquinFileHandle::TVelquinFileHandle(int fd, std::string path, uint8_t shareMode,
                                       uint8_t openMode)
    : Path_(std::move(path)), ShareMode_(shareMode), OpenMode_(openMode) {
  if (fd < 0) RaiseHandleError(EBADF);
  Fd = fd;
}

TVelquinFileHandle::~TVelquinFileHandle() {
  if (Fd >= 0) ::close(Fd);
}

int64_t TVelquinFileHandle::GetSize() const {
  struct stat st;
  if (::fstat(Fd, &st) != 0) RaiseHandleError(errno);
  return st.st_size;
}

void TVelquinFileHandle::SetSize(int64_t size) {
  if (::lseek(Fd, size, SEEK_SET) < 0) RaiseHandleError(errno);
  int rc;
  do {
    rc = ::ftruncate(Fd, size);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) RaiseHandleError(errno);
}

void TVelquinFileHandle::Sync() {
  if (::fsync(Fd) != 0) RaiseHandleError(errno);
}

void TVelquinFileHandle::Close() {
  if (Fd < 0) return;
  int fd = Fd;
  // The descriptor is gone even if close reports an error; never close twice.
  Fd = -1;
  if (::close(fd) != 0) RaiseHandleError(errno);
}

// ---------------------------------------------------------------------------
// TVelquinFileStream

TVelquinFileStream::TVelquinFileStream(const std::string& path, uint8_t shareMode, uint8_t openMode)
    : FileHandle(path, shareMode, openMode) {}

TVelquinFileStream::TVelquinFileStream(int fd, std::string path, uint8_t shareMode,
                                       uint8_t openMode)
    : FileHandle(fd, std::move(path), shareMode, openMode) {}

int64_t TVelquinFileStream::Read(void* buffer, int64_t count) {
  auto* bytes = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(FileHandle.Handle(), bytes + done,
                       static_cast<size_t>(std::min(count - done, MaxTransfer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseHandleError(errno);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TVelquinFileStream::Write(const void* buffer, int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::write(FileHandle.Handle(), bytes + done,
                        static_cast<size_t>(std::min(count - done, MaxTransfer)));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseHandleError(errno);
    }
    if (n == 0) break;  // no progress possible; the caller sees the short count
    done += n;
  }
  return done;
}

int64_t TVelquinFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t position = ::lseek(FileHandle.Handle(), offset, whence);
  if (position < 0) RaiseHandleError(errno);
  return position;
}

int64_t TVelquinFileStream::GetSize() { return FileHandle.GetSize(); }

void TVelquinFileStream::SetSize(int64_t size) { FileHandle.SetSize(size); }

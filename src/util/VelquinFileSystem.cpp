/*
 * Wraps POSIX calls for querying, copying and creating files and folders, and does purely textual
 * path arithmetic with "/" as the only delimiter. Failing system calls in TVelquinFileSystem
 * become EVelquinFileSystemError carrying errno, through RaiseFileSystemError; Exists and
 * IsDirectory return false instead. CopyFile finds its target with TVelquinFilePath, holds both
 * descriptors in TFdGuard, and streams the source in fixed chunks. It calls the progress callback
 * before the first chunk and after each one. ForceDirectories and CreatePath climb the parent
 * chain through ExtractDirectory before making each folder.
 */
#include "util/VelquinFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Buffer size for each CopyFile read, 65536 bytes, so one read moves at most 64 KiB before the
// progress callback runs again.
constexpr size_t CopyChunkSize = 64 * 1024;

// Closes the descriptor unless released; keeps early exits from leaking it.
class TFdGuard {
 public:
  explicit TFdGuard(int fd) : Fd(fd) {}
  ~TFdGuard() {
    if (Fd >= 0) ::close(Fd);
  }
  TFdGuard(const TFdGuard&) = delete;
  TFdGuard& operator=(const TFdGuard&) = delete;
  int Get() const { return Fd; }
  // Hands the descriptor back and leaves -1, so the destructor skips close; CopyFile uses this to
  // close the target itself and check the result.
  int Release() {
    int fd = Fd;
    Fd = -1;
    return fd;
  }

 private:
  int Fd;
};

// Callers pass errno straight away, before any further call can change it.
[[noreturn]] void RaiseFileSystemError(int code) { throw EVelquinFileSystemError(code); }

// Repeats read only while a signal interrupts it; returns the byte count, 0 at end of file, or -1
// with errno set for any other error.
ssize_t ReadRetrying(int fd, void* buffer, size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Loops because write may accept fewer bytes than asked, moving past each partial write and
// retrying on EINTR; returns false with errno set on the first other error, and true at once for
// count 0.
bool WriteAll(int fd, const char* buffer, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, buffer, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVelquinFileSystem

TVelquinFileAttributes TVelquinFileSystem::GetAttributes(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so the attributes describe a link's target.
  if (::stat(path.c_str(), &st) != 0) RaiseFileSystemError(errno);

  TVelquinFileAttributes attributes;
  if (S_ISDIR(st.st_mode)) attributes.Include(TVelquinFileAttribute::Directory);
  // Looks only at the owner's write bit, not at whether the caller could write.
  if ((st.st_mode & S_IWUSR) == 0) attributes.Include(TVelquinFileAttribute::ReadOnly);
  // Trailing delimiters go first, so "/home/u/.cfg/" still yields the name ".cfg" and counts as
  // hidden.
  std::string name =
      TVelquinFilePath::ExtractFileName(TVelquinFilePath::ExcludeTrailingDelimiters(path));
  if (!name.empty() && name[0] == '.' && name != "." && name != "..")
    attributes.Include(TVelquinFileAttribute::Hidden);
  // Normal is set only for a regular file that got no other attribute, so a read-only or dot file
  // is never Normal.
  if (S_ISREG(st.st_mode) && attributes.Empty()) attributes.Include(TVelquinFileAttribute::Normal);
  return attributes;
}

bool TVelquinFileSystem::Exists(const std::string& path) {
  struct stat st;
  // An empty path is false without asking stat; any stat failure, including a denied parent
  // folder, also reads as false.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool TVelquinFileSystem::IsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TVelquinFileSystem::CopyFile(const std::string& source, const std::string& destination,
                                  bool overwrite, const TVelquinCopyProgress& progress,
                                  void* data) {
  // An existing folder as destination receives the source's name: copying "/a/b.txt" to "/tmp"
  // writes "/tmp/b.txt".
  std::string target =
      IsDirectory(destination)
          ? TVelquinFilePath::Combine(destination, TVelquinFilePath::ExtractFileName(source))
          : destination;

  TFdGuard in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) RaiseFileSystemError(errno);
  struct stat sourceStat;
  if (::fstat(in.Get(), &sourceStat) != 0) RaiseFileSystemError(errno);
  // Opening a folder read-only succeeds, so a directory source is caught here instead.
  if (S_ISDIR(sourceStat.st_mode)) RaiseFileSystemError(EISDIR);

  // Truncating the source as its own target would destroy it.
  struct stat targetStat;
  // Compares device and inode rather than names, so a hard link or another spelling of the source
  // is caught too; with overwrite this raises EINVAL, without it EEXIST.
  if (::stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == sourceStat.st_dev &&
      targetStat.st_ino == sourceStat.st_ino)
    RaiseFileSystemError(overwrite ? EINVAL : EEXIST);

  // Only permission bits pass on; set-id and sticky bits are dropped.
  const mode_t mode = sourceStat.st_mode & 0777;
  // Without overwrite, O_EXCL makes open fail with EEXIST for an existing target; with it, O_TRUNC
  // empties that target.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  TFdGuard out(::open(target.c_str(), flags, mode));
  if (out.Get() < 0) RaiseFileSystemError(errno);

  // From here on a failed or cancelled copy must not leave a partial target.
  auto abandon = [&]() {
    // errno is saved because close and unlink may change it and callers raise it afterwards.
    int saved = errno;
    ::close(out.Release());
    ::unlink(target.c_str());
    errno = saved;
  };

  // The size at fstat time; if the file changes during the copy, transferred can end up different
  // from total.
  const int64_t total = sourceStat.st_size;
  int64_t transferred = 0;
  auto cancelled = [&]() {
    if (!progress) return false;
    bool cancel = false;
    // A throwing callback still removes the partial target before the exception leaves CopyFile.
    try {
      progress(data, cancel, transferred, total);
    } catch (...) {
      abandon();
      throw;
    }
    return cancel;
  };

  // This first call reports 0 of total, so the callback can cancel before any data is read.
  if (cancelled()) {
    abandon();
    return false;
  }
  std::vector<char> buffer(CopyChunkSize);
  while (true) {
    ssize_t n = ReadRetrying(in.Get(), buffer.data(), buffer.size());
    // A read error and a failed write both remove the target and raise the errno that abandon
    // restores.
    if (n < 0 || (n > 0 && !WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n)))) {
      abandon();
      RaiseFileSystemError(errno);
    }
    // End of file leaves the loop before another callback.
    if (n == 0) break;
    transferred += n;
    if (cancelled()) {
      abandon();
      return false;
    }
  }

  // The umask applied at creation, and an overwritten target kept its old
  // mode; best effort, as some file systems have no Unix permissions.
  (void)::fchmod(out.Get(), mode);
  // close is checked because a delayed write error may only show here; on failure the incomplete
  // target is removed.
  if (::close(out.Release()) != 0) {
    int saved = errno;
    ::unlink(target.c_str());
    RaiseFileSystemError(saved);
  }
  return true;
}

void TVelquinFileSystem::ForceDirectories(const std::string& path) {
  // An empty path is accepted and does nothing.
  if (path.empty()) return;
  std::string folder = TVelquinFilePath::ExcludeTrailingDelimiters(path);
  // Recursion stops at the root or at the first folder that already exists.
  if (folder == "/" || IsDirectory(folder)) return;
  // Parents are made top down: for "/a/b/c" with only "/a" present, "/a/b" is made before
  // "/a/b/c".
  ForceDirectories(TVelquinFilePath::ExtractDirectory(folder));
  // The process umask reduces 0777.
  if (::mkdir(folder.c_str(), 0777) != 0) {
    int code = errno;
    // Someone else may have created it meanwhile; that is what we wanted.
    if (code == EEXIST && IsDirectory(folder)) return;
    RaiseFileSystemError(code);
  }
}

void TVelquinFileSystem::CreatePath(const std::string& path) {
  std::string folder = TVelquinFilePath::ExcludeTrailingDelimiters(path);
  if (folder.empty() || folder == "/" || IsDirectory(folder)) return;
  std::string parent = TVelquinFilePath::ExtractDirectory(folder);
  if (parent == folder) return;
  // Climbs to the top of the path first, then ForceDirectories makes each level on the way back.
  CreatePath(parent);
  ForceDirectories(folder);
}

// ---------------------------------------------------------------------------
// TVelquinFilePath

std::string TVelquinFilePath::ExtractRoot(std::string_view path) {
  // Only a leading "/" counts; "a/b" and "" yield an empty root.
  return !path.empty() && path[0] == Delimiter ? std::string(1, Delimiter) : std::string();
}

bool TVelquinFilePath::HasRoot(std::string_view path) { return !ExtractRoot(path).empty(); }

// Examples: "/b.txt" gives "/", "a/b" gives "a", "a//b" gives "a//" and "b" gives "".
std::string TVelquinFilePath::ExtractDirectory(std::string_view path) {
  size_t pos = path.rfind(Delimiter);
  if (pos == std::string_view::npos) return std::string();
  // Drop the delimiter unless it is the root or follows another delimiter.
  if (pos > 0 && path[pos - 1] != Delimiter) return std::string(path.substr(0, pos));
  return std::string(path.substr(0, pos + 1));
}

std::string TVelquinFilePath::ExtractFileName(std::string_view path) {
  size_t pos = path.rfind(Delimiter);
  // A path ending in "/" yields an empty name, which is why callers strip trailing delimiters
  // first.
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string TVelquinFilePath::IncludeTrailingDelimiter(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != Delimiter) out.push_back(Delimiter);
  return out;
}

std::string TVelquinFilePath::ExcludeTrailingDelimiters(std::string_view path) {
  size_t end = path.find_last_not_of(Delimiter);
  // A path made only of delimiters, such as "///", reduces to the root "/".
  if (end == std::string_view::npos)
    return path.empty() ? std::string() : std::string(1, Delimiter);
  return std::string(path.substr(0, end + 1));
}

std::string TVelquinFilePath::Combine(std::string_view base, std::string_view relative) {
  if (base.empty()) return std::string(relative);
  // An absolute relative part replaces the base: Combine("/a", "/b") is "/b", while Combine("/a",
  // "b") is "/a/b".
  if (relative.empty() || HasRoot(relative)) return std::string(relative.empty() ? base : relative);
  return IncludeTrailingDelimiter(base) + std::string(relative);
}

std::string TVelquinFilePath::ExpandPath(std::string_view path) {
  if (path.empty() || HasRoot(path)) return std::string(path);
  // getcwd with a null buffer and size 0 allocates a buffer as large as needed, which the
  // unique_ptr releases with free.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) RaiseFileSystemError(errno);
  return Combine(cwd.get(), path);
}

bool TVelquinFilePath::SamePath(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  // One trailing delimiter is added where missing, so "/a" equals "/a/"; "." and ".." stay, so
  // "/a/../b" differs from "/b".
  return IncludeTrailingDelimiter(ExpandPath(a)) == IncludeTrailingDelimiter(ExpandPath(b));
}

// A relative path has an empty root and SamePath is false for empty input, so only "/" itself
// qualifies; "//" does not, because "//" and "/" differ as text.
bool TVelquinFilePath::IsRoot(std::string_view path) { return SamePath(ExtractRoot(path), path); }

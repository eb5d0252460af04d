#include "util/VelquinSafeWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"

std::string VelquinResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

void VelquinCheckReplaceable(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return;  // a new file
    throw EVelquinFileHandleError();
  }
  if (S_ISDIR(st.st_mode)) throw EVelquinFileHandleError(EISDIR);
  if (!S_ISREG(st.st_mode)) throw EVelquinFileHandleError(VelquinNotARegularFile);
  // A file nobody may write was made read-only on purpose (a mail program
  // does so); renaming over it would go round that, even for root.
  if ((st.st_mode & 0222) == 0) throw EVelquinReadOnlyFileError();
  // The user's own right to write it (EACCES), or a read-only disk (EROFS).
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw EVelquinFileHandleError();
}

namespace {

// Longest file name the file systems in use take, in bytes.
constexpr size_t NameMax = 255;
// "." before the stem, "." and six random characters after it.
constexpr size_t TemplateExtra = 1 + 7;
constexpr std::string_view RandomChars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The part of a temporary file's name taken from the target's name: the name
// itself, or for a name too long for that, its beginning (cut between
// characters) and a checksum of the whole, so that the names of two long
// files never share their temporary files' pattern.
std::string TemporaryStem(const std::string& name) {
  if (name.size() + TemplateExtra <= NameMax) return name;
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  char suffix[10];
  std::snprintf(suffix, sizeof suffix, "~%08x", hash);
  size_t keep = NameMax - TemplateExtra - (sizeof suffix - 1);
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + suffix;
}

// Whether path still names the file open as fd.
bool StillNames(const std::string& path, int fd) {
  struct stat byPath {
  }, byFd{};
  return ::lstat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 &&
         byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

}  // namespace

TVelquinReplacementFile::TVelquinReplacementFile(const std::string& target, TVelquinFileModes modes)
    : Target_(target) {
  VelquinCheckReplaceable(target);
  Folder_ = TVelquinFilePath::ExtractDirectory(target);
  if (Folder_.empty()) Folder_ = ".";
  const std::string pattern = TVelquinFilePath::Combine(
      Folder_, "." + TemporaryStem(TVelquinFilePath::ExtractFileName(target)) + ".XXXXXX");
  // Locked while it exists, so that removing the leftovers of killed saves
  // never takes the file of a save still running. Whoever cleans up may win
  // the race for a brand-new file; then the next name is tried.
  for (int attempt = 0;; ++attempt) {
    Path_ = pattern;
    Fd_ = mkostemp(Path_.data(), O_CLOEXEC);
    if (Fd_ < 0) throw EVelquinFileHandleError();
    if (flock(Fd_, LOCK_EX | LOCK_NB) == 0) {
      if (StillNames(Path_, Fd_)) break;
    } else if (errno != EWOULDBLOCK) {
      const int error = errno;
      unlink(Path_.c_str());
      close(Fd_);
      Fd_ = -1;
      throw EVelquinFileHandleError(error);
    }
    // Taken by a clean-up, which removes it.
    close(Fd_);
    Fd_ = -1;
    if (attempt == 16) throw EVelquinFileHandleError(EWOULDBLOCK);
  }
  struct stat old {};
  mode_t mode;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
    // The replacement keeps the old file's owner and group where the system
    // lets us (root may, others only their own groups). Before the mode:
    // a change of owner clears the set-id bits.
    if (fchown(Fd_, old.st_uid, old.st_gid) != 0)
      (void)fchown(Fd_, static_cast<uid_t>(-1), old.st_gid);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<mode_t>(0666 & ~mask);
    if (modes == TVelquinFileModes::OwnerOnly) mode = 0600;
  }
  if (modes == TVelquinFileModes::OwnerOnly) mode &= 0700;
  if (fchmod(Fd_, mode) != 0) {
    const int error = errno;
    unlink(Path_.c_str());
    close(Fd_);
    throw EVelquinFileHandleError(error);
  }
}

TVelquinReplacementFile::~TVelquinReplacementFile() {
  // Removed while still locked, so that its name is never another's.
  if (!Renamed_) unlink(Path_.c_str());
  if (Fd_ >= 0) close(Fd_);
}

void TVelquinReplacementFile::WriteAndSync(std::span<const uint8_t> bytes) {
  const uint8_t* data = bytes.data();
  size_t length = bytes.size();
  while (length > 0) {
    ssize_t n = write(Fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EVelquinFileHandleError();
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  if (fsync(Fd_) != 0) throw EVelquinFileHandleError();
}

void TVelquinReplacementFile::Close() {
  const int fd = Release();
  if (close(fd) != 0) throw EVelquinFileHandleError();
}

void TVelquinReplacementFile::RenameOverTarget() {
  if (rename(Path_.c_str(), Target_.c_str()) != 0) throw EVelquinFileHandleError();
  Renamed_ = true;
  // The rename itself reaches the disk only with the folder.
  const int dir = open(Folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

int TVelquinReplacementFile::Release() {
  const int fd = Fd_;
  Fd_ = -1;
  return fd;
}

std::string VelquinReplaceableTarget(const std::string& path) {
  if (path.empty()) throw EVelquinFileHandleError(ENOENT);
  std::string target = VelquinResolveTarget(path);
  VelquinCheckReplaceable(target);
  return target;
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes,
                        TVelquinFileModes modes) {
  TVelquinReplacementFile temp(VelquinReplaceableTarget(path), modes);
  temp.WriteAndSync(bytes);
  temp.Close();
  temp.RenameOverTarget();
}

bool VelquinIsReplacementLeftover(const std::string& name, const std::string& targetName) {
  const std::string stem = TemporaryStem(targetName);
  if (name.size() != stem.size() + TemplateExtra || name[0] != '.' ||
      name.compare(1, stem.size(), stem) != 0 || name[1 + stem.size()] != '.') {
    return false;
  }
  for (size_t i = stem.size() + 2; i < name.size(); ++i) {
    if (RandomChars.find(name[i]) == std::string_view::npos) return false;
  }
  return true;
}

int RemoveReplacementLeftovers(const std::string& target) {
  std::string folder = TVelquinFilePath::ExtractDirectory(target);
  if (folder.empty()) folder = ".";
  const std::string targetName = TVelquinFilePath::ExtractFileName(target);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!VelquinIsReplacementLeftover(name, targetName)) continue;
    const std::string path = TVelquinFilePath::Combine(folder, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    // A save that still runs holds its lock; only a regular file that is
    // still the one locked here is removed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNames(path, fd) && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  closedir(dir);
  return removed;
}

#include "util/VelquinSafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"

std::string VelquinResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

TVelquinReplacementFile::TVelquinReplacementFile(const std::string& target) : Target_(target) {
  Folder_ = TVelquinFilePath::ExtractDirectory(target);
  if (Folder_.empty()) Folder_ = ".";
  Path_ = TVelquinFilePath::Combine(Folder_,
                                    "." + TVelquinFilePath::ExtractFileName(target) + ".XXXXXX");
  Fd_ = mkostemp(Path_.data(), O_CLOEXEC);
  if (Fd_ < 0) throw EVelquinFileHandleError();
  struct stat old {};
  mode_t mode;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<mode_t>(0666 & ~mask);
  }
  if (fchmod(Fd_, mode) != 0) {
    const int error = errno;
    close(Fd_);
    unlink(Path_.c_str());
    throw EVelquinFileHandleError(error);
  }
}

TVelquinReplacementFile::~TVelquinReplacementFile() {
  if (Fd_ >= 0) close(Fd_);
  if (!Renamed_) unlink(Path_.c_str());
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
  struct stat old {};
  if (stat(target.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
    throw EVelquinFileHandleError(EISDIR);
  }
  return target;
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  TVelquinReplacementFile temp(VelquinReplaceableTarget(path));
  temp.WriteAndSync(bytes);
  temp.Close();
  temp.RenameOverTarget();
}

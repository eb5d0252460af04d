/*
 * Replaces a file's content by writing the bytes to a hidden temporary file beside the target,
 * flushing it to the disk and renaming it over the target, so a reader sees either the whole old
 * content or the whole new one. TTemporaryFile owns the temporary name and descriptor and unlinks
 * the file on every exit until Committed is set right after the rename. The helpers resolve links,
 * write in a loop and derive the mode a newly created file would get.
 */
#include "environment/VelquinSafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"

namespace {
// Removes the temporary file unless it was renamed into place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& target) {
    const std::string folder = TVelquinFilePath::ExtractDirectory(target);
    Path = TVelquinFilePath::Combine(folder.empty() ? "." : folder,
                                     "." + TVelquinFilePath::ExtractFileName(target) + ".XXXXXX");
    // mkostemp replaces the XXXXXX in Path in place and creates the file with mode 0600; the
    // intended mode is applied afterwards by fchmod.
    Fd = mkostemp(Path.data(), O_CLOEXEC);
    if (Fd < 0) throw EVelquinFileHandleError();
  }
  ~TTemporaryFile() {
    if (Fd >= 0) close(Fd);
    if (!Committed) unlink(Path.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  std::string Path;
  int Fd = -1;
  bool Committed = false;
};

void WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    // write may store fewer bytes than asked, so the loop advances by what was written; an
    // interruption by a signal simply retries.
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EVelquinFileHandleError();
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

std::string ResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath follows links, so the rename replaces the file a link names rather than the link;
  // when it fails, for example because the file does not exist yet, the path is used as given.
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}

mode_t NewFileMode() {
  // umask can only be read by setting it, so it is set to 0 and restored at once; with umask 022
  // the result is 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}
}  // namespace

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  if (path.empty()) throw EVelquinFileHandleError(ENOENT);
  const std::string target = ResolveTarget(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw EVelquinFileHandleError(EISDIR);

  TTemporaryFile temp(target);
  // An existing file's permission bits, including setuid, setgid and sticky, are carried over; a
  // new file gets what an ordinary create would give it.
  if (fchmod(temp.Fd, exists ? (old.st_mode & 07777) : NewFileMode()) != 0) {
    throw EVelquinFileHandleError();
  }
  WriteAll(temp.Fd, bytes.data(), bytes.size());
  if (fsync(temp.Fd) != 0) throw EVelquinFileHandleError();
  if (close(temp.Fd) != 0) {
    // Fd is cleared before throwing so the destructor does not close the descriptor a second time;
    // the temporary file is still unlinked.
    temp.Fd = -1;
    throw EVelquinFileHandleError();
  }
  temp.Fd = -1;
  if (rename(temp.Path.c_str(), target.c_str()) != 0) throw EVelquinFileHandleError();
  temp.Committed = true;

  // The rename itself reaches the disk only with the folder; best effort,
  // since some file systems cannot sync folders.
  const std::string folder = TVelquinFilePath::ExtractDirectory(target);
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

#pragma once

// Replacing a file without ever leaving a truncated one behind: the new bytes
// go to a temporary file beside it, reach the disk, and are renamed over it.

#include <cstdint>
#include <span>
#include <string>

// The file a path finally names, so that saving through a link replaces the
// file and not the link; the path itself when it names nothing yet.
std::string VelquinResolveTarget(const std::string& path);
// The resolved target of a file about to be replaced; an empty path raises
// EVelquinFileHandleError, a target saving may not replace what
// VelquinCheckReplaceable raises.
std::string VelquinReplaceableTarget(const std::string& path);

// Raises unless saving may replace what target (a resolved path) names: it
// must be nothing yet or a regular file (EISDIR, VelquinNotARegularFile)
// that is not marked read-only (EVelquinReadOnlyFileError: no write
// permission for anyone) and that the user may write (EACCES, EROFS).
void VelquinCheckReplaceable(const std::string& target);

// Who may read a file that is written: as the umask allows, or, for files
// that hold secrets, only its owner (0600 when new; on a rewrite the old
// file's owner bits, so the file is never widened and loses what others had).
enum class TVelquinFileModes : uint8_t { Umask, OwnerOnly };

// A new file ".NAME.XXXXXX" in the folder of target (a resolved path; a name
// too long for that gets a shortened NAME with a checksum), locked with
// flock(2) while it is open, with the owner, group and permissions of the
// file it is to replace where the system permits or, for a new file, those
// the umask gives. The target is checked with VelquinCheckReplaceable first.
// Unless renamed over the target it is removed again when this object goes;
// every failure raises EVelquinFileHandleError.
class TVelquinReplacementFile {
 public:
  explicit TVelquinReplacementFile(const std::string& target,
                                   TVelquinFileModes modes = TVelquinFileModes::Umask);
  ~TVelquinReplacementFile();
  TVelquinReplacementFile(const TVelquinReplacementFile&) = delete;
  TVelquinReplacementFile& operator=(const TVelquinReplacementFile&) = delete;

  int Handle() const { return Fd_; }
  // Where the file is until it is renamed, for writers that open by name.
  const std::string& Path() const { return Path_; }
  // Writes every byte and flushes the file to the disk.
  void WriteAndSync(std::span<const uint8_t> bytes);
  // Closes the descriptor, reporting what the close reports.
  void Close();
  // Renames the file over the target and flushes the folder (best effort,
  // since some file systems cannot sync folders). Afterwards it stays.
  void RenameOverTarget();
  // Hands the open descriptor over to the caller.
  int Release();

 private:
  std::string Target_;
  std::string Folder_;
  std::string Path_;
  int Fd_ = -1;
  bool Renamed_ = false;
};

// Writes bytes to a temporary file in the target's folder, flushes it to the
// disk and renames it over path (through a link, the file the link names is
// replaced). The old file keeps its permissions. On any failure the old file
// stays byte for byte as it was, the temporary file is removed, and
// EVelquinFileHandleError is raised; the folder is never created here.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes,
                        TVelquinFileModes modes = TVelquinFileModes::Umask);

// Whether a file name is that of a temporary file made for replacing a file
// named targetName (the exact pattern, nothing similar).
bool VelquinIsReplacementLeftover(const std::string& name, const std::string& targetName);

// Removes the temporary files that saves of target (a resolved path) left
// behind when they were killed: those of its exact pattern that nobody holds
// locked. Returns how many went; never raises.
int RemoveReplacementLeftovers(const std::string& target);

#pragma once

// File-system queries, copying, folder creation and path arithmetic over
// POSIX paths: "/" is the only delimiter and the only root.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/VelquinExceptions.h"
#include "util/VelquinStrUtils.h"

// Base of classes that only offer class-level operations.
class TVelquinStaticClass {
 public:
  TVelquinStaticClass() = delete;
};

// Bit numbers are part of the contract.
enum class TVelquinFileAttribute : uint8_t {
  Archive = 0,
  Compressed = 1,
  Directory = 2,
  Hidden = 3,
  Normal = 4,
  Offline = 5,
  ReadOnly = 6,
  System = 7,
  Temporary = 8,
};
using TVelquinFileAttributes = TVelquinFlagSet<TVelquinFileAttribute>;

// Called during a copy; setting cancel stops it.
using TVelquinCopyProgress =
    std::function<void(void* data, bool& cancel, int64_t transferred, int64_t total)>;

class TVelquinFileSystem : public TVelquinStaticClass {
 public:
  // Raises EVelquinFileSystemError if the path cannot be examined.
  static TVelquinFileAttributes GetAttributes(const std::string& path);
  // Never raise.
  static bool Exists(const std::string& path);
  static bool IsDirectory(const std::string& path);

  // Copies source to destination, or into it if it is an existing folder.
  // Returns false if the callback cancelled (the partial target is removed);
  // other failures raise EVelquinFileSystemError, EEXIST when the target
  // exists and overwrite is false. The target gets the source's permissions.
  static bool CopyFile(const std::string& source, const std::string& destination, bool overwrite,
                       const TVelquinCopyProgress& progress = nullptr, void* data = nullptr);

  // Creates the folder and every missing parent; raises if one cannot be made.
  static void ForceDirectories(const std::string& path);
  static void CreatePath(const std::string& path);
};

class TVelquinFilePath : public TVelquinStaticClass {
 public:
  static constexpr char Delimiter = '/';

  // "/" for an absolute path, else empty.
  static std::string ExtractRoot(std::string_view path);
  static bool HasRoot(std::string_view path);
  // Everything before the last delimiter; a delimiter right after the root or
  // after another delimiter stays ("/b.txt" gives "/").
  static std::string ExtractDirectory(std::string_view path);
  static std::string ExtractFileName(std::string_view path);
  // Exactly one delimiter at the end; "" gives "/".
  static std::string IncludeTrailingDelimiter(std::string_view path);
  // Removes all trailing delimiters but keeps the root itself.
  static std::string ExcludeTrailingDelimiters(std::string_view path);
  static std::string Combine(std::string_view base, std::string_view relative);
  // Makes a relative path absolute against the current directory (textually;
  // "." and ".." are kept). Raises EVelquinFileSystemError if the current
  // directory is unavailable.
  static std::string ExpandPath(std::string_view path);
  // Exact comparison of the expanded paths: Linux names are case-sensitive.
  static bool SamePath(std::string_view a, std::string_view b);
  static bool IsRoot(std::string_view path);
};

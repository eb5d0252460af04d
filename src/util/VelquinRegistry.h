#pragma once

// Registry keys and string values, kept in two INI files through QSettings:
//
//   CurrentUser   $XDG_CONFIG_HOME/Quennel Software/registry.ini
//                 (default ~/.config)
//   LocalMachine  <first folder of $XDG_CONFIG_DIRS>/Quennel Software/registry.ini
//                 (default /etc/xdg)
//
// Key paths are written with "\" between their parts
// ("Software\Quennel Software\Gradelux 6"); they become QSettings groups, so
// the value "ProductVersion" of that key is the QSettings key
// "Software/Quennel Software/Gradelux 6/ProductVersion". Leading, trailing and
// doubled backslashes are ignored: every path starts at the root.
//
// A key exists when it holds a value or a subkey. A key made by OpenOrCreate
// without values keeps an empty hidden marker value (MarkerValueName) so that
// it exists, as a created registry key does.
//
// Values are UTF-8 strings; callers holding Windows-1252 texts convert with
// util/VelquinCodePage.h. Names are case-sensitive (QSettings on Linux).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/VelquinExceptions.h"

// Raised when the store cannot be written, a name cannot be stored, or a
// read-only key is written to.
VELQUIN_EXCEPTION(EVelquinRegistryError, EVelquinException)

enum class TRegistryRoot { CurrentUser, LocalMachine };

// Redirects a root to <folder>/Quennel Software/registry.ini; an empty folder
// returns to the XDG default. Used by tests and by anyone who must move the
// store; takes effect for every later call in this process.
void SetRegistryRootFolder(TRegistryRoot root, const std::string& folder);
// The configuration folder a root uses now (the override or the XDG folder).
std::string RegistryRootFolder(TRegistryRoot root);
// The INI file behind a root.
std::string RegistryFileName(TRegistryRoot root);

// Groups the writes of one pass (a form's layout while it closes) into one
// read and one write of a root's file: while a batch lives, every key of
// that root on this thread works on one copy of the file in memory instead
// of reading and syncing the file for each value. What is stored is the
// same. Batches nest: an inner one joins the outermost, which writes.
class TRegistryBatch {
 public:
  explicit TRegistryBatch(TRegistryRoot root);
  // Writes the file unless Commit ran; never raises (a failed write is only
  // warned about, as this runs while forms close).
  ~TRegistryBatch();
  TRegistryBatch(const TRegistryBatch&) = delete;
  TRegistryBatch& operator=(const TRegistryBatch&) = delete;
  // Writes the file now (the outermost batch only). Raises
  // EVelquinRegistryError when it cannot be written.
  void Commit();

 private:
  TRegistryRoot Root_;
  bool Outermost_;
  bool Done_ = false;
};

class TVelquinRegistryKey {
 public:
  // Name of the hidden value that keeps an otherwise empty key alive.
  static constexpr std::string_view MarkerValueName = ".key";

  // nullptr when the key does not exist or the path is not a valid key path.
  // Never creates a folder or file and never writes.
  static std::unique_ptr<TVelquinRegistryKey> OpenReadOnly(TRegistryRoot root,
                                                           std::string_view path);
  // Opens the key for reading and writing, creating it (and its parents) when
  // missing. Raises EVelquinRegistryError if it cannot be created.
  static std::unique_ptr<TVelquinRegistryKey> OpenOrCreate(TRegistryRoot root,
                                                           std::string_view path);
  static bool KeyExists(TRegistryRoot root, std::string_view path);
  // Removes the key with all its values and subkeys; nothing happens when it
  // does not exist. The root itself cannot be erased. Raises
  // EVelquinRegistryError when the store cannot be written.
  static void EraseKey(TRegistryRoot root, std::string_view path);
  // One string value of a key opened read-only; the default when the key or
  // the value is missing.
  static std::string ReadKeyString(TRegistryRoot root, std::string_view path, std::string_view name,
                                   std::string_view defaultValue = {});

  TRegistryRoot Root() const { return Root_; }
  // The key path with "\" between its parts, without leading backslash.
  std::string Path() const;
  bool ReadOnly() const { return ReadOnly_; }

  bool ValueExists(std::string_view name) const;
  std::string ReadString(std::string_view name, std::string_view defaultValue = {}) const;
  // The value as a decimal 32-bit integer (surrounding blanks allowed); the
  // default when it is missing or not such a number.
  int32_t ReadInteger(std::string_view name, int32_t defaultValue = 0) const;
  // Stores the value and writes the file at once. Raises EVelquinRegistryError
  // for a read-only key, a value name that cannot be stored (empty, containing
  // "/" or "\", or the marker's name), a value that is not UTF-8, or a failed
  // write.
  void WriteString(std::string_view name, std::string_view value);

  // Sorted names; the marker is not listed.
  std::vector<std::string> ValueNames() const;
  // Every value of the key with its text, read through one store.
  std::vector<std::pair<std::string, std::string>> Values() const;
  std::vector<std::string> SubKeyNames() const;

 private:
  TVelquinRegistryKey(TRegistryRoot root, std::string group, bool readOnly)
      : Root_(root), Group_(std::move(group)), ReadOnly_(readOnly) {}
  TRegistryRoot Root_;
  std::string Group_;  // QSettings group, "/"-separated, "" for the root
  bool ReadOnly_;
};

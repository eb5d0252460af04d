#include "util/VelquinSysInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"

namespace {

TVelquinSystemInfo* Instance = nullptr;

// The XDG rules: unset, empty and relative values are ignored.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value && value[0] == '/') return value;
  return {};
}

std::vector<std::string> AbsoluteEntries(const char* name) {
  std::vector<std::string> entries;
  const char* list = std::getenv(name);
  if (!list) return entries;
  std::string_view rest = list;
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') entries.emplace_back(entry);
    if (colon == std::string_view::npos) return entries;
    rest.remove_prefix(colon + 1);
  }
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  // Services may run without HOME; the account database still knows it.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return {};
}

std::string WithoutTrailingDelimiter(const std::string& folder) {
  return folder.empty() ? folder : TVelquinFilePath::ExcludeTrailingDelimiters(folder);
}

// Machine-wide files (the administration product's environment with its
// database password) must not land where the user's own programs write:
// $XDG_DATA_DIRS names folders inside the home (Flatpak adds its exports
// there) and Flatpak's system exports, which only hold desktop files.
bool IsMachineWideFolder(const std::string& entry, const std::string& home) {
  const std::string folder = std::filesystem::path(entry).lexically_normal().generic_string() + "/";
  if (!home.empty()) {
    std::string homeFolder = std::filesystem::path(home).lexically_normal().generic_string();
    if (!homeFolder.ends_with('/')) homeFolder += '/';
    if (homeFolder != "/" && folder.starts_with(homeFolder)) return false;
  }
  return folder.find("/flatpak/exports/") == std::string::npos;
}

}  // namespace

TVelquinSystemInfo::TVelquinSystemInfo() {
  if (Instance) {
    throw EVelquinSingletonError(VelquinFormat(
        "Eine zweite Instanz der Klasse \"%s\" ist nicht erlaubt.", {"TVelquinSystemInfo"}));
  }
  Instance = this;
}

TVelquinSystemInfo::~TVelquinSystemInfo() {
  if (Instance == this) Instance = nullptr;
}

std::string TVelquinSystemInfo::AppDataFolder() const {
  std::string folder = AbsoluteEnv("XDG_DATA_HOME");
  if (folder.empty()) {
    std::string home = HomeFolder();
    if (!home.empty()) folder = TVelquinFilePath::Combine(home, ".local/share");
  }
  return WithoutTrailingDelimiter(folder);
}

std::string TVelquinSystemInfo::CommonAppDataFolder() const {
  const std::string home = HomeFolder();
  for (const std::string& entry : AbsoluteEntries("XDG_DATA_DIRS")) {
    if (IsMachineWideFolder(entry, home)) return WithoutTrailingDelimiter(entry);
  }
  return "/usr/local/share";
}

std::vector<std::string> TVelquinSystemInfo::CommonAppDataFolders() const {
  std::vector<std::string> folders = AbsoluteEntries("XDG_DATA_DIRS");
  if (folders.empty()) return {"/usr/local/share", "/usr/share"};
  for (std::string& folder : folders) folder = WithoutTrailingDelimiter(folder);
  return folders;
}

std::string TVelquinSystemInfo::CommonFilesFolder() const { return "/usr/local/lib"; }

std::string TVelquinSystemInfo::TempFolder() const {
  // Qt resolves the folder to its canonical path and gives the empty text
  // when it does not exist; that must not become "/".
  std::string folder = QDir::tempPath().toStdString();
  return folder.empty() ? folder : TVelquinFilePath::IncludeTrailingDelimiter(folder);
}

TVelquinSystemInfo& VelquinSystemInfo() {
  static TVelquinSystemInfo instance;
  return instance;
}

/*
 * Checks the system-information singleton: where it finds user and machine-wide data folders under
 * the XDG rules, how it normalizes the temporary folder, and that it refuses a second instance.
 * The tests set environment variables through ScopedEnv and call VelquinSystemInfo() again after
 * each change.
 */
#include "util/VelquinSysInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinFileSystem.h"

namespace {

// Sets (or with nullptr unsets) a variable and restores it when the scope ends.
class ScopedEnv {
 public:
  // The old value is saved before Set, so the destructor restores it, or unsets the variable when
  // it was unset before.
  ScopedEnv(const char* name, const char* value) : Name_(name) {
    if (const char* old = std::getenv(name)) Old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(Old_ ? Old_->c_str() : nullptr); }
  void Set(const char* value) { value ? setenv(Name_, value, 1) : unsetenv(Name_); }

 private:
  const char* Name_;
  std::optional<std::string> Old_;
};

// The user folder is XDG_DATA_HOME when it is absolute, with trailing slashes stripped, otherwise
// HOME plus "/.local/share". Only absolute entries of XDG_DATA_DIRS are kept, normalized; if none
// remain, the default list applies. The single machine-wide folder is the first kept entry that is
// neither HOME nor below it, nor the /var/lib flatpak export folder. Failing that, it is
// "/usr/local/share".
TEST(VelquinSystemInfo, DataFoldersFollowXdg) {
  ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
  ScopedEnv dataDirs("XDG_DATA_DIRS", nullptr);
  ScopedEnv home("HOME", "/x/home");
  struct Case {
    const char* DataHome;  // nullptr: unset
    const char* DataDirs;
    std::string AppData, CommonAppData;
    std::vector<std::string> CommonAppDataFolders;
  };
  const std::vector<std::string> xdgDefault = {"/usr/local/share", "/usr/share"};
  const Case cases[] = {
      {"/x/data", "/x/share-a:/x/share-b", "/x/data", "/x/share-a", {"/x/share-a", "/x/share-b"}},
      {"/x/data/", "/x/share-a//:/x/b", "/x/data", "/x/share-a", {"/x/share-a", "/x/b"}},
      {nullptr, nullptr, "/x/home/.local/share", "/usr/local/share", xdgDefault},
      {"", "", "/x/home/.local/share", "/usr/local/share", xdgDefault},
      {"relative", "relative::/x/share-b", "/x/home/.local/share", "/x/share-b", {"/x/share-b"}},
      {"/x/data", "relative", "/x/data", "/usr/local/share", xdgDefault},
      // Machine-wide files never go where the user's own programs write.
      {"/x/data",
       "/x/home/.local/share/flatpak/exports/share:/x/home/share:/x/share",
       "/x/data",
       "/x/share",
       {"/x/home/.local/share/flatpak/exports/share", "/x/home/share", "/x/share"}},
      {"/x/data",
       "/var/lib/flatpak/exports/share/:/x/home/../home/s:/x/homework",
       "/x/data",
       "/x/homework",
       {"/var/lib/flatpak/exports/share", "/x/home/../home/s", "/x/homework"}},
      {"/x/data",
       "/x/home:/var/lib/flatpak/exports/share",
       "/x/data",
       "/usr/local/share",
       {"/x/home", "/var/lib/flatpak/exports/share"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.DataHome ? c.DataHome : "<unset>") + " | " +
                 (c.DataDirs ? c.DataDirs : "<unset>"));
    dataHome.Set(c.DataHome);
    dataDirs.Set(c.DataDirs);
    EXPECT_EQ(VelquinSystemInfo().AppDataFolder(), c.AppData);
    EXPECT_EQ(VelquinSystemInfo().CommonAppDataFolder(), c.CommonAppData);
    EXPECT_EQ(VelquinSystemInfo().CommonAppDataFolders(), c.CommonAppDataFolders);
  }
  // This folder does not follow the XDG variables.
  EXPECT_EQ(VelquinSystemInfo().CommonFilesFolder(), "/usr/local/lib");
}

// TempFolder takes TMPDIR and returns it with exactly one trailing slash. The expectation is built
// from the canonical path, so the result is also expected in canonical form.
TEST(VelquinSystemInfo, TempFolderHasOneTrailingDelimiter) {
  TempDir dir;
  std::string canonical = std::filesystem::canonical(dir.path()).string();
  ScopedEnv tmp("TMPDIR", (canonical + "//").c_str());
  std::string folder = VelquinSystemInfo().TempFolder();
  EXPECT_EQ(folder, canonical + "/");
  EXPECT_EQ(TVelquinFilePath::Combine(folder, "update.xml"), canonical + "/update.xml");

  tmp.Set("/");
  EXPECT_EQ(VelquinSystemInfo().TempFolder(), "/");
  // A folder that does not exist cannot be told; it must not turn into "/".
  tmp.Set((canonical + "/missing").c_str());
  EXPECT_EQ(VelquinSystemInfo().TempFolder(), "");
}

// VelquinSystemInfo() always returns the same object. Constructing another one directly must throw
// EVelquinSingletonError with this exact message.
TEST(VelquinSystemInfo, OneInstancePerProgram) {
  TVelquinSystemInfo& first = VelquinSystemInfo();
  EXPECT_EQ(&first, &VelquinSystemInfo());
  try {
    TVelquinSystemInfo second;
    FAIL() << "a second instance was made";
  } catch (const EVelquinSingletonError& e) {
    EXPECT_STREQ(e.what(),
                 "Eine zweite Instanz der Klasse \"TVelquinSystemInfo\" ist nicht erlaubt.");
  }
  // The refused instance must not have unregistered the real one.
  EXPECT_THROW(TVelquinSystemInfo(), EVelquinSingletonError);
}

}  // namespace

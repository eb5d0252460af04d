#pragma once

// A machine of its own for tests of the start-up modules: the XDG folders,
// both registry roots, the common data folder and the user's data folder all
// point into a temporary folder, and everything is put back afterwards.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "util/VelquinRegistry.h"

class TEnvGuard {
 public:
  explicit TEnvGuard(const char* name) : Name_(name) {
    if (const char* v = std::getenv(name)) Old_ = v;
  }
  ~TEnvGuard() {
    if (Old_) {
      setenv(Name_, Old_->c_str(), 1);
    } else {
      unsetenv(Name_);
    }
  }
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

 private:
  const char* Name_;
  std::optional<std::string> Old_;
};

// Files grow no larger than the limit while it lives, so a write fails
// halfway (as on a full disk) even for root, who ignores permissions.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old_);
    rlimit tiny = Old_;
    tiny.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old_); }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit Old_{};
};

// The usual umask 022 while it lives: files would be readable by all unless
// the program restricts them.
class TCommonUmask {
 public:
  TCommonUmask() : Old_(::umask(022)) {}
  ~TCommonUmask() { ::umask(Old_); }
  TCommonUmask(const TCommonUmask&) = delete;
  TCommonUmask& operator=(const TCommonUmask&) = delete;

 private:
  mode_t Old_;
};

// A file's permission bits.
inline mode_t PermissionsOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whether there was no file, one readable by all or an owner-only one, write
// leaves a file that only its owner may read or write.
inline void ExpectWrittenOwnerOnly(const std::string& path, const std::function<void()>& write) {
  TCommonUmask umask;
  std::filesystem::remove(path);
  write();
  EXPECT_EQ(PermissionsOf(path), mode_t(0600));
  // Rewritten from what the first write made, so that it is read and kept.
  const std::vector<uint8_t> content = ReadAll(path);
  for (mode_t before : {mode_t(0644), mode_t(0600)}) {
    SCOPED_TRACE(before);
    std::filesystem::remove(path);
    WriteAll(path, content);
    ::chmod(path.c_str(), before);
    write();
    EXPECT_EQ(PermissionsOf(path), mode_t(0600));
  }
}

class TModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_DIRS", Dir.file("etc-xdg").c_str(), 1);
    setenv("XDG_DATA_DIRS", (Dir.file("share") + ":/usr/share").c_str(), 1);
    setenv("XDG_DATA_HOME", Dir.file("data-home").c_str(), 1);
    // Beside the shared folder, not around it: a shared folder inside the
    // home folder does not count as machine-wide.
    setenv("HOME", Dir.file("home").c_str(), 1);
    SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("user-config"));
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, Dir.file("etc-xdg"));
  }
  void TearDown() override {
    SetRegistryRootFolder(TRegistryRoot::CurrentUser, "");
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, "");
  }

  // The common application-data folder of this machine.
  std::string Share() const { return Dir.file("share"); }
  std::string ShareFile(const std::string& relative) const { return Share() + "/" + relative; }
  // The user's application-data folder.
  std::string UserDataFile(const std::string& relative) const {
    return Dir.file("data-home") + "/" + relative;
  }

  static void SetMachineValue(std::string_view key, std::string_view name, std::string_view value) {
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, key)->WriteString(name, value);
  }

  TEnvGuard ConfigDirs{"XDG_CONFIG_DIRS"};
  TEnvGuard DataDirs{"XDG_DATA_DIRS"};
  TEnvGuard DataHome{"XDG_DATA_HOME"};
  TEnvGuard Home{"HOME"};
  TempDir Dir;
};

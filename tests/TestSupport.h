#pragma once

// Shared fixtures of the core tests: module start-up, temporary folders kept
// away from the real home folder, and byte helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class GradeluxTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
};

// A fresh folder below the system's temporary folder, removed again at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return Path; }
  std::string file(const std::string& name) const { return (Path / name).string(); }

 private:
  std::filesystem::path Path;
};

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Hex(const std::string& hex);
std::string ToHex(const std::vector<uint8_t>& bytes);

// Whether a second process could take the lock the program holds its data
// file with (an exclusive flock) on path right now.
bool LockableFromAnotherProcess(const std::string& path);

// Runs body in a child process; with unprivileged, as the user nobody when
// the tests run as root (permission checks do not apply to root). Failures
// of the child count in the calling test. Returns false when the child could
// not be set up that way (the caller skips), true otherwise.
bool RunInChild(const std::function<void()>& body, bool unprivileged = false);

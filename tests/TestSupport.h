#pragma once

// Shared fixtures of the core tests: module start-up, temporary folders kept
// away from the real home folder, and byte helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

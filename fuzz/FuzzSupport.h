#pragma once

// Shared start-up of the fuzz targets: a private home folder, so that no
// reader ever touches the real one or /etc, and the class registry.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/CoreModules.h"

namespace fuzz {

inline std::string PrivateHome() {
  static const std::string home = [] {
    char pattern[] = "/tmp/gradelux-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return home;
}

inline void InitializeOnce() {
  static const bool done = [] {
    const std::string home = PrivateHome();
    setenv("HOME", home.c_str(), 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS",
                            "XDG_DATA_DIRS"}) {
      const std::string folder = home + "/" + var;
      mkdir(folder.c_str(), 0700);
      setenv(var, folder.c_str(), 1);
    }
    InitializeCoreModules();
    return true;
  }();
  (void)done;
}

// A property a target checks beyond "no crash": reported like a crash, so
// that libFuzzer keeps the input.
[[noreturn]] inline void Violated(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) {
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace fuzz

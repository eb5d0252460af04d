#pragma once

// Shared start-up of the fuzz targets: a private home folder, so that no
// reader ever touches the real one or /etc, and the class registry.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datafile/CoreModules.h"

namespace fuzz {

inline std::string PrivateHome() {
  // A plain array: it outlives every exit handler, unlike a static string.
  static char made[] = "/tmp/gradelux-fuzz-XXXXXX";
  static const bool created = [] {
    if (!mkdtemp(made)) std::abort();
    // Gone again when the run ends normally; a crash leaves it for a look.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return true;
  }();
  (void)created;
  return std::string(made);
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

inline std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

using TSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Seeds made by the program's own writers: when make_corpus.py runs a target
// with GRADELUX_FUZZ_WRITE_SEEDS=FOLDER, the target writes them there and
// exits instead of fuzzing.
inline void WriteSeedsIfAsked(const std::function<TSeeds()>& make) {
  const char* folder = std::getenv("GRADELUX_FUZZ_WRITE_SEEDS");
  if (!folder || !*folder) return;
  for (const auto& [name, bytes] : make()) {
    std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  std::exit(0);
}

}  // namespace fuzz

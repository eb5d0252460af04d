#pragma once

// A machine of its own for the environment module's targets: both registry
// roots and the common data folder in the private home, the product
// installed in a folder there. The module's files are written per input and
// read by the module itself.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "environment/unitTavoran.h"
#include "util/VelquinRegistry.h"

namespace fuzz {

struct TTavoranMachine {
  std::string BinFolder;        // where the paths file lies
  std::string EnvironmentFile;  // Tavoran.evm without a paths file
};

inline void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::fclose(file);
}

inline std::vector<uint8_t> Get(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// The module started as the program starts it (never in debug mode: its
// boxes would pile up).
inline void StartModule() {
  const char* argv[] = {"gradelux"};
  unitTavoranInitialization(1, argv);
}

inline const TTavoranMachine& TavoranMachine() {
  static const TTavoranMachine machine = [] {
    InitializeOnce();
    const std::string home = PrivateHome();
    SetRegistryRootFolder(TRegistryRoot::CurrentUser, home + "/user-config");
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, home + "/machine-config");
    TTavoranMachine m;
    m.BinFolder = home + "/tavoran-bin";
    mkdir(m.BinFolder.c_str(), 0700);
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, TavoranKey)
        ->WriteString("BinFolder", m.BinFolder);
    StartModule();
    m.EnvironmentFile = TavoranPaths().EnvironmentFileName;
    const std::string data = TavoranPaths().DataFolder;
    // The data folder is two levels below the common data folder.
    mkdir(data.substr(0, data.rfind('/')).c_str(), 0700);
    mkdir(data.c_str(), 0700);
    return m;
  }();
  return machine;
}

// The old binary format, from its description: a list of name/value entries
// with a collection of connections.
inline std::vector<uint8_t> OldEnvironmentFile() {
  std::vector<uint8_t> out;
  auto name = [&](const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  };
  auto text = [&](const std::string& n, uint8_t tag, const std::string& value) {
    name(n);
    out.push_back(tag);
    name(value);
  };
  auto flag = [&](const std::string& n, bool value) {
    name(n);
    out.push_back(value ? 0x09 : 0x08);
  };
  out.push_back(0x01);
  name("Connections");
  out.push_back(0x0E);
  out.insert(out.end(), {0x02, 0x00, 0x01});  // item with its order number
  text("Alias", 0x06, "Schule");
  text("CHIDBMS", 0x07, "mdMySQL");
  text("CHIDBPassword", 0x06, "Kennwort");
  text("Protocol", 0x07, "mpTCPIP");
  flag("NoUpdate", true);
  text("OptFileName", 0x06, "C:\\alt\\Tavoran.opt");
  text("Server", 0x06, "db.schule.local");
  text("CHIpage1title", 0x06, "Sch\xFCler");
  out.push_back(0x00);
  out.push_back(0x01);  // item without order number
  text("Alias", 0x06, "Archiv");
  flag("CHIShowSchueler", false);
  out.insert(out.end(), {0x00, 0x00});
  text("DefaultAlias", 0x06, "Schule");
  text("DefaultReportWriter", 0x07, "rwAccess");
  out.push_back(0x00);
  return out;
}

}  // namespace fuzz

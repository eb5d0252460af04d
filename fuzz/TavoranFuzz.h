#pragma once

// A machine of its own for the environment module's targets: both registry
// roots and the common data folder in the private home, the product
// installed in a folder there. The module's files are written per input and
// read by the module itself.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "environment/unitTavoran.h"
#include "persistence/VelquinComponentStream.h"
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

// An environment file in the old binary format with two connections, one
// of them without its order number.
inline std::vector<uint8_t> OldEnvironmentFile() {
  TComponentWriter w;
  auto text = [&](std::string_view name, std::string_view value) {
    w.WriteName(name);
    w.WriteString(value);
  };
  auto ident = [&](std::string_view name, std::string_view value) {
    w.WriteName(name);
    w.WriteIdent(value);
  };
  auto flag = [&](std::string_view name, bool value) {
    w.WriteName(name);
    w.WriteBoolean(value);
  };
  w.WriteListBegin();
  w.WriteName("Connections");
  w.WriteCollectionBegin();
  w.WriteInteger(0);  // the first item's order number
  w.WriteListBegin();
  text("Alias", "Schule");
  ident("CHIDBMS", "mdMySQL");
  text("CHIDBPassword", "Kennwort");
  ident("Protocol", "mpTCPIP");
  flag("NoUpdate", true);
  text("OptFileName", "C:\\alt\\Tavoran.opt");
  text("Server", "db.schule.local");
  text("CHIpage1title", "Sch\xFCler");
  w.WriteListEnd();
  w.WriteListBegin();
  text("Alias", "Archiv");
  flag("CHIShowSchueler", false);
  w.WriteListEnd();
  w.WriteListEnd();  // the collection
  text("DefaultAlias", "Schule");
  ident("DefaultReportWriter", "rwAccess");
  w.WriteListEnd();
  return w.Bytes();
}

}  // namespace fuzz

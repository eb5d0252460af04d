/*
 * Works out the program's folders and file paths once per run and keeps them in one function-local
 * static record, which the accessor functions return by reference. InitializeInstallationPaths
 * fills the record. It reads the program folder from a local-machine registry value, builds the
 * data paths under the user's application-data folder, and picks the German dictionary folder by
 * probing for both of its files. FinalizeInstallationPaths empties every field again.
 * ApplyFileCipherPassphraseSetting is separate: it reads an administrator's pass phrase and hands
 * it to the data-file cipher.
 */
#include "options/unitGradelux.h"

#include "datafile/VelquinCrypt.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinRegistry.h"
#include "util/VelquinSysInfo.h"

namespace {
struct TInstallationPaths {
  std::string BinFolder;
  std::string DataFolder;
  std::string OptFileName;
  std::string SpellDeDeDictFileName;
  std::string SpellDeDeGramFileName;
  std::string SpellUserDictFileName;
};

// Built on first call, so the record exists before any other use. The references the accessors
// return stay valid for the whole run, but what they hold changes with Initialize and Finalize.
TInstallationPaths& Paths() {
  static TInstallationPaths paths;
  return paths;
}

bool IsFile(const std::string& path) {
  return TVelquinFileSystem::Exists(path) && !TVelquinFileSystem::IsDirectory(path);
}

// A dictionary is the pair; one file alone cannot be loaded.
bool IsDictionaryIn(const std::string& folder) {
  return IsFile(TVelquinFilePath::Combine(folder, "de_DE_frami.dic")) &&
         IsFile(TVelquinFilePath::Combine(folder, "de_DE_frami.aff"));
}

std::string GermanDictionaryFolder(const std::string& dataFolder) {
  if (IsDictionaryIn(dataFolder)) return dataFolder;
  // Shared folders are tried in the order CommonAppDataFolders gives them, and the first one
  // holding both files wins.
  for (const std::string& shared : VelquinSystemInfo().CommonAppDataFolders()) {
    std::string folder = TVelquinFilePath::Combine(shared, SystemDictionaryFolderName);
    if (IsDictionaryIn(folder)) return folder;
  }
  return dataFolder;
}
}  // namespace

const std::string& BinFolder() { return Paths().BinFolder; }
const std::string& DataFolder() { return Paths().DataFolder; }
const std::string& OptFileName() { return Paths().OptFileName; }
const std::string& SpellDeDeDictFileName() { return Paths().SpellDeDeDictFileName; }
const std::string& SpellDeDeGramFileName() { return Paths().SpellDeDeGramFileName; }
const std::string& SpellUserDictFileName() { return Paths().SpellUserDictFileName; }

void InitializeInstallationPaths() {
  TInstallationPaths& p = Paths();
  try {
    p.BinFolder = TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, BinFolderKey,
                                                     BinFolderValue);
  } catch (const std::exception&) {
    p.BinFolder.clear();  // an unreadable store counts as a missing key
  }
  // An unknown folder leaves the data folder relative to the working folder.
  p.DataFolder = TVelquinFilePath::Combine(VelquinSystemInfo().AppDataFolder(), DataFolderName);
  p.OptFileName = TVelquinFilePath::Combine(p.DataFolder, "Gradelux.opt");
  // Both dictionary paths come from this one folder, so the .dic and .aff names always point into
  // the same folder.
  const std::string dictionaryFolder = GermanDictionaryFolder(p.DataFolder);
  p.SpellDeDeDictFileName = TVelquinFilePath::Combine(dictionaryFolder, "de_DE_frami.dic");
  p.SpellDeDeGramFileName = TVelquinFilePath::Combine(dictionaryFolder, "de_DE_frami.aff");
  p.SpellUserDictFileName = TVelquinFilePath::Combine(p.DataFolder, "User.dic");
}

// Assigning an empty record keeps the static object itself, so references callers already hold now
// read empty strings.
void FinalizeInstallationPaths() { Paths() = TInstallationPaths{}; }

void ApplyFileCipherPassphraseSetting() {
  std::string value;
  try {
    value = TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, GradeluxSettingsKey,
                                               FileCipherPassphraseValue);
  } catch (const std::exception&) {
    // A failed read keeps the default pass phrase, just as an empty value does.
    return;
  }
  if (value.empty()) return;
  // The registry holds UTF-8; the office's program keys its cipher with the
  // pass phrase's Windows-1252 bytes, so those are used where they exist.
  std::optional<std::string> cp1252 = Utf8ToCp1252(value);
  // When the conversion gives no result, the UTF-8 bytes are used unchanged.
  SetFileCipherPassphrase(cp1252 ? *cp1252 : value);
}

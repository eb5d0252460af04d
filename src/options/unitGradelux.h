#pragma once

// The installation's paths, worked out once at start-up, and the program's
// own settings from the local-machine registry.

#include <string>
#include <string_view>

// Key and value of the program folder; the key name has no blank before the 6.
inline constexpr std::string_view BinFolderKey = "Software\\Quennel Software\\Gradelux6";
inline constexpr std::string_view BinFolderValue = "BinFolder";
// Below the user's application-data folder: Linux gives ordinary users no
// folder that all users may write, so options and added words are per user.
inline constexpr std::string_view DataFolderName = "Quennel Software/Gradelux 6";
// Below each shared data folder, where the system's Hunspell dictionaries are.
inline constexpr std::string_view SystemDictionaryFolderName = "hunspell";

// Settings an administrator may set (local machine, read only).
inline constexpr std::string_view GradeluxSettingsKey = "Software\\Quennel Software\\Gradelux 6";
inline constexpr std::string_view FileCipherPassphraseValue = "FileCipherPassphrase";

// Read-only between InitializeInstallationPaths and FinalizeInstallationPaths;
// empty outside.
const std::string& BinFolder();
const std::string& DataFolder();
const std::string& OptFileName();
const std::string& SpellDeDeDictFileName();
const std::string& SpellDeDeGramFileName();
const std::string& SpellUserDictFileName();

// Reads "BinFolder" (empty when the key or value is missing) and builds the
// data folder and the file paths inside it. The German dictionary is the one
// in the data folder when both of its files are there (an administrator put
// them there), else the first pair in "hunspell/" under the shared data
// folders, else the data folder's paths (so a missing dictionary names the
// folder of the program's own files). Creates nothing; the data folder is
// made by the first file written into it.
void InitializeInstallationPaths();
void FinalizeInstallationPaths();

// Sets the data-file cipher's pass phrase from "FileCipherPassphrase" when
// that value exists and is not empty; otherwise the default stays.
void ApplyFileCipherPassphraseSetting();

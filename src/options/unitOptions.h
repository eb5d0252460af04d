#pragma once

// The spelling options and their small binary file in the user's data folder.
// Every failure of the file is swallowed: the options then keep their
// defaults, or the values read before the damage.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "persistence/VelquinClasses.h"

class TGradeluxOptions : public TVelquinPersistent {
  VELQUIN_CLASS(TGradeluxOptions)
 public:
  // The text written before every save; the text read is never evaluated.
  static constexpr std::string_view CurrentFileVersion = "6.0";

  // Reads OptFileName into this object; never reports an error.
  void Load();
  // Sets the version, makes the data folder if it is missing, then replaces
  // OptFileName safely; never reports an error, and a failed save leaves the
  // old file as it was.
  void Save();

  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  // The file's content as Save writes it (the version is taken as it is).
  std::vector<uint8_t> SaveToBytes() const;
  // Reads until the first failure; the options read before it stay.
  void LoadFromBytes(std::span<const uint8_t> bytes);

  // A variant that holds a text: empty until a file or a save assigns one.
  // Numbers read from a file are kept as their text.
  std::optional<std::string> OptFileVersion;
  bool RechtschreibungAktiv = true;
  bool RechtschreibungEingabe = true;
  bool RechtschreibungGross = true;
  bool RechtschreibungZahl = true;
  bool RechtschreibungEmail = true;
  bool RechtschreibungURL = true;
  bool RechtschreibungMischfaelle = true;
  bool RechtschreibungWiederholt = false;
};

// The one options object of the program, between CreateGradeluxOptions and
// FreeGradeluxOptions (module start and end); nullptr outside.
extern TGradeluxOptions* GradeluxOptions;
// Makes the object with its defaults (again, if one exists).
void CreateGradeluxOptions();
void FreeGradeluxOptions();

#pragma once

// What the welcome page says about the open data file. Texts are UTF-8.

#include <string>

class TGradeluxDatei;

// Grades still to be entered: the fields of the visible grade columns (the
// five written grades and both final grades) whose value is exactly 0.
int CountMissingGrades(const TGradeluxDatei& file);

struct TFileSummary {
  bool FilePresent = false;
  std::string Heading;  // "Aktuelle Datei: ..." or "Aktuelle Datei" without a file
  std::string Dateiname, Ort, Erstellt, Geaendert, Signatur, Zeitraum, Mandant, Schueler;
  std::string Bemerkung;
};

TFileSummary BuildFileSummary(const TGradeluxDatei& file);

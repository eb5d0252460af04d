#pragma once

// What the welcome page says about the open data file. Texts are UTF-8.

#include <array>
#include <string>

#include "datafile/unitData.h"

// The grade fields the count looks at (the five written grades and both
// final grades) with the column settings entry that shows or hides them.
struct TGradeField {
  TColumnIndex Column;
  int32_t TKurs::*Field;
};
inline constexpr std::array<TGradeField, 7> GradeFields = {{
    {colIDNote1, &TKurs::IDNote1},
    {colIDNote2, &TKurs::IDNote2},
    {colIDNote3, &TKurs::IDNote3},
    {colIDNote4, &TKurs::IDNote4},
    {colIDNote5, &TKurs::IDNote5},
    {colIDEndnote1, &TKurs::IDEndnote1},
    {colIDEndnote2, &TKurs::IDEndnote2},
}};

// One grade still to be entered: its column is visible and its value is
// exactly 0 (-1, a grade the teacher cleared, is not missing), in a class of
// any grading kind (the subject view shows the grades of classes graded in
// words). The open entries list the same fields, so both always agree.
inline bool IsMissingGrade(const TGradeluxDatei& file, const TKurs& kurs, size_t grade) {
  const TGradeField& g = GradeFields[grade];
  return file.ColumnSettings[g.Column].Visible && kurs.*g.Field == 0;
}

// Grades still to be entered in the whole file (IsMissingGrade).
int CountMissingGrades(const TGradeluxDatei& file);

struct TFileSummary {
  bool FilePresent = false;
  std::string Heading;  // "Aktuelle Datei: ..." or "Aktuelle Datei" without a file
  std::string Dateiname, Ort, Erstellt, Geaendert, Signatur, Zeitraum, Mandant, Schueler;
  std::string Bemerkung;
};

TFileSummary BuildFileSummary(const TGradeluxDatei& file);

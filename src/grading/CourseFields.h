#pragma once

// The fields of a course row, each described once: where its value lives,
// its caption, the entry of the data file's column settings and flags that
// governs it, how it is edited and within which limits, and what a class
// graded in words does with it. The course data sources read and write
// through this table, the four course grids build their columns from it, and
// the frames look up settings in it; a grid's items are the positions of its
// fields in its field list below.
//
// How to add a column: add the field to TKursFeld, describe it in
// KursFelder (CourseFields.cpp), and name it in the field list of each grid
// that shows it. Item numbers, columns and settings follow.

#include <cstdint>
#include <span>
#include <string>

#include "datafile/unitData.h"

enum class TKursFeld {
  Kuerzel,
  Position,
  Unterrichtsart,
  Fachstatus,
  Schwerpunkt,
  Niveau,
  Note1,
  Note2,
  Note3,
  Note4,
  Note5,
  Endnote1,
  Endnote2,
  Beurteilung,
  Merkmal,
  Mahnung,
  Tutor,
  Fachlehrer,
  Zusatznote1,
  Zusatznote2,
  Zusatznote3,
  Zusatznote4,
  Zusatznote5,
  Zusatznote6,
  Zusatznote7,
  Zusatznote8,
  Zusatznote9,
  Vornote,
  VergesseneHA,
  VergesseneAM,
  // Of the row's student (rows of the class and subject views).
  Nachname,
  Vorname,
  Geburtsdatum,
  Personalnummer,
  Klasse,
  Kursname,
  Count
};

// How a field is edited; the grids turn this into their editors.
enum class TKursEditor {
  ReadOnly,  // shown only (text)
  Text,      // free text up to MaxLength
  KeyList,   // an entry of a key table, or nothing
  Grade,     // a grade of the row's class, typed or picked
  Memo,      // the evaluation text, edited in its dialog
  Position,  // an integer, MinValue..MaxValue; shown as text
  Count,     // a count, from MinValue; null is 0
  Mahnung,   // a reminder kind 0..2, null is -1
  Date,      // a date, shown only
};

struct TKursFeldInfo {
  TKursFeld Feld;
  // The column's object name in every grid that shows the field.
  const char* Name;
  // The caption in the student's grid and in undo texts ("... ändern").
  const char* Caption;
  // The caption in the class and subject views' grids when it differs.
  const char* MatrixCaption;
  // The column setting of the data file that shows, hides and renames it;
  // -1: none.
  int Setting;
  // The flag of the data file that decides whether it can be edited; -1:
  // none.
  int EditableFlag;
  TKursEditor Editor;
  // Texts: at most this many characters (0: no limit). Numbers: the range.
  int MaxLength;
  int MinValue;
  int MaxValue;
  // Hidden in the grids of a class graded in words.
  bool HiddenInWords;
  // A grade: stored as the NoteID of the typed text.
  bool IsGrade;
  // Where the value lives (exactly one is set, except for Klasse and
  // Kursname, which are derived).
  std::string TKurs::*KursText;
  int32_t TKurs::*KursNumber;
  int16_t TKurs::*KursShort;
  std::string TSchueler::*SchuelerText;
  double TSchueler::*SchuelerDate;
  // The data sources write it.
  bool Writable;
};

const TKursFeldInfo& KursFeld(TKursFeld feld);

// ---- The grids' field lists: a grid's item is the position in its list -----

enum class TKursGrid {
  Schueler,     // the student's grades (student view and class students matrix)
  KlassenFach,  // the course grades of a class subject (class subjects matrix)
  FaecherFach,  // the course grades of a subject (subject view)
};

namespace KursGridFields {
using F = TKursFeld;
inline constexpr TKursFeld Schueler[] = {
    F::Kuerzel,     F::Position,    F::Unterrichtsart, F::Fachstatus,   F::Schwerpunkt,
    F::Niveau,      F::Note1,       F::Note2,          F::Note3,        F::Note4,
    F::Note5,       F::Endnote1,    F::Endnote2,       F::Beurteilung,  F::Merkmal,
    F::Mahnung,     F::Tutor,       F::Fachlehrer,     F::Zusatznote1,  F::Zusatznote2,
    F::Zusatznote3, F::Zusatznote4, F::Zusatznote5,    F::Zusatznote6,  F::Zusatznote7,
    F::Zusatznote8, F::Zusatznote9, F::Vornote,        F::VergesseneHA, F::VergesseneAM};
inline constexpr TKursFeld KlassenFach[] = {
    F::Nachname,       F::Vorname,     F::Geburtsdatum, F::Personalnummer, F::Kursname,
    F::Unterrichtsart, F::Fachstatus,  F::Schwerpunkt,  F::Niveau,         F::Note1,
    F::Note2,          F::Note3,       F::Note4,        F::Note5,          F::Endnote1,
    F::Endnote2,       F::Beurteilung, F::Merkmal,      F::Mahnung,        F::Zusatznote1,
    F::Zusatznote2,    F::Zusatznote3, F::Zusatznote4,  F::Zusatznote5,    F::Zusatznote6,
    F::Zusatznote7,    F::Zusatznote8, F::Zusatznote9,  F::Vornote,        F::VergesseneHA,
    F::VergesseneAM};
inline constexpr TKursFeld FaecherFach[] = {
    F::Nachname,     F::Vorname,        F::Geburtsdatum, F::Personalnummer, F::Klasse,
    F::Kursname,     F::Unterrichtsart, F::Fachstatus,   F::Schwerpunkt,    F::Niveau,
    F::Note1,        F::Note2,          F::Note3,        F::Note4,          F::Note5,
    F::Endnote1,     F::Endnote2,       F::Merkmal,      F::Mahnung,        F::Zusatznote1,
    F::Zusatznote2,  F::Zusatznote3,    F::Zusatznote4,  F::Zusatznote5,    F::Zusatznote6,
    F::Zusatznote7,  F::Zusatznote8,    F::Zusatznote9,  F::Beurteilung,    F::Vornote,
    F::VergesseneHA, F::VergesseneAM};
}  // namespace KursGridFields

constexpr std::span<const TKursFeld> KursFelder(TKursGrid grid) {
  switch (grid) {
    case TKursGrid::Schueler:
      return KursGridFields::Schueler;
    case TKursGrid::KlassenFach:
      return KursGridFields::KlassenFach;
    case TKursGrid::FaecherFach:
      return KursGridFields::FaecherFach;
  }
  return {};
}

// The item of a field in a grid; -1 when the grid does not show it.
constexpr int ItemOf(TKursGrid grid, TKursFeld feld) {
  const std::span<const TKursFeld> felder = KursFelder(grid);
  for (size_t i = 0; i < felder.size(); ++i)
    if (felder[i] == feld) return static_cast<int>(i);
  return -1;
}

// The field an item shows; Count for an item the grid does not have.
constexpr TKursFeld FeldOfItem(TKursGrid grid, int item) {
  const std::span<const TKursFeld> felder = KursFelder(grid);
  if (item < 0 || static_cast<size_t>(item) >= felder.size()) return TKursFeld::Count;
  return felder[static_cast<size_t>(item)];
}

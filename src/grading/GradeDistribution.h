#pragma once

// The grade distribution (Notenspiegel): for a set of courses, how many have
// each grade of the grade table of their class's grading kind, how many are
// still open, and the average of the grade values. Rules only, no widgets:
// the Notenspiegel dialog, its print and the benchmarks call the same
// function.
//
// What a grade field can hold:
//   0            never filled in: "offen" (the welcome page counts it as
//                missing)
//   -1           emptied by the teacher: "ohne Note"
//   a grade ID   of the kind's table (the kind's own grades and those of
//                kind 2, in table order): counted under that grade
//   anything else (a grade of another kind, an unknown ID): "andere"
// The average counts only grades of the class's own kind: the grades of
// kind 2 ("teilgenommen", "befreit", verbal grades) are valid for every kind
// and have values on no common scale with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/unitData.h"

// The 17 grade fields of a course, in the column order of the course grids.
enum class TGradeField : int {
  Note1,
  Note2,
  Note3,
  Note4,
  Note5,
  Endnote1,
  Endnote2,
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
};
inline constexpr int GradeFieldCount = 17;

int32_t GradeOf(const TKurs& kurs, TGradeField field);
// The data file's column setting that shows or renames the field.
TColumnIndex ColumnOfGradeField(TGradeField field);
// The caption the course grids give the field unless the office renames it
// (UTF-8), e.g. "Schriftl. Note 1", "Endnote 1", "Zusatz Note 9".
std::string DefaultGradeFieldCaption(TGradeField field);
// The caption the teacher sees: the office's caption, else the default
// (UTF-8).
std::string GradeFieldCaption(const TGradeluxDatei& file, TGradeField field);
// The report-card grade: the first Endnote field the office shows
// (Endnote 1 when it shows neither).
TGradeField DefaultGradeField(const TGradeluxDatei& file);

struct TGradeCount {
  int32_t NoteID = -1;
  std::string Kuerzel;      // Windows-1252, as in the file
  std::string Bezeichnung;  // Windows-1252
  float Notenwert = 0.0f;
  // Of the class's own kind (counts in the average); false for kind 2.
  bool OwnKind = false;
  int Count = 0;
};

struct TGradeDistribution {
  // The grades of the kind's table, in table order.
  std::vector<TGradeCount> Grades;
  int Open = 0;
  int Cleared = 0;
  int Other = 0;
  // Courses whose grade counts in the average, and the sum of their values.
  int Averaged = 0;
  double Sum = 0.0;

  // Courses with a grade of the table.
  int Graded() const;
  // Every course counted.
  int Courses() const;
  // The mean Notenwert of the grades of the own kind; none without such.
  std::optional<double> Average() const;
};

// The distribution of a grading kind with nothing counted yet: the grades
// whose Notenart is that kind or 2, in table order. A kind of -1 (a class
// missing from the file) has no grades: every grade counts as "andere".
TGradeDistribution EmptyDistribution(const TNoten* noten, int32_t notenart);
// Counts one course's field value.
void CountGrade(TGradeDistribution& distribution, int32_t noteID);
// Adds the counts of another distribution of the same kind.
void AddDistribution(TGradeDistribution& total, const TGradeDistribution& part);
// The distribution of one field over the courses (of classes of that kind).
TGradeDistribution CountGrades(const TNoten* noten, int32_t notenart,
                               const std::vector<const TKurs*>& kurse, TGradeField field);

// ---- The Notenspiegel of a class or a subject -------------------------------------------

// What the Notenspiegel covers: one subject of one class, every subject of a
// class (FachID -1), or one subject across every class (KlasseID -1).
struct TNotenspiegelScope {
  int32_t KlasseID = -1;
  int32_t FachID = -1;
  TGradeField Field = TGradeField::Endnote1;
};

// One row: a subject (in a class) or a class (for a subject).
struct TNotenspiegelRow {
  std::string Label;  // Windows-1252: the subject's or the class's Kuerzel
  TGradeDistribution Counts;
};

// A course of a class assessed in words and whether it has its evaluation.
struct TEvaluationEntry {
  const TSchueler* Schueler = nullptr;
  const TKurs* Kurs = nullptr;
  const TKlasse* Klasse = nullptr;
  bool Present = false;
};

// The courses of the classes of one grading kind.
struct TNotenspiegelBlock {
  int32_t Notenart = -1;
  // false: students whose class is missing from the file.
  bool KnownKind = true;
  // The classes of the block, in the order of the class list.
  std::vector<const TKlasse*> Klassen;
  // Graded kinds: one row per subject (a class's Notenspiegel) or per class
  // (a subject's), in the German collation of their labels, and all
  // together.
  std::vector<TNotenspiegelRow> Rows;
  TGradeDistribution Total;
  // Kind 2 (assessed in words): every course, in the order of the student
  // list, and the counts.
  std::vector<TEvaluationEntry> Evaluations;
  int Present = 0;
  int Missing = 0;

  bool InWords() const { return KnownKind && Notenart == 2; }
};

struct TNotenspiegel {
  // One block per grading kind met, in the order first met in the class
  // list; the students of missing classes last.
  std::vector<TNotenspiegelBlock> Blocks;
};

// Whether an evaluation text says anything (blanks and line breaks alone
// do not).
bool HasEvaluation(const std::string& beurteilung);

TNotenspiegel BuildNotenspiegel(const TGradeluxDatei& file, const TNotenspiegelScope& scope);

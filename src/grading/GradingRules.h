#pragma once

// The grading rules every view applies, each written once: a student's class
// and its grading kind, the grades a class may choose, the entries of a key
// table, the conduct grades, the file-changed rule and the undo texts.
//
// Tables come from a file and may hold empty (nil) entries or be missing
// altogether: every function here skips such entries and treats a missing
// table as empty, so no view has to.

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/unitData.h"

// Grading kind 2: for a grade, one valid in every kind; for a class, one
// graded in words (evaluation texts instead of grades).
inline constexpr int32_t NotenartAlle = 2;
inline constexpr int32_t NotenartWorte = 2;
// Conduct and cooperation are graded in kind 0 whatever the class's kind.
inline constexpr int32_t NotenartVerhalten = 0;

// The class of a student in the current file; nullptr when it is missing.
const TKlasse* KlasseOf(const TSchueler* schueler);
// A class graded in words; false for a missing class.
bool GradedInWords(const TKlasse* klasse);
// Whether the evaluation text can be edited for a student of this class:
// graded in words, or the file shows the column.
bool BeurteilungEditable(const TKlasse* klasse);
// Whether a double click on a course row's cell opens the evaluation text
// rather than the cell's editor: any cell of a class graded in words;
// otherwise, where the evaluation can be edited, a cell that cannot be.
bool DblClickOpensBeurteilung(const TKlasse* klasse, bool cellEditable);

// The abbreviations of the grades of a kind and those valid in every kind,
// in the order of the grade table.
std::vector<std::string> GradesOfKind(int32_t notenart);
// The grades a student of this class may choose; without a class, only those
// valid in every kind.
std::vector<std::string> GradesForKlasse(const TKlasse* klasse);
std::vector<std::string> ConductGrades();
// The abbreviation of a grade; empty for -1 and unknown IDs.
std::string GradeText(int32_t id);
// The ID of a grade of the kind (exact, case-sensitive); -1 if none.
int32_t GradeID(const std::string& kuerzel, int32_t notenart);

// The entries of a table, without the empty ones.
template <class T>
std::vector<T*> EntriesOf(const TVelquinTypedList<T>* table) {
  std::vector<T*> entries;
  if (!table) return entries;
  for (int32_t i = 0; i < table->Count(); ++i)
    if (T* entry = table->Items(i)) entries.push_back(entry);
  return entries;
}

// The abbreviations of a key table, in its order.
template <class T>
std::vector<std::string> KeyEntries(const TVelquinTypedList<T>* table) {
  std::vector<std::string> entries;
  for (const T* entry : EntriesOf(table)) entries.push_back(entry->Kuerzel);
  return entries;
}

// The teacher changed something that will reach the data file.
void MarkDataModified();
// The undo text of a change of a field ("Merkmal ändern").
std::string ChangeText(const std::string& what);
// The evaluation text the teacher confirmed in its dialog: one undo step,
// and the file counts as changed even when the text is the same.
void StoreBeurteilung(TKurs& kurs, const std::string& text);

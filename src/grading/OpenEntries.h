#pragma once

// Open entries: every field of the data file that the teacher still has to
// fill in, in the order a teacher walks through them (class, subject,
// student, field).
//
// What is open:
// - a grade (the five written grades and both final grades): exactly the
//   welcome page's rule, IsMissingGrade (datafile/DataFileSummary.h): its
//   column is visible and its value is 0. A cleared grade (-1) and a value
//   that names no grade are not open. So the grade entries always number
//   CountMissingGrades.
// - in a class graded in words (grading kind 2), where the evaluation text is
//   always shown and edited: an empty evaluation text (blanks and line breaks
//   only count as empty);
// - conduct and cooperation of a student whose page "Weitere Daten" is shown
//   (hidden for LehrerTyp 1 unless VisibleWeitereDaten): open when the
//   conduct box would show no grade, i.e. the value names no grade of kind 0
//   or 2 (the default -1, a cleared choice, or an unknown ID).
// Odd files: empty list entries are skipped; a student whose class is not in
// the file is listed under no class (after all classes), with only the
// grades and conduct, since no grading kind applies.
//
// Core code: QtCore only (the German collation for the order).

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

class TGradeluxDatei;
class TKlasse;
class TKurs;
class TSchueler;

enum class TOpenField : uint8_t {
  Note1,
  Note2,
  Note3,
  Note4,
  Note5,
  Endnote1,
  Endnote2,
  Beurteilung,
  Verhalten,
  Mitarbeit,
};
inline constexpr int OpenFieldCount = 10;

inline bool IsGradeField(TOpenField field) { return field <= TOpenField::Endnote2; }
inline bool IsStudentField(TOpenField field) { return field >= TOpenField::Verhalten; }

// A place in the walking order; entries and places in the file compare alike.
struct TOpenKey {
  int32_t Klasse = 0;    // rank of the class (list order); classless last
  int32_t Fach = 0;      // rank of the subject (collation); "Weitere Daten" last
  int32_t Schueler = 0;  // rank of the student (Nachname, Vorname)
  int32_t Kurs = -1;     // index in the student's Kursliste; -1 for the student's fields
  int32_t Field = 0;     // TOpenField, or -1 before the first field
  auto operator<=>(const TOpenKey&) const = default;
};

struct TOpenEntry {
  TSchueler* Schueler = nullptr;
  TKurs* Kurs = nullptr;       // nullptr for conduct and cooperation
  TKlasse* Klasse = nullptr;   // nullptr: the student's class is not in the file
  int32_t SchuelerIndex = -1;  // in SchuelerListe
  int32_t KursIndex = -1;      // in the student's Kursliste
  TOpenField Field = TOpenField::Note1;
  TOpenKey Key;
};

class TOpenEntries {
 public:
  // Lists every open entry of the file.
  void Build(const TGradeluxDatei& file);
  void Clear();
  bool Built() const { return File_ != nullptr; }

  const std::vector<TOpenEntry>& Entries() const { return Entries_; }
  int Count() const { return static_cast<int>(Entries_.size()); }
  // Entries by kind: grades (equals CountMissingGrades), evaluation texts,
  // conduct and cooperation.
  int GradeCount() const { return Counts_[0]; }
  int BeurteilungCount() const { return Counts_[1]; }
  int VerhaltenCount() const { return Counts_[2]; }

  // Re-evaluates the students and courses that hold these fields (addresses
  // of their members); fields of other objects change nothing here. Returns
  // whether the list changed.
  bool Update(const std::vector<const void*>& fields);

  // The walking-order place of a field of the file (course nullptr: the
  // student's own fields). field -1: before the first field of that place.
  TOpenKey KeyOf(const TSchueler& schueler, const TKurs* kurs, int field) const;
  // The first entry after key (before it, backwards), wrapping around; -1
  // when there is none. wrapped tells whether it went round the end.
  int Next(const TOpenKey& key, bool backwards, bool& wrapped) const;
  // The entry at exactly that place, or -1.
  int IndexOf(const TOpenKey& key) const;

  // Texts of an entry, UTF-8: the class's abbreviation (empty without a
  // class), the subject (the course's abbreviation, or "Weitere Daten"), the
  // field's caption as the file's column settings name it.
  std::string KlasseText(const TOpenEntry& entry) const;
  std::string FachText(const TOpenEntry& entry) const;
  static std::string FieldCaption(const TGradeluxDatei& file, TOpenField field);

 private:
  struct TObject {
    const char* Begin;
    const char* End;
    int32_t Schueler;
    int32_t Kurs;  // -1: the student itself
  };
  // Appends the open entries of one course (or of the student's own fields).
  void Collect(int32_t s, int32_t k, std::vector<TOpenEntry>& out) const;
  void Recount();
  void RankStudentsAndSubjects();

  const TGradeluxDatei* File_ = nullptr;
  std::vector<TOpenEntry> Entries_;
  int Counts_[3] = {0, 0, 0};
  std::vector<int32_t> KlasseRank_;             // by student index
  std::vector<int32_t> SchuelerRank_;           // by student index
  std::vector<TKlasse*> Klasse_;                // by student index
  std::vector<std::vector<int32_t>> FachRank_;  // by student, course
  std::vector<TObject> Objects_;                // sorted by Begin
  std::vector<std::string> ConductKuerzel_;     // folded abbreviations of kinds 0 and 2
};

/*
 * Builds grade distributions for the Notenspiegel, plus the helpers that map a grade field to its
 * course member, column setting and caption. EmptyDistribution lays out the grades of one grading
 * kind with zero counts, CountGrade sorts each course's field value into a grade, open, cleared or
 * other, and AddDistribution sums distributions. BuildNotenspiegel walks every student's course
 * list once and groups the courses into one block per grading kind. In each block the courses go
 * either into rows keyed by subject or class, or into a list of evaluations for classes graded in
 * words. It then sorts the rows, sums them into the block total and orders the blocks by the class
 * list.
 */
#include "grading/GradeDistribution.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <map>

#include "grading/CourseFields.h"
#include "util/VelquinCodePage.h"

namespace {

// The grade fields in TGradeField's order; member, setting and caption come
// from the course field table.
constexpr TKursFeld GradeFelder[GradeFieldCount] = {
    TKursFeld::Note1,       TKursFeld::Note2,       TKursFeld::Note3,       TKursFeld::Note4,
    TKursFeld::Note5,       TKursFeld::Endnote1,    TKursFeld::Endnote2,    TKursFeld::Zusatznote1,
    TKursFeld::Zusatznote2, TKursFeld::Zusatznote3, TKursFeld::Zusatznote4, TKursFeld::Zusatznote5,
    TKursFeld::Zusatznote6, TKursFeld::Zusatznote7, TKursFeld::Zusatznote8, TKursFeld::Zusatznote9,
    TKursFeld::Vornote,
};

// Maps a grade field to its course field table entry through GradeFelder, so that array must stay
// in the enum's order.
const TKursFeldInfo& Info(TGradeField field) {
  // An out-of-range field is clamped to the nearest end instead of indexing past the array: 20
  // gives Vornote and -3 gives Note1.
  const int index = std::clamp(static_cast<int>(field), 0, GradeFieldCount - 1);
  return KursFeld(GradeFelder[index]);
}

// Built once on first use and shared by every row sort.
const QCollator& LabelCollator() {
  static const QCollator collator = [] {
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    // "5a" before "10a".
    c.setNumericMode(true);
    return c;
  }();
  return collator;
}

// Labels are stored as Windows-1252 bytes; they are decoded to UTF-8 before collation so that
// umlauts sort as letters.
QString Label(const std::string& kuerzel) { return QString::fromStdString(Cp1252ToUtf8(kuerzel)); }

}  // namespace

// Reads the course's int32 member named by the field table's member pointer.
int32_t GradeOf(const TKurs& kurs, TGradeField field) { return kurs.*(Info(field).KursNumber); }

TColumnIndex ColumnOfGradeField(TGradeField field) {
  return static_cast<TColumnIndex>(Info(field).Setting);
}

std::string DefaultGradeFieldCaption(TGradeField field) {
  // The class and subject views' caption: "Endnote 1", not the student's "Endnote".
  const TKursFeldInfo& info = Info(field);
  return info.MatrixCaption ? info.MatrixCaption : info.Caption;
}

// An empty caption in the file's column setting means the office did not rename the column; a set
// caption is stored in Windows-1252 and is converted here.
std::string GradeFieldCaption(const TGradeluxDatei& file, TGradeField field) {
  const std::string& caption = file.ColumnSettings[ColumnOfGradeField(field)].Caption;
  return caption.empty() ? DefaultGradeFieldCaption(field) : Cp1252ToUtf8(caption);
}

// Endnote 1 is chosen when it is visible; otherwise Endnote 2 is chosen when it is visible; when
// neither is visible, Endnote 1 is the fallback.
TGradeField DefaultGradeField(const TGradeluxDatei& file) {
  for (TGradeField field : {TGradeField::Endnote1, TGradeField::Endnote2}) {
    if (file.ColumnSettings[ColumnOfGradeField(field)].Visible) return field;
  }
  return TGradeField::Endnote1;
}

// Sums the per-grade counts; open, cleared and other courses are not included.
int TGradeDistribution::Graded() const {
  int graded = 0;
  for (const TGradeCount& grade : Grades) graded += grade.Count;
  return graded;
}

int TGradeDistribution::Courses() const { return Graded() + Open + Cleared + Other; }

// Averaged is zero when no course has a grade of the class's own kind, and then there is no mean
// rather than a division by zero. Example: two own-kind grades of values 1 and 2 give Sum 3 and
// Averaged 2, so the mean is 1.5.
std::optional<double> TGradeDistribution::Average() const {
  if (Averaged == 0) return std::nullopt;
  return Sum / Averaged;
}

TGradeDistribution EmptyDistribution(const TNoten* noten, int32_t notenart) {
  TGradeDistribution distribution;
  // A null table or kind -1 gives a distribution without grades, so CountGrade sends every real
  // grade ID to Other.
  if (!noten || notenart == -1) return distribution;
  for (int i = 0; i < noten->Count(); ++i) {
    const TNote* note = noten->Items(i);
    // Keeps grades of the requested kind and kind 2; null table entries are skipped.
    if (!note || (note->Notenart != notenart && note->Notenart != 2)) continue;
    // A second grade of the same ID is never found by an ID; listing it
    // would show a bar that no course can reach.
    const bool seen = std::any_of(distribution.Grades.begin(), distribution.Grades.end(),
                                  [&](const TGradeCount& g) { return g.NoteID == note->ID; });
    // IDs 0 and -1 are reserved for open and cleared fields. Keeping them out of Grades lets
    // CountGrade test those two values first without any clash.
    if (seen || note->ID == 0 || note->ID == -1) continue;
    distribution.Grades.push_back({.NoteID = note->ID,
                                   .Kuerzel = note->Kuerzel,
                                   .Bezeichnung = note->Bezeichnung,
                                   .Notenwert = note->Notenwert,
                                   .OwnKind = note->Notenart == notenart,
                                   .Count = 0});
  }
  return distribution;
}

// Classifies one field value. 0 counts as Open and -1 as Cleared. An ID listed in Grades raises
// that grade's count, and only own-kind grades add to the average. Any other value counts as
// Other.
void CountGrade(TGradeDistribution& distribution, int32_t noteID) {
  if (noteID == 0) {
    ++distribution.Open;
    return;
  }
  if (noteID == -1) {
    ++distribution.Cleared;
    return;
  }
  for (TGradeCount& grade : distribution.Grades) {
    if (grade.NoteID != noteID) continue;
    ++grade.Count;
    if (grade.OwnKind) {
      ++distribution.Averaged;
      distribution.Sum += grade.Notenwert;
    }
    return;
  }
  // Reached only when no listed grade has this ID.
  ++distribution.Other;
}

// Seeds an untouched total with the part's grade list at zero counts, so a default-constructed
// total can be used as an accumulator.
void AddDistribution(TGradeDistribution& total, const TGradeDistribution& part) {
  if (total.Grades.empty() && total.Courses() == 0) {
    total.Grades = part.Grades;
    for (TGradeCount& grade : total.Grades) grade.Count = 0;
  }
  // Counts are matched by NoteID, so both distributions are expected to come from the same kind's
  // table. The linear inner search is fine for grade tables of a few dozen entries.
  for (const TGradeCount& grade : part.Grades) {
    for (TGradeCount& into : total.Grades) {
      if (into.NoteID == grade.NoteID) {
        into.Count += grade.Count;
        break;
      }
    }
  }
  total.Open += part.Open;
  total.Cleared += part.Cleared;
  total.Other += part.Other;
  // Averaged and Sum are added separately rather than averaging the averages, so the combined mean
  // weights every course equally.
  total.Averaged += part.Averaged;
  total.Sum += part.Sum;
}

// Null course pointers are skipped and not counted.
TGradeDistribution CountGrades(const TNoten* noten, int32_t notenart,
                               const std::vector<const TKurs*>& kurse, TGradeField field) {
  TGradeDistribution distribution = EmptyDistribution(noten, notenart);
  for (const TKurs* kurs : kurse) {
    if (kurs) CountGrade(distribution, GradeOf(*kurs, field));
  }
  return distribution;
}

// An empty text, or one made only of blanks, tabs, line breaks and 0xA0 bytes, gives false. Any
// other byte makes the text count as present.
bool HasEvaluation(const std::string& beurteilung) {
  return std::any_of(beurteilung.begin(), beurteilung.end(), [](char c) {
    // Blanks, tabs, line breaks and the no-break space (0xA0) say nothing.
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\xA0';
  });
}

// The scope filters by class ID when KlasseID is not -1 and by subject when FachID is not -1. With
// no class list, every student lands in the block for missing classes.
TNotenspiegel BuildNotenspiegel(const TGradeluxDatei& file, const TNotenspiegelScope& scope) {
  TNotenspiegel result;
  const TKlassenListe* klassen = file.KlassenListe.get();
  const TSchuelerListe* schueler = file.SchuelerListe.get();
  // Without a student list, the result has no blocks.
  if (!schueler) return result;

  // Class lookups once per student would scan the class list each time; the
  // position in the list orders blocks and classes.
  std::map<int32_t, const TKlasse*> klasseByID;
  // Records each class's index in the class list; it drives the sort of each block's classes and
  // of the blocks.
  std::map<const TKlasse*, int> position;
  if (klassen) {
    for (int i = 0; i < klassen->Count(); ++i) {
      const TKlasse* klasse = klassen->Items(i);
      if (!klasse) continue;
      // When two classes share an ID, the first one in the list is the one students are matched
      // to.
      klasseByID.try_emplace(klasse->ID, klasse);
      position.try_emplace(klasse, i);
    }
  }

  // The block of a grading kind, made when first needed; -1 with KnownKind
  // false collects the students whose class is missing.
  auto blockOf = [&](const TKlasse* klasse) -> size_t {
    const bool known = klasse != nullptr;
    const int32_t kind = known ? klasse->Notenart : -1;
    // Blocks are few, so a linear search by the pair (known, kind) is used.
    for (size_t b = 0; b < result.Blocks.size(); ++b) {
      if (result.Blocks[b].KnownKind == known && result.Blocks[b].Notenart == kind) return b;
    }
    TNotenspiegelBlock block;
    block.Notenart = kind;
    block.KnownKind = known;
    // Each new block's Total starts with the kind's grade list, so blocks with no rows still list
    // every grade at zero.
    block.Total = EmptyDistribution(file.Noten.get(), known ? kind : -1);
    result.Blocks.push_back(std::move(block));
    return result.Blocks.size() - 1;
  };

  // Rows are keyed by the subject (a class's Notenspiegel) or by the class
  // (a subject's).
  const bool bySubject = scope.KlasseID != -1;
  // Maps (block index, subject or class ID) to the index of the row in that block. The key
  // includes the block because one ID can occur in several blocks.
  std::map<std::pair<size_t, int64_t>, size_t> rowIndex;

  for (int s = 0; s < schueler->Count(); ++s) {
    const TSchueler* student = schueler->Items(s);
    if (!student || !student->Kursliste) continue;
    // A class's Notenspiegel only looks at the students of that class.
    if (bySubject && student->IDKlasse != scope.KlasseID) continue;
    const auto found = klasseByID.find(student->IDKlasse);
    // A student whose class ID is not found gets a null class, which sends the courses to the
    // block for missing classes.
    const TKlasse* klasse = found == klasseByID.end() ? nullptr : found->second;
    for (int k = 0; k < student->Kursliste->Count(); ++k) {
      const TKurs* kurs = student->Kursliste->Items(k);
      if (!kurs) continue;
      if (scope.FachID != -1 && kurs->FachID != scope.FachID) continue;
      // A block is made only when a course passes the filters, so kinds without matching courses
      // produce no block.
      const size_t b = blockOf(klasse);
      // The reference is taken after blockOf, because blockOf may push a new block and reallocate
      // Blocks.
      TNotenspiegelBlock& block = result.Blocks[b];
      // Each class is recorded once per block, in the order it is first met; the list is sorted by
      // position at the end.
      if (klasse &&
          std::find(block.Klassen.begin(), block.Klassen.end(), klasse) == block.Klassen.end()) {
        block.Klassen.push_back(klasse);
      }
      // Courses of a class graded in words are not counted by grade; each one becomes an
      // evaluation entry and adds to Present or Missing.
      if (block.InWords()) {
        const bool present = HasEvaluation(kurs->Beurteilung);
        block.Evaluations.push_back({student, kurs, klasse, present});
        ++(present ? block.Present : block.Missing);
        continue;
      }
      // In a class's Notenspiegel rows are grouped by subject ID; otherwise they are grouped by
      // the student's class ID.
      const int64_t key = bySubject ? int64_t(kurs->FachID) : int64_t(student->IDKlasse);
      // Sets the row index when the key is first seen; on a repeat, added is false and the
      // existing index is reused.
      auto [at, added] = rowIndex.try_emplace({b, key}, block.Rows.size());
      if (added) {
        TNotenspiegelRow row;
        // The label comes from the first course or class met for the key. A missing class gets an
        // empty label.
        row.Label = bySubject ? kurs->Kuerzel : (klasse ? klasse->Kuerzel : std::string());
        row.Counts = EmptyDistribution(file.Noten.get(), block.KnownKind ? block.Notenart : -1);
        block.Rows.push_back(std::move(row));
      }
      // Uses the field chosen by the scope, so a Notenspiegel can cover any of the 17 grade
      // fields.
      CountGrade(block.Rows[at->second].Counts, GradeOf(*kurs, scope.Field));
    }
  }

  // Every class in a block came from the class list, so it has an entry in position.
  auto byPosition = [&](const TKlasse* a, const TKlasse* b) { return position[a] < position[b]; };
  for (TNotenspiegelBlock& block : result.Blocks) {
    // Rows are sorted only after counting, because rowIndex holds indices into the unsorted rows.
    // The sort is stable, so rows with equal labels keep the order they were met in.
    std::stable_sort(block.Rows.begin(), block.Rows.end(),
                     [](const TNotenspiegelRow& a, const TNotenspiegelRow& b) {
                       return LabelCollator().compare(Label(a.Label), Label(b.Label)) < 0;
                     });
    // The block total is the sum of its rows, so it agrees with the rows shown above it.
    for (const TNotenspiegelRow& row : block.Rows) AddDistribution(block.Total, row.Counts);
    std::sort(block.Klassen.begin(), block.Klassen.end(), byPosition);
  }
  // Blocks in the order of their first class in the class list; the
  // students of missing classes last.
  std::stable_sort(result.Blocks.begin(), result.Blocks.end(),
                   [&](const TNotenspiegelBlock& a, const TNotenspiegelBlock& b) {
                     // Blocks of known kinds come before the block for missing classes.
                     if (a.KnownKind != b.KnownKind) return a.KnownKind;
                     // Only the block for missing classes can have no classes, so here it compares
                     // as equal.
                     if (a.Klassen.empty() || b.Klassen.empty()) return false;
                     return byPosition(a.Klassen.front(), b.Klassen.front());
                   });
  return result;
}

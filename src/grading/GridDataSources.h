#pragma once

// The grid data sources: each presents one list of the data file row by row
// (grading/GridDataSource.h). None owns its list or the objects in it; a
// source must be freed (or rebound) before its list goes.
//
// Which form shows which source:
//
//   form                                   class
//   student selection list                 TSchuelerDataSource
//   student grades frame                   TKursDataSource
//   student remarks frame                  TBemerkungenDataSource
//   remark pick dialog                     TZeugnisBemerkungenDataSource
//   evaluation pick dialog                 TBeurteilungenDataSource
//   class selection list                   TKlassenDataSource
//   class students matrix                  TKlassenSchuelerDataSource
//   class subjects matrix, subject list    TFachDataSource
//   subject view, subject list             TFachDataSource
//   class subjects matrix, course grades   TKlassenFachKursDataSource
//   subject view, course grades            TFaecherFachKursDataSource
//
// Writes go through the current data file's history (undo), and every write
// of a course source sets DataModified of the current file, also when the
// item is not written. Grades are stored as NoteID of the typed text with the
// grading kind of the student's class (exact, case-sensitive); a text that is
// no grade of that kind stores -1 and the source says so through Notice. A
// student whose class is missing from the file gets no grade written at all
// (the old grade stays; Notice says why): without the class there is no
// grading kind to resolve the text with.

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/unitData.h"
#include "grading/CourseFields.h"
#include "grading/GridDataSource.h"

// A row of the course grids of the class and subject views: a student and
// one course of that student's Kursliste.
struct TSchuelerKurs {
  TSchueler* Schueler = nullptr;
  TKurs* Kurs = nullptr;
};

// An entry of the subject lists: a course abbreviation and the FachID of its
// first occurrence.
struct TFachEintrag {
  std::string Kuerzel;
  int32_t FachID = -1;
};

// The subject list of the class subjects matrix and the subject view: sorted
// ascending by the German collation without regard to case; an abbreviation
// that is already present (in any case) is ignored. Returns whether it was
// added.
bool AddFachEintrag(std::vector<TFachEintrag>& list, const std::string& kuerzel, int32_t fachID);

// ---- Sources over one list -------------------------------------------------------------

inline int ListCount(const TVelquinArrayList& list) { return list.Count(); }
template <class T>
int ListCount(const std::vector<T>& list) {
  return static_cast<int>(list.size());
}

// A data source over one list (a list of the data file or one a frame
// built); it writes nothing unless a subclass says otherwise.
template <class TList>
class TListDataSource : public TGridDataSource {
 public:
  explicit TListDataSource(TList* list, QObject* parent = nullptr)
      : TGridDataSource(parent), List_(list) {}
  int RowCount() const override { return List_ ? ListCount(*List_) : 0; }
  void WriteCell(int, int, const TCellValue&) override {}

 protected:
  bool HasRow(int row) const { return row >= 0 && row < RowCount(); }
  TList* List_;
};

// Student selection: Vorname, Nachname, Geburtsdatum, class abbreviation, ID
// as decimal text.
class TSchuelerDataSource : public TListDataSource<TSchuelerListe> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// Class students matrix: Nachname, Vorname, Geburtsdatum.
class TKlassenSchuelerDataSource : public TListDataSource<const std::vector<TSchueler*>> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// Class selection: Kuerzel, ID (integer).
class TKlassenDataSource : public TListDataSource<TKlassenListe> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// Subject lists: the subject abbreviation.
class TFachDataSource : public TListDataSource<const std::vector<TFachEintrag>> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// Evaluation pick dialog: Kuerzel, Text.
class TBeurteilungenDataSource : public TListDataSource<TZeugnisbeurteilungen> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// Remark pick dialog (the file's remark table): Kuerzel, Position (integer),
// Merkmal, Text.
class TZeugnisBemerkungenDataSource : public TListDataSource<TZeugnisbemerkungen> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
};

// A student's remarks: Position (integer), Merkmal, Text. Writes item 0 as an
// integer and items 1 and 2 as text; DataModified is left to the form.
class TBemerkungenDataSource : public TListDataSource<TZeugnisbemerkungen> {
  Q_OBJECT
 public:
  using TListDataSource::TListDataSource;
  TCellValue ReadCell(int row, int item) const override;
  void WriteCell(int row, int item, const TCellValue& value) override;
};

// ---- Course sources ----------------------------------------------------------------------

// The common rules of the course sources: reading and writing one field of a
// course (and its student) as the field table (grading/CourseFields.h)
// describes it.
class TKursDataSourceBase : public TGridDataSource {
  Q_OBJECT
 public:
  using TGridDataSource::TGridDataSource;
  TCellValue ReadCell(int row, int item) const override;
  void WriteCell(int row, int item, const TCellValue& value) override;
  // A typed grade that is no grade of the row's class (or a grade of a
  // student whose class is missing) is refused.
  QString CellRefusal(int row, int item, const TCellValue& value) const override;

  // The grid whose items this source serves.
  virtual TKursGrid Grid() const = 0;
  // The field an item shows (TKursFeld::Count for unknown items).
  TKursFeld FieldOfItem(int item) const { return FeldOfItem(Grid(), item); }

 protected:
  // The student and course of a row; nullptrs for a row that holds none.
  virtual TSchuelerKurs RowAt(int row) const = 0;
};

// The student grades frame: one course of the student per row; grades
// resolve with the grading kind of that student's class.
class TKursDataSource : public TKursDataSourceBase {
  Q_OBJECT
 public:
  explicit TKursDataSource(TSchueler* student, QObject* parent = nullptr);
  int RowCount() const override;
  TKursGrid Grid() const override { return TKursGrid::Schueler; }
  TSchueler* Schueler() const { return Schueler_; }

 protected:
  TSchuelerKurs RowAt(int row) const override;

 private:
  TSchueler* Schueler_;
};

// The course grids of the class and subject views: one (student, course)
// pair per row; grades resolve with the class of each row's own student.
class TSchuelerKursDataSource : public TKursDataSourceBase {
  Q_OBJECT
 public:
  explicit TSchuelerKursDataSource(const std::vector<TSchuelerKurs>* list,
                                   QObject* parent = nullptr);
  int RowCount() const override;

 protected:
  TSchuelerKurs RowAt(int row) const override;

 private:
  const std::vector<TSchuelerKurs>* List_;
};

// The course grades of a class subject (class subjects matrix).
class TKlassenFachKursDataSource : public TSchuelerKursDataSource {
  Q_OBJECT
 public:
  using TSchuelerKursDataSource::TSchuelerKursDataSource;
  TKursGrid Grid() const override { return TKursGrid::KlassenFach; }
};

// The course grades of a subject (subject view).
class TFaecherFachKursDataSource : public TSchuelerKursDataSource {
  Q_OBJECT
 public:
  using TSchuelerKursDataSource::TSchuelerKursDataSource;
  TKursGrid Grid() const override { return TKursGrid::FaecherFach; }
};

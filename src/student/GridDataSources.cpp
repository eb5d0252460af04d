/*
 * Serves grid cells from the open file. Read-only sources cover students, classes, subjects,
 * assessments and remark templates; an editable source covers a student's remarks; the course
 * sources sit on TKursDataSourceBase. A course source gives each row as a (student, course) pair
 * through RowAt and each item as a TKursFeld through FieldOfItem, so subclasses differ only in
 * their rows and column order. Writes go through SetWithUndo into the current edit history, and
 * grades are stored as IDs found through the class's grading kind. AddFachEintrag keeps subject
 * lists sorted and free of duplicates.
 */
#include "student/GridDataSources.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "widgets/TextCodec.h"

namespace {

// Returns nullptr for a null list or an out-of-range row, so every caller only has to check the
// pointer. The element type is taken from the list's Items.
template <class TList>
auto* ElementAt(TList* list, int row) {
  using TElement = std::remove_pointer_t<decltype(list->Items(0))>;
  if (!list || row < 0 || row >= list->Count()) return static_cast<TElement*>(nullptr);
  return list->Items(row);
}

template <class TList>
int CountOf(const TList* list) {
  return list ? static_cast<int>(list->Count()) : 0;
}

TCellValue Text(const std::string& text) { return TCellValue::Text(text); }

// The class abbreviation of a student; empty when the class is missing.
std::string KlassenKuerzel(const TSchueler& s) {
  if (!CurrentFile || !CurrentFile->KlassenListe) return {};
  const TKlasse* k = CurrentFile->KlassenListe->KlasseByID(s.IDKlasse);
  return k ? k->Kuerzel : std::string();
}

// The class decides the grading kind, so a null result means grades cannot be converted.
const TKlasse* KlasseOf(const TSchueler& s) {
  if (!CurrentFile || !CurrentFile->KlassenListe) return nullptr;
  return CurrentFile->KlassenListe->KlasseByID(s.IDKlasse);
}

// Turns a stored grade ID into its abbreviation; with no file or no grade table the cell is empty.
std::string GradeText(int32_t id) {
  if (!CurrentFile || !CurrentFile->Noten) return {};
  return CurrentFile->Noten->NoteKuerzel(id);
}

// Builds "Vorname Nachname". The space is added only when both parts are non-empty, so a missing
// surname gives the first name alone.
QString Name(const TSchueler& s) {
  return Cp1252ToQString(s.Vorname + (s.Vorname.empty() || s.Nachname.empty() ? "" : " ") +
                         s.Nachname);
}

void MarkModified() {
  if (CurrentFile) CurrentFile->DataModified = true;
}

// Points at the grade ID member for a grade field. nullptr tells callers the field is not a grade.
int32_t* GradeField(TKurs& k, TKursFeld f) {
  switch (f) {
    case TKursFeld::Note1:
      return &k.IDNote1;
    case TKursFeld::Note2:
      return &k.IDNote2;
    case TKursFeld::Note3:
      return &k.IDNote3;
    case TKursFeld::Note4:
      return &k.IDNote4;
    case TKursFeld::Note5:
      return &k.IDNote5;
    case TKursFeld::Endnote1:
      return &k.IDEndnote1;
    case TKursFeld::Endnote2:
      return &k.IDEndnote2;
    case TKursFeld::Zusatznote1:
      return &k.IDZusatzNote1;
    case TKursFeld::Zusatznote2:
      return &k.IDZusatzNote2;
    case TKursFeld::Zusatznote3:
      return &k.IDZusatzNote3;
    case TKursFeld::Zusatznote4:
      return &k.IDZusatzNote4;
    case TKursFeld::Zusatznote5:
      return &k.IDZusatzNote5;
    case TKursFeld::Zusatznote6:
      return &k.IDZusatzNote6;
    case TKursFeld::Zusatznote7:
      return &k.IDZusatzNote7;
    case TKursFeld::Zusatznote8:
      return &k.IDZusatzNote8;
    case TKursFeld::Zusatznote9:
      return &k.IDZusatzNote9;
    case TKursFeld::Vornote:
      return &k.IDVornote;
    default:
      return nullptr;
  }
}

// Texts the teacher may write, by field; nullptr for fields that are only
// shown.
std::string* WritableText(TKurs& k, TKursFeld f) {
  switch (f) {
    case TKursFeld::Unterrichtsart:
      return &k.Unterrichtsart;
    case TKursFeld::Fachstatus:
      return &k.Fachstatus;
    case TKursFeld::Niveau:
      return &k.Niveau;
    case TKursFeld::Beurteilung:
      return &k.Beurteilung;
    case TKursFeld::Merkmal:
      return &k.Merkmal;
    default:
      return nullptr;
  }
}

// Every course field shown as stored text. ReadCell checks this list before the grade and number
// fields.
const std::string* ShownText(const TKurs& k, TKursFeld f) {
  switch (f) {
    case TKursFeld::Kuerzel:
      return &k.Kuerzel;
    case TKursFeld::Unterrichtsart:
      return &k.Unterrichtsart;
    case TKursFeld::Fachstatus:
      return &k.Fachstatus;
    case TKursFeld::Schwerpunkt:
      return &k.Schwerpunkt;
    case TKursFeld::Niveau:
      return &k.Niveau;
    case TKursFeld::Beurteilung:
      return &k.Beurteilung;
    case TKursFeld::Merkmal:
      return &k.Merkmal;
    case TKursFeld::Tutor:
      return &k.Tutor;
    case TKursFeld::Fachlehrer:
      return &k.Fachlehrer;
    default:
      return nullptr;
  }
}

// Names of the fields in undo descriptions.
const char* FieldCaption(TKursFeld f) {
  switch (f) {
    case TKursFeld::Position:
      return "Position";
    case TKursFeld::Unterrichtsart:
      return "Unterrichtsart";
    case TKursFeld::Fachstatus:
      return "Fachstatus";
    case TKursFeld::Niveau:
      return "Niveau";
    case TKursFeld::Note1:
      return "Schriftl. Note 1";
    case TKursFeld::Note2:
      return "Schriftl. Note 2";
    case TKursFeld::Note3:
      return "Schriftl. Note 3";
    case TKursFeld::Note4:
      return "Schriftl. Note 4";
    case TKursFeld::Note5:
      return "Schriftl. Note 5";
    case TKursFeld::Endnote1:
      return "Endnote";
    case TKursFeld::Endnote2:
      return "Endnote (Gesamt)";
    case TKursFeld::Beurteilung:
      return "Beurteilung";
    case TKursFeld::Merkmal:
      return "Merkmal";
    case TKursFeld::Mahnung:
      return "Mahnung";
    case TKursFeld::Zusatznote1:
      return "Zusatz Note 1";
    case TKursFeld::Zusatznote2:
      return "Zusatz Note 2";
    case TKursFeld::Zusatznote3:
      return "Zusatz Note 3";
    case TKursFeld::Zusatznote4:
      return "Zusatz Note 4";
    case TKursFeld::Zusatznote5:
      return "Zusatz Note 5";
    case TKursFeld::Zusatznote6:
      return "Zusatz Note 6";
    case TKursFeld::Zusatznote7:
      return "Zusatz Note 7";
    case TKursFeld::Zusatznote8:
      return "Zusatz Note 8";
    case TKursFeld::Zusatznote9:
      return "Zusatz Note 9";
    case TKursFeld::Vornote:
      return "Vornote";
    case TKursFeld::VergesseneHA:
      return "Vergessene Hausaufgaben";
    case TKursFeld::VergesseneAM:
      return "Vergessene Arbeitsmittel";
    case TKursFeld::Personalnummer:
      return "Personalnr";
    default:
      return "";
  }
}

// For example, Note1 gives "Schriftl. Note 1 ändern".
std::string ChangeText(TKursFeld f) { return std::string(FieldCaption(f)) + " ändern"; }

}  // namespace

// Inserts a subject so the list stays ordered case-insensitively by German collation, and returns
// false without inserting when an entry that compares equal already exists. lower_bound needs the
// list to be sorted by this same collator already. Adding "deutsch" to [Bio, Mathe] places it
// between the two; adding "BIO" returns false.
bool AddFachEintrag(std::vector<TFachEintrag>& list, const std::string& kuerzel, int32_t fachID) {
  // The collator is built once, on first use, by the static initializer.
  static const QCollator collator = [] {
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  const QString key = Cp1252ToQString(kuerzel);
  auto it =
      std::lower_bound(list.begin(), list.end(), key, [](const TFachEintrag& e, const QString& k) {
        return collator.compare(Cp1252ToQString(e.Kuerzel), k) < 0;
      });
  if (it != list.end() && collator.compare(Cp1252ToQString(it->Kuerzel), key) == 0) return false;
  list.insert(it, TFachEintrag{kuerzel, fachID});
  return true;
}

// ---- Read-only sources ------------------------------------------------------------------

TCellValue TSchuelerDataSource::ReadCell(int row, int item) const {
  const TSchueler* s = ElementAt(List_, row);
  if (!s) return {};
  switch (item) {
    case 0:
      return Text(s->Vorname);
    case 1:
      return Text(s->Nachname);
    case 2:
      return TCellValue::Date(s->Geburtsdatum);
    case 3:
      return Text(KlassenKuerzel(*s));
    case 4:
      return Text(std::to_string(s->ID));
    default:
      return {};
  }
}

// The list holds pointers; a null entry gives empty cells. Surname comes first here.
TCellValue TKlassenSchuelerDataSource::ReadCell(int row, int item) const {
  if (!HasRow(row)) return {};
  const TSchueler* s = (*List_)[static_cast<size_t>(row)];
  if (!s) return {};
  switch (item) {
    case 0:
      return Text(s->Nachname);
    case 1:
      return Text(s->Vorname);
    case 2:
      return TCellValue::Date(s->Geburtsdatum);
    default:
      return {};
  }
}

// Item 0 is the abbreviation, item 1 the numeric ID.
TCellValue TKlassenDataSource::ReadCell(int row, int item) const {
  const TKlasse* k = ElementAt(List_, row);
  if (!k) return {};
  switch (item) {
    case 0:
      return Text(k->Kuerzel);
    case 1:
      return TCellValue::Int32(k->ID);
    default:
      return {};
  }
}

TCellValue TFachDataSource::ReadCell(int row, int item) const {
  // Only item 0, the subject abbreviation, has a value.
  if (!HasRow(row) || item != 0) return {};
  return Text((*List_)[static_cast<size_t>(row)].Kuerzel);
}

TCellValue TBeurteilungenDataSource::ReadCell(int row, int item) const {
  const TBeurteilung* b = ElementAt(List_, row);
  if (!b) return {};
  switch (item) {
    case 0:
      return Text(b->Kuerzel);
    case 1:
      return Text(b->Text);
    default:
      return {};
  }
}

// Remark templates: abbreviation, position, feature, text.
TCellValue TZeugnisBemerkungenDataSource::ReadCell(int row, int item) const {
  const TBemerkung* b = ElementAt(List_, row);
  if (!b) return {};
  switch (item) {
    case 0:
      return Text(b->Kuerzel);
    case 1:
      return TCellValue::Int32(b->Position);
    case 2:
      return Text(b->Merkmal);
    case 3:
      return Text(b->Text);
    default:
      return {};
  }
}

// ---- The student's remarks -------------------------------------------------------------

TCellValue TBemerkungenDataSource::ReadCell(int row, int item) const {
  const TBemerkung* b = ElementAt(List_, row);
  if (!b) return {};
  switch (item) {
    case 0:
      return TCellValue::Int32(b->Position);
    case 1:
      return Text(b->Merkmal);
    case 2:
      return Text(b->Text);
    default:
      return {};
  }
}

// Position accepts an empty cell as 0. A non-integer or anything outside int32 is refused with a
// notice and changes nothing, so "3000000000" keeps the old position. Both text items take
// whatever text they are given.
void TBemerkungenDataSource::WriteCell(int row, int item, const TCellValue& value) {
  TBemerkung* b = ElementAt(List_, row);
  if (!b) return;
  TEditHistory* history = CurrentHistory();
  switch (item) {
    case 0: {
      int64_t number = 0;
      if (value.IsNull())
        number = 0;
      else if (!value.ToInteger(number) || number < std::numeric_limits<int32_t>::min() ||
               number > std::numeric_limits<int32_t>::max()) {
        SendNotice(
            QStringLiteral("Die Position muss eine ganze Zahl sein; sie bleibt unverändert."));
        return;
      }
      SetWithUndo(history, b->Position, static_cast<int32_t>(number), "Position ändern");
      return;
    }
    case 1:
      SetWithUndo(history, b->Merkmal, value.ToText(), "Merkmal ändern");
      return;
    case 2:
      SetWithUndo(history, b->Text, value.ToText(), "Bemerkung ändern");
      return;
    default:
      return;
  }
}

// ---- Course sources -----------------------------------------------------------------------

TCellValue TKursDataSourceBase::ReadCell(int row, int item) const {
  // Fields are tried in order: stored texts, then grades, then course numbers, then student
  // fields. Only the last group needs a student.
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs) return {};
  const TKurs& k = *r.Kurs;
  const TKursFeld f = FieldOfItem(item);
  if (const std::string* text = ShownText(k, f)) return Text(*text);
  // GradeField takes a mutable course, so a non-const reference to the same course is used here.
  if (TKurs& mk = *r.Kurs; const int32_t* grade = GradeField(mk, f)) return Text(GradeText(*grade));
  switch (f) {
    case TKursFeld::Position:
      return Text(std::to_string(k.Position));
    case TKursFeld::Mahnung:
      return TCellValue::Int16(k.Mahnung);
    case TKursFeld::VergesseneHA:
      return TCellValue::Int32(k.VergesseneHA);
    case TKursFeld::VergesseneAM:
      return TCellValue::Int32(k.VergesseneAM);
    case TKursFeld::Kursname:
      return Text(k.Kursname());
    default:
      break;
  }
  // A course without a student shows empty cells in the student columns.
  if (!r.Schueler) return {};
  const TSchueler& s = *r.Schueler;
  switch (f) {
    case TKursFeld::Nachname:
      return Text(s.Nachname);
    case TKursFeld::Vorname:
      return Text(s.Vorname);
    case TKursFeld::Geburtsdatum:
      return TCellValue::Date(s.Geburtsdatum);
    case TKursFeld::Personalnummer:
      return Text(s.Personalnummer);
    case TKursFeld::Klasse:
      return Text(KlassenKuerzel(s));
    default:
      return {};
  }
}

void TKursDataSourceBase::WriteCell(int row, int item, const TCellValue& value) {
  // Every posted cell counts as a change of the file, whatever it held.
  MarkModified();
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs) return;
  TKurs& k = *r.Kurs;
  const TKursFeld f = FieldOfItem(item);
  TEditHistory* history = CurrentHistory();
  const std::string change = ChangeText(f);

  // Text fields are stored as given, with no check against a key table.
  if (std::string* text = WritableText(k, f)) {
    SetWithUndo(history, *text, value.ToText(), change);
    return;
  }
  if (int32_t* grade = GradeField(k, f)) {
    // An empty cell clears the grade by storing -1.
    if (value.IsNull()) {
      SetWithUndo(history, *grade, int32_t(-1), change);
      return;
    }
    const TKlasse* klasse = r.Schueler ? KlasseOf(*r.Schueler) : nullptr;
    if (!klasse) {
      // Without the class there is no grading kind: converting would store
      // -1 and so clear the grade. The grade stays as it is.
      SendNotice(QStringLiteral("Die Note wurde nicht gespeichert: Die Klasse von %1 fehlt in der "
                                "Datei, deshalb ist unklar, welche Noten gelten.")
                     .arg(r.Schueler ? Name(*r.Schueler) : QStringLiteral("diesem Schüler")));
      return;
    }
    const std::string typed = value.ToText();
    const int32_t id = CurrentFile && CurrentFile->Noten
                           ? CurrentFile->Noten->NoteID(typed, klasse->Notenart)
                           : -1;
    // An unknown non-empty grade still stores -1, so the old grade is lost; the notice tells the
    // teacher the field is now empty.
    if (id == -1 && !typed.empty()) {
      SendNotice(QStringLiteral("\u201E%1\u201C ist keine Note der Klasse %2; das Feld ist jetzt "
                                "leer.")
                     .arg(Cp1252ToQString(typed), Cp1252ToQString(klasse->Kuerzel)));
    }
    SetWithUndo(history, *grade, id, change);
    return;
  }
  switch (f) {
    // An empty cell stores -1. A number is capped at 100, so 250 becomes 100, and only the int32
    // minimum bounds it from below. Non-numeric text is refused and leaves the position unchanged.
    case TKursFeld::Position: {
      int64_t number = -1;
      if (!value.IsNull() && !value.ToInteger(number)) {
        SendNotice(
            QStringLiteral("Die Position muss eine ganze Zahl sein; sie bleibt unverändert."));
        return;
      }
      number = std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), 100);
      SetWithUndo(history, k.Position, static_cast<int32_t>(number), change);
      return;
    }
    // An empty cell stores -1. Values outside int16 are refused, so 40000 is not wrapped into the
    // field.
    case TKursFeld::Mahnung: {
      int64_t number = -1;
      if (!value.IsNull() &&
          (!value.ToInteger(number) || number < std::numeric_limits<int16_t>::min() ||
           number > std::numeric_limits<int16_t>::max())) {
        SendNotice(
            QStringLiteral("Dieser Wert ist keine Mahnung; die Mahnung bleibt unverändert."));
        return;
      }
      SetWithUndo(history, k.Mahnung, static_cast<int16_t>(number), change);
      return;
    }
    case TKursFeld::VergesseneHA:
    // Both counters share this code; an empty cell resets the count to 0.
    case TKursFeld::VergesseneAM: {
      int32_t& field = f == TKursFeld::VergesseneHA ? k.VergesseneHA : k.VergesseneAM;
      int64_t number = 0;
      if (!value.IsNull() &&
          (!value.ToInteger(number) || number < std::numeric_limits<int32_t>::min() ||
           number > std::numeric_limits<int32_t>::max())) {
        SendNotice(QStringLiteral("Die Anzahl muss eine ganze Zahl sein; sie bleibt unverändert."));
        return;
      }
      SetWithUndo(history, field, static_cast<int32_t>(number), change);
      return;
    }
    case TKursFeld::Personalnummer:
      // Personalnummer belongs to the student, so the write goes to the student record and is
      // skipped when the row has none.
      if (r.Schueler) SetWithUndo(history, r.Schueler->Personalnummer, value.ToText(), change);
      return;
    // Shown-only fields and unknown items end here with no write, though the file has already been
    // marked modified.
    default:
      return;
  }
}

// Lets the grid refuse a value before writing it, with the same grade checks WriteCell makes. Only
// grade fields are checked, and clearing is always allowed. A missing class is refused. When the
// file has no grade table, every non-empty grade is refused as unknown.
QString TKursDataSourceBase::CellRefusal(int row, int item, const TCellValue& value) const {
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs || !GradeField(*r.Kurs, FieldOfItem(item))) return {};
  const std::string typed = value.ToText();
  if (value.IsNull() || typed.empty()) return {};  // clearing is always possible
  const TKlasse* klasse = r.Schueler ? KlasseOf(*r.Schueler) : nullptr;
  if (!klasse)
    return QStringLiteral(
               "Die Klasse von %1 fehlt in der Datei, deshalb ist unklar, welche Noten "
               "gelten; die Note kann nicht gespeichert werden.")
        .arg(r.Schueler ? Name(*r.Schueler) : QStringLiteral("diesem Schüler"));
  if (CurrentFile && CurrentFile->Noten &&
      CurrentFile->Noten->NoteID(typed, klasse->Notenart) != -1)
    return {};
  return QStringLiteral("\u201E%1\u201C ist keine Note der Klasse %2.")
      .arg(Cp1252ToQString(typed), Cp1252ToQString(klasse->Kuerzel));
}

// The student grades frame: items 0 to 29.
TKursDataSource::TKursDataSource(TSchueler* student, QObject* parent)
    : TKursDataSourceBase(parent), Schueler_(student) {}

// Without a student the grid has no rows.
int TKursDataSource::RowCount() const {
  return Schueler_ ? CountOf(Schueler_->Kursliste.get()) : 0;
}

// Every row pairs the same student with one course. An out-of-range row gives a null course, which
// ReadCell and WriteCell treat as an empty row.
TSchuelerKurs TKursDataSource::RowAt(int row) const {
  if (!Schueler_) return {};
  return {Schueler_, ElementAt(Schueler_->Kursliste.get(), row)};
}

// Thirty items for the student grades grid; the rows are subjects, so Kuerzel comes first and no
// student columns appear.
TKursFeld TKursDataSource::FieldOfItem(int item) const {
  using F = TKursFeld;
  static const F items[] = {
      F::Kuerzel,     F::Position,    F::Unterrichtsart, F::Fachstatus,   F::Schwerpunkt,
      F::Niveau,      F::Note1,       F::Note2,          F::Note3,        F::Note4,
      F::Note5,       F::Endnote1,    F::Endnote2,       F::Beurteilung,  F::Merkmal,
      F::Mahnung,     F::Tutor,       F::Fachlehrer,     F::Zusatznote1,  F::Zusatznote2,
      F::Zusatznote3, F::Zusatznote4, F::Zusatznote5,    F::Zusatznote6,  F::Zusatznote7,
      F::Zusatznote8, F::Zusatznote9, F::Vornote,        F::VergesseneHA, F::VergesseneAM};
  // Out-of-range items map to TKursFeld::None, which reads as an empty cell and writes nothing.
  if (item < 0 || item >= static_cast<int>(std::size(items))) return F::None;
  return items[item];
}

// Kuerzel, Schwerpunkt, Tutor and Fachlehrer are shown only.
// (WriteCell skips them: they have no writable mapping.)

TSchuelerKursDataSource::TSchuelerKursDataSource(const std::vector<TSchuelerKurs>* list,
                                                 QObject* parent)
    : TKursDataSourceBase(parent), List_(list) {}

int TSchuelerKursDataSource::RowCount() const { return List_ ? ListCount(*List_) : 0; }

// The bounds check goes through RowCount, so a null list also gives an empty pair.
TSchuelerKurs TSchuelerKursDataSource::RowAt(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return (*List_)[static_cast<size_t>(row)];
}

// Thirty-one items for the class and subject grid: student columns first, then the course's name,
// key fields, grades and counters. There is no Klasse column, since all rows share one class.
TKursFeld TKlassenFachKursDataSource::FieldOfItem(int item) const {
  using F = TKursFeld;
  static const F items[] = {F::Nachname,    F::Vorname,        F::Geburtsdatum, F::Personalnummer,
                            F::Kursname,    F::Unterrichtsart, F::Fachstatus,   F::Schwerpunkt,
                            F::Niveau,      F::Note1,          F::Note2,        F::Note3,
                            F::Note4,       F::Note5,          F::Endnote1,     F::Endnote2,
                            F::Beurteilung, F::Merkmal,        F::Mahnung,      F::Zusatznote1,
                            F::Zusatznote2, F::Zusatznote3,    F::Zusatznote4,  F::Zusatznote5,
                            F::Zusatznote6, F::Zusatznote7,    F::Zusatznote8,  F::Zusatznote9,
                            F::Vornote,     F::VergesseneHA,   F::VergesseneAM};
  if (item < 0 || item >= static_cast<int>(std::size(items))) return F::None;
  return items[item];
}

// Thirty-two items for the subject grid. Klasse is added after the student columns because the
// rows span classes, and Beurteilung moves behind the additional grades.
TKursFeld TFaecherFachKursDataSource::FieldOfItem(int item) const {
  using F = TKursFeld;
  static const F items[] = {F::Nachname,    F::Vorname,     F::Geburtsdatum,   F::Personalnummer,
                            F::Klasse,      F::Kursname,    F::Unterrichtsart, F::Fachstatus,
                            F::Schwerpunkt, F::Niveau,      F::Note1,          F::Note2,
                            F::Note3,       F::Note4,       F::Note5,          F::Endnote1,
                            F::Endnote2,    F::Merkmal,     F::Mahnung,        F::Zusatznote1,
                            F::Zusatznote2, F::Zusatznote3, F::Zusatznote4,    F::Zusatznote5,
                            F::Zusatznote6, F::Zusatznote7, F::Zusatznote8,    F::Zusatznote9,
                            F::Beurteilung, F::Vornote,     F::VergesseneHA,   F::VergesseneAM};
  if (item < 0 || item >= static_cast<int>(std::size(items))) return F::None;
  return items[item];
}

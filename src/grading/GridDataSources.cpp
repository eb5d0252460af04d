/*
 * Grid data sources for students, classes, subjects, key tables, remarks and courses. Each one
 * maps a row to an element of its list and a column item to a field. Out-of-range rows and null
 * elements read as null and writes to them are ignored. The course sources share one base: it
 * reads and writes fields through the course field table and checks grades against the grades of
 * the student's class kind. Each accepted write goes through SetWithUndo, so it becomes one undo
 * step, and refused values are reported through SendNotice.
 */
#include "grading/GridDataSources.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "util/VelquinCodePage.h"

namespace {

// Returns a null pointer of the element type for a null list or an out-of-range row, so callers
// need only a single null check.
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

QString Cp1252ToQString(const std::string& text) {
  return QString::fromStdString(Cp1252ToUtf8(text));
}

// The class abbreviation of a student; empty when the class is missing.
std::string KlassenKuerzel(const TSchueler& s) {
  const TKlasse* k = KlasseOf(&s);
  return k ? k->Kuerzel : std::string();
}

// The space is added only when both names are present, so "Anna" with no surname stays "Anna".
QString Name(const TSchueler& s) {
  return Cp1252ToQString(s.Vorname + (s.Vorname.empty() || s.Nachname.empty() ? "" : " ") +
                         s.Nachname);
}

}  // namespace

// Inserts a subject into a list kept sorted by case-insensitive German collation. It returns false
// and leaves the list unchanged when an entry that compares equal already exists, for example "de"
// after "DE".
bool AddFachEintrag(std::vector<TFachEintrag>& list, const std::string& kuerzel, int32_t fachID) {
  static const QCollator collator = [] {
    QCollator c(QLocale(QLocale::German, QLocale::Germany));
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  const QString key = Cp1252ToQString(kuerzel);
  // The binary search is only correct if every entry was inserted through this function, so the
  // list stays sorted by the same collator.
  auto it =
      std::lower_bound(list.begin(), list.end(), key, [](const TFachEintrag& e, const QString& k) {
        return collator.compare(Cp1252ToQString(e.Kuerzel), k) < 0;
      });
  // Equality is tested with the collator, not by bytes, so differences in case alone count as
  // duplicates.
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
      // The ID is given as text, while the class source gives its ID as an Int32.
      return Text(std::to_string(s->ID));
    default:
      return {};
  }
}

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

// Remark edits write straight into the remark through SetWithUndo.
void TBemerkungenDataSource::WriteCell(int row, int item, const TCellValue& value) {
  TBemerkung* b = ElementAt(List_, row);
  if (!b) return;
  TEditHistory* history = CurrentHistory();
  switch (item) {
    case 0: {
      int64_t number = 0;
      // An emptied position cell stores 0. A non-integer or a value outside int32 is refused, and
      // the old position is kept.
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
      // Any kind of value is stored as its text conversion, so a null value clears the field.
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
  // Fields are tried in a fixed order: course text, grade, numeric editors, course name, then
  // student fields. Student fields need a student on the row.
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs) return {};
  const TKurs& k = *r.Kurs;
  const TKursFeldInfo& f = KursFeld(FieldOfItem(item));
  if (f.KursText) return Text(k.*f.KursText);
  // Grades are stored as IDs but shown as the grade's abbreviation.
  if (f.IsGrade) return Text(GradeText(k.*f.KursNumber));
  // -1 is the file's "no value": the cell shows nothing, never "-1".
  switch (f.Editor) {
    case TKursEditor::Position:
      if (k.*f.KursNumber == -1) return {};
      // The position is shown as text and the count as an integer value. Both show blank for -1.
      return Text(std::to_string(k.*f.KursNumber));
    case TKursEditor::Count:
      if (k.*f.KursNumber == -1) return {};
      return TCellValue::Int32(k.*f.KursNumber);
    case TKursEditor::Mahnung:
      if (k.*f.KursShort == -1) return {};
      return TCellValue::Int16(k.*f.KursShort);
    default:
      break;
  }
  if (f.Feld == TKursFeld::Kursname) return Text(k.Kursname());
  // A course row without a student shows nothing for the student's columns.
  if (!r.Schueler) return {};
  const TSchueler& s = *r.Schueler;
  if (f.SchuelerText) return Text(s.*f.SchuelerText);
  if (f.SchuelerDate) return TCellValue::Date(s.*f.SchuelerDate);
  if (f.Feld == TKursFeld::Klasse) return Text(KlassenKuerzel(s));
  return {};
}

void TKursDataSourceBase::WriteCell(int row, int item, const TCellValue& value) {
  // Every posted cell counts as a change of the file, whatever it held.
  MarkDataModified();
  // The file is marked as changed before the row is checked, so even a post to a missing row or a
  // read-only field sets the flag.
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs) return;
  TKurs& k = *r.Kurs;
  const TKursFeldInfo& f = KursFeld(FieldOfItem(item));
  // Read-only fields ignore the posted value.
  if (!f.Writable) return;
  TEditHistory* history = CurrentHistory();
  const std::string change = ChangeText(f.Caption);

  if (f.KursText) {
    SetWithUndo(history, k.*f.KursText, value.ToText(), change);
    return;
  }
  if (f.SchuelerText) {
    if (r.Schueler) SetWithUndo(history, r.Schueler->*f.SchuelerText, value.ToText(), change);
    return;
  }
  if (f.IsGrade) {
    int32_t& grade = k.*f.KursNumber;
    // A null value stores -1, the "ohne Note" state, even when the student's class is missing.
    if (value.IsNull()) {
      SetWithUndo(history, grade, int32_t(-1), change);
      return;
    }
    const TKlasse* klasse = KlasseOf(r.Schueler);
    if (!klasse) {
      // Without the class there is no grading kind: converting would store
      // -1 and so clear the grade. The grade stays as it is.
      SendNotice(QStringLiteral("Die Note wurde nicht gespeichert: Die Klasse von %1 fehlt in der "
                                "Datei, deshalb ist unklar, welche Noten gelten.")
                     .arg(r.Schueler ? Name(*r.Schueler) : QStringLiteral("diesem Schüler")));
      return;
    }
    // The typed abbreviation is looked up among the grades of the class's kind.
    const std::string typed = value.ToText();
    const int32_t id = GradeID(typed, klasse->Notenart);
    // An unknown abbreviation stores the not-found ID and tells the teacher the field is now
    // empty. An empty text gets no notice.
    if (id == -1 && !typed.empty()) {
      SendNotice(QStringLiteral("\u201E%1\u201C ist keine Note der Klasse %2; das Feld ist jetzt "
                                "leer.")
                     .arg(Cp1252ToQString(typed), Cp1252ToQString(klasse->Kuerzel)));
    }
    // A known grade and an unknown one are both stored through the same undo step.
    SetWithUndo(history, grade, id, change);
    return;
  }
  switch (f.Editor) {
    case TKursEditor::Position: {
      // Capped at the top only: a position below the editor's range that the
      // file holds stays writable as it is.
      int64_t number = -1;
      if (!value.IsNull() && !value.ToInteger(number)) {
        SendNotice(
            QStringLiteral("Die Position muss eine ganze Zahl sein; sie bleibt unverändert."));
        return;
      }
      // A null value keeps -1, the "no value" mark. A typed value of 150 with a MaxValue of 99 is
      // stored as 99, and values below the int32 range are raised to its minimum.
      number = std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), f.MaxValue);
      SetWithUndo(history, k.*f.KursNumber, static_cast<int32_t>(number), change);
      return;
    }
    case TKursEditor::Mahnung: {
      // A null value stores -1, and values outside int16 are refused, so the cast below cannot
      // wrap.
      int64_t number = -1;
      if (!value.IsNull() &&
          (!value.ToInteger(number) || number < std::numeric_limits<int16_t>::min() ||
           number > std::numeric_limits<int16_t>::max())) {
        SendNotice(
            QStringLiteral("Dieser Wert ist keine Mahnung; die Mahnung bleibt unverändert."));
        return;
      }
      // The range check above means only values that fit reach this cast.
      SetWithUndo(history, k.*f.KursShort, static_cast<int16_t>(number), change);
      return;
    }
    case TKursEditor::Count: {
      // A null count stores 0, not the -1 that reads as blank, so an emptied count then shows "0".
      int64_t number = 0;
      if (!value.IsNull() &&
          (!value.ToInteger(number) || number < std::numeric_limits<int32_t>::min() ||
           number > std::numeric_limits<int32_t>::max())) {
        SendNotice(QStringLiteral("Die Anzahl muss eine ganze Zahl sein; sie bleibt unverändert."));
        return;
      }
      // The int32 range check above makes this narrowing exact.
      SetWithUndo(history, k.*f.KursNumber, static_cast<int32_t>(number), change);
      return;
    }
    default:
      return;
  }
}

// Checks only grade fields on rows that have a course; any other cell is always accepted.
QString TKursDataSourceBase::CellRefusal(int row, int item, const TCellValue& value) const {
  const TSchuelerKurs r = RowAt(row);
  if (!r.Kurs || !KursFeld(FieldOfItem(item)).IsGrade) return {};
  const std::string typed = value.ToText();
  // Both a null value and an empty text mean the teacher cleared the grade.
  if (value.IsNull() || typed.empty()) return {};  // clearing is always possible
  const TKlasse* klasse = KlasseOf(r.Schueler);
  if (!klasse)
    return QStringLiteral(
               "Die Klasse von %1 fehlt in der Datei, deshalb ist unklar, welche Noten "
               "gelten; die Note kann nicht gespeichert werden.")
        .arg(r.Schueler ? Name(*r.Schueler) : QStringLiteral("diesem Schüler"));
  // The lookup matches the one WriteCell uses, so an accepted grade is stored with the same ID.
  if (GradeID(typed, klasse->Notenart) != -1) return {};
  return QStringLiteral("\u201E%1\u201C ist keine Note der Klasse %2.")
      .arg(Cp1252ToQString(typed), Cp1252ToQString(klasse->Kuerzel));
}

TKursDataSource::TKursDataSource(TSchueler* student, QObject* parent)
    : TKursDataSourceBase(parent), Schueler_(student) {}

// The rows are the courses of one student; without a student, or without a course list, there are
// no rows.
int TKursDataSource::RowCount() const {
  return Schueler_ ? CountOf(Schueler_->Kursliste.get()) : 0;
}

// Each row pairs the fixed student with that student's course at the row index.
TSchuelerKurs TKursDataSource::RowAt(int row) const {
  if (!Schueler_) return {};
  return {Schueler_, ElementAt(Schueler_->Kursliste.get(), row)};
}

TSchuelerKursDataSource::TSchuelerKursDataSource(const std::vector<TSchuelerKurs>* list,
                                                 QObject* parent)
    : TKursDataSourceBase(parent), List_(list) {}

// The source reads the list through a pointer and does not copy it, so the list must outlive the
// source. Changes to the list reach the grid through NotifyChanged.
int TSchuelerKursDataSource::RowCount() const { return List_ ? ListCount(*List_) : 0; }

// Rows outside the list give an empty pair, which reads as null and ignores writes.
TSchuelerKurs TSchuelerKursDataSource::RowAt(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return (*List_)[static_cast<size_t>(row)];
}

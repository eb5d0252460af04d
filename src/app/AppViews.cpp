#include "app/AppViews.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "app/formMain.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "classes_subjects/viewOffeneEintraege.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "student/viewSchueler.h"
#include "widgets/DataGrid.h"
#include "widgets/NullableEditors.h"
#include "widgets/StatusNotices.h"

namespace {
// The grids' column of each field that can be open.
const char* const FieldColumns[OpenFieldCount] = {
    "grdLeistungenNote1",
    "grdLeistungenNote2",
    "grdLeistungenNote3",
    "grdLeistungenNote4",
    "grdLeistungenNote5",
    "grdLeistungenEndnote1",
    "grdLeistungenEndnote2",
    "grdLeistungenBeurteilung",
    nullptr,
    nullptr,
};

int FieldOfColumn(const QString& name) {
  for (int f = 0; f < OpenFieldCount; ++f) {
    if (FieldColumns[f] && name == QLatin1String(FieldColumns[f])) return f;
  }
  return -1;  // another column: before the course's first field
}

int FieldOfFocusedCell(const TDataGrid& grid) {
  const int column = grid.ColumnOfItem(grid.FocusedItem());
  return column < 0 ? -1 : FieldOfColumn(grid.Column(column).Name);
}

// The place of the keyboard focus in the walking order, if it is on an
// entry, a course or a student's further data.
bool FocusedPlace(const TOpenEntries& open, TOpenKey& key) {
  if (CurrentOffeneEintraegeView) {
    const int index = CurrentOffeneEintraegeView->FocusedEntry();
    if (index < 0 || index >= open.Count()) return false;
    key = open.Entries()[static_cast<size_t>(index)].Key;
    return true;
  }
  if (CurrentKlassenView &&
      CurrentKlassenView->PageControl->currentWidget() == CurrentKlassenView->tshFaecherMatrix) {
    const TFachLeistungenFrame* frame = CurrentKlassenView->frmFaecherMatrix->FachLeistungenFrame;
    TSchueler* schueler = frame->FocusedSchueler();
    TKurs* kurs = frame->FocusedKurs();
    if (!schueler || !kurs) return false;
    key = open.KeyOf(*schueler, kurs, FieldOfFocusedCell(*frame->grdLeistungen));
    return true;
  }
  if (CurrentFaecherView) {
    const TFachLeistungenFrame* frame = CurrentFaecherView->frmFaecherMatrix->FachLeistungenFrame;
    TSchueler* schueler = frame->FocusedSchueler();
    TKurs* kurs = frame->FocusedKurs();
    if (!schueler || !kurs) return false;
    key = open.KeyOf(*schueler, kurs, FieldOfFocusedCell(*frame->grdLeistungen));
    return true;
  }
  if (CurrentSchuelerView &&
      CurrentSchuelerView->PageControl->currentWidget() == CurrentSchuelerView->tshZeugnisdaten) {
    const TSchuelerZeugnisdatenFrame* data = CurrentSchuelerView->frmSchuelerZeugnisdaten;
    TSchueler* schueler = data->Schueler();
    if (!schueler) return false;
    if (data->PageControl->currentWidget() == data->tshBemerkungen) {
      const TSchuelerZeugnisdetailsFrame* details = data->frmSchuelerZeugnisdetails;
      auto holds = [](const QWidget* box) {
        const QWidget* focus = QApplication::focusWidget();
        return focus && (focus == box || box->isAncestorOf(focus));
      };
      const TOpenField field =
          holds(details->cbxMitarbeit) ? TOpenField::Mitarbeit : TOpenField::Verhalten;
      // Anywhere else on the page counts as before the conduct box.
      const bool onBox = holds(details->cbxMitarbeit) || holds(details->cbxVerhalten);
      key = open.KeyOf(*schueler, nullptr, onBox ? static_cast<int>(field) : -1);
      return true;
    }
    const TDataGrid& grid = *data->frmSchuelerLeistungen->grdLeistungen;
    const int record = grid.FocusedRecordIndex();
    if (record < 0 || !schueler->Kursliste || record >= schueler->Kursliste->Count()) return false;
    key = open.KeyOf(*schueler, schueler->Kursliste->Items(record), FieldOfFocusedCell(grid));
    return true;
  }
  return false;
}
// An editor a jump opened and the teacher left as it was must write nothing:
// a grid posts every open editor, and an empty grade posted becomes -1, a
// cleared grade, which is no longer open.
void DropUnchangedEditor() {
  QWidget* focus = QApplication::focusWidget();
  TDataGrid* grid = nullptr;
  for (QWidget* w = focus; w && !grid; w = w->parentWidget()) grid = qobject_cast<TDataGrid*>(w);
  if (!grid || !grid->IsEditing()) return;
  QString text;
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    text = line->text();
  else if (auto* box = qobject_cast<QComboBox*>(focus))
    text = box->currentText();
  else
    return;
  const QString shown =
      grid->RecordText(grid->FocusedRecordIndex(), grid->ColumnOfItem(grid->FocusedItem()));
  if (text == shown) grid->CancelEditor();
}
}  // namespace

void RegisterClassSubjectViews(TMainForm& form) {
  form.RegisterView(
      TViewKind::Klassen,
      ViewClassOf<TKlassenView>(CurrentKlassenView, [](TKlassenView* view) { view->Commit(); }));
  form.RegisterView(
      TViewKind::Faecher,
      ViewClassOf<TFaecherView>(CurrentFaecherView, [](TFaecherView* view) { view->Commit(); }));
  TViewClass open = ViewClassOf<TOffeneEintraegeView>(CurrentOffeneEintraegeView);
  open.Create = [&form](QWidget* owner) -> QWidget* {
    auto* view = new TOffeneEintraegeView(owner);
    // The jump replaces the view: it runs once the key or click that asked
    // for it is handled.
    view->OnJump = [&form](const TOpenEntry& entry) {
      QTimer::singleShot(0, &form, [&form, entry] {
        if (JumpToOpenEntry(form, entry)) OpenEntriesTracker().LastPlace = entry.Key;
      });
    };
    return view;
  };
  form.RegisterView(TViewKind::OffeneEintraege, std::move(open));
}

bool JumpToOpenEntry(TMainForm& form, const TOpenEntry& entry) {
  if (IsStudentField(entry.Field)) {
    return form.ShowSchuelerView() && CurrentSchuelerView &&
           CurrentSchuelerView->ShowWeitereDaten(*entry.Schueler,
                                                 entry.Field == TOpenField::Mitarbeit);
  }
  const QString column = QString::fromLatin1(FieldColumns[static_cast<int>(entry.Field)]);
  // A class graded in words shows its grade columns in the subject view only.
  if (IsGradeField(entry.Field) && GradedInWords(entry.Klasse))
    return form.ShowFaecherView() && CurrentFaecherView &&
           CurrentFaecherView->frmFaecherMatrix->ShowKurs(*entry.Kurs, column);
  if (entry.Klasse && form.ShowKlassenView() && CurrentKlassenView &&
      CurrentKlassenView->ShowFachLeistung(*entry.Klasse, *entry.Kurs, column))
    return true;
  // The row is there and only the column is hidden: nowhere else shows it.
  if (CurrentKlassenView &&
      CurrentKlassenView->frmFaecherMatrix->FachLeistungenFrame->FocusedKurs() == entry.Kurs)
    return false;
  // The class view lists the courses of the file's classes only (and of a
  // subject's first FachID); the student view's grades show every course.
  return form.ShowSchuelerView() && CurrentSchuelerView &&
         CurrentSchuelerView->ShowLeistung(*entry.Schueler, entry.KursIndex, column);
}

void StepOpenEntry(TMainForm& form, bool backwards) {
  // A grade still being typed is filled first, so it is no longer open; an
  // editor left as it was is closed without writing.
  DropUnchangedEditor();
  TDataGrid::PostAllEditors();
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  if (open.Count() == 0) {
    ShowStatusNotice(QStringLiteral("Alle Einträge ausgefüllt"));
    return;
  }
  TOpenKey place;
  bool known = FocusedPlace(open, place);
  if (!known && OpenEntriesTracker().LastPlace) {
    place = *OpenEntriesTracker().LastPlace;
    known = true;
  }
  bool wrapped = false;
  const int index = known ? open.Next(place, backwards, wrapped) : backwards ? open.Count() - 1 : 0;
  const TOpenEntry entry = open.Entries()[static_cast<size_t>(index)];
  OpenEntriesTracker().LastPlace = entry.Key;
  const bool reached = JumpToOpenEntry(form, entry);
  if (!reached) {
    ShowStatusNotice(
        QStringLiteral("„%1“ ist ausgeblendet und kann hier nicht eingegeben werden.")
            .arg(QString::fromStdString(TOpenEntries::FieldCaption(*CurrentFile, entry.Field))));
  } else if (wrapped) {
    ShowStatusNotice(backwards ? QStringLiteral("Vom Ende her fortgesetzt")
                               : QStringLiteral("Vom Anfang an fortgesetzt"));
  }
}

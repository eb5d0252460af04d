/*
 * Builds the student view as two tabs: the selection list frame and the report-data frame. Moving
 * the list's focus shows that student on the report page; Enter or a double click opens the report
 * page on them. OpenSchueler, ShowWeitereDaten and ShowLeistung let other code jump to a student,
 * a details field or a grade cell. Closing the view commits the report frames. Destruction
 * releases the data sources and clears CurrentSchuelerView if it points to this view.
 */
#include "student/viewSchueler.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "datafile/unitData.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DataGrid.h"
#include "widgets/NullableEditors.h"
#include "widgets/PageKeys.h"

// FormDestroy sets this to null only when it points to the view being destroyed.
TSchuelerView* CurrentSchuelerView = nullptr;

namespace {
constexpr int PageBorder = 10;

// Each tab is a plain page with a 10-pixel border; the content frame is reparented into it.
QWidget* Page(QTabWidget* pages, const char* name, const QString& caption, QWidget* content) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(PageBorder, PageBorder, PageBorder, PageBorder);
  content->setParent(page);
  layout->addWidget(content);
  pages->addTab(page, caption);
  return page;
}
}  // namespace

TSchuelerView::TSchuelerView(QWidget* owner) : QWidget(owner) {
  setObjectName("SchuelerView");
  setWindowTitle(QStringLiteral("Schüler"));
  // Frameless and embedded as a widget: the view sits inside another window.
  setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  frmSchuelerAuswahl = new TSchuelerAuswahlFrame;
  tshAuswahl = Page(PageControl, "tshAuswahl", QStringLiteral(" Auswahl "), frmSchuelerAuswahl);
  frmSchuelerZeugnisdaten = new TSchuelerZeugnisdatenFrame;
  tshZeugnisdaten = Page(PageControl, "tshZeugnisdaten", QStringLiteral(" Zeugnisdaten "),
                         frmSchuelerZeugnisdaten);

  TDataGrid* grid = frmSchuelerAuswahl->grdSchueler;
  // Enter or a double click on a student; on a group row the grid opens or
  // closes the group.
  connect(grid, &TDataGrid::RecordActivated, this,
          &TSchuelerView::frmSchuelerAuswahlgrdSchuelerViewDblClick);
  // Each focus move in the list shows that student at once, so the report page always matches the
  // list.
  connect(grid, &TDataGrid::FocusedRecordChanged, this,
          &TSchuelerView::frmSchuelerAuswahlgrdSchuelerViewFocusedRecordChanged);
  connect(PageControl, &QTabWidget::currentChanged, this, &TSchuelerView::PageControlChange);
  // Strg+Tab from anywhere: the list, or the report-card page's grid.
  InstallPageKeys(this, PageControl, PageKeys::ViewPages, [this](QWidget* page) {
    if (page == tshAuswahl) {
      frmSchuelerAuswahl->grdSchueler->setFocus(Qt::TabFocusReason);
    } else {
      frmSchuelerZeugnisdaten->FocusCard();
    }
  });
  // Escape in the grades grid goes back to the list, as Enter there came.
  InstallEscapeKey(frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen, [this] {
    PageControl->setCurrentWidget(tshAuswahl);
    frmSchuelerAuswahl->grdSchueler->setFocus(Qt::OtherFocusReason);
  });
  // Opening the view puts the keyboard into the list.
  setFocusProxy(frmSchuelerAuswahl);
  // Runs after every connection above is in place.
  FormCreate();
}

TSchuelerView::~TSchuelerView() { FormDestroy(); }

void TSchuelerView::closeEvent(QCloseEvent* event) {
  // The main window asks before it frees the view: what the teacher typed
  // last is stored now, while every frame is whole.
  CommitFrames();
  QWidget::closeEvent(event);
}

void TSchuelerView::FormCreate() {
  ConnectDataSources();
  PageControl->setCurrentWidget(tshAuswahl);
}

void TSchuelerView::FormDestroy() {
  // Another view may have replaced the global pointer meanwhile; that view stays registered.
  if (CurrentSchuelerView == this) CurrentSchuelerView = nullptr;
  frmSchuelerAuswahl->ReleaseDataSource();
  frmSchuelerZeugnisdaten->ReleaseFrames();
}

void TSchuelerView::ConnectDataSources() {
  frmSchuelerAuswahl->ConnectDataSource();
  frmSchuelerZeugnisdaten->Initialize();
}

void TSchuelerView::ShowFocusedSchueler() {
  // The grid's record index is used as the index into the file's student list, so out-of-range or
  // negative indices are dropped.
  const int record = frmSchuelerAuswahl->grdSchueler->FocusedRecordIndex();
  if (record < 0 || !CurrentFile || record >= CurrentFile->SchuelerListe->Count()) return;
  frmSchuelerZeugnisdaten->ShowSchueler(CurrentFile->SchuelerListe->Items(record));
}

void TSchuelerView::OpenFocusedSchueler() {
  ShowFocusedSchueler();
  // The student is shown before the page switch, so the page opens on them.
  PageControl->setCurrentWidget(tshZeugnisdaten);
  // The teacher goes on where he worked last: grades ready to type, or the
  // further data.
  frmSchuelerZeugnisdaten->ShowChosenCard();
  // The grades card focuses its first grade cell; the other card takes focus through FocusCard.
  if (frmSchuelerZeugnisdaten->PageControl->currentWidget() ==
      frmSchuelerZeugnisdaten->tshLeistungen)
    frmSchuelerZeugnisdaten->frmSchuelerLeistungen->FocusFirstGradeCell();
  else
    frmSchuelerZeugnisdaten->FocusCard();
}

void TSchuelerView::CommitFrames() { frmSchuelerZeugnisdaten->CommitFrames(); }

void TSchuelerView::ShowAuswahl() {
  TDataGrid* list = frmSchuelerAuswahl->grdSchueler;
  // Changing the page focuses the student shown.
  PageControl->setCurrentWidget(tshAuswahl);
  // With no focused record, the first record is focused, so the keyboard lands on a student.
  if (list->FocusedRecordIndex() < 0) list->FocusFirst();
  list->setFocus(Qt::OtherFocusReason);
}

void TSchuelerView::frmSchuelerAuswahlgrdSchuelerViewDblClick() { OpenFocusedSchueler(); }

void TSchuelerView::frmSchuelerAuswahlgrdSchuelerViewFocusedRecordChanged() {
  ShowFocusedSchueler();
}

void TSchuelerView::PageControlChange() {
  // Returning to the list shows the student last edited there, wherever the
  // sorting put it; the focus change shows the same student again.
  TSchueler* shown = frmSchuelerZeugnisdaten->Schueler();
  // With no student shown, or no file, the list focus stays as it is.
  if (!shown || !CurrentFile) return;
  const int index = CurrentFile->SchuelerListe->IndexOf(shown);
  // Focusing the record fires FocusedRecordChanged, which shows the same student again.
  if (index >= 0) frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(index);
}

bool TSchuelerView::OpenSchueler(TSchueler& schueler) {
  if (!CurrentFile || !CurrentFile->SchuelerListe) return false;
  // Returns false when the student is not in the current file's list.
  const int index = CurrentFile->SchuelerListe->IndexOf(&schueler);
  if (index < 0) return false;
  frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(index);
  // The focus change above may already have shown this student; the check avoids showing them
  // twice.
  if (frmSchuelerZeugnisdaten->Schueler() != &schueler)
    frmSchuelerZeugnisdaten->ShowSchueler(&schueler);
  PageControl->setCurrentWidget(tshZeugnisdaten);
  return true;
}

bool TSchuelerView::ShowWeitereDaten(TSchueler& schueler, bool mitarbeit) {
  if (!OpenSchueler(schueler)) return false;
  QTabWidget* pages = frmSchuelerZeugnisdaten->PageControl;
  // Returns false when the " Weitere Daten" tab is hidden for this student; the report page stays
  // open.
  if (!pages->isTabVisible(pages->indexOf(frmSchuelerZeugnisdaten->tshBemerkungen))) return false;
  pages->setCurrentWidget(frmSchuelerZeugnisdaten->tshBemerkungen);
  TSchuelerZeugnisdetailsFrame* details = frmSchuelerZeugnisdaten->frmSchuelerZeugnisdetails;
  QWidget* box = mitarbeit ? static_cast<QWidget*>(details->cbxMitarbeit)
                           : static_cast<QWidget*>(details->cbxVerhalten);
  box->setFocus();
  return true;
}

bool TSchuelerView::ShowLeistung(TSchueler& schueler, int kursIndex, const QString& column) {
  if (!OpenSchueler(schueler)) return false;
  frmSchuelerZeugnisdaten->PageControl->setCurrentWidget(frmSchuelerZeugnisdaten->tshLeistungen);
  TDataGrid* grid = frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  grid->setFocus();
  // If no cell is found for that course and column, only the course's row is focused, and the call
  // returns false without opening an editor.
  if (!grid->SetFocusedCell(kursIndex, grid->ColumnByName(column))) {
    grid->SetFocusedRecordIndex(kursIndex);
    return false;
  }
  grid->EditFocusedCell();
  return true;
}

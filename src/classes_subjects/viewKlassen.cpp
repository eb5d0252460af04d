/*
 * Builds the class view, with three tabs holding the class picker, the students matrix and the
 * subjects matrix. DataSource_ binds the data file's class list to the picker grid. A focus change
 * there runs SelectKlasse, unless Binding_ marks a rebind, and SelectKlasse hands the class and
 * its column settings to both matrices. OpenKlasse and ShowFachLeistung go the same way and then
 * switch tabs. Commit posts editor values while the frames still exist; the destructor releases
 * the binding and finishes both frames inside one storage batch.
 */
#include "classes_subjects/viewKlassen.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "classes_subjects/ListKeys.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/frameKlassenSchuelerMatrix.h"
#include "datafile/unitData.h"
#include "grading/GridDataSources.h"
#include "widgets/DataGrid.h"
#include "widgets/PageKeys.h"
#include "widgets/moduleStorage.h"

// The destructor clears this only when it points at the view being destroyed.
TKlassenView* CurrentKlassenView = nullptr;

TKlassenView::TKlassenView(QWidget* parent) : QWidget(parent) {
  setObjectName("KlassenView");
  setWindowTitle(QStringLiteral("Klassen"));
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setDocumentMode(true);
  // Wraps a frame in a new tab sheet with 10-pixel margins; the frame is reparented to the sheet
  // and the sheet is owned by the tab widget.
  auto page = [this](QWidget*& sheet, const char* name, QWidget* content, const QString& caption) {
    sheet = new QWidget;
    sheet->setObjectName(name);
    content->setParent(sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(content);
    PageControl->addTab(sheet, caption);
  };
  // Created without a parent; page() reparents each one.
  frmKlassenAuswahl = new TKlassenAuswahlFrame;
  frmSchuelerMatrix = new TKlassenSchuelerMatrixFrame;
  frmFaecherMatrix = new TKlassenFaecherMatrixFrame;
  page(tshAuswahl, "tshAuswahl", frmKlassenAuswahl, QStringLiteral(" Auswahl "));
  page(tshSchuelerMatrix, "tshSchuelerMatrix", frmSchuelerMatrix,
       QStringLiteral(" Schüler-Matrix "));
  page(tshFaecherMatrix, "tshFaecherMatrix", frmFaecherMatrix, QStringLiteral(" Fächer-Matrix "));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl);

  TDataGrid* grid = frmKlassenAuswahl->grdKlassen;
  DataSource_.SetGrid(grid);
  connect(grid, &TDataGrid::FocusedRecordChanged, this,
          &TKlassenView::frmKlassenAuswahlgrdKlassenViewFocusedRecordChanged);
  // Enter or a double click on a class opens it.
  InstallListKeys(grid, [this] { OpenKlasse(); });

  // Binds before the frames are initialised; no class row is focused afterwards.
  BindKlassenListe();
  PageControl->setCurrentWidget(tshAuswahl);
  frmSchuelerMatrix->InitFrame();
  frmFaecherMatrix->InitFrame();
  // Strg+Tab from anywhere; each page then has the keyboard in its list.
  InstallPageKeys(this, PageControl, PageKeys::ViewPages, [this](QWidget*) { FocusPageList(); });
  // Showing the view puts the keyboard in the class list.
  setFocusProxy(grid);
}

void TKlassenView::FocusPageList() {
  QWidget* page = PageControl->currentWidget();
  // Any page other than the two matrices, which means the class picker, uses the class list.
  TDataGrid* list = page == tshSchuelerMatrix  ? frmSchuelerMatrix->grdSchueler
                    : page == tshFaecherMatrix ? frmFaecherMatrix->grdFaecher
                                               : frmKlassenAuswahl->grdKlassen;
  list->setFocus(Qt::TabFocusReason);
}

TKlassenView::~TKlassenView() {
  if (CurrentKlassenView == this) CurrentKlassenView = nullptr;
  // Let go quietly before the frames it might notify are finished.
  DataSource_.ReleaseQuietly();
  // The layouts the frames save go to the file in one write.
  const TStorageBatch batch;
  frmSchuelerMatrix->DoneFrame();
  frmFaecherMatrix->DoneFrame();
}

void TKlassenView::closeEvent(QCloseEvent* event) {
  // The main window asks before it frees the view: what the teacher typed
  // last is stored now, while every frame is whole.
  Commit();
  QWidget::closeEvent(event);
}

void TKlassenView::Commit() {
  // Posts the grid cells before committing the editors of the embedded frames, then does the same
  // for the subjects matrix.
  frmSchuelerMatrix->PostEdits();
  frmSchuelerMatrix->Commit();
  frmFaecherMatrix->PostEdits();
}

void TKlassenView::BindKlassenListe() {
  // Releases any old binding before the new source is bound.
  ReleaseKlassenListe();
  Binding_ = true;
  // With no data file the source gets nullptr.
  DataSource_.Bind(std::make_unique<TKlassenDataSource>(
      CurrentFile ? CurrentFile->KlassenListe.get() : nullptr));
  // Clears the focus while Binding_ is set, so binding never picks a class on its own.
  frmKlassenAuswahl->grdKlassen->SetFocusedRecordIndex(-1);
  Binding_ = false;
}

void TKlassenView::ReleaseKlassenListe() { DataSource_.Release(); }

void TKlassenView::SetKlasse(TKlasse* klasse) {
  Klasse_ = klasse;
  frmSchuelerMatrix->SetKlasse(klasse);
  frmFaecherMatrix->SetKlasse(klasse);
}

void TKlassenView::SelectKlasse() {
  const int record = frmKlassenAuswahl->grdKlassen->FocusedRecordIndex();
  // Does nothing, and keeps the shown class, when no row is focused, there is no class list or the
  // row is past its end.
  if (record < 0 || !CurrentFile || !CurrentFile->KlassenListe ||
      record >= CurrentFile->KlassenListe->Count())
    return;
  TKlasse* klasse = CurrentFile->KlassenListe->Items(record);
  SetKlasse(klasse);
  // Column settings follow the class, so they are applied on every selection, after both matrices
  // have the class.
  frmSchuelerMatrix->ApplyColumnSettings(klasse);
  frmFaecherMatrix->FachLeistungenFrame->ApplyColumnSettings(klasse);
}

void TKlassenView::OpenKlasse() {
  SelectKlasse();
  // Switches to the students page after selecting, so that page already shows the class.
  PageControl->setCurrentWidget(tshSchuelerMatrix);
  // The next step is picking the student.
  FocusPageList();
}

void TKlassenView::frmKlassenAuswahlgrdKlassenViewFocusedRecordChanged() {
  if (Binding_) return;
  SelectKlasse();
}

bool TKlassenView::ShowFachLeistung(const TKlasse& klasse, const TKurs& kurs,
                                    const QString& column) {
  if (!CurrentFile || !CurrentFile->KlassenListe) return false;
  const TKlassenListe& klassen = *CurrentFile->KlassenListe;
  int record = -1;
  // Matches by address, not by value, and stops at the first match.
  for (int i = 0; i < klassen.Count() && record < 0; ++i) {
    if (klassen.Items(i) == &klasse) record = i;
  }
  if (record < 0) return false;
  TDataGrid* list = frmKlassenAuswahl->grdKlassen;
  // Setting a different row fires FocusedRecordChanged, and that already calls SelectKlasse.
  if (list->FocusedRecordIndex() != record) list->SetFocusedRecordIndex(record);
  // Focusing the row selects the class; when it was focused already but
  // another class is shown, select it here.
  if (Klasse_ != &klasse) SelectKlasse();
  PageControl->setCurrentWidget(tshFaecherMatrix);
  // The result depends only on whether the subjects matrix reaches the course's cell.
  return frmFaecherMatrix->ShowKurs(kurs, column);
}

/*
 * Builds the students matrix of the class view: a fixed-width student list on the left and, on the
 * right, a header bar over two tabs holding the student view's grades, report-card details and
 * remarks frames. SetKlasse fills Liste_ with the class's students, binds it to the list grid
 * through DataSource_ and focuses the first row. From then on each focus change in the list runs
 * SelectFocusedSchueler, which passes the student to all three embedded frames; Binding_ mutes
 * that signal while the grid is being rebound. Buttons and keys call PostEdits before they move,
 * export or open the Beurteilung editor. DoneFrame runs once and releases the source before the
 * list it reads.
 */
#include "classes_subjects/frameKlassenSchuelerMatrix.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "classes_subjects/ListKeys.h"
#include "classes_subjects/MatrixParts.h"
#include "datafile/unitData.h"
#include "grading/CourseFields.h"
#include "grading/GradingRules.h"
#include "grading/GridDataSources.h"
#include "student/frameSchuelerBemerkungen.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DataGrid.h"
#include "widgets/NavigationHeader.h"
#include "widgets/PageKeys.h"
#include "widgets/PlusCtrls.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinPanels.h"
#include "widgets/modulExport.h"

namespace {
// Settings section under which the list grid's column widths, visibility, sort order and grouping
// are loaded in the constructor and saved in the destructor.
const QString StorageSection = QStringLiteral("SchuelerInKlassen");
// Right-hand caption while no student is selected; SelectSchueler shows it again whenever it gets
// nullptr.
const QString NoStudent = QStringLiteral("Kein Schüler ausgewählt");
}  // namespace

TKlassenSchuelerMatrixFrame::TKlassenSchuelerMatrixFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerMatrix");
  Header = new TNavigationHeader(this, TNavigationHeader::Students, this);
  Header->SetTitleFont(MatrixTitleFont());
  Header->SetButtonsMinimumWidth(385);
  lblHeader = Header->lblHeader;
  btnBeurteilung = Header->btnBeurteilung;
  btnExcelExport = Header->btnExcelExport;
  btnFirst = Header->btnFirst;
  btnPrior = Header->btnPrior;
  btnNext = Header->btnNext;
  btnLast = Header->btnLast;

  auto* left = new QWidget(this);
  left->setObjectName("pnlLeft");
  pnlSchuelerlisteHeader =
      MakeListCaption(left, "pnlSchuelerlisteHeader", QStringLiteral("Schüler in der Klasse"));
  grdSchueler = new TDataGrid(left);
  // The grid shows no rows until SetKlasse binds a source through this binding.
  DataSource_.SetGrid(grdSchueler);
  grdSchueler->setObjectName("grdSchueler");
  grdSchueler->Options().RowSelect = true;
  grdSchueler->Options().CaseSensitiveSort = true;
  grdSchueler->ApplyOptions();
  // Column properties stored under StorageSection; unlike the open-entries grid, the sort index is
  // not among them.
  const unsigned persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex;
  grdSchueler->AddColumn({.Name = "grdSchuelerNachname",
                          .Caption = QStringLiteral("Nachname"),
                          .Width = 100,
                          .Groupable = false,
                          .Persist = persist});
  grdSchueler->AddColumn({.Name = "grdSchuelerVorname",
                          .Caption = QStringLiteral("Vorname"),
                          .Width = 100,
                          .Groupable = false,
                          .Persist = persist});
  grdSchueler->AddColumn({.Name = "grdSchuelerGeburtsdatum",
                          .Caption = QStringLiteral("Geb.datum"),
                          .Editor = TGridEditor::Date,
                          .Sortable = false,
                          .Groupable = false,
                          .Persist = persist});
  // Stored widths can replace the ones given above, so the date-width check below runs after
  // loading and still widens a date column that was saved too narrow.
  grdSchueler->LoadColumnProperties(StorageSection);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  leftLayout->addWidget(pnlSchuelerlisteHeader);
  leftLayout->addSpacing(6);
  leftLayout->addWidget(grdSchueler, 1);
  // At least 270 pixels, wider where the three columns need it ("Geb.datum"
  // and a date must show whole).
  QFontMetrics metrics = grdSchueler->fontMetrics();
  const int date = grdSchueler->ColumnByName("grdSchuelerGeburtsdatum");
  // The larger of the caption width and a sample date plus 14 pixels; for example, a caption of 60
  // and a sample measuring 66 give 80.
  const int dateWidth = std::max(grdSchueler->CaptionWidth(date),
                                 metrics.horizontalAdvance(QStringLiteral("88.88.8888")) + 14);
  // Only widens the column, never narrows a wider stored width.
  if (grdSchueler->ColumnWidth(date) < dateWidth) grdSchueler->SetColumnWidth(date, dateWidth);
  // The sum of the column widths plus 2, but never below 270; for example, 100 + 100 + 80 = 280
  // gives a panel 282 wide.
  left->setFixedWidth(std::max(270, grdSchueler->WidthForColumns() + 2));

  auto* right = new QWidget(this);
  right->setObjectName("pnlRight");
  // MakeHeaderBar also stores the label it creates in SchuelerHeaderLabel through the reference
  // argument.
  pnlSchuelerHeader = MakeHeaderBar(right, "pnlSchuelerHeader", SchuelerHeaderLabel,
                                    "SchuelerHeaderLabel", NoStudent);
  cxPageControl2 = new QTabWidget(right);
  cxPageControl2->setObjectName("cxPageControl2");
  cxPageControl2->setDocumentMode(true);
  // Created without a parent; addTab below makes the tab widget its owner.
  tshLeistungen = new QWidget;
  tshLeistungen->setObjectName("tshLeistungen");
  frmSchuelerLeistungen = new TSchuelerLeistungenFrame(tshLeistungen);
  {
    // Here a class is entered student by student: courses in report-card
    // order unless the teacher sorted otherwise, and the grade lists open
    // only when asked for, long enough to show a whole grade table.
    TDataGrid* grades = frmSchuelerLeistungen->grdLeistungen;
    // A stored sort column is kept; only when none is set (index below 0) do the grades default to
    // report-card position.
    if (grades->SortColumn() < 0)
      grades->SetSortColumn(grades->ColumnOfItem(TSchuelerLeistungenFrame::grdLeistungenPosition));
    // Each column is located through the item that the student grades grid maps to the field, so
    // this does not depend on column order.
    for (TKursFeld feld : {TKursFeld::Note1, TKursFeld::Note2, TKursFeld::Note3, TKursFeld::Note4,
                           TKursFeld::Note5, TKursFeld::Endnote1, TKursFeld::Endnote2})
      grades->SetPickListStyle(grades->ColumnOfItem(ItemOf(TKursGrid::Schueler, feld)), 12, false,
                               true);
  }
  auto* grades = new QVBoxLayout(tshLeistungen);
  grades->setContentsMargins(0, 0, 0, 0);
  grades->addWidget(frmSchuelerLeistungen);
  tshBemerkungen = new QWidget;
  tshBemerkungen->setObjectName("tshBemerkungen");
  frmSchuelerZeugnisdetails = new TSchuelerZeugnisdetailsFrame(tshBemerkungen);
  frmSchuelerZeugnisdetails->SortConductLists();
  frmSchuelerBemerkungen = new TSchuelerBemerkungenFrame(tshBemerkungen);
  auto* more = new QHBoxLayout(tshBemerkungen);
  more->setContentsMargins(0, 0, 0, 0);
  more->addWidget(frmSchuelerZeugnisdetails);
  more->addWidget(frmSchuelerBemerkungen, 1);
  // At least 205 pixels, more when the details frame's own size hint asks for it.
  frmSchuelerZeugnisdetails->setMinimumWidth(
      std::max(205, frmSchuelerZeugnisdetails->minimumSizeHint().width()));
  cxPageControl2->addTab(tshLeistungen, QStringLiteral(" Leistungen "));
  cxPageControl2->addTab(tshBemerkungen, QStringLiteral(" Weitere Daten"));
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  rightLayout->addWidget(pnlSchuelerHeader);
  rightLayout->addWidget(cxPageControl2, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);
  body->addWidget(left);
  body->addWidget(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Header);
  layout->addLayout(body, 1);

  // Enter on a student goes to the first grade cell, ready to type; Escape
  // in the grades grid comes back to the list.
  InstallListKeys(grdSchueler, [this] {
    // The grades tab is shown before the cell is focused so that the focused cell is on a visible
    // page.
    cxPageControl2->setCurrentWidget(tshLeistungen);
    frmSchuelerLeistungen->FocusFirstGradeCell();
  });
  InstallEscapeKey(GradesGrid(), [this] { grdSchueler->setFocus(Qt::OtherFocusReason); });
  // When a tab is switched with the page keys, the keyboard moves into that page: the grades grid
  // or the details frame.
  InstallPageKeys(this, cxPageControl2, PageKeys::Cards, [this](QWidget* page) {
    if (page == tshLeistungen) {
      GradesGrid()->setFocus(Qt::TabFocusReason);
    } else {
      frmSchuelerZeugnisdetails->setFocus(Qt::TabFocusReason);
    }
  });
  connect(grdSchueler, &TDataGrid::FocusedRecordChanged, this, [this] {
    // Rebinding in SetKlasse fires focus changes with the old or a partial state; SetKlasse
    // selects once itself after Binding_ is cleared.
    if (!Binding_) SelectFocusedSchueler();
  });
  // Each tab change re-decides whether export is offered.
  connect(cxPageControl2, &QTabWidget::currentChanged, this,
          &TKlassenSchuelerMatrixFrame::UpdateExportButton);
  connect(btnFirst, &QToolButton::clicked, this, &TKlassenSchuelerMatrixFrame::btnFirstClick);
  connect(btnPrior, &QToolButton::clicked, this, &TKlassenSchuelerMatrixFrame::btnPriorClick);
  connect(btnNext, &QToolButton::clicked, this, &TKlassenSchuelerMatrixFrame::btnNextClick);
  connect(btnLast, &QToolButton::clicked, this, &TKlassenSchuelerMatrixFrame::btnLastClick);
  connect(btnExcelExport, &QToolButton::clicked, this,
          &TKlassenSchuelerMatrixFrame::btnExcelExportClick);
  connect(btnBeurteilung, &QToolButton::clicked, this,
          &TKlassenSchuelerMatrixFrame::btnBeurteilungClick);
}

TKlassenSchuelerMatrixFrame::~TKlassenSchuelerMatrixFrame() {
  // Guarded by Done_, so this does nothing when the view has already called DoneFrame.
  DoneFrame();
  // Saves after the release so the grid's column layout is what gets stored.
  grdSchueler->SaveColumnProperties(StorageSection);
}

TDataGrid* TKlassenSchuelerMatrixFrame::GradesGrid() const {
  return frmSchuelerLeistungen->grdLeistungen;
}

void TKlassenSchuelerMatrixFrame::InitFrame() {
  // Called once by the view after construction: no list and no class yet, so column settings are
  // applied for nullptr and the details are reset and filtered by the settings.
  Liste_.clear();
  frmSchuelerLeistungen->ApplyColumnSettings(nullptr);
  frmSchuelerZeugnisdetails->Reset();
  frmSchuelerZeugnisdetails->HideFieldsBySettings();
}

void TKlassenSchuelerMatrixFrame::DoneFrame() {
  if (Done_) return;
  Done_ = true;
  // The data source goes before the list it reads, without showing "no
  // student" in frames that are going too.
  DataSource_.ReleaseQuietly();
  Liste_.clear();
  // The embedded frames let go of their own sources; they keep their widgets.
  frmSchuelerLeistungen->ReleaseDataSource();
  frmSchuelerBemerkungen->ReleaseDataSource();
}

void TKlassenSchuelerMatrixFrame::Commit() {
  // Both frames hold values in editors: the grades frame's lower panel and
  // the details.
  frmSchuelerLeistungen->CommitEditors();
  frmSchuelerZeugnisdetails->Commit();
}

// Forwards only to the grades frame; the details and remarks frames take no per-class columns.
void TKlassenSchuelerMatrixFrame::ApplyColumnSettings(const TKlasse* klasse) {
  frmSchuelerLeistungen->ApplyColumnSettings(klasse);
}

// A plain Release, unlike DoneFrame's quiet one, because the frame stays alive and goes on showing
// its state.
void TKlassenSchuelerMatrixFrame::ReleaseDataSource() { DataSource_.Release(); }

// Scans every student in the data file and keeps the non-null ones whose IDKlasse equals the
// class's ID, in file order. The list is empty when there is no class, no file or no student list.
// The pointers are borrowed from the file.
void TKlassenSchuelerMatrixFrame::FillSchuelerListe() {
  Liste_.clear();
  if (Klasse_ && CurrentFile && CurrentFile->SchuelerListe) {
    const TSchuelerListe& all = *CurrentFile->SchuelerListe;
    for (int i = 0; i < all.Count(); ++i)
      if (all.Items(i) && all.Items(i)->IDKlasse == Klasse_->ID) Liste_.push_back(all.Items(i));
  }
  UpdateExportButton();
}

void TKlassenSchuelerMatrixFrame::UpdateExportButton() {
  btnExcelExport->setVisible(cxPageControl2->currentWidget() != tshBemerkungen);
}

void TKlassenSchuelerMatrixFrame::SetKlasse(TKlasse* klasse) {
  // Edits open in a cell of the old class are posted before its rows go away.
  PostEdits();
  // The source reads Liste_, so it is released before the list is refilled.
  ReleaseDataSource();
  Klasse_ = klasse;
  FillSchuelerListe();
  Binding_ = true;
  DataSource_.Bind(std::make_unique<TKlassenSchuelerDataSource>(&Liste_));
  // Any old row index is cleared while Binding_ is still set, so it selects no student of the new
  // class.
  grdSchueler->SetFocusedRecordIndex(-1);
  // The Beurteilung button depends on the class and is also decided for a null class.
  btnBeurteilung->setVisible(BeurteilungEditable(klasse));
  // Selected explicitly: no focus event comes for an empty list or when the
  // first row had the focus already.
  grdSchueler->FocusFirst();
  Binding_ = false;
  SelectFocusedSchueler();
  // The class abbreviation is stored as Cp1252 and converted for display; the header is empty when
  // there is no class.
  lblHeader->setText(klasse ? Cp1252ToQString(klasse->Kuerzel) : QString());
}

void TKlassenSchuelerMatrixFrame::SelectFocusedSchueler() {
  const int record = grdSchueler->FocusedRecordIndex();
  // An index of -1 (an empty list or no focused row) or one past the end gives nullptr, which
  // shows NoStudent.
  SelectSchueler(record >= 0 && record < static_cast<int>(Liste_.size())
                     ? Liste_[static_cast<size_t>(record)]
                     : nullptr);
}

void TKlassenSchuelerMatrixFrame::SelectSchueler(TSchueler* schueler) {
  Schueler_ = schueler;
  // "Nachname Vorname", each converted from Cp1252.
  SchuelerHeaderLabel->setText(schueler ? Cp1252ToQString(schueler->Nachname) + QLatin1Char(' ') +
                                              Cp1252ToQString(schueler->Vorname)
                                        : NoStudent);
  frmSchuelerLeistungen->SetSchueler(schueler);
  frmSchuelerZeugnisdetails->SetSchueler(schueler);
  frmSchuelerBemerkungen->SetSchueler(schueler);
  // The remarks tab is hidden only when a student is selected, that student's LehrerTyp is 1 and
  // the data file has VisibleWeitereDaten off.
  const bool hidden =
      schueler && schueler->LehrerTyp == 1 && CurrentFile && !CurrentFile->VisibleWeitereDaten;
  // Moves off the remarks tab before hiding it, so a hidden tab never stays the current one.
  if (hidden && cxPageControl2->currentWidget() == tshBemerkungen)
    cxPageControl2->setCurrentWidget(tshLeistungen);
  cxPageControl2->setTabVisible(cxPageControl2->indexOf(tshBemerkungen), !hidden);
  // The tab may have changed above, and that decides whether export is visible.
  UpdateExportButton();
}

void TKlassenSchuelerMatrixFrame::PostEdits() {
  // The grades grid first, then the list, so a grade being typed is posted for the student it
  // belongs to.
  if (TDataGrid* g = GradesGrid()) g->PostEditor();
  grdSchueler->PostEditor();
}

void TKlassenSchuelerMatrixFrame::Navigate(bool (TDataGrid::*move)()) {
  // Moving the focus selects another student, so pending edits are posted to the current one
  // first. The move's bool result is not used.
  PostEdits();
  (grdSchueler->*move)();
}

void TKlassenSchuelerMatrixFrame::btnFirstClick() { Navigate(&TDataGrid::FocusFirst); }
void TKlassenSchuelerMatrixFrame::btnPriorClick() { Navigate(&TDataGrid::FocusPrior); }
void TKlassenSchuelerMatrixFrame::btnNextClick() { Navigate(&TDataGrid::FocusNext); }
void TKlassenSchuelerMatrixFrame::btnLastClick() { Navigate(&TDataGrid::FocusLast); }

void TKlassenSchuelerMatrixFrame::btnExcelExportClick() {
  PostEdits();
  // Exports the grades grid of the selected student, not the student list.
  if (TDataGrid* g = GradesGrid()) ExportList(g);
}

void TKlassenSchuelerMatrixFrame::btnBeurteilungClick() {
  // Posts first so the Beurteilung editor sees the values just typed.
  PostEdits();
  frmSchuelerLeistungen->EditBeurteilung();
}

/*
 * Pairs a subject list on the left with a course-grade frame on the right, under a navigation
 * header whose buttons it wires. The subjects are gathered from the courses of every student
 * Includes accepts; focusing one refills the frame with that subject's (student, course) pairs,
 * and the Binding_ flag keeps the focus reset of a rebind from choosing a subject. Pending edits
 * are posted before navigation, export, the evaluation dialog or a change of class. The class
 * variant limits Includes to the class set by SetKlasse, and ShowKurs jumps to a given course's
 * subject, row and column.
 */
#include "classes_subjects/frameKlassenFaecherMatrix.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "classes_subjects/ListKeys.h"
#include "classes_subjects/MatrixParts.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "widgets/DataGrid.h"
#include "widgets/NavigationHeader.h"
#include "widgets/PageKeys.h"
#include "widgets/PlusCtrls.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinPanels.h"
#include "widgets/modulExport.h"

// The course frame passed in is reparented into the right panel below, so this matrix owns it
// through Qt's parent chain.
TFachMatrixFrame::TFachMatrixFrame(TFachLeistungenFrame* frame, const QString& listCaption,
                                   const QString& noSubjectCaption, QWidget* parent)
    : QWidget(parent), FachLeistungenFrame(frame), NoSubjectCaption_(noSubjectCaption) {
  // The header's widgets are kept under the matrix's own names so the rest of the code reaches
  // them directly.
  Header = new TNavigationHeader(this, TNavigationHeader::Subjects, this);
  Header->SetTitleFont(MatrixTitleFont());
  Header->SetButtonsMinimumWidth(400);
  pnlHeader = Header->pnlHeader;
  lblHeader = Header->lblHeader;
  pnlHeaderSmallButtons = Header->pnlHeaderSmallButtons;
  btnBeurteilung = Header->btnBeurteilung;
  btnExcelExport = Header->btnExcelExport;
  btnFirst = Header->btnFirst;
  btnPrior = Header->btnPrior;
  btnNext = Header->btnNext;
  btnLast = Header->btnLast;
  pnlHeaderLargeButtons = Header->pnlHeaderLargeButtons;

  pnlLeft = new QWidget(this);
  pnlLeft->setObjectName("pnlLeft");
  pnlFaecherlisteHeader = MakeListCaption(pnlLeft, "pnlFaecherlisteHeader", listCaption);
  grdFaecher = new TDataGrid(pnlLeft);
  DataSource_.SetGrid(grdFaecher);
  grdFaecher->setObjectName("grdFaecher");
  grdFaecher->Options().RowSelect = true;
  grdFaecher->ApplyOptions();
  grdFaecher->AddColumn({.Name = "grdFaecherName",
                         .Caption = QStringLiteral("Name"),
                         .Width = 100,
                         .Groupable = false,
                         .Movable = false});
  auto* left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  left->addWidget(pnlFaecherlisteHeader);
  left->addSpacing(6);
  left->addWidget(grdFaecher, 1);
  // The left panel is at least 170 wide, wider when the list caption needs more.
  pnlLeft->setFixedWidth(std::max(170, pnlFaecherlisteHeader->minimumWidth()));

  auto* right = new QWidget(this);
  right->setObjectName("pnlRight");
  pnlFachHeader =
      MakeHeaderBar(right, "pnlFachHeader", FachHeaderLabel, "FachHeaderLabel", noSubjectCaption);
  frame->setParent(right);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  rightLayout->addWidget(pnlFachHeader);
  rightLayout->addWidget(frame, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(8);  // a gap between the list and the grades
  body->addWidget(pnlLeft);
  body->addWidget(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Header);
  layout->addLayout(body, 1);

  // The next step of entering a subject's grades is the course grid, ready
  // to type; Escape there comes back to the subject list.
  InstallListKeys(grdFaecher, [this] { FocusFirstGradeCell(FachLeistungenFrame->grdLeistungen); });
  InstallEscapeKey(FachLeistungenFrame->grdLeistungen,
                   [this] { grdFaecher->setFocus(Qt::OtherFocusReason); });
  connect(grdFaecher, &TDataGrid::FocusedRecordChanged, this,
          &TFachMatrixFrame::grdFaecherViewFocusedRecordChanged);
  connect(btnFirst, &QToolButton::clicked, this, &TFachMatrixFrame::btnFirstClick);
  connect(btnPrior, &QToolButton::clicked, this, &TFachMatrixFrame::btnPriorClick);
  connect(btnNext, &QToolButton::clicked, this, &TFachMatrixFrame::btnNextClick);
  connect(btnLast, &QToolButton::clicked, this, &TFachMatrixFrame::btnLastClick);
  connect(btnExcelExport, &QToolButton::clicked, this, &TFachMatrixFrame::btnExcelExportClick);
  connect(btnBeurteilung, &QToolButton::clicked, this, &TFachMatrixFrame::btnBeurteilungClick);
}

TFachMatrixFrame::~TFachMatrixFrame() { DoneFrame(); }

// Runs once; the course frame is finished first, then the subject source is let go.
void TFachMatrixFrame::DoneFrame() {
  if (Done_) return;
  Done_ = true;
  FachLeistungenFrame->DoneFrame();
  // Quietly: a focus change would bind the courses of "no subject" anew.
  DataSource_.ReleaseQuietly();
  Faecher_.clear();
}

void TFachMatrixFrame::PostEdits() {
  // Both grids' editors are committed, courses first, so no typed value is lost.
  FachLeistungenFrame->grdLeistungen->PostEditor();
  grdFaecher->PostEditor();
}

void TFachMatrixFrame::ReleaseDataSource() { DataSource_.Release(); }

void TFachMatrixFrame::FillFaecherListe() {
  // The list is always rebuilt from scratch; with no data file or no student list it stays empty.
  Faecher_.clear();
  if (!CurrentFile || !CurrentFile->SchuelerListe) return;
  // Most courses repeat an abbreviation already seen; only new spellings
  // need the collating insert.
  std::unordered_set<std::string> seen;
  const TSchuelerListe& schueler = *CurrentFile->SchuelerListe;
  for (int s = 0; s < schueler.Count(); ++s) {
    const TSchueler* student = schueler.Items(s);
    if (!student || !Includes(*student) || !student->Kursliste) continue;
    for (int k = 0; k < student->Kursliste->Count(); ++k) {
      const TKurs* kurs = student->Kursliste->Items(k);
      // The seen set compares the abbreviation bytes exactly; the first course of each spelling
      // supplies the entry's FachID.
      if (kurs && seen.insert(kurs->Kuerzel).second)
        AddFachEintrag(Faecher_, kurs->Kuerzel, kurs->FachID);
    }
  }
}

void TFachMatrixFrame::BindFaecher() {
  ReleaseDataSource();
  FillFaecherListe();
  // The bind and the focus reset both can raise FocusedRecordChanged; with Binding_ set they
  // choose nothing, and the caller decides what to show.
  Binding_ = true;
  DataSource_.Bind(std::make_unique<TFachDataSource>(&Faecher_));
  // -1 leaves no subject row focused after the rebind.
  grdFaecher->SetFocusedRecordIndex(-1);
  Binding_ = false;
}

void TFachMatrixFrame::grdFaecherViewFocusedRecordChanged() {
  if (Binding_) return;
  SelectFocusedFach();
}

void TFachMatrixFrame::ShowNoFach() {
  // -1 marks no subject; the frame is bound over an empty pair list.
  Fach_ = -1;
  FachHeaderLabel->setText(NoSubjectCaption_);
  FachLeistungenFrame->ClearKurse();
  FachLeistungenFrame->BindKurse();
}

void TFachMatrixFrame::SelectFocusedFach() {
  const int record = grdFaecher->FocusedRecordIndex();
  // No focused row, or one beyond the list, shows no subject.
  if (record < 0 || record >= static_cast<int>(Faecher_.size())) {
    ShowNoFach();
    return;
  }
  // A grade still being typed belongs to the courses shown so far.
  TDataGrid* courses = FachLeistungenFrame->grdLeistungen;
  courses->PostEditor();
  // Stepping to another subject from the course grid (Alt+Pfeil) keeps the
  // teacher in the same column, on the first row.
  const QWidget* focus = QApplication::focusWidget();
  // The focus counts as in the grid when it is the grid itself or a child of it, such as an open
  // editor.
  const bool inGrid = focus && (focus == courses || courses->isAncestorOf(focus));
  const int item = inGrid ? courses->FocusedItem() : -1;
  const TFachEintrag& entry = Faecher_[static_cast<size_t>(record)];
  Fach_ = entry.FachID;
  FachHeaderLabel->setText(Cp1252ToQString(entry.Kuerzel));
  FillKurse();
  // With the focus elsewhere, or no rows for the new subject, the focus is left where it is.
  if (!inGrid || courses->ShownRowCount() == 0) return;
  const int column = item >= 0 ? courses->ColumnOfItem(item) : -1;
  // The first shown row can be any record once the grid is sorted; if there is no column or it
  // cannot take focus, the first grade cell is taken instead.
  if (column < 0 || !courses->SetFocusedCell(courses->RecordOfShownRow(0), column))
    FocusFirstGradeCell(courses);
}

void TFachMatrixFrame::FillKurse() {
  FachLeistungenFrame->ClearKurse();
  if (CurrentFile && CurrentFile->SchuelerListe) {
    const TSchuelerListe& schueler = *CurrentFile->SchuelerListe;
    for (int s = 0; s < schueler.Count(); ++s) {
      TSchueler* student = schueler.Items(s);
      if (!student || !Includes(*student) || !student->Kursliste) continue;
      for (int k = 0; k < student->Kursliste->Count(); ++k) {
        TKurs* kurs = student->Kursliste->Items(k);
        // Courses match by FachID, not by abbreviation; pairs come in student-list order, then
        // course order.
        if (kurs && kurs->FachID == Fach_) FachLeistungenFrame->AddKurs(student, kurs);
      }
    }
  }
  FachLeistungenFrame->BindKurse();
}

// The move is a TDataGrid member such as FocusNext; its result is ignored, and a changed focus
// selects the subject through FocusedRecordChanged.
void TFachMatrixFrame::Navigate(bool (TDataGrid::*move)()) {
  PostEdits();
  (grdFaecher->*move)();
}

void TFachMatrixFrame::btnFirstClick() { Navigate(&TDataGrid::FocusFirst); }
void TFachMatrixFrame::btnPriorClick() { Navigate(&TDataGrid::FocusPrior); }
void TFachMatrixFrame::btnNextClick() { Navigate(&TDataGrid::FocusNext); }
void TFachMatrixFrame::btnLastClick() { Navigate(&TDataGrid::FocusLast); }

void TFachMatrixFrame::btnExcelExportClick() {
  PostEdits();
  ExportList(FachLeistungenFrame->grdLeistungen);
}

void TFachMatrixFrame::btnBeurteilungClick() {
  PostEdits();
  FachLeistungenFrame->EditBeurteilung();
}

// ---- Class subjects matrix ------------------------------------------------------------

TKlassenFaecherMatrixFrame::TKlassenFaecherMatrixFrame(QWidget* parent)
    : TFachMatrixFrame(new TFachLeistungenFrame, QStringLiteral("Fächer in der Klasse"), QString(),
                       parent) {
  setObjectName("frmFaecherMatrix");
}

void TKlassenFaecherMatrixFrame::InitFrame() {
  Faecher_.clear();
  // With no class the columns get the settings used without a class.
  FachLeistungenFrame->ApplyColumnSettings(nullptr);
  BindFaecher();
  ShowNoFach();
}

bool TKlassenFaecherMatrixFrame::Includes(const TSchueler& schueler) const {
  // Without a class no student is included, so the subject list stays empty.
  return Klasse_ && schueler.IDKlasse == Klasse_->ID;
}

void TKlassenFaecherMatrixFrame::SetKlasse(TKlasse* klasse) {
  PostEdits();
  Klasse_ = klasse;
  // No subject until the teacher picks one, as in the subject view: the
  // first arrow key takes the first subject, never the second.
  BindFaecher();
  ShowNoFach();
  // The evaluation button shows only for a class whose evaluation can be edited.
  btnBeurteilung->setVisible(BeurteilungEditable(klasse));
  lblHeader->setText(klasse ? Cp1252ToQString(klasse->Kuerzel) : QString());
}

bool TFachMatrixFrame::ShowKurs(const TKurs& kurs, const QString& column) {
  // The subject list holds each abbreviation once, whatever its case.
  const QString kuerzel = Cp1252ToQString(kurs.Kuerzel);
  int subject = -1;
  // The first entry matching case-insensitively wins.
  for (size_t i = 0; i < Faecher_.size() && subject < 0; ++i) {
    if (Cp1252ToQString(Faecher_[i].Kuerzel).compare(kuerzel, Qt::CaseInsensitive) == 0)
      subject = static_cast<int>(i);
  }
  if (subject < 0) return false;
  if (grdFaecher->FocusedRecordIndex() != subject) {
    grdFaecher->SetFocusedRecordIndex(subject);
    // Refocusing may already have selected through FocusedRecordChanged; the check on Fach_ calls
    // SelectFocusedFach only when that has not happened, so the courses are not filled twice.
    if (Fach_ != Faecher_[static_cast<size_t>(subject)].FachID) SelectFocusedFach();
  }
  const std::vector<TSchuelerKurs>& kurse = FachLeistungenFrame->Kurse();
  int record = -1;
  for (size_t i = 0; i < kurse.size() && record < 0; ++i) {
    // The course is found by address, so only the very object held in the data file matches.
    if (kurse[i].Kurs == &kurs) record = static_cast<int>(i);
  }
  if (record < 0) return false;
  TDataGrid* grid = FachLeistungenFrame->grdLeistungen;
  grid->setFocus();
  // When the column cannot take focus, the row alone is focused and false is returned.
  if (!grid->SetFocusedCell(record, FachLeistungenFrame->Col(qPrintable(column)))) {
    grid->SetFocusedRecordIndex(record);
    return false;
  }
  if (column == QLatin1String("grdLeistungenBeurteilung")) {
    // The evaluation text is edited in its dialog; it opens once the jump
    // is done, so the view is in place behind it.
    QTimer::singleShot(0, this, [this] { btnBeurteilungClick(); });
  } else {
    // Every other column opens its in-place editor on the focused cell at once.
    grid->EditFocusedCell();
  }
  return true;
}

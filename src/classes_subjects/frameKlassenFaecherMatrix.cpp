#include "classes_subjects/frameKlassenFaecherMatrix.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "classes_subjects/ListKeys.h"
#include "classes_subjects/MatrixParts.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "widgets/DataGrid.h"
#include "widgets/PlusCtrls.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinPanels.h"
#include "widgets/modulExport.h"

TFachMatrixFrame::TFachMatrixFrame(TFachLeistungenFrame* frame, const QString& listCaption,
                                   const QString& noSubjectCaption, QWidget* parent)
    : QWidget(parent), FachLeistungenFrame(frame), NoSubjectCaption_(noSubjectCaption) {
  const TMatrixHeader h = MakeMatrixHeader(this, false);
  pnlHeader = h.pnlHeader;
  lblHeader = h.lblHeader;
  pnlHeaderSmallButtons = h.pnlHeaderSmallButtons;
  btnBeurteilung = h.btnBeurteilung;
  btnExcelExport = h.btnExcelExport;
  btnFirst = h.btnFirst;
  btnPrior = h.btnPrior;
  btnNext = h.btnNext;
  btnLast = h.btnLast;
  pnlHeaderLargeButtons = h.pnlHeaderLargeButtons;

  pnlLeft = new QWidget(this);
  pnlLeft->setObjectName("pnlLeft");
  pnlFaecherlisteHeader = MakeListCaption(pnlLeft, "PlusPanel1", listCaption);
  grdFaecher = new TDataGrid(pnlLeft);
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
  pnlLeft->setFixedWidth(std::max(170, pnlFaecherlisteHeader->minimumWidth()));

  auto* right = new QWidget(this);
  right->setObjectName("Panel4");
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
  body->setSpacing(8);  // Bevel1
  body->addWidget(pnlLeft);
  body->addWidget(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlHeader);
  layout->addWidget(h.shpHeader);
  layout->addWidget(pnlHeaderLargeButtons);
  layout->addLayout(body, 1);

  InstallListKeys(grdFaecher, [this] {
    // The next step of entering a subject's grades is the course grid.
    FachLeistungenFrame->grdLeistungen->setFocus(Qt::TabFocusReason);
  });
  connect(grdFaecher, &TDataGrid::FocusedRecordChanged, this,
          &TFachMatrixFrame::grdFaecherViewFocusedRecordChanged);
  connect(btnFirst, &QToolButton::clicked, this, &TFachMatrixFrame::btnFirstClick);
  connect(btnPrior, &QToolButton::clicked, this, &TFachMatrixFrame::btnPriorClick);
  connect(btnNext, &QToolButton::clicked, this, &TFachMatrixFrame::btnNextClick);
  connect(btnLast, &QToolButton::clicked, this, &TFachMatrixFrame::btnLastClick);
  connect(btnExcelExport, &QPushButton::clicked, this, &TFachMatrixFrame::btnExcelExportClick);
  connect(btnBeurteilung, &QPushButton::clicked, this, &TFachMatrixFrame::btnBeurteilungClick);
}

TFachMatrixFrame::~TFachMatrixFrame() { DoneFrame(); }

void TFachMatrixFrame::DoneFrame() {
  if (Done_) return;
  Done_ = true;
  FachLeistungenFrame->DoneFrame();
  ReleaseDataSource();
  Faecher_.clear();
}

void TFachMatrixFrame::PostEdits() {
  FachLeistungenFrame->grdLeistungen->PostEditor();
  grdFaecher->PostEditor();
}

void TFachMatrixFrame::ReleaseDataSource() {
  if (!DataSource_) return;
  grdFaecher->SetDataSource(nullptr);
  delete DataSource_;
  DataSource_ = nullptr;
}

void TFachMatrixFrame::FillFaecherListe() {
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
      if (kurs && seen.insert(kurs->Kuerzel).second)
        AddFachEintrag(Faecher_, kurs->Kuerzel, kurs->FachID);
    }
  }
}

void TFachMatrixFrame::BindFaecher() {
  ReleaseDataSource();
  FillFaecherListe();
  DataSource_ = new TFachDataSource(&Faecher_);
  Binding_ = true;
  BindWithoutFocus(grdFaecher, DataSource_);
  Binding_ = false;
}

void TFachMatrixFrame::RebuildFaecher() {
  BindFaecher();
  // Selected explicitly: a focus event does not come when the list is empty
  // or the first row was focused already.
  Binding_ = true;
  grdFaecher->FocusFirst();
  Binding_ = false;
  SelectFocusedFach();
}

void TFachMatrixFrame::grdFaecherViewFocusedRecordChanged() {
  if (Binding_) return;
  SelectFocusedFach();
}

void TFachMatrixFrame::ShowNoFach() {
  Fach_ = -1;
  FachHeaderLabel->setText(NoSubjectCaption_);
  FachLeistungenFrame->ClearKurse();
  FachLeistungenFrame->BindKurse();
}

void TFachMatrixFrame::SelectFocusedFach() {
  const int record = grdFaecher->FocusedRecordIndex();
  if (record < 0 || record >= static_cast<int>(Faecher_.size())) {
    ShowNoFach();
    return;
  }
  // A grade still being typed belongs to the courses shown so far.
  FachLeistungenFrame->grdLeistungen->PostEditor();
  const TFachEintrag& entry = Faecher_[static_cast<size_t>(record)];
  Fach_ = entry.FachID;
  FachHeaderLabel->setText(Cp1252ToQString(entry.Kuerzel));
  FillKurse();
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
        if (kurs && kurs->FachID == Fach_) FachLeistungenFrame->AddKurs(student, kurs);
      }
    }
  }
  FachLeistungenFrame->BindKurse();
}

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
  FachLeistungenFrame->ApplyColumnSettings(nullptr);
  BindFaecher();
  ShowNoFach();
}

bool TKlassenFaecherMatrixFrame::Includes(const TSchueler& schueler) const {
  return Klasse_ && schueler.IDKlasse == Klasse_->ID;
}

void TKlassenFaecherMatrixFrame::SetKlasse(TKlasse* klasse) {
  PostEdits();
  Klasse_ = klasse;
  RebuildFaecher();
  btnBeurteilung->setVisible(BeurteilungEditable(klasse));
  lblHeader->setText(klasse ? Cp1252ToQString(klasse->Kuerzel) : QString());
}

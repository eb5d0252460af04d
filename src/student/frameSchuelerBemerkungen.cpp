/*
 * Shows one student's report-card remarks in a grid bound to that student's remark list, with
 * buttons to add, edit, delete and delete all. SetSchueler rebinds the grid and leaves no row
 * focused. Each button handler changes the list through the undo history, calls RefreshGrid so the
 * source tells the grid, and marks the data modified. UpdateButtons derives every button's enabled
 * state from the current student and the focused row, and runs after each change, on a focus
 * change and after an undo or redo. The column layout is loaded from and saved to StorageSection.
 */
#include "student/frameSchuelerBemerkungen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "grading/GridDataSources.h"
#include "student/StudentFrameParts.h"
#include "student/dialogZeugnisbemerkung.h"
#include "student/unitReportTexts.h"
#include "widgets/DataGrid.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/PlusCtrls.h"
#include "widgets/PlusMsgBox.h"
#include "widgets/moduleStorage.h"

TSchuelerBemerkungenFrame::TSchuelerBemerkungenFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("SchuelerBemerkungenFrame");

  Panel1 = new TPlusPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->SetCaption(QStringLiteral("Zeugnisbemerkungen"));
  Panel1->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel1->SetBevelOuter(TPanelBevel::bvNone);
  // The caption bar is 21 pixels high, or the font height plus 6 when that is more.
  Panel1->setFixedHeight(std::max(21, Panel1->fontMetrics().height() + 6));

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdBemerkungen = new TDataGrid(pnlGrid);
  grdBemerkungen->setObjectName("grdBemerkungen");
  DataSource_.SetGrid(grdBemerkungen);
  grdBemerkungen->Options().CellAutoHeight = true;
  grdBemerkungen->Options().RowSelect = true;  // remarks are edited whole, never by cell
  // Tabbing into the list chooses no remark; an arrow key or a click does.
  grdBemerkungen->Options().FocusPicksNoRow = true;
  // Position keeps width, visibility and sort order; Merkmal and Text also keep their group index.
  const unsigned persist = gpWidth | gpVisible | gpSortOrder;
  grdBemerkungen->AddColumn({.Name = "grdBemerkungenPosition",
                             .Caption = "Position",
                             .Alignment = Qt::AlignCenter,
                             .Width = 50,
                             .Groupable = false,
                             .Persist = persist});
  grdBemerkungen->AddColumn({.Name = "grdBemerkungenMerkmal",
                             .Caption = "Merkmal",
                             .Width = 50,
                             .Groupable = false,
                             .Persist = persist | gpGroupIndex});
  grdBemerkungen->AddColumn({.Name = "grdBemerkungenText",
                             .Caption = "Text",
                             .Editor = TGridEditor::Memo,
                             .Width = 265,
                             .Groupable = false,
                             .Persist = persist | gpGroupIndex});
  grdBemerkungen->ApplyOptions();
  grdBemerkungen->LoadColumnProperties(StorageSection);
  auto* gridLayout = new QVBoxLayout(pnlGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->addWidget(grdBemerkungen);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName("pnlButtons");
  // Captions are passed as UTF-8 because some contain umlauts; every button is at least 90 by 25
  // pixels.
  auto make = [this](QPushButton*& button, const char* name, const char* caption) {
    button = new QPushButton(QString::fromUtf8(caption), pnlButtons);
    button->setObjectName(name);
    SetMinimumButtonSize(button, 90, 25);
  };
  make(btnHinzufuegen, "btnHinzufuegen", "Hinzufügen");
  make(btnEditieren, "btnEditieren", "Editieren");
  make(btnLoeschen, "btnLoeschen", "Löschen");
  make(btnAllesLoeschen, "btnAllesLoeschen", "Alles löschen");
  auto* buttons = new QHBoxLayout(pnlButtons);
  buttons->setContentsMargins(0, 8, 0, 1);
  buttons->setSpacing(2);
  for (QPushButton* b : {btnHinzufuegen, btnEditieren, btnLoeschen, btnAllesLoeschen})
    buttons->addWidget(b);
  buttons->addStretch();
  setTabOrder(grdBemerkungen, btnHinzufuegen);
  setTabOrder(btnHinzufuegen, btnEditieren);
  setTabOrder(btnEditieren, btnLoeschen);
  setTabOrder(btnLoeschen, btnAllesLoeschen);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(pnlGrid, 1);
  layout->addWidget(pnlButtons);

  auto confirmation = [this](TMessageBox*& box, const char* name, const char* text) {
    box = new TMessageBox(this);
    box->setObjectName(name);
    box->SetButtons(TMessageBoxBtns::mbbYesNo);
    box->SetCaption(QStringLiteral("Bestätigen"));
    box->SetDefaultButton(2);
    box->SetIcon(TMessageBoxIcon::mbiQuestion);
    box->SetText(QString::fromUtf8(text));
  };
  confirmation(mbxCanDelete, "mbxCanDelete",
               "Möchten Sie die aktuelle Bemerkung wirklich löschen?");
  confirmation(mbxCanDeleteAll, "mbxCanDeleteAll",
               "Möchten Sie wirklich alle Bemerkungen löschen?");

  connect(btnHinzufuegen, &QPushButton::clicked, this,
          &TSchuelerBemerkungenFrame::btnHinzufuegenClick);
  connect(btnEditieren, &QPushButton::clicked, this, &TSchuelerBemerkungenFrame::btnEditierenClick);
  connect(btnLoeschen, &QPushButton::clicked, this, &TSchuelerBemerkungenFrame::btnLoeschenClick);
  connect(btnAllesLoeschen, &QPushButton::clicked, this,
          &TSchuelerBemerkungenFrame::btnAllesLoeschenClick);
  connect(grdBemerkungen, &TDataGrid::FocusedRecordChanged, this,
          &TSchuelerBemerkungenFrame::grdBemerkungenViewFocusedRecordChanged);
  // Enter or a double click on a remark edits it.
  connect(grdBemerkungen, &TDataGrid::RecordActivated, this,
          &TSchuelerBemerkungenFrame::grdBemerkungenViewDblClick);
  // An undo or redo may add or take remarks: the grid re-reads by itself,
  // the buttons follow.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this,
          &TSchuelerBemerkungenFrame::UpdateButtons);
  // No student is set yet, so this first call disables every button.
  UpdateButtons();
}

TSchuelerBemerkungenFrame::~TSchuelerBemerkungenFrame() {
  // The binding lets go of the source quietly as it goes.
  grdBemerkungen->SaveColumnProperties(StorageSection);
}

void TSchuelerBemerkungenFrame::SetDesignedTextWidth(int width) {
  // Only used while the store holds no width for the text column, so a width the user has set
  // always wins over the host's default.
  if (!StorageModule().ValueExists(StorageSection, QStringLiteral("grdBemerkungenText.Width")))
    grdBemerkungen->SetColumnWidth(grdBemerkungen->ColumnByName("grdBemerkungenText"), width);
}

void TSchuelerBemerkungenFrame::SetSchueler(TSchueler* schueler) {
  // The student is stored before the release, so the old list is let go even when the new student
  // is nullptr.
  Schueler_ = schueler;
  ReleaseDataSource();
  if (Schueler_ && Schueler_->Bemerkungen) {
    DataSource_.Bind(std::make_unique<TBemerkungenDataSource>(Schueler_->Bemerkungen.get()));
    // No remark is chosen until the teacher chooses one: "Hinzufügen" then
    // puts the new remark at the front, and nothing can be edited or deleted
    // by mistake.
    grdBemerkungen->SetFocusedRecordIndex(-1);
    // Sized after binding, since the Merkmal column is fitted to the texts it now shows.
    StudentFrameParts::FitColumnToTexts(grdBemerkungen,
                                        grdBemerkungen->ColumnByName("grdBemerkungenMerkmal"));
  }
  // Also runs for nullptr or a student without a remark list, disabling everything then.
  UpdateButtons();
}

void TSchuelerBemerkungenFrame::ReleaseDataSource() { DataSource_.Release(); }

int TSchuelerBemerkungenFrame::FocusedRecordIndex() const {
  // Without a bound source the grid's own focus is ignored and -1 is returned.
  return DataSource_ ? grdBemerkungen->FocusedRecordIndex() : -1;
}

void TSchuelerBemerkungenFrame::UpdateButtons() {
  const bool focused = Schueler_ && FocusedRecordIndex() >= 0;
  // Without a student (a class without students) nothing can be added.
  btnHinzufuegen->setEnabled(Schueler_ && Schueler_->Bemerkungen);
  btnEditieren->setEnabled(focused);
  btnLoeschen->setEnabled(focused);
  // Delete all needs at least one remark, unlike delete, which needs a focused one.
  btnAllesLoeschen->setEnabled(Schueler_ && Schueler_->Bemerkungen &&
                               Schueler_->Bemerkungen->Count() > 0);
}

void TSchuelerBemerkungenFrame::RefreshGrid() {
  // With no source bound there is nothing to notify; the buttons are still brought up to date.
  if (DataSource_) DataSource_->NotifyChanged();
  UpdateButtons();
}

void TSchuelerBemerkungenFrame::btnHinzufuegenClick() {
  if (!Schueler_ || !Schueler_->Bemerkungen) return;
  // With no remark focused i is -1, so the new remark goes to index 0; with index 2 focused it
  // goes to 3 and is focused there.
  const int i = FocusedRecordIndex();
  TVelquinOwned<TBemerkung> remark(new TBemerkung);
  // Position goes through an int local because the dialog takes an int&; Merkmal and Text are
  // edited in the new remark directly.
  int position = remark->Position;
  // On Cancel nothing has been inserted; release() hands the remark over only after OK.
  if (!EditZeugnisbemerkung(position, remark->Merkmal, remark->Text, window())) return;
  remark->Position = position;
  // Right after the focused remark in list order, whatever the grid shows.
  InsertWithUndo(CurrentHistory(), *Schueler_->Bemerkungen, i + 1, remark.release(),
                 "Bemerkung hinzufügen");
  RefreshGrid();
  grdBemerkungen->SetFocusedRecordIndex(i + 1);
  // The focus just moved to the new remark, which enables edit and delete.
  UpdateButtons();
  MarkDataModified();
}

void TSchuelerBemerkungenFrame::btnEditierenClick() {
  const int i = FocusedRecordIndex();
  // Guards against a stale focus index from the grid after the list has shrunk.
  if (i < 0 || !Schueler_ || i >= Schueler_->Bemerkungen->Count()) return;
  TBemerkung* remark = Schueler_->Bemerkungen->Items(i);
  if (!remark) return;
  int position = remark->Position;
  // The dialog works on copies, so Cancel leaves the remark untouched.
  std::string merkmal = remark->Merkmal, text = remark->Text;
  if (!EditZeugnisbemerkung(position, merkmal, text, window())) return;
  bool changed = false;
  {
    // The three field changes form one undo step; the scope closes the group before the data is
    // marked modified.
    TEditGroup step(CurrentHistory(), "Bemerkung ändern");
    // Each SetWithUndo reports whether it changed the field; the results are combined with OR so
    // one real change is enough.
    changed |=
        SetWithUndo(CurrentHistory(), remark->Position, int32_t(position), "Position ändern");
    changed |= SetWithUndo(CurrentHistory(), remark->Merkmal, merkmal, "Merkmal ändern");
    changed |= SetWithUndo(CurrentHistory(), remark->Text, text, "Text ändern");
  }
  // "OK" without a change stores nothing.
  if (changed) MarkDataModified();
  RefreshGrid();
}

void TSchuelerBemerkungenFrame::btnLoeschenClick() {
  const int i = FocusedRecordIndex();
  if (i < 0 || !Schueler_ || i >= Schueler_->Bemerkungen->Count()) return;
  // Nothing is removed unless the teacher answers yes.
  if (mbxCanDelete->Execute() != TMessageBox::IDYES) return;
  RemoveWithUndo(CurrentHistory(), *Schueler_->Bemerkungen, i, "Bemerkung löschen");
  RefreshGrid();
  // The focus stays in the list: on the remark that followed, or the last.
  grdBemerkungen->SetFocusedRecordIndex(std::min(i, Schueler_->Bemerkungen->Count() - 1));
  UpdateButtons();
  MarkDataModified();
}

void TSchuelerBemerkungenFrame::btnAllesLoeschenClick() {
  if (!Schueler_ || !Schueler_->Bemerkungen || Schueler_->Bemerkungen->Count() == 0) return;
  if (mbxCanDeleteAll->Execute() != TMessageBox::IDYES) return;
  {
    // One step for the teacher: undo brings all of them back.
    TEditGroup step(CurrentHistory(), "Alle Bemerkungen löschen");
    // Always removes the first remark until none is left, refreshing after each removal so the
    // grid's rows match the shrinking list at every step.
    while (Schueler_->Bemerkungen->Count() > 0) {
      RemoveWithUndo(CurrentHistory(), *Schueler_->Bemerkungen, 0, "Bemerkung löschen");
      RefreshGrid();
    }
  }
  // The last RefreshGrid has already disabled the buttons for the empty list.
  MarkDataModified();
}

// Edit and delete follow whether a remark is focused.
void TSchuelerBemerkungenFrame::grdBemerkungenViewFocusedRecordChanged() { UpdateButtons(); }

// Activation runs the same path as the Edit button, including its index check.
void TSchuelerBemerkungenFrame::grdBemerkungenViewDblClick() { btnEditierenClick(); }

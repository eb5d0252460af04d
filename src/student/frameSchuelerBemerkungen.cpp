#include "student/frameSchuelerBemerkungen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "datafile/unitData.h"
#include "student/dialogZeugnisbemerkung.h"
#include "widgets/PlusCtrls.h"
#include "widgets/PlusMsgBox.h"

TSchuelerBemerkungenFrame::TSchuelerBemerkungenFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("SchuelerBemerkungenFrame");

  Panel1 = new TPlusPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->SetCaption(QStringLiteral("Zeugnisbemerkungen"));
  Panel1->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Panel1->SetBevelOuter(TPanelBevel::bvNone);
  Panel1->setFixedHeight(std::max(21, Panel1->fontMetrics().height() + 6));

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  grdBemerkungen = nullptr;  // interim: the list comes with the shared grid

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName("pnlButtons");
  auto make = [this](QPushButton*& button, const char* name, const char* caption) {
    button = new QPushButton(QString::fromUtf8(caption), pnlButtons);
    button->setObjectName(name);
    button->setMinimumSize(std::max(90, button->sizeHint().width()),
                           std::max(25, button->sizeHint().height()));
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
  UpdateButtons();
}

TSchuelerBemerkungenFrame::~TSchuelerBemerkungenFrame() { ReleaseDataSource(); }

void TSchuelerBemerkungenFrame::SetSchueler(TSchueler* schueler) {
  Schueler_ = schueler;
  ReleaseDataSource();
  UpdateButtons();
}

void TSchuelerBemerkungenFrame::ReleaseDataSource() {}

int TSchuelerBemerkungenFrame::FocusedRecordIndex() const { return -1; }

void TSchuelerBemerkungenFrame::UpdateButtons() {
  const bool focused = Schueler_ && FocusedRecordIndex() >= 0;
  btnEditieren->setEnabled(focused);
  btnLoeschen->setEnabled(focused);
  btnAllesLoeschen->setEnabled(Schueler_ && Schueler_->Bemerkungen &&
                               Schueler_->Bemerkungen->Count() > 0);
}

void TSchuelerBemerkungenFrame::RefreshGrid() { UpdateButtons(); }

void TSchuelerBemerkungenFrame::btnHinzufuegenClick() {}
void TSchuelerBemerkungenFrame::btnEditierenClick() {}
void TSchuelerBemerkungenFrame::btnLoeschenClick() {}
void TSchuelerBemerkungenFrame::btnAllesLoeschenClick() {}
void TSchuelerBemerkungenFrame::grdBemerkungenViewFocusedRecordChanged() { UpdateButtons(); }
void TSchuelerBemerkungenFrame::grdBemerkungenViewDblClick() { btnEditierenClick(); }

/*
 * Shows one student's report-card data on two tabs: the grades frame, and a "Weitere Daten" tab
 * holding the details frame beside the remarks frame. The navigation header steps through the open
 * file's student list, and every button first posts any grid edit still open. ShowSchueler passes
 * the student and the class's column settings to each sub-frame. ChosenCard_ remembers the tab the
 * teacher picked, and SwitchingCards_ stops tab changes made by code from overwriting it.
 * CommitFrames and ReleaseFrames forward saving and teardown to the sub-frames.
 */
#include "student/frameSchuelerZeugnisdaten.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "student/StudentFrameParts.h"
#include "student/frameSchuelerBemerkungen.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "widgets/DataGrid.h"
#include "widgets/NavigationHeader.h"
#include "widgets/PageKeys.h"
#include "widgets/TextCodec.h"
#include "widgets/modulExport.h"

using namespace StudentFrameParts;

namespace {
// Least width of the details column on the "Weitere Daten" tab.
constexpr int WeitereDatenWidth = 201;
}  // namespace

TSchuelerZeugnisdatenFrame::TSchuelerZeugnisdatenFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerZeugnisdaten");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateHeader();
  layout->addWidget(Header_);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setDocumentMode(true);
  layout->addWidget(PageControl, 1);

  tshLeistungen = new QWidget;
  tshLeistungen->setObjectName("tshLeistungen");
  auto* leistungen = new QVBoxLayout(tshLeistungen);
  leistungen->setContentsMargins(0, 0, 0, 0);
  frmSchuelerLeistungen = new TSchuelerLeistungenFrame(tshLeistungen);
  leistungen->addWidget(frmSchuelerLeistungen);
  PageControl->addTab(tshLeistungen, QStringLiteral(" Leistungen "));

  tshBemerkungen = new QWidget;
  tshBemerkungen->setObjectName("tshBemerkungen");
  auto* weitere = new QHBoxLayout(tshBemerkungen);
  weitere->setContentsMargins(0, 0, 0, 0);
  weitere->setSpacing(0);
  pnlWeitereDaten = new QWidget(tshBemerkungen);
  pnlWeitereDaten->setObjectName("pnlWeitereDaten");
  auto* details = new QVBoxLayout(pnlWeitereDaten);
  details->setContentsMargins(0, 0, 0, 0);
  frmSchuelerZeugnisdetails = new TSchuelerZeugnisdetailsFrame(pnlWeitereDaten);
  frmSchuelerZeugnisdetails->SetZeugnisdatenEmbedding();
  details->addWidget(frmSchuelerZeugnisdetails);
  // Fixed at the larger of 201 and the details frame's size hint: a hint of 240 gives 240, a hint
  // of 180 gives 201. The remarks panel, added with stretch 1, takes the rest of the width.
  pnlWeitereDaten->setFixedWidth(
      std::max(WeitereDatenWidth, frmSchuelerZeugnisdetails->sizeHint().width()));
  weitere->addWidget(pnlWeitereDaten);
  pnlBemerkungen = new QWidget(tshBemerkungen);
  pnlBemerkungen->setObjectName("pnlBemerkungen");
  auto* remarks = new QVBoxLayout(pnlBemerkungen);
  remarks->setContentsMargins(0, 0, 0, 0);
  frmSchuelerBemerkungen = new TSchuelerBemerkungenFrame(pnlBemerkungen);
  // This page is wider than the class matrix's: the text gets more room
  // until the teacher sets a width of his own.
  frmSchuelerBemerkungen->SetDesignedTextWidth(287);
  remarks->addWidget(frmSchuelerBemerkungen);
  weitere->addWidget(pnlBemerkungen, 1);
  PageControl->addTab(tshBemerkungen, QStringLiteral(" Weitere Daten"));

  connect(PageControl, &QTabWidget::currentChanged, this,
          &TSchuelerZeugnisdatenFrame::PageControlChange);
  // The page-key callback moves focus into whichever card is shown, through FocusCard.
  InstallPageKeys(this, PageControl, PageKeys::Cards, [this](QWidget*) { FocusCard(); });
}

// On the grades tab focus goes to the grid; on any other tab it goes to the details frame.
void TSchuelerZeugnisdatenFrame::FocusCard() {
  if (PageControl->currentWidget() == tshLeistungen) {
    frmSchuelerLeistungen->grdLeistungen->setFocus(Qt::TabFocusReason);
  } else {
    frmSchuelerZeugnisdetails->setFocus(Qt::TabFocusReason);
  }
}

TSchuelerZeugnisdatenFrame::~TSchuelerZeugnisdatenFrame() = default;

void TSchuelerZeugnisdatenFrame::CreateHeader() {
  // The header is shared navigation UI; its parts are copied into members so the rest of this
  // frame can use them directly.
  Header_ = new TNavigationHeader(this, TNavigationHeader::Students, this);
  Header_->SetTitleFont(HeaderFont());
  Header_->SetButtonsMinimumWidth(390);
  pnlHeader = Header_->pnlHeader;
  lblHeader = Header_->lblHeader;
  pnlHeaderSmallButtons = Header_->pnlHeaderSmallButtons;
  btnBeurteilung = Header_->btnBeurteilung;
  btnExcelExport = Header_->btnExcelExport;
  btnFirst = Header_->btnFirst;
  btnPrior = Header_->btnPrior;
  btnNext = Header_->btnNext;
  btnLast = Header_->btnLast;
  shpHeader = Header_->shpHeader;
  pnlHeaderLargeButtons = Header_->pnlHeaderLargeButtons;
  // The large-button row holds a stretching label and a spacer panel fixed at 142 pixels.
  auto* large = new QHBoxLayout(pnlHeaderLargeButtons);
  large->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel(pnlHeaderLargeButtons);
  Label1->setObjectName("Label1");
  Label1->setFont(HeaderFont());
  large->addWidget(Label1, 1);
  Panel2 = new QWidget(pnlHeaderLargeButtons);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedWidth(142);
  large->addWidget(Panel2);

  connect(btnFirst, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnFirstClick);
  connect(btnPrior, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnPriorClick);
  connect(btnNext, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnNextClick);
  connect(btnLast, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnLastClick);
  connect(btnExcelExport, &QToolButton::clicked, this,
          &TSchuelerZeugnisdatenFrame::btnExcelExportClick);
  connect(btnBeurteilung, &QToolButton::clicked, this,
          &TSchuelerZeugnisdatenFrame::btnBeurteilungClick);
}

// Resets to the grades tab with no class, so the grid shows the configured columns before any
// student is shown.
void TSchuelerZeugnisdatenFrame::Initialize() {
  PageControl->setCurrentWidget(tshLeistungen);
  // Set explicitly, because the setCurrentWidget call above changes ChosenCard_ only when the
  // current tab actually changes.
  ChosenCard_ = tshLeistungen;
  frmSchuelerLeistungen->ApplyColumnSettings(nullptr);
  frmSchuelerZeugnisdetails->Reset();
  frmSchuelerZeugnisdetails->HideFieldsBySettings();
}

void TSchuelerZeugnisdatenFrame::ShowSchueler(TSchueler* schueler) {
  // With no student or no open file nothing changes, and the previous student stays shown.
  if (!schueler || !CurrentFile) return;
  Schueler_ = schueler;
  frmSchuelerLeistungen->SetSchueler(schueler);
  // KlasseOf may give nullptr, which ApplyColumnSettings accepts as "no class".
  const TKlasse* klasse = KlasseOf(schueler);
  frmSchuelerLeistungen->ApplyColumnSettings(klasse);
  btnBeurteilung->setVisible(BeurteilungEditable(klasse));
  frmSchuelerBemerkungen->SetSchueler(schueler);
  frmSchuelerZeugnisdetails->SetSchueler(schueler);
  lblHeader->setText(Cp1252ToQString(schueler->Vorname) + QLatin1Char(' ') +
                     Cp1252ToQString(schueler->Nachname));
  {
    // Hiding the shown tab moves to the other; that is no choice of the
    // teacher's.
    const QScopedValueRollback<bool> switching(SwitchingCards_, true);
    // The tab is hidden only for LehrerTyp 1 when the file turns Weitere Daten off. LehrerTyp 1
    // with VisibleWeitereDaten false hides it; any other LehrerTyp shows it.
    PageControl->setTabVisible(PageControl->indexOf(tshBemerkungen),
                               !(schueler->LehrerTyp == 1 && !CurrentFile->VisibleWeitereDaten));
  }
  // Emitted only after every sub-frame holds the new student.
  emit SchuelerShown(schueler);
}

void TSchuelerZeugnisdatenFrame::PostGridEdit() { frmSchuelerLeistungen->PostGridEdit(); }

void TSchuelerZeugnisdatenFrame::CommitFrames() {
  // The open grid edit is posted first, then the details, then the lower-panel editors of the
  // grades frame.
  PostGridEdit();
  frmSchuelerZeugnisdetails->Commit();
  frmSchuelerLeistungen->CommitEditors();
}

void TSchuelerZeugnisdatenFrame::ReleaseFrames() {
  // Only these two sub-frames hold data sources.
  frmSchuelerLeistungen->ReleaseDataSource();
  frmSchuelerBemerkungen->ReleaseDataSource();
}

int TSchuelerZeugnisdatenFrame::ShownIndex() const {
  // -1 when no student is shown or no file is open; the navigation buttons rely on this value.
  if (!Schueler_ || !CurrentFile) return -1;
  return CurrentFile->SchuelerListe->IndexOf(Schueler_);
}

void TSchuelerZeugnisdatenFrame::ShowIndex(int index) {
  const TSchuelerListe& liste = *CurrentFile->SchuelerListe;
  // An index outside the list is ignored.
  if (index < 0 || index >= liste.Count()) return;
  ShowSchueler(liste.Items(index));
}

void TSchuelerZeugnisdatenFrame::btnFirstClick() {
  // Posting first makes a pending cell edit reach the current student's course before another
  // student is loaded.
  PostGridEdit();
  if (CurrentFile && CurrentFile->SchuelerListe->Count() > 0) ShowIndex(0);
}

void TSchuelerZeugnisdatenFrame::btnPriorClick() {
  PostGridEdit();
  const int i = ShownIndex();
  // With i of -1 or 0 nothing happens.
  if (i > 0) ShowIndex(i - 1);
}

void TSchuelerZeugnisdatenFrame::btnNextClick() {
  PostGridEdit();
  if (!CurrentFile) return;
  // With no student shown this is the first student.
  const int i = ShownIndex();
  // With 5 students and i = 4, 4 < 4 fails and the view stays. With an empty list, -1 < -1 also
  // fails.
  if (i < CurrentFile->SchuelerListe->Count() - 1) ShowIndex(i + 1);
}

void TSchuelerZeugnisdatenFrame::btnLastClick() {
  PostGridEdit();
  if (CurrentFile && CurrentFile->SchuelerListe->Count() > 0)
    ShowIndex(CurrentFile->SchuelerListe->Count() - 1);
}

void TSchuelerZeugnisdatenFrame::btnExcelExportClick() {
  PostGridEdit();
  // Exports the grades grid, which is why the button is hidden on the other tab.
  ExportList(frmSchuelerLeistungen->grdLeistungen);
}

void TSchuelerZeugnisdatenFrame::btnBeurteilungClick() {
  PostGridEdit();
  frmSchuelerLeistungen->EditBeurteilung();
}

void TSchuelerZeugnisdatenFrame::ShowChosenCard() {
  // Falls back to the grades tab when nothing was chosen, or when the chosen tab is hidden for
  // this student.
  QWidget* card = ChosenCard_ ? ChosenCard_ : tshLeistungen;
  if (!PageControl->isTabVisible(PageControl->indexOf(card))) card = tshLeistungen;
  // Guarded, so a forced fallback keeps the teacher's earlier choice for the next student.
  const QScopedValueRollback<bool> switching(SwitchingCards_, true);
  PageControl->setCurrentWidget(card);
}

void TSchuelerZeugnisdatenFrame::PageControlChange() {
  // Only a switch the teacher made updates the remembered tab.
  if (!SwitchingCards_) ChosenCard_ = PageControl->currentWidget();
  btnExcelExport->setVisible(PageControl->currentWidget() != tshBemerkungen);
}

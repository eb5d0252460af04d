#include "student/frameSchuelerZeugnisdaten.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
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
#include "widgets/TextCodec.h"
#include "widgets/ViewShortcuts.h"
#include "widgets/modulExport.h"

using namespace StudentFrameParts;

namespace {
constexpr int WeitereDatenWidth = 201;

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption,
                        const QIcon& icon, int designWidth, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setToolTip(hint);
  if (caption.isEmpty()) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(23, 23);
  } else {
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setMinimumWidth(std::max(designWidth, button->sizeHint().width()));
    button->setMinimumHeight(24);
  }
  // A hidden button keeps its place, so the others do not move.
  QSizePolicy policy = button->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  button->setSizePolicy(policy);
  return button;
}
}  // namespace

TSchuelerZeugnisdatenFrame::TSchuelerZeugnisdatenFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerZeugnisdaten");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateHeader();
  layout->addWidget(pnlHeader);

  shpHeader = HeaderLine(this);
  layout->addWidget(shpHeader);

  pnlHeaderLargeButtons = new QWidget(this);
  pnlHeaderLargeButtons->setObjectName("pnlHeaderLargeButtons");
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
  pnlHeaderLargeButtons->setFixedHeight(LargeButtonsHeight);
  layout->addWidget(pnlHeaderLargeButtons);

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
  pnlWeitereDaten->setFixedWidth(
      std::max(WeitereDatenWidth, frmSchuelerZeugnisdetails->sizeHint().width()));
  weitere->addWidget(pnlWeitereDaten);
  pnlBemerkungen = new QWidget(tshBemerkungen);
  pnlBemerkungen->setObjectName("pnlBemerkungen");
  auto* remarks = new QVBoxLayout(pnlBemerkungen);
  remarks->setContentsMargins(0, 0, 0, 0);
  frmSchuelerBemerkungen = new TSchuelerBemerkungenFrame(pnlBemerkungen);
  remarks->addWidget(frmSchuelerBemerkungen);
  weitere->addWidget(pnlBemerkungen, 1);
  PageControl->addTab(tshBemerkungen, QStringLiteral(" Weitere Daten"));

  connect(PageControl, &QTabWidget::currentChanged, this,
          &TSchuelerZeugnisdatenFrame::PageControlChange);
}

TSchuelerZeugnisdatenFrame::~TSchuelerZeugnisdatenFrame() = default;

void TSchuelerZeugnisdatenFrame::CreateHeader() {
  pnlHeader = new QWidget(this);
  pnlHeader->setObjectName("pnlHeader");
  auto* header = new QHBoxLayout(pnlHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  lblHeader = new QLabel(pnlHeader);
  lblHeader->setObjectName("lblHeader");
  lblHeader->setFont(HeaderFont());
  lblHeader->setTextFormat(Qt::PlainText);
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->addWidget(lblHeader, 1);

  pnlHeaderSmallButtons = new QWidget(pnlHeader);
  pnlHeaderSmallButtons->setObjectName("pnlHeaderSmallButtons");
  auto* buttons = new QHBoxLayout(pnlHeaderSmallButtons);
  buttons->setContentsMargins(21, 1, 0, 0);
  buttons->setSpacing(0);
  QStyle* s = style();
  btnBeurteilung = FlatButton(
      pnlHeaderSmallButtons, "btnBeurteilung", QStringLiteral("Beurteilung editieren..."),
      s->standardIcon(QStyle::SP_FileDialogDetailedView), 143,
      QStringLiteral("Beurteilung des markierten Fachs editieren (Strg+B)"));
  btnExcelExport =
      FlatButton(pnlHeaderSmallButtons, "btnExcelExport", QStringLiteral("Export nach Excel..."),
                 s->standardIcon(QStyle::SP_DialogSaveButton), 130,
                 QStringLiteral("Die Notenliste exportieren (Strg+E)"));
  btnFirst = FlatButton(pnlHeaderSmallButtons, "btnFirst", {},
                        s->standardIcon(QStyle::SP_MediaSkipBackward), 23,
                        QStringLiteral("Erster Schüler (Alt+Pos1)"));
  btnPrior =
      FlatButton(pnlHeaderSmallButtons, "btnPrior", {}, s->standardIcon(QStyle::SP_ArrowLeft), 23,
                 QStringLiteral("Vorheriger Schüler (Alt+Pfeil links)"));
  btnNext = FlatButton(pnlHeaderSmallButtons, "btnNext", {}, s->standardIcon(QStyle::SP_ArrowRight),
                       23, QStringLiteral("Nächster Schüler (Alt+Pfeil rechts)"));
  btnLast =
      FlatButton(pnlHeaderSmallButtons, "btnLast", {}, s->standardIcon(QStyle::SP_MediaSkipForward),
                 23, QStringLiteral("Letzter Schüler (Alt+Ende)"));
  buttons->addWidget(btnBeurteilung);
  buttons->addWidget(btnExcelExport);
  buttons->addSpacing(1);
  for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast}) buttons->addWidget(b);
  buttons->addSpacing(3);
  pnlHeaderSmallButtons->setMinimumWidth(std::max(390, pnlHeaderSmallButtons->sizeHint().width()));
  header->addWidget(pnlHeaderSmallButtons);
  pnlHeader->setFixedHeight(std::max({HeaderHeight, QFontMetrics(HeaderFont()).height() + 6,
                                      btnBeurteilung->sizeHint().height() + 2}));

  connect(btnFirst, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnFirstClick);
  connect(btnPrior, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnPriorClick);
  connect(btnNext, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnNextClick);
  connect(btnLast, &QToolButton::clicked, this, &TSchuelerZeugnisdatenFrame::btnLastClick);
  connect(btnExcelExport, &QToolButton::clicked, this,
          &TSchuelerZeugnisdatenFrame::btnExcelExportClick);
  connect(btnBeurteilung, &QToolButton::clicked, this,
          &TSchuelerZeugnisdatenFrame::btnBeurteilungClick);

  // The grid keeps Tab for its cells, so the buttons have keys of their own.
  const std::pair<QKeySequence, QToolButton*> keys[] = {
      {QKeySequence(Qt::ALT | Qt::Key_Home), btnFirst},
      {QKeySequence(Qt::ALT | Qt::Key_Left), btnPrior},
      {QKeySequence(Qt::ALT | Qt::Key_Right), btnNext},
      {QKeySequence(Qt::ALT | Qt::Key_End), btnLast},
      {QKeySequence(Qt::CTRL | Qt::Key_B), btnBeurteilung}};
  for (const auto& [key, button] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isVisible() && button->isEnabled()) button->click();
    });
  }
  // Text editors of the frame would take Ctrl+E as "end of line".
  BindViewShortcut(this, btnExcelExport, QKeySequence(Qt::CTRL | Qt::Key_E));
}

void TSchuelerZeugnisdatenFrame::Initialize() {
  PageControl->setCurrentWidget(tshLeistungen);
  frmSchuelerLeistungen->ApplyColumnSettings(nullptr);
  frmSchuelerZeugnisdetails->Reset();
  frmSchuelerZeugnisdetails->HideFieldsBySettings();
}

void TSchuelerZeugnisdatenFrame::ShowSchueler(TSchueler* schueler) {
  if (!schueler || !CurrentFile) return;
  Schueler_ = schueler;
  frmSchuelerLeistungen->SetSchueler(schueler);
  const TKlasse* klasse = KlasseOf(schueler);
  frmSchuelerLeistungen->ApplyColumnSettings(klasse);
  btnBeurteilung->setVisible(BeurteilungEditable(klasse));
  frmSchuelerBemerkungen->SetSchueler(schueler);
  frmSchuelerZeugnisdetails->SetSchueler(schueler);
  lblHeader->setText(Cp1252ToQString(schueler->Vorname) + QLatin1Char(' ') +
                     Cp1252ToQString(schueler->Nachname));
  PageControl->setTabVisible(PageControl->indexOf(tshBemerkungen),
                             !(schueler->LehrerTyp == 1 && !CurrentFile->VisibleWeitereDaten));
  emit SchuelerShown(schueler);
}

void TSchuelerZeugnisdatenFrame::PostGridEdit() { frmSchuelerLeistungen->PostGridEdit(); }

void TSchuelerZeugnisdatenFrame::CommitFrames() {
  PostGridEdit();
  frmSchuelerZeugnisdetails->Commit();
  frmSchuelerLeistungen->CommitEditors();
}

void TSchuelerZeugnisdatenFrame::ReleaseFrames() {
  // The lower panel too: otherwise the last student's qualification,
  // promotion and dates would never reach the file.
  CommitFrames();
  frmSchuelerLeistungen->ReleaseDataSource();
  frmSchuelerBemerkungen->ReleaseDataSource();
}

int TSchuelerZeugnisdatenFrame::ShownIndex() const {
  if (!Schueler_ || !CurrentFile) return -1;
  return CurrentFile->SchuelerListe->IndexOf(Schueler_);
}

void TSchuelerZeugnisdatenFrame::ShowIndex(int index) {
  const TSchuelerListe& liste = *CurrentFile->SchuelerListe;
  if (index < 0 || index >= liste.Count()) return;
  ShowSchueler(liste.Items(index));
}

void TSchuelerZeugnisdatenFrame::btnFirstClick() {
  PostGridEdit();
  if (CurrentFile && CurrentFile->SchuelerListe->Count() > 0) ShowIndex(0);
}

void TSchuelerZeugnisdatenFrame::btnPriorClick() {
  PostGridEdit();
  const int i = ShownIndex();
  if (i > 0) ShowIndex(i - 1);
}

void TSchuelerZeugnisdatenFrame::btnNextClick() {
  PostGridEdit();
  if (!CurrentFile) return;
  // With no student shown this is the first student.
  const int i = ShownIndex();
  if (i < CurrentFile->SchuelerListe->Count() - 1) ShowIndex(i + 1);
}

void TSchuelerZeugnisdatenFrame::btnLastClick() {
  PostGridEdit();
  if (CurrentFile && CurrentFile->SchuelerListe->Count() > 0)
    ShowIndex(CurrentFile->SchuelerListe->Count() - 1);
}

void TSchuelerZeugnisdatenFrame::btnExcelExportClick() {
  PostGridEdit();
  ExportList(frmSchuelerLeistungen->grdLeistungen);
}

void TSchuelerZeugnisdatenFrame::btnBeurteilungClick() {
  PostGridEdit();
  frmSchuelerLeistungen->EditBeurteilung();
}

void TSchuelerZeugnisdatenFrame::PageControlChange() {
  btnExcelExport->setVisible(PageControl->currentWidget() != tshBemerkungen);
}

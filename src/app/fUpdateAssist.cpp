/*
 * Runs the update wizard: five pages on a stacked widget (welcome, download, ready, error and
 * manual), each with a gradient header band and a column of texts, above a row of navigation
 * buttons. RunUpdateAssistant first asks the update manager whether an update exists and whether
 * it can install it, then shows the wizard modally. "Weiter" runs the download on the UI thread;
 * the manager's progress callback updates the bar, pumps events and reads Abort_, which
 * "Abbrechen" and the close box set. The dialog ends Accepted only when "Starten" handed the setup
 * program over.
 */
#include "app/fUpdateAssist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>

#include "widgets/DialogSeams.h"
#include "widgets/FormFit.h"
#include "widgets/VelquinMsgBox.h"
#include "widgets/VelquinPanels.h"

namespace {

// The client size given to FitFixedSize at the end of the constructor.
constexpr int ClientWidth = 493;
constexpr int ClientHeight = 363;
// Minimum height of each page's header band.
constexpr int HeaderHeight = 57;
// The texts begin 32 from the left and 35 below the header; the widest
// ends 28 from the right.
constexpr int TextLeft = 32;
constexpr int TextTop = 35;
constexpr int TextRight = 28;

// The page's texts stand in a column at the left of the page, below its
// header, at the gaps AddText was given; each wrapped text has at least the
// size it was given and grows to its lines.
QVBoxLayout* TextColumn(QWidget* page) {
  // findChild searches recursively, so it finds the text layout that AddPage nested inside the
  // page's own column. The page must come from AddPage, which names exactly one layout
  // "TextColumn"; for any other page this returns null.
  return page->findChild<QVBoxLayout*>(QStringLiteral("TextColumn"));
}

QLabel* AddText(QWidget* page, const char* name, const QString& text, int gap, int width = 0,
                int height = 0) {
  auto* label = new QLabel(text, page);
  label->setObjectName(QLatin1String(name));
  QVBoxLayout* column = TextColumn(page);
  column->addSpacing(gap);
  // Only a text given a width wraps; the others, such as the short click hints, keep their natural
  // single-line size.
  if (width > 0) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addLayout(AtLeast(label, QSize(width, height)));
  } else {
    column->addWidget(label);
  }
  return label;
}

QPixmap HeaderPicture(QStyle::StandardPixmap kind) {
  // The current style's standard icon rendered at 32×32, the fixed size of the header's picture
  // label.
  return QApplication::style()->standardIcon(kind).pixmap(32, 32);
}

}  // namespace

TUpdateAssistForm::TUpdateAssistForm(QWidget* parent)
    : TVelquinForm(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      Manager_(std::make_unique<TVelquinUpdateManager>(std::string(GradeluxUpdateProductName))) {
  setObjectName(QStringLiteral("UpdateAssistForm"));
  setWindowTitle(QStringLiteral("Update-Assistent"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  SetStorageKey(QStringLiteral("UpdateAssist"));
  SetStorePlacement(true);
  SetStoreComponents(false);

  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));

  // Gaps are from the bottom of the text above (the header for the first).
  WelcomeTabSheet = AddPage("WelcomeTabSheet", QStringLiteral("Update verfügbar"),
                            HeaderPicture(QStyle::SP_MessageBoxInformation));
  AddText(WelcomeTabSheet, "WelcomeInfo",
          QStringLiteral("Eine neue Version von Gradelux 6 steht zum Download bereit. Dieser "
                         "Assistent hilft Ihnen dabei, das Update herunterzuladen und "
                         "auszuführen."),
          TextTop, 401, 39);
  AddText(WelcomeTabSheet, "lblWelcomeInfo2",
          QStringLiteral("Klicken Sie auf \"Weiter\", um fortzufahren."), 9);

  DownloadTabSheet = AddPage("DownloadTabSheet", QStringLiteral("Update wird geladen"),
                             HeaderPicture(QStyle::SP_ArrowDown));
  AddText(DownloadTabSheet, "DownloadInfo",
          QStringLiteral("Bitte warten Sie, während das Update für Gradelux 6 heruntergeladen "
                         "wird."),
          TextTop, 433, 33);
  // Kept as a member so that DownloadProgress can replace the connection text once reports arrive.
  ProgressLabel = AddText(DownloadTabSheet, "ProgressLabel",
                          QStringLiteral("Verbindung mit Server aufbauen..."), 19);
  ProgressBar = new QProgressBar(DownloadTabSheet);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setMinimumWidth(421);
  ProgressBar->setFixedHeight(17);
  ProgressBar->setTextVisible(false);
  ProgressBar->setValue(0);
  QPalette barPalette = ProgressBar->palette();
  barPalette.setColor(QPalette::Highlight, QColor(40, 211, 0));
  ProgressBar->setPalette(barPalette);
  TextColumn(DownloadTabSheet)->addSpacing(7);
  TextColumn(DownloadTabSheet)->addWidget(ProgressBar);

  ReadyTabSheet = AddPage("ReadyTabSheet", QStringLiteral("Update bereit"),
                          HeaderPicture(QStyle::SP_DialogApplyButton));
  AddText(ReadyTabSheet, "ReadyInfo",
          QStringLiteral("Das Update für Gradelux 6 wurde erfolgreich heruntergeladen und kann "
                         "nun gestartet werden."),
          TextTop, 425, 29);
  AddText(ReadyTabSheet, "lblFtpReadyInfo2", QStringLiteral("Klicken Sie auf \"Starten\"."), 19);

  ErrorTabSheet = AddPage("ErrorTabSheet", QStringLiteral("Fehler"),
                          HeaderPicture(QStyle::SP_MessageBoxCritical));
  AddText(ErrorTabSheet, "ErrorInfo",
          QStringLiteral("Beim Herunterladen des Updates von Gradelux 6 trat der folgende "
                         "Fehler auf:"),
          TextTop, 421, 29);
  lblErrorMessage = AddText(ErrorTabSheet, "lblErrorMessage", QString(), 7, 433, 53);
  QFont bold = lblErrorMessage->font();
  bold.setBold(true);
  // The same bold font is reused below for the manual page's reason.
  lblErrorMessage->setFont(bold);
  AddText(ErrorTabSheet, "lblErrorInfo2", QStringLiteral("Klicken Sie auf \"Abbrechen\"."), 23);
  ManualTabSheet = AddPage("ManualTabSheet", QStringLiteral("Update verfügbar"),
                           HeaderPicture(QStyle::SP_MessageBoxWarning));
  AddText(ManualTabSheet, "ManualInfo",
          QStringLiteral("Eine neue Version von Gradelux 6 ist verfügbar. Sie wird aber nicht "
                         "automatisch heruntergeladen und gestartet, denn:"),
          TextTop, 421, 29);
  lblManualReason = AddText(ManualTabSheet, "lblManualReason", QString(), 7, 433, 53);
  lblManualReason->setFont(bold);
  // Left empty here; ShowManualPage and OpenDownloadPageClick fill it.
  lblManualInfo2 = AddText(ManualTabSheet, "lblManualInfo2", QString(), 13, 433, 29);
  btnOpenDownloadPage = new QPushButton(QStringLiteral("&Download-Seite öffnen"), ManualTabSheet);
  btnOpenDownloadPage->setObjectName(QStringLiteral("btnOpenDownloadPage"));
  // With autoDefault off, the button does not become the dialog's default while it has focus, so
  // Return does not press it.
  btnOpenDownloadPage->setAutoDefault(false);
  TextColumn(ManualTabSheet)->addSpacing(9);
  TextColumn(ManualTabSheet)->addWidget(btnOpenDownloadPage, 0, Qt::AlignLeft);
  connect(btnOpenDownloadPage, &QPushButton::clicked, this,
          &TUpdateAssistForm::OpenDownloadPageClick);

  for (QWidget* page :
       {WelcomeTabSheet, DownloadTabSheet, ReadyTabSheet, ErrorTabSheet, ManualTabSheet})
    TextColumn(page)->addStretch(1);

  // Below the pages, under a line, the buttons at the right: "Zurück" and
  // "Weiter" side by side, "Starten" and "Abbrechen" each a little apart.
  auto* navigation = new QWidget(this);
  navigation->setObjectName(QStringLiteral("NavigationPanel"));
  auto* line = new QFrame(navigation);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedHeight(2);
  auto addButton = [navigation](const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, navigation);
    button->setObjectName(QLatin1String(name));
    // Return must not step the wizard on by itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
  };
  BackButton = addButton("BackButton", QStringLiteral("< &Zurück"));
  ForewardButton = addButton("ForewardButton", QStringLiteral("&Weiter >"));
  StartButton = addButton("StartButton", QStringLiteral("&Starten"));
  CancelButton = addButton("CancelButton", QStringLiteral("Abbrechen"));
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(TextLeft, 12, 16, 13);
  // With spacing 0, "Zurück" and "Weiter" sit edge to edge; only the explicit 11-pixel gaps set
  // "Starten" and "Abbrechen" apart.
  buttons->setSpacing(0);
  buttons->addStretch(1);
  const QSize buttonSize(77, 24);
  buttons->addLayout(AtLeast(BackButton, buttonSize));
  buttons->addLayout(AtLeast(ForewardButton, buttonSize));
  buttons->addSpacing(11);
  buttons->addLayout(AtLeast(StartButton, buttonSize));
  buttons->addSpacing(11);
  buttons->addLayout(AtLeast(CancelButton, buttonSize));
  auto* navigationColumn = new QVBoxLayout(navigation);
  navigationColumn->setContentsMargins(0, 0, 0, 0);
  navigationColumn->setSpacing(0);
  navigationColumn->addWidget(line);
  navigationColumn->addLayout(buttons);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(PageControl, 1);
  column->addWidget(navigation);
  FitFixedSize(this, QSize(ClientWidth, ClientHeight));

  setTabOrder(BackButton, ForewardButton);
  setTabOrder(ForewardButton, StartButton);
  setTabOrder(StartButton, CancelButton);
  connect(ForewardButton, &QPushButton::clicked, this, &TUpdateAssistForm::ForewardButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TUpdateAssistForm::StartButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TUpdateAssistForm::CancelButtonClick);
  connect(PageControl, &QStackedWidget::currentChanged, this,
          &TUpdateAssistForm::PageControlChange);

  NoUpdateAvailableMsgBox = new TVelquinMsgBox(this);
  NoUpdateAvailableMsgBox->setObjectName(QStringLiteral("NoUpdateAvailableMsgBox"));
  NoUpdateAvailableMsgBox->SetCaption(QStringLiteral("Tavoran"));
  NoUpdateAvailableMsgBox->SetMsgText(
      {QStringLiteral("Es ist keine aktualisierte Version von Gradelux 6 verfügbar.")});
  NoUpdateAvailableMsgBox->SetButtons(TVelquinMsgBoxBtns::mbbOK);
  NoUpdateAvailableMsgBox->SetDefaultButton(1);
  NoUpdateAvailableMsgBox->SetIcon(TVelquinMsgBoxIcon::mbiInformation);

  AskUserAbortMsgBox = new TVelquinMsgBox(this);
  AskUserAbortMsgBox->setObjectName(QStringLiteral("AskUserAbortMsgBox"));
  AskUserAbortMsgBox->SetCaption(QStringLiteral("Bestätigen"));
  AskUserAbortMsgBox->SetMsgText(
      {QStringLiteral("Möchten Sie den Assistenten vorzeitig schließen?")});
  AskUserAbortMsgBox->SetButtons(TVelquinMsgBoxBtns::mbbYesNo);
  AskUserAbortMsgBox->SetDefaultButton(2);
  AskUserAbortMsgBox->SetIcon(TVelquinMsgBoxIcon::mbiQuestion);

  // The installed version and the configured location are defaults; RunUpdateAssistant replaces
  // the location before checking.
  Manager_->InstalledVersion = InstalledGradeluxVersion();
  Manager_->UpdateInfoLocation = ConfiguredUpdateInfoLocation();
  // Each report is passed to DownloadProgress, which writes Abort_ into cancel.
  Manager_->OnProgress = [this](TVelquinUpdateManager&, bool& cancel, int64_t position,
                                int64_t total) { DownloadProgress(cancel, position, total); };

  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // The welcome page is already current as the first page added, but its currentChanged fired
  // before the connection above existed, so PageControlChange is called by hand to set the buttons
  // for it.
  ShowPage(WelcomeTabSheet);
  Abort_ = false;
  PageControlChange();
}

TUpdateAssistForm::~TUpdateAssistForm() = default;

QWidget* TUpdateAssistForm::AddPage(const char* name, const QString& title,
                                    const QPixmap& picture) {
  // Pages are shown by pointer, not by index. Their order in the stack is the order of the AddPage
  // calls, and the first one added becomes current.
  auto* page = new QWidget(PageControl);
  page->setObjectName(QLatin1String(name));

  auto* header = new TVelquinPanel(page);
  header->setObjectName(QLatin1String(name) + QStringLiteral("Header"));
  header->setMinimumHeight(HeaderHeight);
  header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  TVelquinGradient gradient;
  gradient.ColorBegin = QColor(102, 102, 255);
  gradient.ColorEnd = QColor(0, 62, 153);
  gradient.Enabled = true;
  gradient.Style = TVelquinGradientStyle::gsLinearV;
  // The header band shades vertically from a light blue to a dark blue.
  header->SetGradient(gradient);
  header->SetShowFrame(false);

  auto* caption = new QLabel(title, header);
  caption->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setPixelSize(19);
  caption->setFont(titleFont);
  QPalette white = caption->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  caption->setPalette(white);
  // The title begins 16 from the top, the picture 12.
  caption->setContentsMargins(0, 4, 0, 0);

  auto* image = new QLabel(header);
  image->setFixedSize(32, 32);
  image->setPixmap(picture);

  // The title at the left, the picture at the right of the band.
  auto* band = new QHBoxLayout(header);
  band->setContentsMargins(16, 12, 13, 12);
  band->addWidget(caption, 0, Qt::AlignTop);
  band->addStretch(1);
  band->addWidget(image, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setObjectName(QStringLiteral("TextColumn"));
  texts->setContentsMargins(TextLeft, 0, TextRight, 0);
  texts->setSpacing(0);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  // The text column takes the stretch, so the header keeps its minimum height of 57 and the texts
  // get the rest.
  column->addLayout(texts, 1);

  PageControl->addWidget(page);
  return page;
}

void TUpdateAssistForm::keyPressEvent(QKeyEvent* event) {
  // No button is the form's cancel button: Escape must not leave the wizard
  // (or a running download) without the question that "Abbrechen" asks.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TVelquinForm::keyPressEvent(event);
}

void TUpdateAssistForm::closeEvent(QCloseEvent* event) {
  // The close box leaves without asking. A download must not go on unseen
  // behind a closed window (and block the program until it ends), so it
  // stops at its next report as after a confirmed "Abbrechen".
  if (Downloading_) Abort_ = true;
  TVelquinForm::closeEvent(event);
}

void TUpdateAssistForm::ShowPage(QWidget* page) { PageControl->setCurrentWidget(page); }

// The buttons follow the current page alone. "Zurück" stays disabled, "Weiter" works only on the
// welcome page, "Starten" only on the ready page, and "Abbrechen" always; on the download page
// only "Abbrechen" is left.
void TUpdateAssistForm::PageControlChange() {
  QWidget* page = PageControl->currentWidget();
  BackButton->setEnabled(false);
  ForewardButton->setEnabled(page == WelcomeTabSheet);
  StartButton->setEnabled(page == ReadyTabSheet);
  CancelButton->setEnabled(true);
}

// Used both for a download that failed or ended early and for a setup program that did not start.
void TUpdateAssistForm::ShowError(const QString& message) {
  lblErrorMessage->setText(message);
  ShowPage(ErrorTabSheet);
}

void TUpdateAssistForm::ForewardButtonClick() {
  ShowPage(DownloadTabSheet);
  // Set before the blocking call so that a close during the transfer sets Abort_. It is cleared on
  // both ways out, so a later close leaves Abort_ alone.
  Downloading_ = true;
  try {
    const bool complete = Manager_->DownloadUpdate();
    Downloading_ = false;
    // False means the download did not complete; an exception's text is shown as it is on the
    // error page.
    if (complete)
      ShowPage(ReadyTabSheet);
    else
      ShowError(QStringLiteral("Der Download wurde vorzeitig abgebrochen!"));
  } catch (const std::exception& e) {
    Downloading_ = false;
    ShowError(QString::fromStdString(e.what()));
  }
}

void TUpdateAssistForm::DownloadProgress(bool& cancel, int64_t position, int64_t total) {
  constexpr int64_t maxBar = std::numeric_limits<int>::max();
  // QProgressBar works in int, so both numbers are clamped to 0..INT_MAX. An unknown total
  // reported as 0 or below gives the range 0..0, which QProgressBar shows as a busy indicator. A
  // 3,000,000,000-byte total clamps to 2,147,483,647.
  ProgressBar->setRange(0, static_cast<int>(std::clamp<int64_t>(total, 0, maxBar)));
  ProgressBar->setValue(static_cast<int>(std::clamp<int64_t>(position, 0, maxBar)));
  ProgressLabel->setText(QStringLiteral("Download"));
  // The transfer blocks this thread: without this the window would neither
  // repaint nor let the user press "Abbrechen".
  QApplication::processEvents(QEventLoop::AllEvents);
  // Read after the events ran, so a confirmed "Abbrechen" or a close handled inside processEvents
  // stops the transfer at this very report.
  cancel = Abort_;
}

void TUpdateAssistForm::StartButtonClick() {
  // A setup program that could not be handed over (or no longer passes its
  // check) has not started: closing the program would leave the user with
  // neither the old window nor a new version, so say so instead.
  if (!Manager_->StartUpdate()) {
    ShowError(QStringLiteral("Das Update konnte nicht gestartet werden."));
    return;
  }
  // Hidden first so the window is gone at once; done(Accepted) makes RunUpdateAssistant return
  // true.
  hide();
  done(QDialog::Accepted);
}

void TUpdateAssistForm::ShowManualPage() {
  // Needs ManualReason to be set by the manager, as after a CanInstall that returned false.
  lblManualReason->setText(QString::fromStdString(Manager_->ManualReason));
  lblManualInfo2->setText(
      QStringLiteral("Klicken Sie auf \"Download-Seite öffnen\", um das Update dort selbst "
                     "herunterzuladen."));
  ShowPage(ManualTabSheet);
}

void TUpdateAssistForm::OpenDownloadPageClick() {
  // The page, never the offered file: what the user fetches there is
  // installed by their own decision.
  if (Manager_->OpenDownloadPage()) {
    // Rejected, so RunUpdateAssistant returns false, since nothing was installed here.
    done(QDialog::Rejected);
    return;
  }
  // On failure the wizard stays open and names the page's address, so the user can open it by
  // hand.
  lblManualInfo2->setText(QStringLiteral("Die Download-Seite \"%1\" konnte nicht geöffnet werden.")
                              .arg(QString::fromStdString(Manager_->DownloadPage)));
}

void TUpdateAssistForm::CancelButtonClick() {
  // Any answer but Yes leaves the wizard as it was, a running download included.
  if (AskUserAbortMsgBox->Execute() != TVelquinMsgBoxResult::mbrYes) return;
  // A running download sees the flag at its next report and stops.
  Abort_ = true;
  done(QDialog::Rejected);
}

bool RunUpdateAssistant(const std::string& location) {
  TUpdateAssistForm form;
  // The given location replaces the configured one that the constructor set.
  form.Manager().UpdateInfoLocation = location;
  if (!form.Manager().CheckForUpdate()) {
    // With no update, the wizard is never shown; only the information box appears.
    form.NoUpdateAvailableMsgBox->Execute();
    return false;
  }
  // When the manager cannot install, the wizard opens on the manual page instead of the welcome
  // page. "Weiter" and "Starten" are disabled there, so the wizard can only end Rejected.
  if (!form.Manager().CanInstall()) form.ShowManualPage();
  // True only when "Starten" handed the setup program over.
  return Seams::ExecDialog(&form) == QDialog::Accepted;
}

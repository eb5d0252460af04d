/*
 * Shows a four-page update wizard (welcome, download, ready, error) around one
 * TVelquinUpdateManager. RunUpdateAssistant first lets the manager check the given location. With
 * no newer version it only shows a message box; otherwise it runs the dialog. "Weiter" runs the
 * whole download on the UI thread, while the manager's progress handler pumps events and passes
 * Abort_ back as its cancel flag, which "Abbrechen" and the close box set. The dialog is accepted
 * only after StartUpdate has handed the setup to the desktop, so RunUpdateAssistant returns true
 * only then.
 */
#include "update/fUpdateAssist.h"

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

#include <algorithm>
#include <exception>
#include <limits>

#include "widgets/DialogSeams.h"
#include "widgets/VelquinMsgBox.h"
#include "widgets/VelquinPanels.h"

namespace {

// Fixed pixel geometry of the dialog: the page stack fills the top PageHeight pixels and the
// navigation strip takes the remaining 51 (363 − 312).
constexpr int ClientWidth = 493;
constexpr int ClientHeight = 363;
constexpr int PageHeight = 312;
constexpr int HeaderHeight = 57;
// Left edge shared by every text label on the pages.
constexpr int TextLeft = 32;

// With a width, this makes a word-wrapped label in a fixed box, so long sentences break inside it.
// Without one, it sizes the label to its one-line text and only places it. The label is a child of
// page.
QLabel* AddText(QWidget* page, const char* name, const QString& text, int top, int width = 0,
                int height = 0) {
  auto* label = new QLabel(text, page);
  label->setObjectName(QLatin1String(name));
  if (width > 0) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(TextLeft, top, width, height);
  } else {
    label->adjustSize();
    label->move(TextLeft, top);
  }
  return label;
}

// Takes the current style's standard icon as a 32×32 pixmap, matching the 32×32 image label that
// AddPage places in each header.
QPixmap HeaderPicture(QStyle::StandardPixmap kind) {
  return QApplication::style()->standardIcon(kind).pixmap(32, 32);
}

}  // namespace

// Builds all four pages and the navigation buttons, prepares the two message boxes, and wires the
// manager's installed version, default location and progress handler.
TUpdateAssistForm::TUpdateAssistForm(QWidget* parent)
    : TVelquinForm(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      Manager_(std::make_unique<TVelquinUpdateManager>(std::string(GradeluxUpdateProductName))) {
  setObjectName(QStringLiteral("UpdateAssistForm"));
  setWindowTitle(QStringLiteral("Update-Assistent"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(ClientWidth, ClientHeight);
  SetStorageKey(QStringLiteral("UpdateAssist"));
  SetStorePlacement(true);
  SetStoreComponents(false);

  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(0, 0, ClientWidth, PageHeight);

  // Pages enter the stack in the order of these AddPage calls, so the welcome page, added first,
  // sits at index 0.
  WelcomeTabSheet = AddPage("WelcomeTabSheet", QStringLiteral("Update verfügbar"),
                            HeaderPicture(QStyle::SP_MessageBoxInformation));
  AddText(WelcomeTabSheet, "WelcomeInfo",
          QStringLiteral("Eine neue Version von Gradelux 6 steht zum Download bereit. Dieser "
                         "Assistent hilft Ihnen dabei, das Update herunterzuladen und "
                         "auszuführen."),
          92, 401, 39);
  AddText(WelcomeTabSheet, "lblWelcomeInfo2",
          QStringLiteral("Klicken Sie auf \"Weiter\", um fortzufahren."), 140);

  DownloadTabSheet = AddPage("DownloadTabSheet", QStringLiteral("Update wird geladen"),
                             HeaderPicture(QStyle::SP_ArrowDown));
  AddText(DownloadTabSheet, "DownloadInfo",
          QStringLiteral("Bitte warten Sie, während das Update für Gradelux 6 heruntergeladen "
                         "wird."),
          92, 433, 33);
  ProgressLabel = AddText(DownloadTabSheet, "ProgressLabel",
                          QStringLiteral("Verbindung mit Server aufbauen..."), 144);
  // Widened after adjustSize so that later, longer progress texts get the bar's full 421 pixels
  // instead of the width of this first text.
  ProgressLabel->resize(421, ProgressLabel->height());
  ProgressBar = new QProgressBar(DownloadTabSheet);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(TextLeft, 164, 421, 17);
  ProgressBar->setTextVisible(false);
  ProgressBar->setValue(0);
  QPalette barPalette = ProgressBar->palette();
  barPalette.setColor(QPalette::Highlight, QColor(40, 211, 0));
  ProgressBar->setPalette(barPalette);

  ReadyTabSheet = AddPage("ReadyTabSheet", QStringLiteral("Update bereit"),
                          HeaderPicture(QStyle::SP_DialogApplyButton));
  AddText(ReadyTabSheet, "ReadyInfo",
          QStringLiteral("Das Update für Gradelux 6 wurde erfolgreich heruntergeladen und kann "
                         "nun gestartet werden."),
          92, 425, 29);
  AddText(ReadyTabSheet, "lblFtpReadyInfo2", QStringLiteral("Klicken Sie auf \"Starten\"."), 140);

  ErrorTabSheet = AddPage("ErrorTabSheet", QStringLiteral("Fehler"),
                          HeaderPicture(QStyle::SP_MessageBoxCritical));
  AddText(ErrorTabSheet, "ErrorInfo",
          QStringLiteral("Beim Herunterladen des Updates von Gradelux 6 trat der folgende "
                         "Fehler auf:"),
          92, 421, 29);
  // Left empty here; ShowError fills it with the message and switches to this page.
  lblErrorMessage = AddText(ErrorTabSheet, "lblErrorMessage", QString(), 128, 433, 53);
  QFont bold = lblErrorMessage->font();
  bold.setBold(true);
  lblErrorMessage->setFont(bold);
  AddText(ErrorTabSheet, "lblErrorInfo2", QStringLiteral("Klicken Sie auf \"Abbrechen\"."), 204);

  auto* navigation = new QWidget(this);
  navigation->setObjectName(QStringLiteral("NavigationPanel"));
  navigation->setGeometry(0, PageHeight, ClientWidth, ClientHeight - PageHeight);
  auto* line = new QFrame(navigation);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, 0, ClientWidth, 2);
  // Every navigation button has the same top and size; only the left edge differs.
  auto addButton = [navigation](const char* name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, navigation);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, 14, 77, 24);
    // Return must not step the wizard on by itself.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
  };
  BackButton = addButton("BackButton", QStringLiteral("< &Zurück"), 147);
  ForewardButton = addButton("ForewardButton", QStringLiteral("&Weiter >"), 224);
  StartButton = addButton("StartButton", QStringLiteral("&Starten"), 312);
  CancelButton = addButton("CancelButton", QStringLiteral("Abbrechen"), 400);
  setTabOrder(BackButton, ForewardButton);
  setTabOrder(ForewardButton, StartButton);
  setTabOrder(StartButton, CancelButton);
  // BackButton gets no handler, because PageControlChange keeps it disabled on every page.
  connect(ForewardButton, &QPushButton::clicked, this, &TUpdateAssistForm::ForewardButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TUpdateAssistForm::StartButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TUpdateAssistForm::CancelButtonClick);
  connect(PageControl, &QStackedWidget::currentChanged, this,
          &TUpdateAssistForm::PageControlChange);

  // Shown by RunUpdateAssistant when CheckForUpdate finds nothing; in that case the wizard itself
  // is never executed.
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

  // UpdateInfoLocation from the registry is only a default, since RunUpdateAssistant overwrites it
  // before the check.
  Manager_->InstalledVersion = InstalledGradeluxVersion();
  Manager_->UpdateInfoLocation = ConfiguredUpdateInfoLocation();
  // The handler captures this; Manager_ is owned by the form, so the handler cannot outlive it.
  Manager_->OnProgress = [this](TVelquinUpdateManager&, bool& cancel, int64_t position,
                                int64_t total) { DownloadProgress(cancel, position, total); };

  // Centers the fixed-size dialog on the primary screen's usable area; without a screen it keeps
  // its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ShowPage(WelcomeTabSheet);
  // The first addWidget made the welcome page current before currentChanged was connected, and
  // selecting the same page again emits nothing. The button states are therefore set by calling
  // PageControlChange directly.
  Abort_ = false;
  PageControlChange();
}

TUpdateAssistForm::~TUpdateAssistForm() = default;

// Builds one wizard page: a header with a vertical blue gradient, the white title at 16,16 and the
// picture at the right edge. The page is then appended to PageControl, so the call order decides
// its index.
QWidget* TUpdateAssistForm::AddPage(const char* name, const QString& title,
                                    const QPixmap& picture) {
  auto* page = new QWidget(PageControl);
  page->setObjectName(QLatin1String(name));

  auto* header = new TVelquinPanel(page);
  header->setObjectName(QLatin1String(name) + QStringLiteral("Header"));
  header->setGeometry(0, 0, ClientWidth, HeaderHeight);
  TVelquinGradient gradient;
  gradient.ColorBegin = QColor(102, 102, 255);
  gradient.ColorEnd = QColor(0, 62, 153);
  gradient.Enabled = true;
  gradient.Style = TVelquinGradientStyle::gsLinearV;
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
  caption->adjustSize();
  caption->move(16, 16);

  auto* image = new QLabel(header);
  image->setGeometry(448, 12, 32, 32);
  image->setPixmap(picture);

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

// Runs on every page change. Back is never enabled, Weiter only on the welcome page and Starten
// only on the ready page, so on the error page only Abbrechen leads out.
void TUpdateAssistForm::PageControlChange() {
  QWidget* page = PageControl->currentWidget();
  BackButton->setEnabled(false);
  ForewardButton->setEnabled(page == WelcomeTabSheet);
  StartButton->setEnabled(page == ReadyTabSheet);
  CancelButton->setEnabled(true);
}

void TUpdateAssistForm::ShowError(const QString& message) {
  lblErrorMessage->setText(message);
  ShowPage(ErrorTabSheet);
}

// Runs the whole download inside this click. Downloading_ is true exactly while DownloadUpdate
// runs, which tells closeEvent whether to set Abort_.
void TUpdateAssistForm::ForewardButtonClick() {
  ShowPage(DownloadTabSheet);
  Downloading_ = true;
  try {
    const bool complete = Manager_->DownloadUpdate();
    Downloading_ = false;
    // A false result means the progress handler returned cancel, after a confirmed "Abbrechen" or
    // a closed window.
    if (complete)
      ShowPage(ReadyTabSheet);
    else
      ShowError(QStringLiteral("Der Download wurde vorzeitig abgebrochen!"));
  } catch (const std::exception& e) {
    // Any exception from DownloadUpdate lands on the error page with its text, including a refusal
    // with ManualReason, a size or checksum mismatch and a failed transfer.
    Downloading_ = false;
    ShowError(QString::fromStdString(e.what()));
  }
}

void TUpdateAssistForm::DownloadProgress(bool& cancel, int64_t position, int64_t total) {
  constexpr int64_t maxBar = std::numeric_limits<int>::max();
  // QProgressBar takes int, so both counts are clamped to 0..INT_MAX. For example, a total of 5
  // 000 000 000 becomes 2 147 483 647. A total of 0 or below gives the range 0..0, which the bar
  // shows as busy.
  ProgressBar->setRange(0, static_cast<int>(std::clamp<int64_t>(total, 0, maxBar)));
  ProgressBar->setValue(static_cast<int>(std::clamp<int64_t>(position, 0, maxBar)));
  ProgressLabel->setText(QStringLiteral("Download"));
  // The transfer blocks this thread: without this the window would neither
  // repaint nor let the user press "Abbrechen".
  QApplication::processEvents(QEventLoop::AllEvents);
  // Reading Abort_ after processEvents lets a click on "Abbrechen" or the close box, handled just
  // now, stop the transfer at this very report.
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
  // This is the only path that accepts the dialog, which is what makes RunUpdateAssistant return
  // true.
  hide();
  done(QDialog::Accepted);
}

void TUpdateAssistForm::CancelButtonClick() {
  // Any answer but yes keeps the wizard on its current page and lets a running download go on.
  if (AskUserAbortMsgBox->Execute() != TVelquinMsgBoxResult::mbrYes) return;
  // A running download sees the flag at its next report and stops.
  Abort_ = true;
  done(QDialog::Rejected);
}

// Replaces the configured location with the caller's. An EVelquinUpdateError from CheckForUpdate
// is not caught here and reaches the caller. A false result shows the message box and returns
// false without showing the wizard.
bool RunUpdateAssistant(const std::string& location) {
  TUpdateAssistForm form;
  form.Manager().UpdateInfoLocation = location;
  if (!form.Manager().CheckForUpdate()) {
    form.NoUpdateAvailableMsgBox->Execute();
    return false;
  }
  return Seams::ExecDialog(&form) == QDialog::Accepted;
}

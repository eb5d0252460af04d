// The update assistant driven as a user would: the update information and
// the setup program come from a loopback HTTP server or a local file, boxes
// are answered through the seams and the launcher only records.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "app/fUpdateAssist.h"
#include "update/LoopbackServer.cpp"  // the GUI tests link only *Support.cpp
#include "update/VelquinFileLaunch.h"
#include "update/VelquinUpdate.h"
#include "widgets/DialogSeams.h"

namespace {

// Bytes vary with position, so a shifted or truncated download differs from the source. For
// example, i=1 gives 7, and i=300 gives char(2101), which is 53.
QByteArray SetupBytes(int size) {
  QByteArray data(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) data[i] = char(i * 7 + i / 251);
  return data;
}

// Returns true only when the file opened and every byte was written; the file closes when it goes
// out of scope.
bool WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// %1 to %4 are filled in one pass, then %5 gets the size. The SetupSHA256 attribute is left out
// entirely when sha256 is empty, as the no-checksum case needs.
QString InfoFile(const QString& product, const QString& version, const QString& fileName,
                 const QString& url, qint64 size, const QString& sha256 = {}) {
  QString package = QStringLiteral(
                        "  <UpdatePackage Product=\"%1\" ProductVersion=\"%2\" "
                        "SetupFileName=\"%3\" SetupURL=\"%4\" SetupSize=\"%5\"")
                        .arg(product, version, fileName, url)
                        .arg(size);
  if (!sha256.isEmpty()) package += QStringLiteral(" SetupSHA256=\"%1\"").arg(sha256);
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UpdateInfo>\n") + package +
         QStringLiteral("/>\n</UpdateInfo>\n");
}

// Yields null for any other dialog type, which every handler checks with QVERIFY.
TUpdateAssistForm* Assistant(QDialog* dialog) { return qobject_cast<TUpdateAssistForm*>(dialog); }

// "B" for each enabled button of back, forward, start and cancel, "-" else.
QString ButtonStates(TUpdateAssistForm* form) {
  // For example, "-B-B" means only forward and cancel are enabled.
  QString states;
  for (QPushButton* b :
       {form->BackButton, form->ForewardButton, form->StartButton, form->CancelButton})
    states += b->isEnabled() ? QLatin1Char('B') : QLatin1Char('-');
  return states;
}

}  // namespace

// Each test publishes an information file into the served folder "www" and runs
// RunUpdateAssistant. A dialog handler then drives the assistant. The launcher records paths
// instead of starting anything.
class UpdateAssistTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void noUpdateShowsTheBoxOnly_data();
  void noUpdateShowsTheBoxOnly();
  void unreadableInformationRaises();
  void updateDownloadedAndStarted();
  void cancelDuringTheDownloadStopsIt_data();
  void cancelDuringTheDownloadStopsIt();
  void failedDownloadShowsTheErrorPage_data();
  void failedDownloadShowsTheErrorPage();
  void launcherRefusalKeepsTheAssistantOpen();
  void untrustedOrUncheckableUpdateOffersTheDownloadPage_data();
  void untrustedOrUncheckableUpdateOffersTheDownloadPage();

 private:
  // Root(QString()) yields the served folder with a trailing slash, which the download-page test
  // chops off.
  QString Root(const QString& name) const { return Dir_->filePath(QStringLiteral("www/") + name); }
  // Writes the information file "info.updateinfo" for setup file name and
  // URL into the served folder; returns its path there (a local file, which
  // is trusted), or its HTTP address when overHttp.
  std::string Publish(const QString& fileName, const QString& url, qint64 size,
                      const QString& sha256, bool overHttp = false);
  // The setup program that landed in the private download folder.
  QString DownloadedSetup(const QString& name) const;

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
  std::unique_ptr<TLoopbackServer> Server_;
  // Every path handed to the launcher, in call order.
  std::vector<std::string> Launched_;
  // Returned by the launcher at each call, so a test can switch it between two clicks.
  bool LaunchResult_ = true;
};

void UpdateAssistTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  SetInstalledGradeluxVersion("6.0.4.12");
}

void UpdateAssistTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(Dir_->isValid());
  QDir(Dir_->path()).mkpath(QStringLiteral("www"));
  // "www" is what the loopback server serves, and "tmp" becomes TMPDIR.
  QDir(Dir_->path()).mkpath(QStringLiteral("tmp"));
  // The setup program lands in the temporary folder.
  qputenv("TMPDIR", Dir_->filePath(QStringLiteral("tmp")).toLocal8Bit());
  // A fresh HTTP server is created for each test over the served folder and destroyed in cleanup.
  Server_ = std::make_unique<TLoopbackServer>("http",
                                              Dir_->filePath(QStringLiteral("www")).toStdString());
  Launched_.clear();
  LaunchResult_ = true;
  // LaunchResult_ is read when the launcher is called, not when the lambda is made.
  TVelquinFileLauncher::SetLaunchFunction([this](const std::string& path) {
    Launched_.push_back(path);
    return LaunchResult_;
  });
}

void UpdateAssistTest::cleanup() {
  TVelquinFileLauncher::SetLaunchFunction(nullptr);
  Server_.reset();
  Seams_.reset();
  Dir_.reset();
  qunsetenv("TMPDIR");
}

std::string UpdateAssistTest::Publish(const QString& fileName, const QString& url, qint64 size,
                                      const QString& sha256, bool overHttp) {
  const QString info =
      InfoFile(QStringLiteral("Gradelux6"), QStringLiteral("6.0.5.0"), fileName, url, size, sha256);
  if (!WriteFile(Root(QStringLiteral("info.updateinfo")), info.toUtf8())) return {};
  return overHttp ? Server_->Url("/info.updateinfo")
                  : Root(QStringLiteral("info.updateinfo")).toStdString();
}

QString UpdateAssistTest::DownloadedSetup(const QString& name) const {
  // Exactly one gradelux-update-* folder must exist. If there is none, or more than one, the
  // result is empty, so an empty result also shows that the folder was removed.
  const QStringList folders = QDir(Dir_->filePath(QStringLiteral("tmp")))
                                  .entryList({QStringLiteral("gradelux-update-*")}, QDir::Dirs);
  return folders.size() == 1
             ? Dir_->filePath(QStringLiteral("tmp/") + folders.first() + QLatin1Char('/') + name)
             : QString();
}

static QString Sha256(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

void UpdateAssistTest::noUpdateShowsTheBoxOnly_data() {
  QTest::addColumn<QString>("product");
  QTest::addColumn<QString>("version");
  // The rows cover the same version, the same version with an extra zero part, an older version,
  // and a different product. None of these counts as an update.
  QTest::newRow("same version") << "Gradelux6"
                                << "6.0.4.12";
  QTest::newRow("fewer parts, same version") << "Gradelux6"
                                             << "6.0.4.12.0";
  QTest::newRow("older version") << "Gradelux6"
                                 << "6.0.3";
  QTest::newRow("other product") << "Tavoran"
                                 << "9.0";
}

void UpdateAssistTest::noUpdateShowsTheBoxOnly() {
  QFETCH(QString, product);
  QFETCH(QString, version);
  const QString path = Dir_->filePath(QStringLiteral("local.updateinfo"));
  QVERIFY(WriteFile(path, InfoFile(product, version, QStringLiteral("setup.deb"),
                                   Root(QStringLiteral("setup.deb")), 10)
                              .toUtf8()));
  Seams::SetNextAnswer(QMessageBox::Ok);

  // False means nothing was started. Only the information box appears, and no dialog is executed.
  QVERIFY(!RunUpdateAssistant(path.toStdString()));

  QVERIFY(Seams::ExecutedDialogs().isEmpty());
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().first();
  QCOMPARE(box.Caption, QStringLiteral("Tavoran"));
  QCOMPARE(box.Text,
           QStringLiteral("Es ist keine aktualisierte Version von Gradelux 6 verfügbar."));
  QCOMPARE(box.Icon, QMessageBox::Information);
  QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QVERIFY(Launched_.empty());
}

void UpdateAssistTest::unreadableInformationRaises() {
  // The caller shows the message; the assistant shows nothing at all.
  for (const std::string& location :
       {Dir_->filePath(QStringLiteral("missing.updateinfo")).toStdString(),
        Server_->Url("/missing.updateinfo")}) {
    try {
      RunUpdateAssistant(location);
      // Reached only when RunUpdateAssistant returned without throwing.
      QFAIL(("no error for " + location).c_str());
    } catch (const EVelquinUpdateError& e) {
      QCOMPARE(QString::fromUtf8(e.what()),
               QStringLiteral("Keine Update-Informationen verfügbar!"));
    }
  }
  QVERIFY(Seams::ExecutedDialogs().isEmpty());
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

void UpdateAssistTest::updateDownloadedAndStarted() {
  // 300000 bytes is large enough to arrive in several pieces; progress must still end at the full
  // size.
  const QByteArray setup = SetupBytes(300000);
  QVERIFY(WriteFile(Root(QStringLiteral("setup-6.0.5.0.deb")), setup));
  const QString sha = Sha256(setup);
  const std::string location =
      Publish(QStringLiteral("setup-6.0.5.0.deb"),
              QString::fromStdString(Server_->Url("/setup-6.0.5.0.deb")), setup.size(), sha);

  QStringList seen;
  // The handler runs while the assistant is executing, so every check on the form is made inside
  // it.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    TUpdateAssistForm* form = Assistant(dialog);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Update-Assistent"));
    // A fixed window, at least as large as designed: the page above, the
    // buttons below it side by side in their order.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    // 493 by 363 is the designed size that the window may not go below.
    QVERIFY(form->width() >= 493 && form->height() >= 363);
    QVERIFY(Above(form->PageControl, form->BackButton));
    QVERIFY(Beside(form->BackButton, form->ForewardButton));
    QVERIFY(Beside(form->ForewardButton, form->StartButton));
    QVERIFY(Beside(form->StartButton, form->CancelButton));
    QCOMPARE(form->PageControl->currentWidget(), form->WelcomeTabSheet);
    // On the welcome page only forward and cancel are enabled.
    seen << ButtonStates(form);

    // "Abbrechen" answered with No keeps the wizard where it was.
    Seams::SetNextAnswer(QMessageBox::No);
    form->CancelButton->click();
    QVERIFY(form->isVisible());
    QCOMPARE(form->PageControl->currentWidget(), form->WelcomeTabSheet);

    // Forward runs the whole download before the click returns. The ready page and the full
    // progress bar are then already in place, but nothing has been launched yet.
    form->ForewardButton->click();
    QCOMPARE(form->PageControl->currentWidget(), form->ReadyTabSheet);
    seen << ButtonStates(form);
    QCOMPARE(form->ProgressLabel->text(), QStringLiteral("Download"));
    QCOMPARE(form->ProgressBar->maximum(), setup.size());
    QCOMPARE(form->ProgressBar->value(), setup.size());
    QVERIFY(Launched_.empty());

    // Start launches the setup and closes the assistant.
    form->StartButton->click();
    QVERIFY(!form->isVisible());
  });

  QVERIFY(RunUpdateAssistant(location));

  QCOMPARE(seen, (QStringList{"-B-B", "--BB"}));
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TUpdateAssistForm"});
  // The one box is the confirmation from the Cancel that was answered with No.
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& ask = Seams::ShownBoxes().first();
  QCOMPARE(ask.Caption, QStringLiteral("Bestätigen"));
  QCOMPARE(ask.Text, QStringLiteral("Möchten Sie den Assistenten vorzeitig schließen?"));
  QCOMPARE(ask.Icon, QMessageBox::Question);
  QCOMPARE(ask.Buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(ask.DefaultButton, QMessageBox::No);

  const QString local = DownloadedSetup(QStringLiteral("setup-6.0.5.0.deb"));
  QVERIFY(!local.isEmpty());
  QCOMPARE(Launched_.size(), size_t(1));
  // Paths are compared in canonical form, so different spellings of the same file still match.
  QCOMPARE(QFileInfo(QString::fromStdString(Launched_[0])).canonicalFilePath(),
           QFileInfo(local).canonicalFilePath());
  QFile downloaded(local);
  QVERIFY(downloaded.open(QIODevice::ReadOnly));
  QCOMPARE(downloaded.readAll(), setup);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
}

void UpdateAssistTest::cancelDuringTheDownloadStopsIt_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Abbrechen, confirmed") << false;
  QTest::newRow("close box") << true;
}

void UpdateAssistTest::cancelDuringTheDownloadStopsIt() {
  QFETCH(bool, closeBox);
  // Served in 4 KiB pieces 10 ms apart: about ten seconds in all.
  const QByteArray setup = SetupBytes(4 << 20);
  QVERIFY(WriteFile(Root(QStringLiteral("big.deb")), setup));
  const std::string location =
      Publish(QStringLiteral("big.deb"), QString::fromStdString(Server_->Url("/slow/big.deb")),
              setup.size(), Sha256(setup));

  QString errorText;
  QElapsedTimer clock;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    TUpdateAssistForm* form = Assistant(dialog);
    QVERIFY(form);
    // Pressed while the transfer runs: the progress handler lets it through.
    QTimer::singleShot(0, form, [form, closeBox]() {
      QCOMPARE(form->PageControl->currentWidget(), form->DownloadTabSheet);
      if (closeBox) {
        form->close();
        return;
      }
      Seams::SetNextAnswer(QMessageBox::Yes);
      form->CancelButton->click();
    });
    // Timing starts just before the download begins.
    clock.start();
    form->ForewardButton->click();
    // Read after Forward returns, that is, after the cancel has ended the transfer.
    errorText = form->lblErrorMessage->text();
  });

  QVERIFY(!RunUpdateAssistant(location));

  // 5000 ms is about half the full transfer time, so a transfer that runs to its end fails this
  // check.
  QVERIFY2(clock.elapsed() < 5000, "the transfer ran on after the cancel");
  QCOMPARE(errorText, QStringLiteral("Der Download wurde vorzeitig abgebrochen!"));
  // The close box leaves without asking.
  QCOMPARE(Seams::ShownBoxes().size(), closeBox ? 0 : 1);
  if (!closeBox) QCOMPARE(Seams::ShownBoxes().first().Caption, QStringLiteral("Bestätigen"));
  // The assistant took its private download folder with it.
  QCOMPARE(DownloadedSetup(QStringLiteral("big.deb")), QString());
  QVERIFY(Launched_.empty());
}

void UpdateAssistTest::failedDownloadShowsTheErrorPage_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<int>("announcedSize");
  QTest::addColumn<QString>("message");
  // The "404" row uses a path that was never written. The "server error" row asks for status 500
  // and announces size 0. The "size differs" row serves 10 bytes but announces 11.
  QTest::newRow("404") << "/absent.deb" << 10 << "Download-Fehler: Datei wurde nicht gefunden.";
  QTest::newRow("server error") << "/status/500" << 0
                                << "Download-Fehler: Unbekannter Fehler (-2134048268).";
  QTest::newRow("size differs") << "/setup.deb" << 11
                                << "Download-Fehler: Die heruntergeladene Datei hat nicht die "
                                   "angekündigte Größe; sie wurde gelöscht.";
}

void UpdateAssistTest::failedDownloadShowsTheErrorPage() {
  QFETCH(QString, path);
  QFETCH(int, announcedSize);
  QFETCH(QString, message);
  QVERIFY(WriteFile(Root(QStringLiteral("setup.deb")), SetupBytes(10)));
  const std::string location =
      Publish(QStringLiteral("setup.deb"), QString::fromStdString(Server_->Url(path.toStdString())),
              announcedSize, Sha256(SetupBytes(10)));

  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    TUpdateAssistForm* form = Assistant(dialog);
    QVERIFY(form);
    form->ForewardButton->click();
    QCOMPARE(form->PageControl->currentWidget(), form->ErrorTabSheet);
    QCOMPARE(form->lblErrorMessage->text(), message);
    QVERIFY(form->lblErrorMessage->font().bold());
    // Only cancel is enabled on the error page.
    QCOMPARE(ButtonStates(form), QStringLiteral("---B"));
    // The only way out is "Abbrechen" with its question.
    Seams::SetNextAnswer(QMessageBox::Yes);
    form->CancelButton->click();
    QVERIFY(!form->isVisible());
  });

  QVERIFY(!RunUpdateAssistant(location));
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  // A failed download leaves no download folder behind.
  QCOMPARE(DownloadedSetup(QStringLiteral("setup.deb")), QString());
  QVERIFY(Launched_.empty());
}

void UpdateAssistTest::launcherRefusalKeepsTheAssistantOpen() {
  // Closing the program for a setup that never started would leave the
  // user with nothing: the assistant says so instead.
  const QByteArray setup = SetupBytes(1000);
  QVERIFY(WriteFile(Root(QStringLiteral("setup.deb")), setup));
  const std::string location =
      Publish(QStringLiteral("setup.deb"), QString::fromStdString(Server_->Url("/setup.deb")),
              setup.size(), Sha256(setup));
  // The launcher reports that it could not start the setup.
  LaunchResult_ = false;

  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    TUpdateAssistForm* form = Assistant(dialog);
    QVERIFY(form);
    form->ForewardButton->click();
    form->StartButton->click();
    // Unlike a successful start, the refusal leaves the assistant visible, showing its error page.
    QVERIFY(form->isVisible());
    QCOMPARE(form->PageControl->currentWidget(), form->ErrorTabSheet);
    QCOMPARE(form->lblErrorMessage->text(),
             QStringLiteral("Das Update konnte nicht gestartet werden."));
    QCOMPARE(ButtonStates(form), QStringLiteral("---B"));
    Seams::SetNextAnswer(QMessageBox::Yes);
    form->CancelButton->click();
  });

  QVERIFY(!RunUpdateAssistant(location));
  // The launcher was called exactly once, even though it refused.
  QCOMPARE(Launched_.size(), size_t(1));
}

void UpdateAssistTest::untrustedOrUncheckableUpdateOffersTheDownloadPage_data() {
  QTest::addColumn<bool>("overHttp");
  QTest::addColumn<bool>("withChecksum");
  QTest::addColumn<QString>("reason");
  // One row serves the information over HTTP with a checksum. The other reads a local file but
  // gives no checksum.
  QTest::newRow("unsigned over http")
      << true << true
      << "Die Update-Informationen kommen über eine ungesicherte Verbindung (http oder ftp), und "
         "auf diesem Rechner ist kein Schlüssel hinterlegt, mit dem sich ihre Signatur prüfen "
         "ließe.";
  QTest::newRow("no checksum") << false << false
                               << "Die Update-Informationen nennen keine SHA-256-Prüfsumme des "
                                  "Setup-Programms. Ohne sie lässt sich nicht prüfen, ob die "
                                  "Datei unverändert ist.";
}

void UpdateAssistTest::untrustedOrUncheckableUpdateOffersTheDownloadPage() {
  QFETCH(bool, overHttp);
  QFETCH(bool, withChecksum);
  QFETCH(QString, reason);
  const QByteArray setup = SetupBytes(1000);
  QVERIFY(WriteFile(Root(QStringLiteral("setup.deb")), setup));
  const std::string location =
      Publish(QStringLiteral("setup.deb"), QString::fromStdString(Server_->Url("/setup.deb")),
              setup.size(), withChecksum ? Sha256(setup) : QString(), overHttp);
  // Over HTTP the page is the server root. Otherwise it is the served folder without its trailing
  // slash.
  const std::string page = overHttp ? Server_->Url("/") : Root(QString()).chopped(1).toStdString();

  // The first click on the download-page button is refused by the launcher.
  LaunchResult_ = false;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    TUpdateAssistForm* form = Assistant(dialog);
    QVERIFY(form);
    // Never the welcome page that promises a download: the reason instead.
    QCOMPARE(form->PageControl->currentWidget(), form->ManualTabSheet);
    QCOMPARE(form->lblManualReason->text(), reason);
    QVERIFY(form->lblManualReason->font().bold());
    QCOMPARE(ButtonStates(form), QStringLiteral("---B"));

    // A page the desktop cannot open is named.
    form->btnOpenDownloadPage->click();
    QVERIFY(form->isVisible());
    // The info label names the page that could not be opened.
    QVERIFY(form->lblManualInfo2->text().contains(QString::fromStdString(page)));

    // The second click succeeds and closes the assistant.
    LaunchResult_ = true;
    form->btnOpenDownloadPage->click();
    QVERIFY(!form->isVisible());
  });

  // The program stays open: nothing was installed.
  QVERIFY(!RunUpdateAssistant(location));
  // Both clicks passed the same page, and no setup path ever reached the launcher.
  QCOMPARE(Launched_, (std::vector<std::string>{page, page}));
  QCOMPARE(DownloadedSetup(QStringLiteral("setup.deb")), QString());
  // The manual page shows its reason on the page itself, so no box appears at all.
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

QTEST_MAIN(UpdateAssistTest)
#include "UpdateAssistTest.moc"

// Message boxes, the dialog seam and the shell helpers.

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "GuiTestSupport.h"
#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"
#include "widgets/PlusMsgBox.h"
#include "widgets/Toolbox.h"
#include "widgets/VelquinMsgBox.h"

#include "environment/unitTavoran.h"

// Checks the two message box classes, the dialog seam and the small shell helpers by letting Seams
// record every box, dialog and file request and hand back queued answers instead of waiting for a
// user. Q_DECLARE_METATYPE lets TMessageBoxBtns travel in QTest data columns. initTestCase builds
// one test home and installs Qt's German translation for the whole run. init gives each test a
// fresh TScriptedSeams and no application window. Most tests queue an answer with
// Seams::SetNextAnswer before the call that shows a box, then read the recorded TShownBox. Two
// tests turn scripting off, drive a real modal dialog from a polling QTimer, and turn scripting
// back on before checking anything.
Q_DECLARE_METATYPE(TMessageBoxBtns)

class WidgetsMessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void messageBoxButtonsAndDefault_data();
  void messageBoxButtonsAndDefault();
  void messageBoxAnswerIdentifiers_data();
  void messageBoxAnswerIdentifiers();
  void messageBoxTextLines();
  void messageBoxExecuteFmt();
  void messageBoxOwnerBeepAndHelp();
  void realBoxSpeaksGermanAndMapsTheClick();

  void velquinMsgBoxResults_data();
  void velquinMsgBoxResults();
  void velquinMsgBoxOwner();
  void debugInfoSink();

  void seamUnansweredNeverBlocks();
  void seamDialogHandler();
  void seamFileNamesAndToday();
  void realFileDialogShowsGermanDates();

  void waitCursorNests();
  void registryStringAndShellHelpers();

 private:
  // Built once in initTestCase and kept for every test in the run.
  std::unique_ptr<TGuiTestHome> Home_;
  // Replaced in init before every test, so the queued answers and recorded boxes of one test do
  // not carry over into the next.
  std::unique_ptr<TScriptedSeams> Seams_;
};

// A failure here stops the whole run. Later tests compare German captions and button texts, which
// need the translation installed.
void WidgetsMessageBoxTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  QVERIFY(InstallQtGermanTranslation());
}

void WidgetsMessageBoxTest::init() {
  // Destroying the old seams first means the old and new TScriptedSeams never exist side by side.
  // Assigning make_unique's result directly would build the new one before the old one is
  // destroyed.
  Seams_.reset();
  Seams_ = std::make_unique<TScriptedSeams>();
  // The previous test's QMainWindow was a stack object that is gone now, so no box may be handed
  // to it as owner.
  Seams::SetApplicationWindow(nullptr);
}

// The default button is a 1-based position in the button set. Position 0 or a position past the
// end gives the first button. For example, YesNoCancel with 3 gives Cancel, with 5 gives Yes, and
// OK with 3 gives Ok.
void WidgetsMessageBoxTest::messageBoxButtonsAndDefault_data() {
  QTest::addColumn<TMessageBoxBtns>("buttons");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<QMessageBox::StandardButtons>("expectedButtons");
  QTest::addColumn<QMessageBox::StandardButton>("expectedDefault");
  using B = QMessageBox;
  QTest::newRow("OK, default 1") << TMessageBoxBtns::mbbOK << 1 << B::StandardButtons(B::Ok)
                                 << B::Ok;
  QTest::newRow("OK, default 3 beyond the set")
      << TMessageBoxBtns::mbbOK << 3 << B::StandardButtons(B::Ok) << B::Ok;
  QTest::newRow("OKCancel, default 2")
      << TMessageBoxBtns::mbbOKCancel << 2 << (B::Ok | B::Cancel) << B::Cancel;
  QTest::newRow("YesNo, default 0") << TMessageBoxBtns::mbbYesNo << 0 << (B::Yes | B::No) << B::Yes;
  QTest::newRow("YesNoCancel, default 3")
      << TMessageBoxBtns::mbbYesNoCancel << 3 << (B::Yes | B::No | B::Cancel) << B::Cancel;
  QTest::newRow("YesNoCancel, default 5")
      << TMessageBoxBtns::mbbYesNoCancel << 5 << (B::Yes | B::No | B::Cancel) << B::Yes;
  QTest::newRow("RetryCancel, default 2")
      << TMessageBoxBtns::mbbRetryCancel << 2 << (B::Retry | B::Cancel) << B::Cancel;
  QTest::newRow("AbortRetryIgnore, default 3") << TMessageBoxBtns::mbbAbortRetryIgnore << 3
                                               << (B::Abort | B::Retry | B::Ignore) << B::Ignore;
}

// The expected default is queued as the answer only so Execute returns at once. The recorded box
// shows that a box with no caption or icon set appears as "Fehler" with the critical icon.
void WidgetsMessageBoxTest::messageBoxButtonsAndDefault() {
  QFETCH(TMessageBoxBtns, buttons);
  QFETCH(int, defaultButton);
  QFETCH(QMessageBox::StandardButtons, expectedButtons);
  QFETCH(QMessageBox::StandardButton, expectedDefault);

  TMessageBox box;
  box.SetButtons(buttons);
  box.SetDefaultButton(defaultButton);
  box.SetText(QStringLiteral("Text"));
  Seams::SetNextAnswer(expectedDefault);
  box.Execute();
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& shown = Seams::ShownBoxes().constFirst();
  QCOMPARE(shown.Buttons, expectedButtons);
  QCOMPARE(shown.DefaultButton, expectedDefault);
  QCOMPARE(shown.Caption, QStringLiteral("Fehler"));
  QCOMPARE(shown.Icon, QMessageBox::Critical);
}

// The result identifiers run from 1 to 7 over OK, Cancel, Abort, Retry, Ignore, Yes and No.
// NoButton stands for a box closed without a button.
void WidgetsMessageBoxTest::messageBoxAnswerIdentifiers_data() {
  QTest::addColumn<TMessageBoxBtns>("buttons");
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<int>("identifier");
  QTest::newRow("OK") << TMessageBoxBtns::mbbOK << QMessageBox::Ok << 1;
  QTest::newRow("Cancel") << TMessageBoxBtns::mbbOKCancel << QMessageBox::Cancel << 2;
  QTest::newRow("Abort") << TMessageBoxBtns::mbbAbortRetryIgnore << QMessageBox::Abort << 3;
  QTest::newRow("Retry") << TMessageBoxBtns::mbbRetryCancel << QMessageBox::Retry << 4;
  QTest::newRow("Ignore") << TMessageBoxBtns::mbbAbortRetryIgnore << QMessageBox::Ignore << 5;
  QTest::newRow("Yes") << TMessageBoxBtns::mbbYesNoCancel << QMessageBox::Yes << 6;
  QTest::newRow("No") << TMessageBoxBtns::mbbYesNoCancel << QMessageBox::No << 7;
  // Escape on Yes/No/Cancel closes with Cancel.
  QTest::newRow("Escape") << TMessageBoxBtns::mbbYesNoCancel << QMessageBox::NoButton << 2;
}

// Only the mapping from the clicked button to the returned identifier is checked here, not the
// shown box.
void WidgetsMessageBoxTest::messageBoxAnswerIdentifiers() {
  QFETCH(TMessageBoxBtns, buttons);
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(int, identifier);
  TMessageBox box;
  box.SetButtons(buttons);
  Seams::SetNextAnswer(answer);
  QCOMPARE(box.Execute(), identifier);
}

// SetText splits on both "\r\n" and "\n" and drops the empty piece after a final break. Text()
// joins the lines again, ending each with "\r\n". So "eins\r\nzwei\ndrei\r\n" gives three lines
// and comes back as "eins\r\nzwei\r\ndrei\r\n".
void WidgetsMessageBoxTest::messageBoxTextLines() {
  TMessageBox box;
  box.SetText(QStringLiteral("eins\r\nzwei\ndrei\r\n"));
  QCOMPARE(box.MsgText(), QStringList({"eins", "zwei", "drei"}));
  QCOMPARE(box.Text(), QStringLiteral("eins\r\nzwei\r\ndrei\r\n"));
  // A null text gives no lines at all, not one empty line.
  box.SetText(QString());
  QVERIFY(box.MsgText().isEmpty());
  // An inner empty line is kept; the box shows the lines without the final break.
  box.SetText(QStringLiteral("a\r\n\r\nb"));
  QCOMPARE(box.MsgText(), QStringList({"a", "", "b"}));
  Seams::SetNextAnswer(QMessageBox::Ok);
  box.Execute();
  QCOMPARE(Seams::ShownBoxes().constLast().Text, QStringLiteral("a\r\n\r\nb"));
}

// ExecuteFmt fills "%s" and "%d" from the argument list in order, only in the shown text. The
// stored template is left as written.
void WidgetsMessageBoxTest::messageBoxExecuteFmt() {
  TMessageBox box;
  box.SetCaption(QStringLiteral("Bestätigen"));
  box.SetIcon(TMessageBoxIcon::mbiQuestion);
  box.SetButtons(TMessageBoxBtns::mbbYesNoCancel);
  box.SetText(QStringLiteral("Änderungen in Datei \"%s\" speichern?"));
  Seams::SetNextAnswer(QMessageBox::No);
  // The argument itself contains "%d", which checks that filling is one pass over the template
  // only.
  QCOMPARE(box.ExecuteFmt({QStringLiteral("/home/lehrer/10b Ärger %d.mym")}), TMessageBox::IDNO);
  const Seams::TShownBox& shown = Seams::ShownBoxes().constLast();
  // The argument's own "%d" is not filled again, and the template is unchanged.
  QCOMPARE(shown.Text,
           QStringLiteral("Änderungen in Datei \"/home/lehrer/10b Ärger %d.mym\" speichern?"));
  QCOMPARE(shown.Caption, QStringLiteral("Bestätigen"));
  QCOMPARE(shown.Icon, QMessageBox::Question);
  QCOMPARE(box.MsgText(), QStringList({"Änderungen in Datei \"%s\" speichern?"}));

  // Missing arguments leave the rest as written; numbers fill "%d".
  box.SetText(QStringLiteral("%d von %s, %s"));
  Seams::SetNextAnswer(QMessageBox::Yes);
  // There are three placeholders but only two arguments. The first "%d" takes "2", the first "%s"
  // takes "drei", and the last "%s" stays literal.
  box.ExecuteFmt({QString::number(2), QStringLiteral("drei")});
  QCOMPARE(Seams::ShownBoxes().constLast().Text, QStringLiteral("2 von drei, %s"));
}

// The owner of a box is chosen anew on each Execute, from whether the form is shown and from the
// options in force at that moment.
void WidgetsMessageBoxTest::messageBoxOwnerBeepAndHelp() {
  QMainWindow application;
  Seams::SetApplicationWindow(&application);
  QWidget form;
  TMessageBox box(&form);
  box.SetOptions({TMessageBoxOption::mboBeep});

  // A form whose window does not exist yet hands the box to the application.
  Seams::SetNextAnswer(QMessageBox::Ok);
  // The form has never been shown, so its window does not exist yet and the application window
  // becomes the parent.
  box.Execute();
  QCOMPARE(Seams::ShownBoxes().constLast().Parent.data(), &application);
  QCOMPARE(Seams::BeepCount(), 1);

  // Once the form is shown, the same box is parented to the form.
  form.show();
  Seams::SetNextAnswer(QMessageBox::Ok);
  box.Execute();
  QCOMPARE(Seams::ShownBoxes().constLast().Parent.data(), &form);

  // SetOptions replaces the earlier set, so mboBeep is gone. mboAlwaysAppHandle sends the box to
  // the application even though the form is shown. mboSupportHelp adds a Help button.
  box.SetOptions({TMessageBoxOption::mboAlwaysAppHandle, TMessageBoxOption::mboSupportHelp});
  box.SetHelpContext(42);
  box.SetButtons(TMessageBoxBtns::mbbYesNo);
  QList<int> helpAsked;
  // The handler captures helpAsked by reference, so it is cleared again below while helpAsked is
  // still alive.
  TMessageBox::SetHelpHandler([&](int context) { helpAsked << context; });
  // Two answers are queued. Help calls the handler with context 42 and shows the box again, and
  // Yes then ends it. That makes two more recorded boxes, four in this test.
  Seams::SetNextAnswer(QMessageBox::Help);
  Seams::SetNextAnswer(QMessageBox::Yes);
  QCOMPARE(box.Execute(), TMessageBox::IDYES);
  TMessageBox::SetHelpHandler({});
  QCOMPARE(helpAsked, QList<int>({42}));
  QCOMPARE(Seams::ShownBoxes().size(), 4);
  QCOMPARE(Seams::ShownBoxes().constLast().Parent.data(), &application);
  QVERIFY(Seams::ShownBoxes().constLast().Buttons.testFlag(QMessageBox::Help));
  // The count went 1 after the first Execute and 2 after the second, with none added once the
  // option was dropped.
  QCOMPARE(Seams::BeepCount(), 2);  // no beep without mboBeep
}

// SetScripted(false) is undone before the first QCOMPARE. A failing check returns from the test
// and would otherwise leave later tests on real dialogs.
void WidgetsMessageBoxTest::realBoxSpeaksGermanAndMapsTheClick() {
  // The real QMessageBox path: German buttons from Qt's translation, the
  // default button set, and the click mapped back.
  Seams::SetScripted(false);
  QStringList buttonTexts;
  QString defaultText;
  QString shownText;
  bool plain = false;
  // Execute blocks in the modal loop, and this timer fires inside that loop. Each tick looks for
  // the active modal QMessageBox and returns until one is showing.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!shown) return;
    // Stopped first, so the checks and the click below happen once.
    poll.stop();
    for (QAbstractButton* button : shown->buttons()) buttonTexts << button->text();
    if (shown->defaultButton()) defaultText = shown->defaultButton()->text();
    shownText = shown->text();
    plain = shown->textFormat() == Qt::PlainText;
    // The click closes the modal box, so Execute returns with the mapped answer.
    shown->button(QMessageBox::No)->click();
  });
  poll.start(10);
  TMessageBox box;
  box.SetButtons(TMessageBoxBtns::mbbYesNoCancel);
  // Position 3 of Yes/No/Cancel is Cancel, which is checked below as "Abbrechen".
  box.SetDefaultButton(3);
  box.SetText(QStringLiteral("Datei <b>1</b>\r\nZeile 2"));
  const int answer = box.Execute();
  Seams::SetScripted(true);
  QCOMPARE(answer, TMessageBox::IDNO);
  // Mnemonic ampersands are removed and the list sorted, so the check does not depend on the
  // style's button order or accelerator letters.
  buttonTexts.replaceInStrings(QStringLiteral("&"), QString());
  buttonTexts.sort();
  QCOMPARE(buttonTexts, QStringList({"Abbrechen", "Ja", "Nein"}));
  QCOMPARE(defaultText.remove(QLatin1Char('&')), QStringLiteral("Abbrechen"));
  // The seam records a real box too and marks it answered.
  QVERIFY(Seams::ShownBoxes().constLast().Answered);
  // Shown as written, line breaks as Qt knows them, markup not interpreted.
  QCOMPARE(shownText, QStringLiteral("Datei <b>1</b>\nZeile 2"));
  QVERIFY(plain);
}

// TVelquinMsgBox uses the same 1-based default rule. Position 2 of YesNo is No, position 7 falls
// back to Yes, and position 4 of AbortRetryIgnore falls back to Abort. A box closed without a
// button gives mbrCancel.
void WidgetsMessageBoxTest::velquinMsgBoxResults_data() {
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("defaultButton");
  QTest::addColumn<QMessageBox::StandardButton>("answer");
  QTest::addColumn<int>("result");
  QTest::addColumn<QMessageBox::StandardButton>("expectedDefault");
  using R = TVelquinMsgBoxResult;
  const int yesNo = int(TVelquinMsgBoxBtns::mbbYesNo);
  QTest::newRow("YesNo default 2, Yes")
      << yesNo << 2 << QMessageBox::Yes << int(R::mbrYes) << QMessageBox::No;
  QTest::newRow("YesNo default 2, No")
      << yesNo << 2 << QMessageBox::No << int(R::mbrNo) << QMessageBox::No;
  QTest::newRow("YesNo default 7")
      << yesNo << 7 << QMessageBox::Yes << int(R::mbrYes) << QMessageBox::Yes;
  QTest::newRow("OK") << int(TVelquinMsgBoxBtns::mbbOK) << 1 << QMessageBox::Ok << int(R::mbrOK)
                      << QMessageBox::Ok;
  QTest::newRow("Retry") << int(TVelquinMsgBoxBtns::mbbRetryCancel) << 1 << QMessageBox::Retry
                         << int(R::mbrRetry) << QMessageBox::Retry;
  QTest::newRow("Abort") << int(TVelquinMsgBoxBtns::mbbAbortRetryIgnore) << 1 << QMessageBox::Abort
                         << int(R::mbrAbort) << QMessageBox::Abort;
  QTest::newRow("Ignore") << int(TVelquinMsgBoxBtns::mbbAbortRetryIgnore) << 4
                          << QMessageBox::Ignore << int(R::mbrIgnore) << QMessageBox::Abort;
  QTest::newRow("Escape is Cancel")
      << int(TVelquinMsgBoxBtns::mbbOKCancel) << 1 << QMessageBox::NoButton << int(R::mbrCancel)
      << QMessageBox::Ok;
}

// The message lines are joined with "\r\n" and no trailing break, as the expected "eins\r\nzwei"
// shows.
void WidgetsMessageBoxTest::velquinMsgBoxResults() {
  QFETCH(int, buttons);
  QFETCH(int, defaultButton);
  QFETCH(QMessageBox::StandardButton, answer);
  QFETCH(int, result);
  QFETCH(QMessageBox::StandardButton, expectedDefault);
  TVelquinMsgBox box;
  box.SetButtons(TVelquinMsgBoxBtns(buttons));
  box.SetDefaultButton(defaultButton);
  box.SetMsgText({QStringLiteral("eins"), QStringLiteral("zwei")});
  Seams::SetNextAnswer(answer);
  QCOMPARE(int(box.Execute()), result);
  const Seams::TShownBox& shown = Seams::ShownBoxes().constLast();
  QCOMPARE(shown.DefaultButton, expectedDefault);
  QCOMPARE(shown.Text, QStringLiteral("eins\r\nzwei"));
  QCOMPARE(shown.Caption, QStringLiteral("Fehler"));
}

// TVelquinMsgBox resolves its owner differently from TMessageBox. A control on a never-shown form
// still gives that form as parent. The QCoreApplication instance maps to the application window,
// and no owner gives a null parent.
void WidgetsMessageBoxTest::velquinMsgBoxOwner() {
  QMainWindow application;
  Seams::SetApplicationWindow(&application);
  QWidget form;
  auto* panel = new QWidget(&form);
  TVelquinMsgBox onForm(panel);  // a control on a form that was never shown
  TVelquinMsgBox onApplication(QCoreApplication::instance());
  TVelquinMsgBox withoutOwner;
  // One answer is queued per box, so each ShowText returns without a warning.
  for (TVelquinMsgBox* box : {&onForm, &onApplication, &withoutOwner}) {
    Seams::SetNextAnswer(QMessageBox::Ok);
    box->ShowText(QStringLiteral("x"));
  }
  QCOMPARE(Seams::ShownBoxes().at(0).Parent.data(), &form);
  QCOMPARE(Seams::ShownBoxes().at(1).Parent.data(), &application);
  QVERIFY(Seams::ShownBoxes().at(2).Parent.isNull());
}

void WidgetsMessageBoxTest::debugInfoSink() {
  QMainWindow application;
  Seams::SetApplicationWindow(&application);
  // Debug mode's texts from module start wait until the sink is installed.
  SetDebugInfoHandler({});
  ClearRecordedDebugInfo();
  const char* argv[] = {"gradelux", "/Debug"};
  // "/Debug" in the arguments turns debug mode on during initialization, which must record at
  // least one text.
  unitTavoranInitialization(2, argv);
  const std::vector<std::string> recorded = RecordedDebugInfo();
  QVERIFY(!recorded.empty());
  // Each recorded text becomes a box of its own when the sink is installed, so one answer is
  // queued for each.
  for (size_t i = 0; i < recorded.size(); ++i) Seams::SetNextAnswer(QMessageBox::Ok);
  InstallDebugSink();
  QCOMPARE(Seams::ShownBoxes().size(), qsizetype(recorded.size()));
  // Trailing line breaks are stripped from the shown text, hence the same regular expression
  // applied to the expected value.
  QCOMPARE(Seams::ShownBoxes().constFirst().Text,
           QString::fromStdString(recorded.front()).remove(QRegularExpression("[\\r\\n]+$")));
  unitTavoranFinalization();

  // Several lines make one box.
  Seams::ClearShownBoxes();
  Seams::SetNextAnswer(QMessageBox::Ok);
  // The std::string is read as UTF-8, as the expected text below shows. A multi-line text stays
  // one box.
  ShowDebugInfo(std::string("Zeile eins\r\nZeile zwei\r\n\xC3\x84"));
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& shown = Seams::ShownBoxes().constFirst();
  QCOMPARE(shown.Caption, QStringLiteral("Debug Info"));
  QCOMPARE(shown.Text, QStringLiteral("Zeile eins\r\nZeile zwei\r\nÄ"));
  QCOMPARE(shown.Icon, QMessageBox::Information);
  QCOMPARE(shown.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(shown.Parent.data(), &application);
  // Removes the sink so debug output after this test is recorded, not shown as boxes.
  SetDebugInfoHandler({});
}

// With no answer queued the seam warns and returns at once. Yes/No/Cancel then gives IDCANCEL, and
// an OK-only box gives IDOK. The box is recorded as not answered.
void WidgetsMessageBoxTest::seamUnansweredNeverBlocks() {
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a scripted answer"));
  TMessageBox box;
  box.SetButtons(TMessageBoxBtns::mbbYesNoCancel);
  QCOMPARE(box.Execute(), TMessageBox::IDCANCEL);
  QVERIFY(!Seams::ShownBoxes().constLast().Answered);

  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a scripted answer"));
  box.SetButtons(TMessageBoxBtns::mbbOK);
  QCOMPARE(box.Execute(), TMessageBox::IDOK);
  // Answers are consumed in order and a leftover one is visible.
  Seams::SetNextAnswer(QMessageBox::Yes);
  // The unused answer makes AllAnswersUsed false, so a test can detect answers it queued but never
  // consumed.
  QVERIFY(!TScriptedSeams::AllAnswersUsed());
}

// ExecDialog runs the next queued handler while the dialog is visible. Each of the three runs here
// is recorded.
void WidgetsMessageBoxTest::seamDialogHandler() {
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(QStringLiteral("edtKennwort"));
  QString typed;
  // The handler finds the field by object name, types into it and accepts, as a user would.
  Seams::SetNextDialogHandler([&](QDialog* shown) {
    QVERIFY(shown->isVisible());
    auto* field = shown->findChild<QLineEdit*>(QStringLiteral("edtKennwort"));
    QTest::keyClicks(field, QStringLiteral("geheim"));
    shown->accept();
  });
  QCOMPARE(Seams::ExecDialog(&dialog), int(QDialog::Accepted));
  QCOMPARE(edit->text(), QStringLiteral("geheim"));

  // A handler that forgets to close the dialog does not hang the test.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("left open"));
  Seams::SetNextDialogHandler([](QDialog*) {});
  QCOMPARE(Seams::ExecDialog(&dialog), int(QDialog::Rejected));

  // With no handler queued the result is Rejected and the dialog ends hidden.
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a scripted handler"));
  QCOMPARE(Seams::ExecDialog(&dialog), int(QDialog::Rejected));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(Seams::ExecutedDialogs().size(), 3);
}

// File names are consumed in the order queued, whichever dialog asks. The empty second name stands
// for a cancelled dialog.
void WidgetsMessageBoxTest::seamFileNamesAndToday() {
  Seams::SetNextFileName(QStringLiteral("/tmp/a.mym"));
  Seams::SetNextFileName(QString());
  QCOMPARE(Seams::GetOpenFileName(nullptr, QStringLiteral("Datei öffnen"), QStringLiteral("/tmp"),
                                  QStringLiteral("Gradelux-Dateien (*.mym)")),
           QStringLiteral("/tmp/a.mym"));
  QCOMPARE(Seams::GetSaveFileName(nullptr, QStringLiteral("Datei speichern unter"), QString(),
                                  QString(), QStringLiteral("mym")),
           QString());
  // Each call is recorded with its folder and whether it was a save dialog.
  QCOMPARE(Seams::FileDialogCalls().size(), 2);
  QCOMPARE(Seams::FileDialogCalls().at(0).Dir, QStringLiteral("/tmp"));
  QVERIFY(Seams::FileDialogCalls().at(1).Save);
  QVERIFY(TScriptedSeams::AllAnswersUsed());

  // SetToday fixes the date the program sees. An invalid QDate returns it to the real current
  // date.
  Seams::SetToday(QDate(2024, 2, 29));
  QCOMPARE(Seams::Today(), QDate(2024, 2, 29));
  Seams::SetToday(QDate());
  QCOMPARE(Seams::Today(), QDate::currentDate());
}

// 1536 bytes are 1.5 KiB, which the German locale shows as "1,50 KiB". The stamped time has to
// appear as a German short date.
void WidgetsMessageBoxTest::realFileDialogShowsGermanDates() {
  // The real dialog, with the program's German default locale over a C system
  // locale: the file list shows dates and sizes the German way.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QFile file(dir.filePath(QStringLiteral("Klasse.mym")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1536, 'x'));
  file.close();
  // Stamped after the write, which would stamp it anew.
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(17, 45)),
                           QFileDevice::FileModificationTime));
  file.close();
  // Qt's file list waits for the MIME database, which the test home's own data
  // folders lack: the system's, as a teacher's desktop has it.
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_DIRS", QByteArrayLiteral("/usr/local/share:/usr/share"));
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Seams::SetScripted(false);
  QString dateText, sizeText;
  QTimer poll;
  // Bounds the polling to 30 seconds, so a dialog that never lists the file ends the test instead
  // of hanging.
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!shown) return;
    // The dialog's list view and file model may not exist on the first ticks, so polling continues
    // until both do.
    auto* list = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = shown->findChild<QFileSystemModel*>();
    if (!list || !files) return;
    // The file's row as the list shows it, asked for by path: the folder's
    // listing comes in the background, the file's own entry at once.
    const QModelIndex entry = files->index(file.fileName());
    // The view can sit on a proxy over QFileSystemModel, so the source index is mapped before its
    // text is read.
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(list->model());
    const auto shownText = [&](int column) {
      const QModelIndex source = entry.siblingAtColumn(column);
      return (proxy ? proxy->mapFromSource(source) : source).data().toString();
    };
    // In QFileSystemModel column 1 is the size and column 3 the modification date.
    sizeText = shownText(1);
    dateText = shownText(3);
    // A dialog that never shows the file fails.
    if (dateText.isEmpty() && waited.elapsed() < 30000) return;
    poll.stop();
    // Rejecting makes GetOpenFileName return an empty name.
    shown->reject();
  });
  poll.start(20);
  const QString chosen = Seams::GetOpenFileName(nullptr, QStringLiteral("Datei öffnen"), dir.path(),
                                                QStringLiteral("Alle Dateien (*)"));
  // Scripting, locale and environment are restored before any check can return early.
  Seams::SetScripted(true);
  QLocale::setDefault(before);
  qputenv("XDG_DATA_DIRS", dataDirs);
  QVERIFY(chosen.isEmpty());
  QVERIFY2(dateText.startsWith(QStringLiteral("05.03.26")), qPrintable(dateText));
  QVERIFY2(dateText.contains(QStringLiteral("17:45")), qPrintable(dateText));
  QCOMPARE(sizeText, QStringLiteral("1,50 KiB"));
}

// Wait cursors nest by depth. The first BeginWaitCursor pushes the wait cursor and the last
// matching EndWaitCursor pops it. The cross cursor set first shows what is restored.
void WidgetsMessageBoxTest::waitCursorNests() {
  QApplication::setOverrideCursor(Qt::CrossCursor);  // the cursor before the waits
  for (int i = 0; i < 3; ++i) BeginWaitCursor();
  EndWaitCursor();
  EndWaitCursor();
  // Three begins and two ends leave depth 1, so the wait cursor is still shown.
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndWaitCursor();
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // At depth 0 an extra end neither pops the test's own cross cursor nor makes the depth negative.
  EndWaitCursor();  // one too many changes nothing
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QCOMPARE(WaitCursorDepth(), 0);
  {
    // TWaitCursor begins in its constructor and ends when the scope closes.
    TWaitCursor wait;
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Pops the test's cross cursor, leaving the override stack empty as the test found it.
  QApplication::restoreOverrideCursor();
  QVERIFY(!QApplication::overrideCursor());
}

void WidgetsMessageBoxTest::registryStringAndShellHelpers() {
  const QString key = QStringLiteral("Software\\Quennel Software\\Gradelux 6");
  // Before the write the value is missing and reads as an empty string.
  QCOMPARE(ReadRegistryString(TRegistryRoot::LocalMachine, key, "ProductVersion"), QString());
  TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, key.toStdString())
      ->WriteString("ProductVersion", "6.0.3 (März)");
  QCOMPARE(ReadRegistryString(TRegistryRoot::LocalMachine, key, "ProductVersion"),
           QStringLiteral("6.0.3 (März)"));
  QCOMPARE(ReadRegistryString(TRegistryRoot::LocalMachine, key, "Missing"), QString());
  // The same key under the current-user root is separate and stays empty.
  QCOMPARE(ReadRegistryString(TRegistryRoot::CurrentUser, key, "ProductVersion"), QString());

  QVERIFY(ProgramFolder().endsWith('/'));
  // ProgramFolder is the executable's folder with one trailing slash.
  QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath() + '/');

  // A relative name is joined to the given folder and an absolute path is used as it is. The
  // desktop seam records both instead of opening them.
  ShellOpen(QStringLiteral("Gradelux6.pdf"), QString(), QStringLiteral("/opt/gradelux/"));
  ShellOpen(QStringLiteral("/srv/Liste 10b.html"), QString(), QStringLiteral("/opt/gradelux/"));
  QCOMPARE(Seams::DesktopOpened(),
           QStringList({"/opt/gradelux/Gradelux6.pdf", "/srv/Liste 10b.html"}));

  QMainWindow application;
  Seams::SetApplicationWindow(&application);
  Seams::SetNextAnswer(QMessageBox::Ok);
  // ShowInfoBox shows the caption, the information icon and a single OK button, owned by the
  // application window.
  ShowInfoBox(QStringLiteral("Hinweis"), QStringLiteral("Alles erledigt."));
  const Seams::TShownBox& shown = Seams::ShownBoxes().constLast();
  QCOMPARE(shown.Caption, QStringLiteral("Hinweis"));
  QCOMPARE(shown.Icon, QMessageBox::Information);
  QCOMPARE(shown.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(shown.Parent.data(), &application);
}

QTEST_MAIN(WidgetsMessageBoxTest)
#include "WidgetsMessageBoxTest.moc"

// The password prompt of a protected data file.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "app/dialogPassword.h"
#include "widgets/DialogSeams.h"

// Each data-driven slot runs once per row added by its _data function. init and cleanup give each
// row fresh scripted seams.
class PasswordDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { Seams_ = std::make_unique<TScriptedSeams>(); }
  void cleanup() { Seams_.reset(); }

  void layoutAndTexts();
  void okFollowsTheText_data();
  void okFollowsTheText();
  void results_data();
  void results();
  void windows1252Result_data();
  void windows1252Result();

 private:
  std::unique_ptr<TScriptedSeams> Seams_;
};

void PasswordDlgTest::layoutAndTexts() {
  TPasswordDlg dlg;
  QCOMPARE(dlg.windowTitle(), QString("Kennwort - Eingabe"));
  // The key image must have been loaded.
  QVERIFY(!dlg.Image1->pixmap().isNull());
  QCOMPARE(dlg.Label1->text(),
           QString("Die Datei ist kennwortgeschützt. Bitte geben Sie das korrekte Kennwort ein."));
  QVERIFY(dlg.Label1->wordWrap());
  QCOMPARE(dlg.edtPassword->echoMode(), QLineEdit::Password);
  // Every character masked by "*", whatever the desktop's style draws.
  QCOMPARE(dlg.edtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                               dlg.edtPassword),
           int('*'));
  QCOMPARE(dlg.btnOK->text(), QString("OK"));
  QVERIFY(dlg.btnOK->isDefault());
  QCOMPARE(dlg.btnCancel->text(), QString("Abbrechen"));

  // A fixed dialog, at least as large as designed. In the group box the key
  // beside the text and the editor below the text; below the box at its
  // right edge OK beside Abbrechen.
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // Equal minimum and maximum sizes make the dialog fixed. 343 by 150 is the designed size it must
  // not shrink below.
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QVERIFY(dlg.width() >= 343 && dlg.height() >= 150);
  for (QWidget* w : {static_cast<QWidget*>(dlg.Image1), static_cast<QWidget*>(dlg.Label1),
                     static_cast<QWidget*>(dlg.edtPassword)})
    QCOMPARE(w->parentWidget(), static_cast<QWidget*>(dlg.GroupBox1));
  QVERIFY(Beside(dlg.Image1, dlg.Label1));
  QVERIFY(StackedLeftAligned({dlg.Label1, dlg.edtPassword}));
  QVERIFY(Above(dlg.GroupBox1, dlg.btnOK));
  QVERIFY(Beside(dlg.btnOK, dlg.btnCancel));
  // Abbrechen's right edge lines up with the group box's right edge, in window coordinates.
  QCOMPARE(WindowRect(dlg.btnCancel).right(), WindowRect(dlg.GroupBox1).right());

  // Focus follows only once the window is active, so the check waits for the password editor to
  // receive it.
  dlg.activateWindow();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.edtPassword));
}

void PasswordDlgTest::okFollowsTheText_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("backspaces");
  QTest::addColumn<bool>("okEnabled");
  // OK is enabled exactly while the editor holds text, also after it has been typed and erased
  // again.
  QTest::newRow("nothing typed") << "" << 0 << false;
  QTest::newRow("one character") << "x" << 0 << true;
  QTest::newRow("typed and erased again") << "ab" << 2 << false;
  QTest::newRow("partly erased") << "ab" << 1 << true;
}

void PasswordDlgTest::okFollowsTheText() {
  QFETCH(QString, typed);
  QFETCH(int, backspaces);
  QFETCH(bool, okEnabled);
  TPasswordDlg dlg;
  QVERIFY(!dlg.btnOK->isEnabled());
  QTest::keyClicks(dlg.edtPassword, typed);
  for (int i = 0; i < backspaces; ++i) QTest::keyClick(dlg.edtPassword, Qt::Key_Backspace);
  QCOMPARE(dlg.btnOK->isEnabled(), okEnabled);
}

// How the dialog is left, and what the caller gets. Enter on an empty editor
// must not close the dialog; the handler then cancels.
void PasswordDlgTest::results_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("leaveWith");
  QTest::addColumn<bool>("closedByKeyOrButton");
  QTest::addColumn<QString>("result");
  QTest::newRow("OK") << "Geheim1"
                      << "ok" << true << "Geheim1";
  QTest::newRow("Enter") << "Geheim1"
                         << "enter" << true << "Geheim1";
  QTest::newRow("Cancel after typing") << "Geheim1"
                                       << "cancel" << true << "";
  QTest::newRow("Escape") << "Geheim1"
                          << "escape" << true << "";
  QTest::newRow("Enter on an empty editor") << ""
                                            << "enter" << false << "";
}

void PasswordDlgTest::results() {
  QFETCH(QString, typed);
  QFETCH(QString, leaveWith);
  QFETCH(bool, closedByKeyOrButton);
  QFETCH(QString, result);
  // The handler runs while ExecutePasswordDlg shows the dialog, and reports back through this flag
  // captured by reference.
  bool closed = false;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* dlg = qobject_cast<TPasswordDlg*>(dialog);
    QVERIFY(dlg);
    QTest::keyClicks(dlg->edtPassword, typed);
    if (leaveWith == "ok") QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    if (leaveWith == "cancel") QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    if (leaveWith == "enter") QTest::keyClick(dlg->edtPassword, Qt::Key_Return);
    if (leaveWith == "escape") QTest::keyClick(dlg->edtPassword, Qt::Key_Escape);
    // The dialog is checked right after the key or click. If it is still open, Abbrechen ends it
    // so that ExecutePasswordDlg returns; a cancelled dialog yields an empty string.
    closed = !dlg->isVisible();
    if (!closed) dlg->btnCancel->click();
  });
  QCOMPARE(ExecutePasswordDlg(), result);
  QCOMPARE(closed, closedByKeyOrButton);
  // Exactly one dialog ran, named by its class.
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TPasswordDlg"});
}

// The data file keeps its password in Windows-1252; a character the code page
// cannot hold can never match and comes back as nothing.
void PasswordDlgTest::windows1252Result_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("umlauts") << QString("Grüße")
                           << QByteArray(
                                  "Gr\xfc\xdf"
                                  "e");
  QTest::newRow("euro sign") << QString("5€") << QByteArray("5\x80");
  // An empty result marks a character the code page cannot hold.
  QTest::newRow("outside the code page") << QString("ā1") << QByteArray();
}

void PasswordDlgTest::windows1252Result() {
  QFETCH(QString, typed);
  QFETCH(QByteArray, bytes);
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* dlg = static_cast<TPasswordDlg*>(dialog);
    dlg->edtPassword->setText(typed);
    dlg->btnOK->click();
  });
  // The password comes back as a std::string of code page bytes and is compared byte for byte.
  QCOMPARE(QByteArray::fromStdString(AskDataFilePassword()), bytes);
}

QTEST_MAIN(PasswordDlgTest)
#include "PasswordDlgTest.moc"

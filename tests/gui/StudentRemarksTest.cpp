// The remarks of a student: the frame's list and buttons with their
// confirmations and undo, the remark dialog with its choice from the remark
// table and its spell check, and the remark pick list.

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "datafile/CoreModules.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "spelling/fSpellingDialog.h"
#include "student/dialogAssignZeugnisbemerkungen.h"
#include "student/dialogZeugnisbemerkung.h"
#include "student/frameSchuelerBemerkungen.h"
#include "widgets/DialogSeams.h"
#include "widgets/VelquinDXEditors.h"

namespace {
const QString FramiFolder = QStringLiteral("/usr/share/hunspell");

QRect InDialog(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

void VerifyNotClipped(const QList<QWidget*>& widgets) {
  for (QWidget* w : widgets) {
    QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
  }
}
}  // namespace

class StudentRemarksTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void remarkDialogLayout();
  void remarkDialogResults_data();
  void remarkDialogResults();
  void remarkDialogSpellCheck();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
  QTemporaryDir Share_;
  std::unique_ptr<TScriptedSeams> Seams_;
};

void StudentRemarksTest::initTestCase() {
  QVERIFY2(QFile::exists(FramiFolder + "/de_DE_frami.dic"), "hunspell-de-de-frami is needed");
  Home_ = std::make_unique<TGuiTestHome>();
  // The German dictionary in the common data folder, as the installation
  // puts it there.
  qputenv("XDG_DATA_DIRS", Share_.path().toLocal8Bit());
  const QString data = Share_.filePath("Quennel Software/Gradelux 6");
  QVERIFY(QDir().mkpath(data));
  for (const char* ext : {"dic", "aff"})
    QVERIFY(QFile::link(FramiFolder + "/de_DE_frami." + ext, data + "/de_DE_frami." + ext));
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void StudentRemarksTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void StudentRemarksTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  // Most cases need no dictionary; the spelling case switches it on.
  GradeluxOptions->RechtschreibungAktiv = false;
  CreateCurrentFile();
}

void StudentRemarksTest::cleanup() {
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

void StudentRemarksTest::remarkDialogLayout() {
  GradeluxOptions->RechtschreibungAktiv = true;  // the spelling button takes part
  TBemerkungDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCOMPARE(dlg.windowTitle(), QString("Zeugnisbemerkung"));
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());  // fixed border
  QVERIFY(dlg.width() >= 424 && dlg.height() >= 304);
  QCOMPARE(dlg.Label1->text(), QString("Position"));
  QCOMPARE(dlg.Label2->text(), QString("Merkmal"));
  QCOMPARE(dlg.Label3->text(), QString("Text"));
  QCOMPARE(dlg.btnAuswahl->text(), QString("Aus Verzeichnis wählen..."));
  QCOMPARE(dlg.btnRechtschreibung->text(), QString("Rechtschreibung prüfen..."));
  QVERIFY(!dlg.btnRechtschreibung->icon().isNull());
  QCOMPARE(dlg.btnOK->text(), QString("OK"));
  QCOMPARE(dlg.btnCancel->text(), QString("Abbrechen"));
  QVERIFY(dlg.btnOK->isDefault());
  QCOMPARE(dlg.edtPosition->minimum(), 0);
  QVERIFY(dlg.edtPosition->IsNull());
  VerifyNotClipped({dlg.Label1, dlg.Label2, dlg.Label3, dlg.btnAuswahl, dlg.btnRechtschreibung,
                    dlg.btnOK, dlg.btnCancel});
  // Eight wide characters fit into the characteristic.
  QVERIFY(dlg.edtMerkmal->width() >=
          dlg.edtMerkmal->fontMetrics().horizontalAdvance(QString(8, 'W')));

  // The arrangement: labels left of their fields, one under the other; the
  // spelling button left of the choice under the text; OK and Abbrechen
  // below the group box at the right.
  const QRect position = InDialog(dlg.edtPosition), merkmal = InDialog(dlg.edtMerkmal),
              text = InDialog(dlg.edtText), spell = InDialog(dlg.btnRechtschreibung),
              choice = InDialog(dlg.btnAuswahl), ok = InDialog(dlg.btnOK),
              cancel = InDialog(dlg.btnCancel), group = InDialog(dlg.GroupBox1);
  for (auto [label, field] : {std::pair{dlg.Label1, position}, std::pair{dlg.Label2, merkmal},
                              std::pair{dlg.Label3, text}})
    QVERIFY(InDialog(label).right() < field.left());
  QCOMPARE(position.left(), text.left());
  QCOMPARE(merkmal.left(), text.left());
  QVERIFY(position.bottom() < merkmal.top() && merkmal.bottom() < text.top());
  QVERIFY(text.width() >= 329 && text.height() >= 141);
  QVERIFY(text.bottom() < spell.top());
  QCOMPARE(spell.left(), text.left());
  QCOMPARE(choice.right(), text.right());
  QVERIFY(spell.right() < choice.left());
  QVERIFY(group.contains(spell) && group.contains(choice));
  QVERIFY(group.bottom() < ok.top());
  QVERIFY(ok.right() < cancel.left());
  QCOMPARE(cancel.right(), group.right());

  // Tab order from the position: characteristic, text, choice, spelling,
  // OK, Abbrechen; Tab leaves the text field.
  dlg.activateWindow();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.edtPosition));
  QWidget* expected[] = {dlg.edtMerkmal,         dlg.edtText, dlg.btnAuswahl,
                         dlg.btnRechtschreibung, dlg.btnOK,   dlg.btnCancel};
  for (QWidget* w : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), w->objectName());
  }
  QVERIFY(dlg.edtText->toPlainText().isEmpty());
}

// What the keyboard does in the dialog and what the caller gets back.
void StudentRemarksTest::remarkDialogResults_data() {
  QTest::addColumn<QString>("keys");   // typed: P position, M characteristic, T text
  QTest::addColumn<QString>("close");  // "enter" in the characteristic, "ok", "cancel", "escape"
  QTest::addColumn<bool>("result");
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("merkmal");
  QTest::addColumn<QByteArray>("text");
  // Before: position 3, "AV", "Alt".
  QTest::newRow("OK without change") << ""
                                     << "ok" << true << 3 << QByteArray("AV") << QByteArray("Alt");
  QTest::newRow("Enter confirms") << "M:Z"
                                  << "enter" << true << 3 << QByteArray("AVZ") << QByteArray("Alt");
  QTest::newRow("all three typed")
      << "P:12|M:SV|T: und neu\nZeile"
      << "ok" << true << 312 << QByteArray("AVSV") << QByteArray("Alt und neu\r\nZeile");
  QTest::newRow("Delete empties the position, which gives 0")
      << "P:<del>"
      << "ok" << true << 0 << QByteArray("AV") << QByteArray("Alt");
  QTest::newRow("characteristic takes 8 characters")
      << "M:1234567890"
      << "ok" << true << 3 << QByteArray("AV123456") << QByteArray("Alt");
  QTest::newRow("no negative position")
      << "P:<del>-5"
      << "ok" << true << 5 << QByteArray("AV") << QByteArray("Alt");
  QTest::newRow("Abbrechen keeps everything")
      << "P:9|M:X|T:Y"
      << "cancel" << false << 3 << QByteArray("AV") << QByteArray("Alt");
  QTest::newRow("Escape keeps everything")
      << "P:9|M:X|T:Y"
      << "escape" << false << 3 << QByteArray("AV") << QByteArray("Alt");
}

void StudentRemarksTest::remarkDialogResults() {
  QFETCH(QString, keys);
  QFETCH(QString, close);
  QFETCH(bool, result);
  QFETCH(int, position);
  QFETCH(QByteArray, merkmal);
  QFETCH(QByteArray, text);
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QVERIFY(dlg);
    for (const QString& step : keys.split('|', Qt::SkipEmptyParts)) {
      QWidget* field = step[0] == 'P'   ? static_cast<QWidget*>(dlg->edtPosition)
                       : step[0] == 'M' ? static_cast<QWidget*>(dlg->edtMerkmal)
                                        : static_cast<QWidget*>(dlg->edtText);
      field->setFocus();
      if (step[0] == 'P') dlg->edtPosition->findChild<QLineEdit*>()->end(false);
      if (step[0] == 'M') dlg->edtMerkmal->end(false);
      if (step[0] == 'T') dlg->edtText->moveCursor(QTextCursor::End);
      QString typed = step.mid(2);
      if (typed.startsWith("<del>")) {
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Delete);
        typed = typed.mid(5);
      }
      for (QChar c : typed) {
        if (c == '\n')
          QTest::keyClick(field, Qt::Key_Return);
        else
          QTest::keyClicks(field, QString(c));
      }
    }
    if (close == "enter") QTest::keyClick(dlg->edtMerkmal, Qt::Key_Return);
    if (close == "ok") QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    if (close == "cancel") QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    if (close == "escape") QTest::keyClick(dlg->edtMerkmal, Qt::Key_Escape);
  });
  int p = 3;
  std::string m = "AV", t = "Alt";
  QCOMPARE(EditZeugnisbemerkung(p, m, t), result);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(p, position);
  QCOMPARE(QByteArray::fromStdString(m), merkmal);
  QCOMPARE(QByteArray::fromStdString(t), text);
}

// A characteristic from the office longer than 8 characters is shown and
// given back whole; the spelling check corrects the text in the dialog, and
// the dialog's OK or Abbrechen decides whether the correction is kept.
void StudentRemarksTest::remarkDialogSpellCheck() {
  GradeluxOptions->RechtschreibungAktiv = true;
  for (bool confirm : {true, false}) {
    Seams::SetNextDialogHandler([&](QDialog* d) {
      auto* dlg = qobject_cast<TBemerkungDlg*>(d);
      QVERIFY(dlg->btnRechtschreibung->isEnabled());
      QCOMPARE(dlg->edtMerkmal->text(), QString("Sozialverhalten"));
      Seams::SetNextDialogHandler([](QDialog* s) {
        auto* sd = qobject_cast<TSpellingDlg*>(s);
        QVERIFY(sd);
        QCOMPARE(sd->Current().Word, QString("Schühler"));
        sd->edtChangeTo->setText("Schüler");
        QTest::mouseClick(sd->btnChange, Qt::LeftButton);
      });
      Seams::SetNextAnswer(QMessageBox::Ok);  // "Die Rechtschreibprüfung ist abgeschlossen."
      QTest::mouseClick(dlg->btnRechtschreibung, Qt::LeftButton);
      QCOMPARE(dlg->edtText->toPlainText(), QString("Der Schüler hilft gern."));
      QTest::mouseClick(confirm ? dlg->btnOK : dlg->btnCancel, Qt::LeftButton);
    });
    int p = 1;
    std::string m = "Sozialverhalten", t = "Der Sch\xfchler hilft gern.";
    QCOMPARE(EditZeugnisbemerkung(p, m, t), confirm);
    QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(TScriptedSeams::ShownBoxesText()));
    QCOMPARE(m, std::string("Sozialverhalten"));
    QCOMPARE(t,
             std::string(confirm ? "Der Sch\xfcler hilft gern." : "Der Sch\xfchler hilft gern."));
  }
}

QTEST_MAIN(StudentRemarksTest)
#include "StudentRemarksTest.moc"

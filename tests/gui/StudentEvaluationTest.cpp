// The evaluation dialog and its pick list: what the caller gets back, the
// subject shown, text modules inserted at the caret, the spelling button and
// the keyboard.

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "GuiTestSupport.h"
#include "datafile/CoreModules.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/dialogAssignZeugnisbeurteilungen.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"

namespace {
// Every widget's text fits into it.
void VerifyNotClipped(const QList<QWidget*>& widgets) {
  // A widget must be at least as wide as its size hint and at least as high as its minimum size
  // hint. Its object name identifies it on failure.
  for (QWidget* w : widgets) {
    QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
    QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(w->objectName()));
  }
}

// Maps the widget's top-left corner into its window's coordinates. Rectangles of widgets with
// different parents, such as those inside GroupBox1, can then be compared directly.
QRect InDialog(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
}  // namespace

class StudentEvaluationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void layoutAndTexts();
  void results_data();
  void results();
  void insertionAtTheCaret_data();
  void insertionAtTheCaret();
  void pickListLayout();
  void spellingButtonFollowsTheOptions();
  void refusesCharactersOutsideTheCodePage();

 private:
  // Created once for the whole run in initTestCase. It lives until the test object is destroyed,
  // since cleanupTestCase only finalises the installation paths.
  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
};

void StudentEvaluationTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void StudentEvaluationTest::cleanupTestCase() { FinalizeInstallationPaths(); }

// Every case gets new seams, options with spelling switched off and a current file. cleanup frees
// them in reverse order.
void StudentEvaluationTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  // No dictionary is installed here: checking stays off unless a case
  // switches it on.
  GradeluxOptions->RechtschreibungAktiv = false;
  CreateCurrentFile();
}

void StudentEvaluationTest::cleanup() {
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

void StudentEvaluationTest::layoutAndTexts() {
  // Set before construction, because the dialog reads this flag when it is built to decide whether
  // the button is enabled.
  GradeluxOptions->RechtschreibungAktiv = true;  // the spelling button takes part
  TEditZeugnisbeurteilungDlg dlg;
  dlg.txtFach->setText("Ma");
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCOMPARE(dlg.windowTitle(), QString("Zeugnisbeurteilung editieren"));
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());  // fixed border
  QVERIFY(dlg.width() >= 430 && dlg.height() >= 275);
  QCOMPARE(dlg.lblSchueler->text(), QString("Schüler"));
  QCOMPARE(dlg.lblFach->text(), QString("Fach"));
  QCOMPARE(dlg.lblText->text(), QString("Text"));
  QCOMPARE(dlg.btnSelect->text(), QString("Aus Verzeichnis auswählen..."));
  QCOMPARE(dlg.btnRechtschreibung->text(), QString("Rechtschreibung prüfen..."));
  QVERIFY(!dlg.btnRechtschreibung->icon().isNull());
  QCOMPARE(dlg.btnOK->text(), QString("OK"));
  QCOMPARE(dlg.btnCancel->text(), QString("Abbrechen"));
  // OK is not the default button. Return in the text field therefore types a line break, which the
  // results rows rely on.
  QVERIFY(!dlg.btnOK->isDefault());
  VerifyNotClipped({dlg.lblSchueler, dlg.lblFach, dlg.lblText, dlg.btnSelect,
                    dlg.btnRechtschreibung, dlg.btnOK, dlg.btnCancel});

  // The arrangement: labels left of their fields, the subject above the
  // text, the spelling button left of the choice below it, OK and Abbrechen
  // at the bottom right.
  const QRect fach = InDialog(dlg.pnlFach), text = InDialog(dlg.edtText),
              spell = InDialog(dlg.btnRechtschreibung), select = InDialog(dlg.btnSelect),
              ok = InDialog(dlg.btnOK), cancel = InDialog(dlg.btnCancel),
              group = InDialog(dlg.GroupBox1);
  // Each label's right edge lies strictly left of its field's left edge.
  QVERIFY(InDialog(dlg.lblFach).right() < fach.left());
  QVERIFY(InDialog(dlg.lblText).right() < text.left());
  QCOMPARE(fach.left(), text.left());
  QCOMPARE(fach.right(), text.right());
  QVERIFY(fach.bottom() < text.top());
  const QRect schueler = InDialog(dlg.pnlSchueler);
  QCOMPARE(schueler.left(), fach.left());
  QVERIFY(schueler.bottom() < fach.top());
  QVERIFY(text.width() >= 337 && text.height() >= 133);
  QVERIFY(text.bottom() < spell.top());
  QCOMPARE(spell.left(), text.left());
  QCOMPARE(select.right(), text.right());
  QCOMPARE(spell.width(), select.width());
  // Both buttons lie inside the group box, and the group box ends above OK.
  QVERIFY(group.contains(spell) && group.contains(select));
  QVERIFY(group.bottom() < ok.top());
  QVERIFY(ok.right() < cancel.left());
  QCOMPARE(cancel.right(), group.right());

  // Tab order: the text, the choice, spelling, OK, Abbrechen; Tab leaves
  // the text field instead of typing a tab.
  dlg.activateWindow();
  // Focus starts in the text field.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.edtText));
  QWidget* expected[] = {dlg.btnSelect, dlg.btnRechtschreibung, dlg.btnOK, dlg.btnCancel};
  for (QWidget* w : expected) {
    // Each Tab goes to whichever widget currently has focus. Comparing object names gives a
    // readable failure.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), w->objectName());
  }
  // The text is still empty, so Tab moved the focus instead of inserting a tab character.
  QVERIFY(dlg.edtText->toPlainText().isEmpty());
}

// What the caller gets back: OK always counts, also without a change;
// Abbrechen and Escape never do. Line breaks the teacher changed go back to
// the file as "\r\n"; an untouched text goes back as it came; no-break
// spaces stay.
void StudentEvaluationTest::results_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("close");  // 0 OK, 1 Abbrechen, 2 Escape
  QTest::addColumn<bool>("result");
  QTest::addColumn<QByteArray>("after");
  // after holds the exact bytes expected in the in-out string once the dialog has closed.
  QTest::newRow("OK without change") << QByteArray("Gut.") << "" << 0 << true << QByteArray("Gut.");
  QTest::newRow("OK after typing")
      << QByteArray("Gut.") << " Weiter so!" << 0 << true << QByteArray("Gut. Weiter so!");
  QTest::newRow("Abbrechen after typing")
      << QByteArray("Gut.") << "x" << 1 << false << QByteArray("Gut.");
  QTest::newRow("Escape after typing")
      << QByteArray("Gut.") << "x" << 2 << false << QByteArray("Gut.");
  // Untouched, the text goes back byte for byte, bare LF and CR included.
  const QByteArray mixed(
      "Zeile\xa0"
      "1\r\nZeile 2\nZeile 3\rZeile 4");
  // The text holds byte 0xA0 and all three kinds of line break. Accepted unchanged with OK, it
  // must come back identical.
  QTest::newRow("untouched line breaks and no-break space") << mixed << "" << 0 << true << mixed;
  QTest::newRow("typing writes the line breaks as CR LF")
      << QByteArray("A\nB\rC") << "." << 0 << true << QByteArray("A\r\nB\r\nC.");
  // A Return typed after "A" comes back as "A\r\n".
  QTest::newRow("a new line typed") << QByteArray("A") << "\n" << 0 << true << QByteArray("A\r\n");
}

void StudentEvaluationTest::results() {
  QFETCH(QByteArray, before);
  QFETCH(QString, typed);
  QFETCH(int, close);
  QFETCH(bool, result);
  QFETCH(QByteArray, after);
  // Filled in by the handler and checked after the call has returned.
  QString shownSubject, shownStudent;
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(d);
    QVERIFY(dlg);
    shownSubject = dlg->txtFach->text();
    shownStudent = dlg->txtSchueler->text();
    // Moves the caret to the end so typed characters are appended.
    dlg->edtText->moveCursor(QTextCursor::End);
    for (QChar c : typed) {
      // A newline in the typed text is sent as the Return key, not as a character.
      if (c == '\n')
        QTest::keyClick(dlg->edtText, Qt::Key_Return);
      else
        QTest::keyClicks(dlg->edtText, QString(c));
    }
    if (close == 0) QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    if (close == 1) QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    // Escape is sent to the text field and reaches the dialog through it.
    if (close == 2) QTest::keyClick(dlg->edtText, Qt::Key_Escape);
  });
  // Passed by reference; the call overwrites it only when the dialog reports a result.
  std::string text = before.toStdString();
  // The subject as stored, odd characters included.
  QCOMPARE(EditZeugnisbeurteilung("J\xf6rg Kl\xe4ger", "ma \xe4", text), result);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(shownSubject, QString("ma ä"));
  QCOMPARE(shownStudent, QString("Jörg Kläger"));
  QCOMPARE(QByteArray::fromStdString(text), after);
}

// The module goes in where the caret stands (the start of a selection,
// which stays); nothing is inserted when the pick list is cancelled.
void StudentEvaluationTest::insertionAtTheCaret_data() {
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("picked");
  QTest::addColumn<QString>("after");
  QTest::newRow("between the second and third") << 2 << 2 << true << "abMODc";
  QTest::newRow("at the start") << 0 << 0 << true << "MODabc";
  QTest::newRow("at the end") << 3 << 3 << true << "abcMOD";
  QTest::newRow("selection kept") << 1 << 3 << true << "aMODbc";
  QTest::newRow("selection made backwards") << 3 << 1 << true << "aMODbc";
  QTest::newRow("pick list cancelled") << 1 << 1 << false << "abc";
}

void StudentEvaluationTest::insertionAtTheCaret() {
  QFETCH(int, anchor);
  QFETCH(int, position);
  QFETCH(bool, picked);
  QFETCH(QString, after);
  // "Z" is added before "A". A list in alphabetical order would then differ from the table's own
  // order, which the check on row 0 tells apart.
  for (const char* kuerzel : {"Z", "A"}) {
    auto* entry = new TBeurteilung;
    entry->Kuerzel = kuerzel;
    // Only "A" carries the module text "MOD".
    entry->Text = *kuerzel == 'A' ? "MOD" : "anderes";
    CurrentFile->Zeugnisbeurteilungen->Add(entry);
  }
  TEditZeugnisbeurteilungDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  dlg.edtText->setPlainText("abc");
  QTextCursor cursor = dlg.edtText->textCursor();
  // Setting the anchor and then the position with KeepAnchor makes a selection. If the anchor is
  // greater than the position, the selection runs backwards.
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  dlg.edtText->setTextCursor(cursor);
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* pick = qobject_cast<TAssignZeugnisbeurteilungenDlg*>(d);
    QVERIFY(pick);
    // The table's own order: no sorting.
    QCOMPARE(pick->grdBeurteilungen->ShownText(0, 0), QString("Z"));
    QCOMPARE(pick->grdBeurteilungen->FocusedRecordIndex(), 0);
    // Cancelling returns before any key is sent to the grid.
    if (!picked) {
      QTest::mouseClick(pick->btnCancel, Qt::LeftButton);
      return;
    }
    // Down moves the focus from row 0 ("Z") to row 1 ("A"). Return confirms the choice.
    QTest::keyClick(pick->grdBeurteilungen->View(), Qt::Key_Down);
    QTest::keyClick(pick->grdBeurteilungen->View(), Qt::Key_Return);
  });
  QTest::mouseClick(dlg.btnSelect, Qt::LeftButton);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(dlg.edtText->toPlainText(), after);
  // One undo step takes the module out again.
  if (picked) {
    dlg.edtText->undo();
    QCOMPARE(dlg.edtText->toPlainText(), QString("abc"));
  }
}

void StudentEvaluationTest::pickListLayout() {
  TAssignZeugnisbeurteilungenDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCOMPARE(dlg.windowTitle(), QString("Zeugnisbeurteilung einfügen"));
  QCOMPARE(dlg.DBGridLabel->text(),
           QString("Markieren Sie die gewünschte Beurteilung und bestätigen Sie mit OK."));
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QVERIFY(dlg.width() >= 558 && dlg.height() >= 367);
  VerifyNotClipped({dlg.DBGridLabel, dlg.btnOK, dlg.btnCancel});
  QCOMPARE(dlg.grdBeurteilungen->ColumnCount(), 2);
  QCOMPARE(dlg.grdBeurteilungen->ColumnCaption(0), QString("Kürzel"));
  QCOMPARE(dlg.grdBeurteilungen->ColumnCaption(1), QString("Text"));
  QVERIFY(dlg.grdBeurteilungen->ColumnWidth(1) >= 361);
  // -1 means no sort column is set.
  QCOMPARE(dlg.grdBeurteilungen->SortColumn(), -1);
  QVERIFY(!dlg.grdBeurteilungen->Options().IncrementalSearch);
  QVERIFY(dlg.btnOK->isDefault());
  const QRect grid = InDialog(dlg.grdBeurteilungen), ok = InDialog(dlg.btnOK),
              cancel = InDialog(dlg.btnCancel);
  QVERIFY(InDialog(dlg.DBGridLabel).bottom() < grid.top());
  QVERIFY(grid.bottom() < ok.top());
  QVERIFY(ok.right() < cancel.left());
}

void StudentEvaluationTest::spellingButtonFollowsTheOptions() {
  // A new dialog is built after each setting, so the button state is read at construction.
  for (bool active : {false, true}) {
    GradeluxOptions->RechtschreibungAktiv = active;
    TEditZeugnisbeurteilungDlg dlg;
    QCOMPARE(dlg.btnRechtschreibung->isEnabled(), active);
  }
}

void StudentEvaluationTest::refusesCharactersOutsideTheCodePage() {
  TEditZeugnisbeurteilungDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // Taken as a baseline, so that exactly one more beep is expected.
  const int beeps = Seams::BeepCount();
  // ß and € are kept, and the space before Ω stays. Ω is dropped, with one beep for the whole
  // insertion.
  dlg.edtText->insertPlainText(QString::fromUtf8("Fleiß € Ω"));  // as a paste
  QCOMPARE(dlg.edtText->toPlainText(), QString::fromUtf8("Fleiß € "));
  QCOMPARE(Seams::BeepCount(), beeps + 1);
  // What comes back holds what was kept, as Windows-1252.
  std::string text = "alt";
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(d);
    dlg->edtText->moveCursor(QTextCursor::End);
    // The expected result shows „ and “ coming back as bytes 0x84 and 0x93 after "alt". Ω leaves
    // no byte.
    dlg->edtText->insertPlainText(QString::fromUtf8("„Ω“"));
    dlg->accept();
  });
  // accept() counts as OK, so the call returns true and writes the text back.
  QVERIFY(EditZeugnisbeurteilung("Anna Zander", "De", text));
  QCOMPARE(text, std::string("alt\x84\x93"));
}

QTEST_MAIN(StudentEvaluationTest)
#include "StudentEvaluationTest.moc"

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
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "datafile/CoreModules.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "spelling/fSpellingDialog.h"
#include "student/dialogAssignZeugnisbemerkungen.h"
#include "student/dialogAssignZeugnisbeurteilungen.h"
#include "student/dialogZeugnisbemerkung.h"
#include "student/frameSchuelerBemerkungen.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/PlusCtrls.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

namespace {
const QString FramiFolder = QStringLiteral("/usr/share/hunspell");

QRect InDialog(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

TBemerkung* AddRemark(TZeugnisbemerkungen& list, int position, const char* merkmal,
                      const char* text, const char* kuerzel = "") {
  auto* remark = new TBemerkung;
  remark->Position = position;
  remark->Merkmal = merkmal;
  remark->Text = text;
  remark->Kuerzel = kuerzel;
  list.Add(remark);
  return remark;
}

TSchueler* AddStudent(const QStringList& texts) {
  auto* student = new TSchueler;
  CurrentFile->SchuelerListe->Add(student);
  int position = 1;
  for (const QString& t : texts)
    AddRemark(*student->Bemerkungen, position++, "", t.toLatin1().constData());
  return student;
}

// The texts of the remarks in list order.
QStringList Texts(const TSchueler* student) {
  QStringList out;
  for (int i = 0; i < student->Bemerkungen->Count(); ++i)
    out << QString::fromLatin1(student->Bemerkungen->Items(i)->Text.c_str());
  return out;
}

// The texts of a column as the grid shows them, top to bottom.
QStringList Shown(const TDataGrid* grid, int column) {
  QStringList out;
  for (int row = 0; row < grid->ShownRowCount(); ++row) out << grid->ShownText(row, column);
  return out;
}

QModelIndex ShownIndexOf(const TDataGrid* grid, int record) {
  for (int row = 0; row < grid->ShownRowCount(); ++row) {
    if (grid->RecordOfShownRow(row) == record) return grid->View()->model()->index(row, 0);
  }
  return {};
}

void DoubleClickRecord(TDataGrid* grid, int record) {
  const QModelIndex index = ShownIndexOf(grid, record);
  QVERIFY(index.isValid());
  const QPoint at = grid->View()->visualRect(index).center();
  QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->View()->viewport(), Qt::LeftButton, {}, at);
}

// Answers the next remark dialog with these values (OK), or cancels it.
void AnswerRemarkDialog(std::optional<int> position, const QString& merkmal, const QString& text,
                        bool ok = true, QString* shownText = nullptr) {
  Seams::SetNextDialogHandler([=](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QVERIFY(dlg);
    if (shownText) *shownText = dlg->edtText->toPlainText();
    dlg->edtPosition->SetValue(position);
    dlg->edtMerkmal->setText(merkmal);
    dlg->edtText->setPlainText(text);
    if (ok)
      dlg->accept();
    else
      dlg->reject();
  });
}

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
  void remarkDialogTakesAnEntryOfTheTable();

  void pickListSortedWithIncrementalSearch();
  void pickListEmptyTable();

  void frameLayoutAndButtons();
  void addingAfterTheFocusedRemark();
  void addingCancelledChangesNothing();
  void editingByButtonDoubleClickAndEnter();
  void deletingOneWithConfirmation();
  void deletingAllWithConfirmation();
  void undoAndRedoOfEveryChange();
  void switchingStudentsAndReleasing();
  void columnLayoutIsKept();
  void longMerkmalAndNegativePositionShownWhole();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
  QTemporaryDir Share_;
  std::unique_ptr<TScriptedSeams> Seams_;
};

void StudentRemarksTest::initTestCase() {
  QVERIFY2(QFile::exists(FramiFolder + "/de_DE_frami.dic"), "hunspell-de-de-frami is needed");
  Home_ = std::make_unique<TGuiTestHome>();
  // The German dictionary in "hunspell/" under a shared data folder, as
  // Debian's package puts it there.
  qputenv("XDG_DATA_DIRS", Share_.path().toLocal8Bit());
  const QString hunspell = Share_.filePath("hunspell");
  QVERIFY(QDir().mkpath(hunspell));
  for (const char* ext : {"dic", "aff"})
    QVERIFY(QFile::link(FramiFolder + "/de_DE_frami." + ext, hunspell + "/de_DE_frami." + ext));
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
  // Every case starts with the frame's designed layout.
  StorageModule().EraseSection(TSchuelerBemerkungenFrame::StorageSection);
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

  // Both text fields refuse what the file cannot hold, with a beep.
  const int beeps = Seams::BeepCount();
  dlg.edtMerkmal->setFocus();
  QTest::keyClicks(dlg.edtMerkmal, "AV");
  dlg.edtMerkmal->insert(QString::fromUtf8("Ω"));
  dlg.edtText->insertPlainText(QString::fromUtf8("Gut Ω"));
  QCOMPARE(dlg.edtMerkmal->text(), QString("AV"));
  QCOMPARE(dlg.edtText->toPlainText(), QString("Gut "));
  QCOMPARE(Seams::BeepCount(), beeps + 2);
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

// "Aus Verzeichnis wählen..." replaces position, characteristic and text
// (not the abbreviation); Abbrechen in the remark dialog then drops it all.
void StudentRemarksTest::remarkDialogTakesAnEntryOfTheTable() {
  AddRemark(*CurrentFile->ZeugnisBemerkungen, 7, "SV", "Soziales Verhalten gut.", "B");
  AddRemark(*CurrentFile->ZeugnisBemerkungen, 9, "Sozialverh", "Sehr hilfsbereit.", "A");
  for (bool confirm : {true, false}) {
    Seams::SetNextDialogHandler([&](QDialog* d) {
      auto* dlg = qobject_cast<TBemerkungDlg*>(d);
      QTest::mouseClick(dlg->btnAuswahl, Qt::LeftButton);
      QCOMPARE(dlg->edtPosition->Value(), std::optional<int>(9));
      // Longer than the 8 characters one may type: shown whole.
      QCOMPARE(dlg->edtMerkmal->text(), QString("Sozialverh"));
      QCOMPARE(dlg->edtText->toPlainText(), QString("Sehr hilfsbereit."));
      QTest::mouseClick(confirm ? dlg->btnOK : dlg->btnCancel, Qt::LeftButton);
    });
    // The pick list shows "A" first (sorted by abbreviation): Enter takes it.
    Seams::SetNextDialogHandler([](QDialog* d) {
      auto* pick = qobject_cast<TAssignZeugnisbemerkungenDlg*>(d);
      QVERIFY(pick);
      QCOMPARE(pick->grdBemerkungen->ShownText(0, 0), QString("A"));
      QTest::keyClick(pick->grdBemerkungen->View(), Qt::Key_Return);
    });
    int p = 1;
    std::string m = "AV", t = "Alt";
    QCOMPARE(EditZeugnisbemerkung(p, m, t), confirm);
    QVERIFY(TScriptedSeams::AllAnswersUsed());
    QCOMPARE(QByteArray::fromStdString(m), confirm ? QByteArray("Sozialverh") : QByteArray("AV"));
    QCOMPARE(QByteArray::fromStdString(t),
             confirm ? QByteArray("Sehr hilfsbereit.") : QByteArray("Alt"));
    QCOMPARE(p, confirm ? 9 : 1);
  }

  // Abbrechen in the pick list leaves the fields alone.
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QTest::mouseClick(dlg->btnAuswahl, Qt::LeftButton);
    QCOMPARE(dlg->edtText->toPlainText(), QString("Alt"));
    dlg->accept();
  });
  Seams::SetNextDialogHandler([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
  int p = 1;
  std::string m = "AV", t = "Alt";
  QVERIFY(EditZeugnisbemerkung(p, m, t));
  QCOMPARE(t, std::string("Alt"));
}

// The pick list opens sorted by "Kürzel" with the first row focused; typed
// letters move the focus; a double click gives the entry's index in the
// table, whatever the sorting.
void StudentRemarksTest::pickListSortedWithIncrementalSearch() {
  auto& table = *CurrentFile->ZeugnisBemerkungen;
  AddRemark(table, 1, "M1", "Text C", "Cb");
  AddRemark(table, 2, "M2", "Text A", "Aa");
  AddRemark(table, 3, "M3", "Text D", "Dd");
  AddRemark(table, 4, "M4", "Text B", "Ca");
  TAssignZeugnisbemerkungenDlg dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  TDataGrid* grid = dlg.grdBemerkungen;
  QCOMPARE(dlg.windowTitle(), QString("Zeugnisbemerkung einfügen"));
  QCOMPARE(dlg.DBGridLabel->text(),
           QString("Markieren Sie die gewünschte Bemerkung und bestätigen Sie mit OK."));
  QVERIFY(dlg.DBGridLabel->width() >= dlg.DBGridLabel->sizeHint().width());
  QCOMPARE(grid->ColumnCount(), 4);
  for (int c = 0; c < 4; ++c)
    QCOMPARE(grid->ColumnCaption(c), QStringList({"Kürzel", "Position", "Merkmal", "Text"})[c]);
  QCOMPARE(Shown(grid, 0), QStringList({"Aa", "Ca", "Cb", "Dd"}));
  QCOMPARE(Shown(grid, 1), QStringList({"2", "4", "1", "3"}));
  QCOMPARE(grid->FocusedRecordIndex(), 1);  // "Aa", the top row
  QVERIFY(dlg.btnOK->isEnabled());
  QVERIFY(dlg.btnOK->isDefault());
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid->View()));

  QTest::keyClicks(grid->View(), "c");
  QCOMPARE(grid->FocusedRecordIndex(), 3);  // "Ca"
  QTest::keyClicks(grid->View(), "b");
  QCOMPARE(grid->FocusedRecordIndex(), 0);  // "Cb"
  QTest::qWait(QApplication::keyboardInputInterval() + 50);
  QTest::keyClicks(grid->View(), "d");
  QCOMPARE(grid->FocusedRecordIndex(), 2);  // "Dd"

  // A double click on "Ca" picks table entry 3.
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* pick = qobject_cast<TAssignZeugnisbemerkungenDlg*>(d);
    DoubleClickRecord(pick->grdBemerkungen, 3);
  });
  QCOMPARE(SelectZeugnisbemerkung(), 3);
  // Abbrechen gives -1 although a row was focused.
  Seams::SetNextDialogHandler([](QDialog* d) {
    QTest::mouseClick(qobject_cast<TPickListDlg*>(d)->btnCancel, Qt::LeftButton);
  });
  QCOMPARE(SelectZeugnisbemerkung(), -1);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
}

// With an empty table OK stays disabled: neither Enter nor a double click
// closes the dialog; only Abbrechen does, and nothing is picked. The same
// holds for the evaluation table.
void StudentRemarksTest::pickListEmptyTable() {
  for (bool remarks : {true, false}) {
    Seams::SetNextDialogHandler([](QDialog* d) {
      auto* pick = qobject_cast<TPickListDlg*>(d);
      QVERIFY(pick);
      QVERIFY(!pick->btnOK->isEnabled());
      TDataGrid* grid = pick->findChild<TDataGrid*>();
      QTest::keyClick(grid->View(), Qt::Key_Return);
      QTest::mouseDClick(grid->View()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
      QTest::keyClick(pick, Qt::Key_Return);
      QVERIFY(pick->isVisible());
      QTest::mouseClick(pick->btnCancel, Qt::LeftButton);
      QVERIFY(!pick->isVisible());
    });
    QCOMPARE(remarks ? SelectZeugnisbemerkung() : SelectZeugnisbeurteilung(), -1);
    QVERIFY(TScriptedSeams::AllAnswersUsed());
  }
}

void StudentRemarksTest::frameLayoutAndButtons() {
  TSchuelerBemerkungenFrame frame;
  frame.resize(420, 300);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));
  QCOMPARE(frame.Panel1->Caption(), QString("Zeugnisbemerkungen"));
  QCOMPARE(frame.btnHinzufuegen->text(), QString("Hinzufügen"));
  QCOMPARE(frame.btnEditieren->text(), QString("Editieren"));
  QCOMPARE(frame.btnLoeschen->text(), QString("Löschen"));
  QCOMPARE(frame.btnAllesLoeschen->text(), QString("Alles löschen"));
  VerifyNotClipped(
      {frame.btnHinzufuegen, frame.btnEditieren, frame.btnLoeschen, frame.btnAllesLoeschen});
  // Caption above the list, the buttons in a row below it, in tab order.
  QVERIFY(frame.Panel1->geometry().bottom() < frame.pnlGrid->geometry().top());
  QVERIFY(frame.pnlGrid->geometry().bottom() < frame.pnlButtons->geometry().top());
  QPushButton* row[] = {frame.btnHinzufuegen, frame.btnEditieren, frame.btnLoeschen,
                        frame.btnAllesLoeschen};
  for (int i = 1; i < 4; ++i) {
    QVERIFY(row[i - 1]->geometry().right() < row[i]->geometry().left());
    QCOMPARE(row[i - 1]->nextInFocusChain(), row[i]);
  }
  TDataGrid* grid = frame.grdBemerkungen;
  QCOMPARE(grid->ColumnCount(), 3);
  for (int c = 0; c < 3; ++c) {
    QCOMPARE(grid->ColumnCaption(c), QStringList({"Position", "Merkmal", "Text"})[c]);
    QVERIFY(!grid->Column(c).Editable);
  }

  // No student: nothing to edit or delete.
  for (QPushButton* b : {frame.btnEditieren, frame.btnLoeschen, frame.btnAllesLoeschen})
    QVERIFY(!b->isEnabled());
  // Empty list: the same.
  TSchueler* empty = AddStudent({});
  frame.SetSchueler(empty);
  for (QPushButton* b : {frame.btnEditieren, frame.btnLoeschen, frame.btnAllesLoeschen})
    QVERIFY(!b->isEnabled());
  // One remark: none chosen yet, so only "Alles löschen"; choosing it
  // enables the rest. The texts as stored.
  TSchueler* one = AddStudent({});
  AddRemark(*one->Bemerkungen, 2, "AV",
            "Gr\xfc\xdf"
            "e\r\nZeile 2");
  frame.SetSchueler(one);
  QVERIFY(frame.btnAllesLoeschen->isEnabled());
  QVERIFY(!frame.btnEditieren->isEnabled() && !frame.btnLoeschen->isEnabled());
  grid->SetFocusedRecordIndex(0);
  QVERIFY(frame.btnEditieren->isEnabled() && frame.btnLoeschen->isEnabled());
  QCOMPARE(Shown(grid, 0), QStringList{"2"});
  QCOMPARE(Shown(grid, 1), QStringList{"AV"});
  QVERIFY(grid->ShownText(0, 2).startsWith("Grüße"));
}

// The new remark goes right after the focused one in list order, whatever
// the sorting shown, and is focused then; with nothing focused it goes first.
void StudentRemarksTest::addingAfterTheFocusedRemark() {
  TSchueler* student = AddStudent({"A", "B", "C"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  frame.show();
  TDataGrid* grid = frame.grdBemerkungen;
  grid->SetSortColumn(2, Qt::DescendingOrder);
  QCOMPARE(Shown(grid, 2), QStringList({"C", "B", "A"}));
  grid->SetFocusedRecordIndex(1);  // "B"

  AnswerRemarkDialog(5, "KL", "N");
  QTest::mouseClick(frame.btnHinzufuegen, Qt::LeftButton);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Texts(student), QStringList({"A", "B", "N", "C"}));
  const TBemerkung* added = student->Bemerkungen->Items(2);
  QCOMPARE(added->Position, 5);
  QCOMPARE(added->Merkmal, std::string("KL"));
  QCOMPARE(added->Kuerzel, std::string());
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(Shown(grid, 2), QStringList({"N", "C", "B", "A"}));
  QCOMPARE(grid->FocusedRecordIndex(), 2);

  // An empty list: the new remark is the first; the dialog starts empty
  // with position 0.
  TSchueler* empty = AddStudent({});
  frame.SetSchueler(empty);
  QCOMPARE(grid->FocusedRecordIndex(), -1);
  Seams::SetNextDialogHandler([](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QCOMPARE(dlg->edtPosition->Value(), std::optional<int>(0));
    QVERIFY(dlg->edtMerkmal->text().isEmpty() && dlg->edtText->toPlainText().isEmpty());
    dlg->edtText->setPlainText("Erste");
    dlg->accept();
  });
  QTest::mouseClick(frame.btnHinzufuegen, Qt::LeftButton);
  QCOMPARE(Texts(empty), QStringList{"Erste"});
  QVERIFY(frame.btnEditieren->isEnabled() && frame.btnAllesLoeschen->isEnabled());
}

void StudentRemarksTest::addingCancelledChangesNothing() {
  TSchueler* student = AddStudent({"A"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  const size_t steps = CurrentHistory()->Count();
  AnswerRemarkDialog(1, "X", "Y", false);
  QTest::mouseClick(frame.btnHinzufuegen, Qt::LeftButton);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Texts(student), QStringList{"A"});
  QVERIFY(!CurrentFile->DataModified);
  QCOMPARE(CurrentHistory()->Count(), steps);
  // Without a student nothing is asked at all.
  frame.SetSchueler(nullptr);
  QTest::mouseClick(frame.btnHinzufuegen, Qt::LeftButton);
  QVERIFY(Seams::ExecutedDialogs().size() == 1);
}

// The button, a double click and Enter all edit the focused remark (found
// by its list index, whatever the sorting); Abbrechen changes nothing; OK
// counts as a change even without one.
void StudentRemarksTest::editingByButtonDoubleClickAndEnter() {
  TSchueler* student = AddStudent({"A", "B", "C"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));
  TDataGrid* grid = frame.grdBemerkungen;
  grid->SetSortColumn(2, Qt::DescendingOrder);

  QString shown;
  grid->SetFocusedRecordIndex(0);
  AnswerRemarkDialog(1, "M", "A2", true, &shown);
  QTest::mouseClick(frame.btnEditieren, Qt::LeftButton);
  QCOMPARE(shown, QString("A"));

  AnswerRemarkDialog(2, "M", "B2", true, &shown);
  DoubleClickRecord(grid, 1);
  QCOMPARE(shown, QString("B"));

  grid->View()->setFocus();
  grid->SetFocusedRecordIndex(2);
  AnswerRemarkDialog(3, "M", "C2", true, &shown);
  QTest::keyClick(grid->View(), Qt::Key_Return);
  QCOMPARE(shown, QString("C"));
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Texts(student), QStringList({"A2", "B2", "C2"}));
  QCOMPARE(Shown(grid, 2), QStringList({"C2", "B2", "A2"}));

  CurrentFile->DataModified = false;
  AnswerRemarkDialog(3, "M", "C3", false);
  QTest::mouseClick(frame.btnEditieren, Qt::LeftButton);
  QCOMPARE(Texts(student), QStringList({"A2", "B2", "C2"}));
  QVERIFY(!CurrentFile->DataModified);
  // OK without a change stores nothing; a change does.
  AnswerRemarkDialog(3, "M", "C2");
  QTest::mouseClick(frame.btnEditieren, Qt::LeftButton);
  QVERIFY(!CurrentFile->DataModified);
  AnswerRemarkDialog(3, "M", "C4");
  QTest::mouseClick(frame.btnEditieren, Qt::LeftButton);
  QVERIFY(CurrentFile->DataModified);
}

// "Löschen" asks first; No (the default) keeps the remark, Yes removes the
// focused one and the focus moves on to the remark that followed.
void StudentRemarksTest::deletingOneWithConfirmation() {
  TSchueler* student = AddStudent({"A", "B", "C"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  frame.grdBemerkungen->SetFocusedRecordIndex(1);

  Seams::SetNextAnswer(QMessageBox::No);
  QTest::mouseClick(frame.btnLoeschen, Qt::LeftButton);
  QCOMPARE(Texts(student), QStringList({"A", "B", "C"}));
  QVERIFY(!CurrentFile->DataModified);
  const Seams::TShownBox box = Seams::ShownBoxes().last();
  QCOMPARE(box.Caption, QString("Bestätigen"));
  QCOMPARE(box.Text, QString("Möchten Sie die aktuelle Bemerkung wirklich löschen?"));
  QCOMPARE(box.Icon, QMessageBox::Question);
  QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(box.DefaultButton, QMessageBox::No);

  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnLoeschen, Qt::LeftButton);
  QCOMPARE(Texts(student), QStringList({"A", "C"}));
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(frame.grdBemerkungen->FocusedRecordIndex(), 1);  // "C"
  // The last one: the focus goes to the one before.
  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnLoeschen, Qt::LeftButton);
  QCOMPARE(Texts(student), QStringList{"A"});
  QCOMPARE(frame.grdBemerkungen->FocusedRecordIndex(), 0);
  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnLoeschen, Qt::LeftButton);
  QVERIFY(Texts(student).isEmpty());
  for (QPushButton* b : {frame.btnEditieren, frame.btnLoeschen, frame.btnAllesLoeschen})
    QVERIFY(!b->isEnabled());
  QVERIFY(TScriptedSeams::AllAnswersUsed());
}

// "Alles löschen" asks once; No keeps all five, Yes removes all five.
void StudentRemarksTest::deletingAllWithConfirmation() {
  TSchueler* student = AddStudent({"1", "2", "3", "4", "5"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  Seams::SetNextAnswer(QMessageBox::No);
  QTest::mouseClick(frame.btnAllesLoeschen, Qt::LeftButton);
  QCOMPARE(Texts(student).size(), 5);
  QVERIFY(!CurrentFile->DataModified);
  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnAllesLoeschen, Qt::LeftButton);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(Seams::ShownBoxes().size(), 2);
  QCOMPARE(Seams::ShownBoxes().last().Text,
           QString("Möchten Sie wirklich alle Bemerkungen löschen?"));
  QVERIFY(Texts(student).isEmpty());
  QCOMPARE(frame.grdBemerkungen->ShownRowCount(), 0);
  QVERIFY(CurrentFile->DataModified);
  QVERIFY(!frame.btnAllesLoeschen->isEnabled());
}

// Adding, editing, deleting and deleting all are one undo step each; undo
// brings back the very remarks (and redo takes them again), the grid and
// the buttons follow, and DataModified returns to the saved state.
void StudentRemarksTest::undoAndRedoOfEveryChange() {
  TSchueler* student = AddStudent({"A", "B"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(student);
  TEditHistory* history = CurrentHistory();
  TEditHistoryNotifier& notifier = EditHistoryNotifier();
  const TBemerkung* a = student->Bemerkungen->Items(0);

  frame.grdBemerkungen->SetFocusedRecordIndex(0);
  AnswerRemarkDialog(4, "N", "N");
  QTest::mouseClick(frame.btnHinzufuegen, Qt::LeftButton);  // after "A"
  frame.grdBemerkungen->SetFocusedRecordIndex(0);
  AnswerRemarkDialog(9, "Z", "A2");
  QTest::mouseClick(frame.btnEditieren, Qt::LeftButton);
  frame.grdBemerkungen->SetFocusedRecordIndex(2);
  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnLoeschen, Qt::LeftButton);  // "B"
  Seams::SetNextAnswer(QMessageBox::Yes);
  QTest::mouseClick(frame.btnAllesLoeschen, Qt::LeftButton);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(history->Count(), size_t(4));
  QVERIFY(Texts(student).isEmpty());
  QVERIFY(!frame.btnAllesLoeschen->isEnabled());

  QVERIFY(notifier.Undo());
  QCOMPARE(Texts(student), QStringList({"A2", "N"}));
  QCOMPARE(student->Bemerkungen->Items(0), a);
  QCOMPARE(Shown(frame.grdBemerkungen, 2), QStringList({"A2", "N"}));
  QVERIFY(frame.btnAllesLoeschen->isEnabled());
  // The remarks came back, but none is chosen until the teacher chooses one.
  QVERIFY(!frame.btnEditieren->isEnabled());
  QVERIFY(notifier.Undo());
  QCOMPARE(Texts(student), QStringList({"A2", "N", "B"}));
  QVERIFY(notifier.Undo());
  QCOMPARE(Texts(student), QStringList({"A", "N", "B"}));
  QCOMPARE(a->Position, 1);
  QCOMPARE(a->Merkmal, std::string());
  QVERIFY(notifier.Undo());
  QCOMPARE(Texts(student), QStringList({"A", "B"}));
  QVERIFY(!CurrentFile->DataModified);
  QCOMPARE(frame.grdBemerkungen->ShownRowCount(), 2);

  for (int i = 0; i < 4; ++i) QVERIFY(notifier.Redo());
  QVERIFY(Texts(student).isEmpty());
  QVERIFY(CurrentFile->DataModified);
  QVERIFY(notifier.Undo());
  QCOMPARE(Texts(student), QStringList({"A2", "N"}));
}

// Another student replaces the list shown; after ReleaseDataSource the frame
// holds on to nothing of the old list.
void StudentRemarksTest::switchingStudentsAndReleasing() {
  TSchueler* first = AddStudent({"A", "B"});
  TSchueler* second = AddStudent({"X"});
  TSchuelerBemerkungenFrame frame;
  frame.SetSchueler(first);
  QCOMPARE(Shown(frame.grdBemerkungen, 2), QStringList({"A", "B"}));
  frame.SetSchueler(second);
  QCOMPARE(Shown(frame.grdBemerkungen, 2), QStringList{"X"});
  QCOMPARE(frame.Schueler(), second);
  frame.ReleaseDataSource();
  QCOMPARE(frame.grdBemerkungen->DataSource(), nullptr);
  FreeCurrentFile();  // the list goes; the frame must not touch it
  frame.grdBemerkungen->RefreshData();
  CreateCurrentFile();
}

// Widths and sorting of the columns are kept per user under
// "SchuelerBemerkungen".
void StudentRemarksTest::columnLayoutIsKept() {
  {
    TSchuelerBemerkungenFrame frame;
    // At least as designed; wider where the caption needs it.
    QVERIFY(frame.grdBemerkungen->ColumnWidth(0) >= 50);
    QCOMPARE(frame.grdBemerkungen->ColumnWidth(2), 265);
    frame.SetDesignedTextWidth(287);  // the host's design: no user width yet
    QCOMPARE(frame.grdBemerkungen->ColumnWidth(2), 287);
    frame.grdBemerkungen->SetColumnWidth(2, 300);
    frame.grdBemerkungen->SetSortColumn(1, Qt::DescendingOrder);
  }
  QCOMPARE(StorageModule().ReadInteger("SchuelerBemerkungen", "grdBemerkungenText.Width"), 300);
  TSchuelerBemerkungenFrame frame;
  frame.SetDesignedTextWidth(287);  // the user's width wins
  QCOMPARE(frame.grdBemerkungen->ColumnWidth(2), 300);
  QCOMPARE(frame.grdBemerkungen->SortColumn(), 1);
  QCOMPARE(frame.grdBemerkungen->SortOrder(), Qt::DescendingOrder);
}

// The office's files hold Merkmal texts longer than the editor takes and
// remarks without a position (-1): list and dialog show them whole, and OK
// without a change keeps them.
void StudentRemarksTest::longMerkmalAndNegativePositionShownWhole() {
  TSchueler* student = AddStudent({});
  AddRemark(*student->Bemerkungen, -1, "F\xf6rderkursteilnahme", "Text");
  TSchuelerBemerkungenFrame frame;
  frame.resize(800, 400);
  frame.show();
  frame.SetSchueler(student);
  const int merkmal = frame.grdBemerkungen->ColumnByName("grdBemerkungenMerkmal");
  const QString shown = QString::fromUtf8("Förderkursteilnahme");
  QCOMPARE(frame.grdBemerkungen->ShownText(0, merkmal), shown);
  QVERIFY(frame.grdBemerkungen->ColumnWidth(merkmal) >
          frame.grdBemerkungen->View()->fontMetrics().horizontalAdvance(shown));
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TBemerkungDlg*>(d);
    QVERIFY(dlg);
    QCOMPARE(dlg->edtMerkmal->text(), shown);
    QVERIFY(dlg->edtMerkmal->width() > dlg->edtMerkmal->fontMetrics().horizontalAdvance(shown));
    QCOMPARE(dlg->edtPosition->Value(), std::optional<int>(-1));
    dlg->btnOK->click();
  });
  frame.grdBemerkungen->SetFocusedRecordIndex(0);  // the teacher chooses it
  frame.btnEditieren->click();
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(student->Bemerkungen->Items(0)->Position, -1);
  QCOMPARE(student->Bemerkungen->Items(0)->Merkmal, std::string("F\xf6rderkursteilnahme"));
}

QTEST_MAIN(StudentRemarksTest)
#include "StudentRemarksTest.moc"

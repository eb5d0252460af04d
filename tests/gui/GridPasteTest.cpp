// Strg+V and Strg+C in the course grids: a block from a spreadsheet shown in
// the preview, applied as one undo step, refused values left alone; copied
// rows that go into a spreadsheet and come back.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "ClassSubjectFixture.h"
#include "GuiTestSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "datafile/CoreModules.h"
#include "datafile/EditHistory.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "student/dialogPastePreview.h"
#include "student/frameSchuelerLeistungen.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/StatusNotices.h"

using F = TClassSubjectFixture;

// Every slot starts from a fresh fixture in a subject view focused on Ma, which has four course
// rows. Status notices are collected in Notices_, and each dialog is answered by a handler set
// through Seams.
class GridPasteTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void pasteByNameThroughThePreviewIsOneUndoStep();
  void escapeChangesNothingAndExistingValuesCanStay();
  void copiedRowComesBackByHeaderAsTextOrHtml();
  void copySelectedBlockWithNames();
  void clipboardWithoutValuesSaysSo();
  void studentGradesMatchRowsBySubject();

 private:
  TFachLeistungenFrame* Courses() const { return View_->frmFaecherMatrix->FachLeistungenFrame; }
  TDataGrid* Grid() const { return Courses()->grdLeistungen; }
  // Looks up a column of the course grid by its item name, e.g. "grdLeistungenNote1".
  int Col(const char* name) const { return Courses()->Col(name); }
  // Focuses a cell of a student's Ma course in the subject view.
  void FocusCell(int student, const char* column);
  void SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
  void PressPaste(TDataGrid* grid) {
    // Ctrl+V goes to the grid's view widget, where the paste shortcut is handled.
    QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
  }

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QWidget> Window_;
  TFaecherView* View_ = nullptr;
  QStringList Notices_;
};

void GridPasteTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  InitializeInstallationPaths();
}

void GridPasteTest::cleanupTestCase() { FinalizeInstallationPaths(); }

void GridPasteTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  GradeluxOptions->RechtschreibungAktiv = false;
  F::Build();
  Notices_.clear();
  // Collects every status notice so that tests can compare its exact text. cleanup clears the sink
  // before this object's list goes away.
  SetStatusNoticeSink([this](const QString& text) { Notices_ << text; });
  Window_ = std::make_unique<QWidget>();
  View_ = new TFaecherView(Window_.get());
  CurrentFaecherView = View_;
  auto* layout = new QVBoxLayout(Window_.get());
  layout->addWidget(View_);
  Window_->resize(1100, 600);
  Window_->show();
  Window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window_.get()));
  TDataGrid* list = View_->frmFaecherMatrix->grdFaecher;
  // There is no break, so the last row reading "Ma" is focused; the check below confirms that four
  // course rows came with it.
  for (int row = 0; row < list->ShownRowCount(); ++row)
    if (list->ShownText(row, 0) == "Ma") list->SetFocusedRecordIndex(list->RecordOfShownRow(row));
  QCOMPARE(Grid()->RecordCount(), 4);
}

void GridPasteTest::cleanup() {
  Window_.reset();
  // The sink is cleared before the file goes, so no notice reaches a finished test.
  SetStatusNoticeSink(nullptr);
  FreeCurrentFile();
  FreeGradeluxOptions();
  Seams_.reset();
}

// Compares each course's Schueler pointer with the fixture student, because the grid's record
// index differs from the student index. The function fails when the student has no Ma course.
void GridPasteTest::FocusCell(int student, const char* column) {
  const auto& kurse = Courses()->Kurse();
  for (int record = 0; record < static_cast<int>(kurse.size()); ++record) {
    if (kurse[static_cast<size_t>(record)].Schueler == F::Student(student)) {
      QVERIFY(Grid()->SetFocusedCell(record, Col(column)));
      Grid()->View()->setFocus();
      return;
    }
  }
  QFAIL("no such row");
}

// Rows in another order than the grid's, one unknown name, one grade of
// another grading kind: the preview lists all, Return applies the two good
// ones, one undo takes both back.
void GridPasteTest::pasteByNameThroughThePreviewIsOneUndoStep() {
  FocusCell(2, "grdLeistungenNote1");  // Berg, the first row shown
  // The lines mix the "Last, First" and "First Last" orders, in any case and with CRLF line ends.
  // The preview shows every name as "Last, First" in the grid's order of its own.
  SetClipboardText("Zander, Tom\t2\r\nCleo Berg\tB\r\nNiemand, Nina\t1\r\nANNA MUSTER\tA\r\n");
  QStringList hints, summary;
  // Runs when the preview opens. It joins the columns from 1 on for each row, and checks that
  // Apply is the default and that keep-existing is disabled, since no row has an old value.
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TPastePreviewDlg*>(d);
    QVERIFY(dlg);
    const QAbstractItemModel* m = dlg->grdCells->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList row;
      for (int c = 1; c < m->columnCount(); ++c) row << m->index(r, c).data().toString();
      hints << row.join(" | ");
    }
    summary << dlg->lblSummary->text();
    QVERIFY(dlg->btnApply->isDefault());
    QVERIFY(!dlg->cbxKeepExisting->isEnabled());  // nothing to overwrite
    QTest::keyClick(dlg->grdCells, Qt::Key_Return);
  });
  // Two values are written, yet exactly one history step is expected to be added.
  const size_t stepsBefore = CurrentHistory()->Count();
  PressPaste(Grid());
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  QCOMPARE(hints, (QStringList{
                      "Zander, Tom | Schriftl. Note 1 |  | 2 | neu",
                      "Berg, Cleo | Schriftl. Note 1 |  | B | neu",
                      "Niemand, Nina | Schriftl. Note 1 |  | 1 | Name nicht gefunden",
                      "Muster, Anna | Schriftl. Note 1 |  | A | keine Note der Klasse 7c",
                  }));
  QCOMPARE(summary.value(0),
           QString("2 Werte werden übernommen; 0 Werte unverändert; 2 Werte abgelehnt."));
  // Zander (student 1) gets 2 and Berg (student 2) gets B. Niemand is unknown. Anna (student 0)
  // stays at -1, because A is not a grade of class 7c. Student 3 was never named.
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G2));
  QCOMPARE(F::Course(2, "Ma")->IDNote1, int32_t(F::GB));
  QCOMPARE(F::Course(0, "Ma")->IDNote1, int32_t(-1));
  QCOMPARE(F::Course(3, "Ma")->IDNote1, int32_t(-1));
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(CurrentHistory()->Count(), stepsBefore + 1);
  QCOMPARE(Notices_.value(Notices_.size() - 1),
           QString("2 Werte eingefügt; Strg+Z nimmt das Einfügen zurück."));
  // QTRY polls, since the grid's shown text may only catch up after the paste returns.
  QTRY_COMPARE(Grid()->RecordText(Grid()->FocusedRecordIndex(), Col("grdLeistungenNote1")),
               QString("B"));

  // A single undo takes back both values and clears the modified flag.
  QVERIFY(CurrentHistory()->Undo());
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(-1));
  QCOMPARE(F::Course(2, "Ma")->IDNote1, int32_t(-1));
  QVERIFY(!CurrentFile->DataModified);
}

void GridPasteTest::escapeChangesNothingAndExistingValuesCanStay() {
  F::Course(1, "Ma")->IDNote1 = F::G1;
  FocusCell(2, "grdLeistungenNote1");
  SetClipboardText("Tom Zander\t2\nCleo Berg\tB\n");
  // Escape closes the preview, and nothing may change, not even the modified flag.
  Seams::SetNextDialogHandler([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
  PressPaste(Grid());
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G1));
  QCOMPARE(F::Course(2, "Ma")->IDNote1, int32_t(-1));
  QVERIFY(!CurrentFile->DataModified);

  QString hint;
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TPastePreviewDlg*>(d);
    // Zander already has 1, so his row's hint in column 5 says it will be overwritten. Both rows
    // count as accepted until keep-existing is checked, and then only Berg's does.
    QCOMPARE(dlg->grdCells->model()->index(0, 5).data().toString(),
             QString("überschreibt \u201E1\u201C"));
    QCOMPARE(dlg->AcceptedCount(), 2);
    dlg->cbxKeepExisting->setFocus();
    QTest::keyClick(dlg->cbxKeepExisting, Qt::Key_Space);
    QCOMPARE(dlg->AcceptedCount(), 1);
    hint = dlg->grdCells->model()->index(0, 5).data().toString();
    QTest::keyClick(dlg->grdCells, Qt::Key_Return);
  });
  PressPaste(Grid());
  QCOMPARE(hint, QString("vorhandener Wert bleibt"));
  QCOMPARE(F::Course(1, "Ma")->IDNote1, int32_t(F::G1));
  QCOMPARE(F::Course(2, "Ma")->IDNote1, int32_t(F::GB));
}

// Strg+C on a row gives a header and the row; pasted back (as text, or as
// HTML when no text is offered) the changed grade is restored and the
// read-only columns count as unchanged.
void GridPasteTest::copiedRowComesBackByHeaderAsTextOrHtml() {
  F::Course(0, "Ma")->IDNote1 = F::G1;
  FocusCell(0, "grdLeistungenNote1");
  QTest::keyClick(Grid()->View(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  const QStringList lines = copied->text().split('\n');
  // Splitting on '\n' gives three parts: the header, the row, and the empty text after the final
  // line end.
  QCOMPARE(lines.size(), 3);  // header, row, the final line end
  QVERIFY2(lines[0].startsWith("Nachname\tVorname\tGeb.Datum\tPersonalnr\tKlasse\tFach\t"),
           qPrintable(lines[0]));
  QVERIFY2(lines[1].startsWith("Muster\tAnna\t\tP1\t7c\tMa\t"), qPrintable(lines[1]));
  QVERIFY(copied->html().contains("<th>Nachname</th>"));
  const QString html = copied->html();
  const QString text = copied->text();

  // The same copy is pasted twice, first as plain text only and then as HTML only. Each round
  // first sets the grade to 2, so the paste has a change to make back to 1.
  for (bool asHtml : {false, true}) {
    F::Course(0, "Ma")->IDNote1 = F::G2;
    auto* mime = new QMimeData;
    if (asHtml)
      mime->setHtml(html);
    else
      mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
    FocusCell(3, "grdLeistungenMerkmal");  // the header decides, not the focus
    int refused = -1, unchanged = -1;
    Seams::SetNextDialogHandler([&](QDialog* d) {
      auto* dlg = qobject_cast<TPastePreviewDlg*>(d);
      refused = 0, unchanged = 0;
      const QAbstractItemModel* m = dlg->grdCells->model();
      for (int r = 0; r < m->rowCount(); ++r) {
        const QString h = m->index(r, 5).data().toString();
        // Refused counts every hint that is neither unchanged nor an overwrite; only the Note1
        // cell is accepted.
        refused += h != "unverändert" && !h.startsWith("überschreibt") ? 1 : 0;
        unchanged += h == "unverändert" ? 1 : 0;
      }
      QCOMPARE(dlg->AcceptedCount(), 1);
      dlg->btnApply->click();
    });
    PressPaste(Grid());
    QCOMPARE(refused, 0);
    QVERIFY(unchanged >= 4);  // Geb.Datum is empty: Personalnr, Klasse, Fach, Mahnung...
    QCOMPARE(F::Course(0, "Ma")->IDNote1, int32_t(F::G1));
  }
}

void GridPasteTest::copySelectedBlockWithNames() {
  F::Course(0, "Ma")->IDNote1 = F::G1;
  FocusCell(2, "grdLeistungenNote1");  // Berg, then Muster below
  // Shift+Down extends the selection to Muster's row below. The copy holds the name columns plus
  // the selected column, and Berg's grade cell is empty.
  QTest::keyClick(Grid()->View(), Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(Grid()->SelectedCells().size(), 2);
  QTest::keyClick(Grid()->View(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(),
           QString("Nachname\tVorname\tSchriftl. Note 1\nBerg\tCleo\t\nMuster\tAnna\t1\n"));
}

void GridPasteTest::clipboardWithoutValuesSaysSo() {
  FocusCell(2, "grdLeistungenNote1");
  // Three clipboards without usable content: blank lines, an image only, and text of 3,000,000
  // characters. Each gives one notice, no preview opens, and the file stays unmodified.
  SetClipboardText("\r\n\t\r\n");
  PressPaste(Grid());
  auto* image = new QMimeData;
  image->setImageData(QImage(4, 4, QImage::Format_RGB32));
  QGuiApplication::clipboard()->setMimeData(image);
  PressPaste(Grid());
  SetClipboardText(QString(3'000'000, u'2'));
  PressPaste(Grid());
  QCOMPARE(Notices_.size(), 3);
  QCOMPARE(Notices_[0], QString("Die Zwischenablage enthält keine Werte zum Einfügen."));
  QCOMPARE(Notices_[1],
           QString("Die Zwischenablage enthält keine Tabelle und keinen Text zum Einfügen."));
  // The size is printed with dots as thousands separators.
  QVERIFY2(Notices_[2].startsWith("Die Zwischenablage ist zu groß zum Einfügen (3.000.000 "),
           qPrintable(Notices_[2]));
  QCOMPARE(Seams::ExecutedDialogs().size(), 0);
  QVERIFY(!CurrentFile->DataModified);
}

// The student grades grid names its rows by subject: "Ma" finds its row,
// the subject taken twice is not guessed.
void GridPasteTest::studentGradesMatchRowsBySubject() {
  TSchuelerLeistungenFrame frame;
  // Column settings are applied without a class, then the student is set, then the settings are
  // applied again with her class.
  frame.ApplyColumnSettings(nullptr);
  frame.SetSchueler(F::Student(0));
  frame.ApplyColumnSettings(F::Klasse(0));
  frame.resize(900, 400);
  frame.show();
  QVERIFY(QTest::qWaitForWindowExposed(&frame));
  TDataGrid* grid = frame.grdLeistungen;
  QVERIFY(
      grid->SetFocusedCell(0, grid->ColumnOfItem(TSchuelerLeistungenFrame::grdLeistungenNote1)));
  grid->View()->setFocus();
  // Matching ignores case, so "ma" finds Ma. De is one of this student's subjects twice, so it is
  // refused as ambiguous and left unchanged.
  SetClipboardText("ma\t2\nDe\t1\n");
  QStringList reasons;
  Seams::SetNextDialogHandler([&](QDialog* d) {
    auto* dlg = qobject_cast<TPastePreviewDlg*>(d);
    for (int r = 0; r < dlg->grdCells->model()->rowCount(); ++r)
      reasons << dlg->grdCells->model()->index(r, 5).data().toString();
    QTest::keyClick(dlg->grdCells, Qt::Key_Return);
  });
  PressPaste(grid);
  QCOMPARE(reasons, (QStringList{"neu", "Name nicht eindeutig"}));
  QCOMPARE(F::Course(0, "Ma")->IDNote1, int32_t(F::G2));
  QCOMPARE(F::Course(0, "De")->IDNote1, int32_t(-1));
}

QTEST_MAIN(GridPasteTest)
#include "GridPasteTest.moc"

// Printed lists: the PDF written through the list export's fourth entry and
// read back with pdftotext (rows and columns as shown, the header and the
// footer on every page, split and wrapped lists, the empty list), and the
// print and preview dialogs answered through the seam.

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "GuiTestSupport.h"
#include "datafile/CoreModules.h"
#include "datafile/unitData.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"
#include "widgets/modulExport.h"
#include "widgets/modulPrint.h"
#include "widgets/moduleStorage.h"

namespace {

const QString PdfEntry = QStringLiteral("PDF-Dokument (*.pdf)");

class TRowsSource : public TGridDataSource {
 public:
  std::vector<std::vector<TCellValue>> Rows;
  int RowCount() const override { return int(Rows.size()); }
  TCellValue ReadCell(int row, int item) const override {
    return Rows.at(size_t(row)).at(size_t(item));
  }
  void WriteCell(int, int, const TCellValue&) override {}
};

// A grade list as the views have it: names, a grade, absences, a remark and
// a column the office hides; sorted by absences, descending, with the
// remark moved before the grade.
struct TListFixture {
  TRowsSource Source;
  TDataGrid Grid;

  explicit TListFixture(int rows, int extraColumns = 0) {
    Grid.setWindowTitle(QStringLiteral("Testliste"));
    Grid.AddColumn({.Name = "Nachname", .Caption = "Nachname"});
    Grid.AddColumn({.Name = "Vorname", .Caption = "Vorname"});
    Grid.AddColumn({.Name = "Note", .Caption = "Endnote 1"});
    Grid.AddColumn({.Name = "Fehl", .Caption = "Fehlstunden", .Editor = TGridEditor::Spin});
    Grid.AddColumn({.Name = "Bemerkung", .Caption = "Bemerkung"});
    Grid.AddColumn({.Name = "Geheim", .Caption = "Geheim"});
    for (int e = 0; e < extraColumns; ++e)
      Grid.AddColumn({.Name = QStringLiteral("Zusatz%1").arg(e),
                      .Caption = QStringLiteral("Zusatz Note %1 (lange Überschrift)").arg(e)});
    for (int r = 0; r < rows; ++r) {
      std::vector<TCellValue> row = {
          TCellValue::Text("Name" + std::to_string(1000 + r)),
          TCellValue::Text("Vorn" + std::to_string(r)),
          TCellValue::Text(std::to_string(1 + r % 6)),
          TCellValue::Int32((r * 7) % 50),
          TCellValue::Text("Bem" + std::to_string(r)),
          TCellValue::Text("GEHEIM"),
      };
      for (int e = 0; e < extraColumns; ++e)
        row.push_back(TCellValue::Text("Z" + std::to_string(e) + "x" + std::to_string(r)));
      Source.Rows.push_back(std::move(row));
    }
    Grid.SetDataSource(&Source);
    Grid.SetColumnVisible(5, false);
    Grid.Header()->moveSection(Grid.Header()->visualIndex(4), 2);
    Grid.SetSortColumn(3, Qt::DescendingOrder);
  }

  // The texts of each row as the grid shows them, in the order shown.
  QList<QStringList> ShownRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < Grid.ShownRowCount(); ++r) {
      QStringList row;
      for (int column : Grid.ShownColumns()) row << Grid.ShownText(r, column);
      rows << row;
    }
    return rows;
  }
};

QString PdfText(const QString& pdf, bool layout = true) {
  QProcess process;
  QStringList arguments;
  if (layout) arguments << "-layout";
  arguments << pdf << "-";
  process.start(QStringLiteral("pdftotext"), arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The page size line of pdfinfo, e.g. "595.276 x 841.89 pts (A4)".
QString PageSize(const QString& pdf) {
  QProcess process;
  process.start(QStringLiteral("pdfinfo"), {pdf});
  process.waitForFinished(60000);
  const QString info = QString::fromUtf8(process.readAllStandardOutput());
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("Page size:\\s+(.*)")).match(info);
  return m.captured(1).trimmed();
}

bool Landscape(const QString& pdf) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+)")).match(PageSize(pdf));
  return m.captured(1).toDouble() > m.captured(2).toDouble();
}

// Whether the texts appear in this order on the line, each after the last.
bool InOrder(const QString& line, const QStringList& texts) {
  qsizetype at = 0;
  for (const QString& text : texts) {
    const QRegularExpression word(
        QStringLiteral("(?<!\\S)%1(?!\\S)").arg(QRegularExpression::escape(text)));
    const QRegularExpressionMatch m = word.match(line, at);
    if (!m.hasMatch()) return false;
    at = m.capturedEnd();
  }
  return true;
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void pdfOfTheExportHoldsEveryRowAndColumnAsShown();
  void wideListIsSplitWithTheNamesOnEveryPart();
  void longTextsWrapAndAnEmptyListSaysSo();
  void printDialogPrintsCancelsAndTellsFailures();
  void previewShowsThePages();
  void printIntoAFileStartsWhereListsAreWritten();
  void namesComeOutOfThePdfAsWritten_data();
  void namesComeOutOfThePdfAsWritten();

 private:
  // Exports the grid as PDF under name (in the test's folder); the file
  // written, "" when none.
  QString ExportPdf(TDataGrid& grid, const QString& name);

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
};

void PrintTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  InitializeCoreModules();
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    QSKIP("pdftotext (poppler-utils) is missing");
}

void PrintTest::init() {
  StorageModule().EraseSection(TExport2Modul::StorageSection);
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  CreateCurrentFile();
  CurrentFile->Lehrername = "Frau Gro\xDF";
  CurrentFile->Zeitraum = "2026/27, 1. Halbjahr";
  Seams::SetToday(QDate(2027, 1, 29));
}

void PrintTest::cleanup() {
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(TScriptedSeams::ShownBoxesText()));
  FreeCurrentFile();
  Seams_.reset();
}

QString PrintTest::ExportPdf(TDataGrid& grid, const QString& name) {
  Seams::SetNextFileName(Dir_->filePath(name), PdfEntry);
  ExportList(&grid);
  return Seams::DesktopOpened().value(Seams::DesktopOpened().size() - 1);
}

void PrintTest::pdfOfTheExportHoldsEveryRowAndColumnAsShown() {
  TListFixture list(130);
  const QString pdf = ExportPdf(list.Grid, QStringLiteral("liste.txt"));
  // The export's rule for the name: the entry's extension replaces the one typed.
  QCOMPARE(pdf, Dir_->filePath("liste.pdf"));
  QVERIFY(Seams::ShownBoxes().isEmpty());
  QVERIFY2(!Landscape(pdf), qPrintable(PageSize(pdf)));

  const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
  const QStringList captions = {"Nachname", "Vorname", "Bemerkung", "Endnote 1", "Fehlstunden"};
  QList<QStringList> printed;
  for (int p = 0; p < pages.size(); ++p) {
    const QString& page = pages[p];
    const QByteArray where = "page " + QByteArray::number(p + 1);
    QVERIFY2(page.contains("Testliste"), where);
    QVERIFY2(InOrder(page, {"Lehrkraft: Frau Groß", "Zeitraum: 2026/27, 1. Halbjahr",
                            "Stand: 29.01.2027"}),
             where);
    QVERIFY2(page.contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages.size())), where);
    bool header = false;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
      header = header || InOrder(line, captions);
      if (line.trimmed().startsWith("Name")) printed << line.simplified().split(QLatin1Char(' '));
    }
    QVERIFY2(header, qPrintable(where + "\n" + page.left(1500)));
    QVERIFY2(!page.contains("GEHEIM") && !page.contains("Geheim"), where);
  }
  QCOMPARE(printed, list.ShownRows());
}

void PrintTest::wideListIsSplitWithTheNamesOnEveryPart() {
  TListFixture list(40, 24);
  const QString pdf = ExportPdf(list.Grid, QStringLiteral("breit"));
  QVERIFY2(Landscape(pdf), qPrintable(PageSize(pdf)));
  const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  QVERIFY(pages.size() >= 2);
  // Every value of every row is on some page, and each part repeats the
  // names of its rows beside its own columns.
  const QList<QStringList> rows = list.ShownRows();
  int parts = 0;
  for (const QString& page : pages) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Spaltengruppe (\\d+) von (\\d+)")).match(page);
    QVERIFY2(m.hasMatch(), qPrintable(page.left(400)));
    parts = m.captured(2).toInt();
    QVERIFY(page.contains("Nachname") && page.contains("Vorname"));
  }
  QVERIFY(parts >= 2);
  for (const QStringList& row : rows) {
    int pagesWithName = 0;
    for (const QString& page : pages) {
      for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (InOrder(line, {row[0], row[1]})) ++pagesWithName;
      }
    }
    QCOMPARE(pagesWithName, parts);
    for (const QString& value : row)
      QVERIFY2(std::any_of(pages.begin(), pages.end(),
                           [&](const QString& page) { return page.contains(value); }),
               qPrintable(value));
  }
}

void PrintTest::longTextsWrapAndAnEmptyListSaysSo() {
  TListFixture list(3);
  QStringList words;
  for (int w = 0; w < 900; ++w) words << QStringLiteral("Wort%1").arg(w);
  words << QStringLiteral("Überlangeswortohnejedeleerstelle").repeated(12);
  list.Source.Rows[1][4] = TCellValue::Text(QStringToCp1252Lossy(words.join(' ')));
  list.Source.NotifyChanged();
  const QString pdf = ExportPdf(list.Grid, QStringLiteral("lang"));
  // Nothing is cut: every word is there, in order (the long one in pieces).
  const QString text = PdfText(pdf, false).simplified();
  QVERIFY(InOrder(text, words.mid(0, 900)));
  // The word longer than the cell is broken into pieces; the row, taller
  // than a page, goes on over the next pages.
  QString pieces;
  for (const QString& token : text.split(QLatin1Char(' ')))
    if (token.size() >= 3 && words.last().contains(token)) pieces += token;
  QCOMPARE(pieces, words.last());
  QVERIFY(text.contains(QStringLiteral("Seite 3 von ")));

  TListFixture empty(0);
  const QString none = ExportPdf(empty.Grid, QStringLiteral("leer"));
  const QString page = PdfText(none);
  QVERIFY(page.contains(QStringLiteral("Die Liste enthält keine Zeilen.")));
  QVERIFY(page.contains(QStringLiteral("Seite 1 von 1")));
  QVERIFY(InOrder(page.simplified(), {"Nachname", "Vorname", "Bemerkung"}));
}

void PrintTest::printDialogPrintsCancelsAndTellsFailures() {
  TListFixture list(20);
  const QString printed = Dir_->filePath("gedruckt.pdf");
  QString title;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    QVERIFY(print);
    title = dialog->windowTitle();
    print->printer()->setOutputFileName(printed);
    print->done(QDialog::Accepted);
  });
  QVERIFY(PrintList(&list.Grid));
  QCOMPARE(title, QStringLiteral("Drucken"));
  QVERIFY(PdfText(printed).contains(QStringLiteral("Seite 1 von 1")));
  QVERIFY(PdfText(printed).contains(QStringLiteral("Name1019")));

  // Cancelled: nothing printed, nothing said.
  QVERIFY(!PrintList(&list.Grid));
  QCOMPARE(Seams::ExecutedDialogs().size(), 2);
  QVERIFY(Seams::ShownBoxes().isEmpty());

  // A printer (here: its file) that cannot take the job is told.
  const QString missing = Dir_->filePath("fehlt/gedruckt.pdf");
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    print->printer()->setOutputFileName(missing);
    print->done(QDialog::Accepted);
  });
  Seams::SetNextAnswer(QMessageBox::Ok);
  QVERIFY(!PrintList(&list.Grid));
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(Seams::ShownBoxes().first().Caption, QStringLiteral("Drucken"));
  QCOMPARE(Seams::ShownBoxes().first().Icon, QMessageBox::Critical);
  QVERIFY2(Seams::ShownBoxes().first().Text.contains(missing),
           qPrintable(Seams::ShownBoxes().first().Text));
  QVERIFY(!QFileInfo::exists(missing));
}

void PrintTest::previewShowsThePages() {
  TListFixture list(130);
  const QString pdf = ExportPdf(list.Grid, QStringLiteral("vergleich"));
  const int pages = int(PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts).size());
  int shown = -1;
  QString title;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    QVERIFY(qobject_cast<QPrintPreviewDialog*>(dialog));
    title = dialog->windowTitle();
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    QVERIFY(preview);
    preview->updatePreview();
    shown = preview->pageCount();
    dialog->reject();
  });
  PreviewList(&list.Grid);
  QCOMPARE(title, QStringLiteral("Seitenansicht – Testliste"));
  QCOMPARE(shown, pages);
}

// Printing into a PDF file proposes the list's name in the data file's
// folder, later in the folder last written to (by printing or exporting),
// never in the program's working folder.
void PrintTest::printIntoAFileStartsWhereListsAreWritten() {
  TListFixture list(3);
  const QString data = Dir_->filePath("Daten");
  const QString printed = Dir_->filePath("Ausdrucke");
  QVERIFY(QDir().mkpath(data) && QDir().mkpath(printed));
  CurrentFile->FilePath = QFile::encodeName(data + "/noten.mym").toStdString();
  auto proposal = [](QDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    return name ? name->text() : QStringLiteral("(kein Feld)");
  };

  QString proposed;
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    proposed = proposal(dialog);
    qobject_cast<QPrintDialog*>(dialog)->printer()->setOutputFileName(printed + "/liste.pdf");
    dialog->done(QDialog::Accepted);
  });
  QVERIFY(PrintList(&list.Grid));
  QCOMPARE(proposed, data + "/Testliste.pdf");

  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    proposed = proposal(dialog);
    dialog->reject();
  });
  QVERIFY(!PrintList(&list.Grid));
  QCOMPARE(proposed, printed + "/Testliste.pdf");
  // The export starts there too.
  Seams::SetNextFileName(QString());
  ExportList(&list.Grid);
  QCOMPARE(Seams::FileDialogCalls().last().Dir, printed);

  // The print dialog the preview makes for itself gets the same proposal.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
    QVERIFY(preview);
    // As with a printer system: the printer itself names no file.
    preview->printer()->setOutputFileName(QString());
    auto* print = new QPrintDialog(preview->printer(), preview);
    QTRY_COMPARE(proposal(print), printed + "/Testliste.pdf");
    dialog->reject();
  });
  PreviewList(&list.Grid);
  QCOMPARE(Seams::ExecutedDialogs().size(), 3);
}

void PrintTest::namesComeOutOfThePdfAsWritten_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("exported PDF") << "export";
  QTest::newRow("printed into a file") << "print";
  QTest::newRow("figure below the list") << "figure";
}

// A name copied from or searched in the PDF is the name of the list: no
// ligature ("ff", "fi", "fl", "ffi") or other shaping that changes the
// characters, in the cells, the captions, the title and a figure (the
// Notenspiegel's chart takes its font from the painter).
void PrintTest::namesComeOutOfThePdfAsWritten() {
  QFETCH(QString, how);
  const QStringList names = {"Hoffmann", "Schiffer",  "Pfeifer",   "Wolfgang",
                             "Effi",     "Kaufleute", "Raffinerie"};
  TListFixture list(int(names.size()));
  list.Grid.setWindowTitle(QStringLiteral("Stofflehre Pflichtfach"));
  for (int r = 0; r < names.size(); ++r) {
    list.Source.Rows[size_t(r)][0] = TCellValue::Text(names[r].toStdString());
    list.Source.Rows[size_t(r)][4] =
        TCellValue::Text("Auff\xE4lligkeiten: " + names[r].toStdString());
  }
  list.Source.NotifyChanged();
  const QString figureText = QStringLiteral("Offizielle Notenspiegelauffassung");
  QString pdf = Dir_->filePath("namen.pdf");
  if (how == "print") {
    Seams::SetNextDialogHandler([&](QDialog* dialog) {
      qobject_cast<QPrintDialog*>(dialog)->printer()->setOutputFileName(pdf);
      dialog->done(QDialog::Accepted);
    });
    QVERIFY(PrintList(&list.Grid));
  } else if (how == "figure") {
    TPrintDocument document = ListDocument(SheetFromGrid(list.Grid), &list.Grid);
    document.Figure.HeightMm = 30;
    document.Figure.Paint = [&](QPainter& painter, const QRectF& rect) {
      painter.drawText(rect, Qt::AlignCenter, figureText);
    };
    WritePdf(document, pdf.toStdString());
  } else {
    pdf = ExportPdf(list.Grid, QStringLiteral("namen"));
  }
  const QString text = PdfText(pdf, false);
  QVERIFY2(!text.isEmpty(), qPrintable(pdf));
  for (QChar c : text) QVERIFY2(c.unicode() < 0xFB00 || c.unicode() > 0xFB06, qPrintable(text));
  const QStringList words = text.simplified().split(QLatin1Char(' '));
  for (const QString& name : names) {
    QVERIFY2(words.contains(name), qPrintable(name + "\n" + text));
    QVERIFY2(text.contains(QStringLiteral("Auffälligkeiten: ") + name), qPrintable(text));
  }
  QVERIFY2(text.contains(QStringLiteral("Stofflehre Pflichtfach")), qPrintable(text));
  if (how == "figure") QVERIFY2(text.contains(figureText), qPrintable(text));
}

QTEST_MAIN(PrintTest)
#include "PrintTest.moc"

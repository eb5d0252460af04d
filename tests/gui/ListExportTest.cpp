// The list export: the save dialog and its questions, the file written for
// each filter entry, the wait cursor, failures, and the sheet taken from
// what a table view shows.

#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include "GuiTestSupport.h"
#include "datafile/CoreModules.h"
#include "datafile/unitData.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/StatusNotices.h"
#include "widgets/Toolbox.h"
#include "widgets/modulExport.h"
#include "widgets/moduleStorage.h"

namespace {

// These are the filter entries exactly as the save dialog lists them; the tests compare whole
// strings, so the wording and order must match.
const QString XlsEntry = QStringLiteral("Excel-Format (*.xls)");
const QString HtmlEntry = QStringLiteral("HTML-Format (*.html)");
const QString XlsxEntry = QStringLiteral("Excel-Arbeitsmappe (*.xlsx)");
const QString PdfEntry = QStringLiteral("PDF-Dokument (*.pdf)");

// Shows a warning code as its word, as the grids' pick lists do.
class TCodeDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Any value other than 0 shows Nachmahnung.
  QString displayText(const QVariant& value, const QLocale&) const override {
    return value.toInt() == 0 ? QStringLiteral("Mahnung") : QStringLiteral("Nachmahnung");
  }
};

// Shows a real number with two decimals.
class TTwoDecimalsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    // Uses the view's locale, so in the German fixture 2.456 shows as 2,46.
    return locale.toString(value.toDouble(), 'f', 2);
  }
};

// Values go into DisplayRole only and keep their type: ints and doubles stay numbers, and strings
// stay text.
QStandardItem* Item(const QVariant& value) {
  auto* item = new QStandardItem;
  item->setData(value, Qt::DisplayRole);
  return item;
}

// A grid as the views have them: sorted by the absences, a column moved to
// the front, one hidden.
struct TViewFixture {
  // Seven source columns and no rows; the rows are appended in the constructor.
  QStandardItemModel Model{0, 7};
  QSortFilterProxyModel Sorted;
  QTableView View;

  TViewFixture() {
    Model.setHorizontalHeaderLabels(
        {"Name", "Note", "Fehlstunden", "Schnitt", "Mahnung", "Versteckt", "Bemerkung"});
    // The rows cover umlauts, a comma, a formula-like text, a line break, HTML characters, and
    // empty or null values.
    const QList<QList<QVariant>> rows = {
        {"Jürgen Weiß", "2", 3, 2.456, 0, "geheim", "=1+2"},
        {"Änne Groß", "1-", 7, 1.5, 1, "geheim", "Zeile 1\nZeile 2"},
        {"Bär, Ölaf", "", 0, QVariant(), QVariant(), "geheim", "<b>&</b>"},
    };
    for (const auto& values : rows) {
      QList<QStandardItem*> items;
      for (const QVariant& value : values) items << Item(value);
      Model.appendRow(items);
    }
    Sorted.setSourceModel(&Model);
    // The view sees the proxy, so sorting acts on the proxy while the model keeps its insertion
    // order.
    View.setModel(&Sorted);
    View.setLocale(QLocale(QLocale::German, QLocale::Germany));
    View.setItemDelegateForColumn(3, new TTwoDecimalsDelegate(&View));
    View.setItemDelegateForColumn(4, new TCodeDelegate(&View));
    View.setColumnHidden(5, true);
    // Source column 6, Bemerkung, moves to the first visual place; the sheet is expected to follow
    // this visual order.
    View.horizontalHeader()->moveSection(6, 0);
    // Fehlstunden descending gives the row order 7, 3, 0: Änne, Jürgen, Bär.
    View.sortByColumn(2, Qt::DescendingOrder);
  }
};

// Rows of the program's grid: name, position, warning code, date, grade,
// class, remark, as the data sources deliver them.
class TRowsSource : public TGridDataSource {
 public:
  // One vector per record, with one TCellValue per column index.
  std::vector<std::vector<TCellValue>> Rows;
  int RowCount() const override { return int(Rows.size()); }
  TCellValue ReadCell(int row, int item) const override {
    // at() throws on a row or column the grid should not ask for.
    return Rows.at(size_t(row)).at(size_t(item));
  }
  // Writes are ignored; the export only reads.
  void WriteCell(int, int, const TCellValue&) override {}
};

// The program's grid over that source: sorted by position, descending,
// grouped by class with one group closed, the remark moved to the front and
// the grade hidden.
struct TDataGridFixture {
  TRowsSource Source;
  TDataGrid Grid;

  TDataGridFixture() {
    using V = TCellValue;
    auto row = [](const char* name, int position, std::optional<int> code, double date,
                  const char* grade, const char* klasse, const char* remark) {
      // A missing code becomes a default TCellValue, which the sheet is expected to show as Empty.
      return std::vector<V>{V::Text(name),  V::Int32(position), code ? V::Int32(*code) : V(),
                            V::Date(date),  V::Text(grade),     V::Text(klasse),
                            V::Text(remark)};
    };
    // The second row's out-of-range date value is expected to come out empty in the sheet.
    Source.Rows = {
        row("J\xFCrgen", 3, 0, 45000, "2", "6b", "=A1"),
        row("\xC4nne", 7, std::nullopt, -700000.0, "1-", "5a", "Zeile 1\r\nZeile 2"),
        row("Gro\xDF", 1, 2, 45001, "", "6b", "<i>&</i>"),
        row("Bernd", 5, 1, 45002, "3", "5a", ""),
    };
    Grid.AddColumn({.Name = "Name", .Caption = "Name"});
    Grid.AddColumn({.Name = "Position", .Caption = "Position", .Editor = TGridEditor::Spin});
    Grid.AddColumn({.Name = "Mahnung",
                    .Caption = "Mahnung",
                    .Editor = TGridEditor::ImagePickList,
                    .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}}});
    Grid.AddColumn({.Name = "Datum", .Caption = "Datum", .Editor = TGridEditor::Date});
    Grid.AddColumn({.Name = "Note", .Caption = "Note", .Editor = TGridEditor::PickListText});
    Grid.AddColumn({.Name = "Klasse", .Caption = "Klasse"});
    Grid.AddColumn({.Name = "Bemerkung", .Caption = "Bemerkung", .Editor = TGridEditor::Memo});
    Grid.SetDataSource(&Source);
    // Column 4, Note, is hidden; column 1 gets the caption Pos., which the sheet uses instead of
    // Position.
    Grid.SetColumnVisible(4, false);
    Grid.SetColumnCaption(1, QStringLiteral("Pos."));
    // visualIndex is needed because the section to move is named by its current visual place.
    Grid.Header()->moveSection(Grid.Header()->visualIndex(6), 0);
    // Sorting by position descending inside the groups gives 7 then 5 in 5a, and 3 then 1 in 6b.
    Grid.SetSortColumn(1, Qt::DescendingOrder);
    Grid.SetGroupColumn(5);
    // Not the group of the focused record, which the grid keeps open.
    Grid.SetGroupExpanded(QStringLiteral("5a"), false);
  }
};

struct TExpectedCell {
  TSheetCell::TKind Kind;
  QString Text;
  // Only compared when Kind is Number.
  double Number = 0;
};

// Compares the sheet's rows with the expected cells; check
// QTest::currentTestFailed() after it.
void CompareRows(const TSheet& sheet, const QList<QList<TExpectedCell>>& expected) {
  QCOMPARE(sheet.Rows.size(), size_t(expected.size()));
  for (int r = 0; r < expected.size(); ++r) {
    QCOMPARE(sheet.Rows[size_t(r)].size(), size_t(expected[r].size()));
    for (int c = 0; c < expected[r].size(); ++c) {
      const TSheetCell& cell = sheet.Rows[size_t(r)][size_t(c)];
      // The row and column of a mismatch, for the failure message.
      const QByteArray where = QByteArray::number(r) + "/" + QByteArray::number(c);
      QVERIFY2(cell.Kind == expected[r][c].Kind, where.constData());
      QCOMPARE(cell.Text, expected[r][c].Text);
      if (cell.Kind == TSheetCell::TKind::Number) QCOMPARE(cell.Number, expected[r][c].Number);
    }
  }
}

QString Start(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Returns the first eight bytes as lowercase hex, which the tests compare by prefix; a file that
  // cannot be opened gives an empty string.
  return QString::fromLatin1(file.read(8).toHex());
}

QStringList Files(const QString& folder) {
  // Hidden entries are listed too, so a leftover temporary file or a name starting with a dot
  // shows up; the list is sorted by name so comparisons are stable.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class ListExportTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void cancelWritesAndOpensNothing();
  void writesTheChosenNameWithTheEntrysExtension_data();
  void writesTheChosenNameWithTheEntrysExtension();
  void everyExportStartsOnTheSpreadsheetEntry();
  void overwriteIsAskedForTheFileReallyWritten();
  void aMissingFolderShowsTheDialogAgain();
  void aFailedWriteShowsAnErrorAndOpensNothing();
  void dialogStartsInTheDataFilesFolderThenInTheLastUsed();
  void aFileNoProgramShowsIsNamedInTheStatusBar();
  void waitCursorNestsAroundTheWrite();
  void sheetHoldsWhatTheGridShows();
  void sheetHoldsWhatTheProgramsGridShows();

 private:
  // Runs the export of the fixture's grid with the dialog answered.
  void Export(const QString& chosen, const QString& entry = {});

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<QTemporaryDir> Dir_;
  std::unique_ptr<TViewFixture> Grid_;
};

void ListExportTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  InitializeCoreModules();
}

void ListExportTest::init() {
  // The last-used export folder is kept in this section; erasing it stops one test's folder from
  // leaking into the next test's dialog start.
  StorageModule().EraseSection(TExport2Modul::StorageSection);
  Seams_ = std::make_unique<TScriptedSeams>();
  Dir_ = std::make_unique<QTemporaryDir>();
  // Each test gets a fresh view fixture in its starting sort and layout.
  Grid_ = std::make_unique<TViewFixture>();
}

void ListExportTest::cleanup() {
  // Every test must use all queued answers and leave no wait cursor up, or it fails here.
  QVERIFY2(TScriptedSeams::AllAnswersUsed(), qPrintable(TScriptedSeams::ShownBoxesText()));
  QCOMPARE(WaitCursorDepth(), 0);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  Grid_.reset();
  Seams_.reset();
}

void ListExportTest::Export(const QString& chosen, const QString& entry) {
  // Queues one dialog answer: an empty name cancels, and an empty entry keeps the preselected
  // filter.
  Seams::SetNextFileName(chosen, entry);
  ExportList(&Grid_->View);
}

void ListExportTest::cancelWritesAndOpensNothing() {
  Export(QString());
  QCOMPARE(Seams::FileDialogCalls().size(), 1);
  const Seams::TFileDialogCall& call = Seams::FileDialogCalls().first();
  QVERIFY(call.Save);
  QCOMPARE(call.Caption, QStringLiteral("Liste exportieren nach"));
  QCOMPARE(call.Filter, XlsEntry + ";;" + HtmlEntry + ";;" + XlsxEntry + ";;" + PdfEntry);
  QCOMPARE(call.SelectedFilter, XlsEntry);
  // No data file open and nothing written before: the home folder, not the
  // folder the program was started from.
  QCOMPARE(call.Dir, QDir::homePath());
  QVERIFY(call.Dir != QDir::currentPath());
  QVERIFY(Files(Dir_->path()).isEmpty());
  QVERIFY(Seams::DesktopOpened().isEmpty());
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

void ListExportTest::writesTheChosenNameWithTheEntrysExtension_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("start");
  const QString xls = QStringLiteral("d0cf11e0a1b11ae1");
  const QString html = QString::fromLatin1(QByteArray("<!DOCTYP").toHex());
  const QString zip = QStringLiteral("504b0304");
  // Each row gives the name typed, the filter entry, the file expected and its expected hex start.
  // The entry decides the extension: a missing or different suffix is replaced, only the last
  // suffix counts, and an empty entry uses the preselected spreadsheet entry.
  QTest::newRow("no extension, spreadsheet") << "liste" << XlsEntry << "liste.xls" << xls;
  QTest::newRow("other extension, HTML") << "liste.txt" << HtmlEntry << "liste.html" << html;
  QTest::newRow("xls chosen, workbook") << "liste.xls" << XlsxEntry << "liste.xlsx" << zip;
  QTest::newRow("PDF") << "liste.html" << PdfEntry << "liste.pdf"
                       << QString::fromLatin1(QByteArray("%PDF").toHex());
  QTest::newRow("entry left as preselected") << "liste.html" << QString() << "liste.xls" << xls;
  QTest::newRow("dots in the name") << "noten 7.b.txt" << XlsEntry << "noten 7.b.xls" << xls;
  // The whole name .liste counts as the base, so the extension is added rather than replacing
  // anything.
  QTest::newRow("hidden file name") << ".liste" << HtmlEntry << ".liste.html" << html;
}

void ListExportTest::writesTheChosenNameWithTheEntrysExtension() {
  QFETCH(QString, chosen);
  QFETCH(QString, entry);
  QFETCH(QString, written);
  QFETCH(QString, start);
  Export(Dir_->filePath(chosen), entry);
  const QString target = Dir_->filePath(written);
  // Exactly one file, so no temporary file and no copy under the typed name is left.
  QCOMPARE(Files(Dir_->path()), QStringList{written});
  QVERIFY2(Start(target).startsWith(start), qPrintable(Start(target)));
  QCOMPARE(Seams::DesktopOpened(), QStringList{target});
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

void ListExportTest::everyExportStartsOnTheSpreadsheetEntry() {
  Export(Dir_->filePath("a"), HtmlEntry);
  Export(Dir_->filePath("b"), XlsxEntry);
  Export(QString());
  QCOMPARE(Seams::FileDialogCalls().size(), 3);
  // The filter picked in one export does not carry over to the next.
  for (const auto& call : Seams::FileDialogCalls()) QCOMPARE(call.SelectedFilter, XlsEntry);
  QCOMPARE(Files(Dir_->path()), (QStringList{"a.html", "b.xlsx"}));
}

void ListExportTest::overwriteIsAskedForTheFileReallyWritten() {
  const QString html = Dir_->filePath("liste.html");
  const QString txt = Dir_->filePath("liste.txt");
  // Both names exist beforehand and hold the bytes alt, so any overwrite is visible.
  for (const QString& path : {html, txt}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("alt");
  }

  // "No" shows the dialog again, now on the real name; cancelling it there
  // leaves everything as it was.
  Seams::SetNextFileName(txt, HtmlEntry);
  // The question concerns liste.html, the file that would be written, not the typed liste.txt. No
  // answers it, and the empty name then cancels the second dialog.
  Seams::SetNextAnswer(QMessageBox::No);
  Seams::SetNextFileName(QString());
  ExportList(&Grid_->View);
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  const Seams::TShownBox& box = Seams::ShownBoxes().first();
  QCOMPARE(box.Caption, QStringLiteral("Liste exportieren nach"));
  QCOMPARE(box.Text,
           QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\r\nMöchten Sie sie ersetzen?")
               .arg(html));
  QCOMPARE(box.Buttons, QMessageBox::Yes | QMessageBox::No);
  QCOMPARE(box.DefaultButton, QMessageBox::No);
  QCOMPARE(Seams::FileDialogCalls().size(), 2);
  // The repeated dialog starts on the real file name, with the entry that was chosen.
  QCOMPARE(Seams::FileDialogCalls().at(1).Dir, html);
  QCOMPARE(Seams::FileDialogCalls().at(1).SelectedFilter, HtmlEntry);
  QVERIFY(Seams::DesktopOpened().isEmpty());
  for (const QString& path : {html, txt}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("alt"));
  }

  // "Yes" replaces it.
  Seams::Reset();
  Seams::SetNextAnswer(QMessageBox::Yes);
  Export(txt, HtmlEntry);
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QVERIFY(Start(html).startsWith(QString::fromLatin1(QByteArray("<!DOCTYP").toHex())));
  QCOMPARE(Seams::DesktopOpened(), QStringList{html});

  // A file only under the chosen name is not asked about.
  Seams::Reset();
  // liste.txt exists, but liste.xls is written, so no question comes.
  Export(Dir_->filePath("liste.txt"), XlsEntry);
  QVERIFY(Seams::ShownBoxes().isEmpty());
  QCOMPARE(Files(Dir_->path()), (QStringList{"liste.html", "liste.txt", "liste.xls"}));
}

void ListExportTest::aMissingFolderShowsTheDialogAgain() {
  const QString missing = Dir_->filePath("fehlt");
  // The folder fehlt does not exist; the warning is answered Ok and the dialog comes again, this
  // time with a valid name.
  Seams::SetNextFileName(missing + "/liste", XlsEntry);
  Seams::SetNextAnswer(QMessageBox::Ok);
  Seams::SetNextFileName(Dir_->filePath("liste"));
  ExportList(&Grid_->View);
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(Seams::ShownBoxes().first().Icon, QMessageBox::Warning);
  QVERIFY(Seams::ShownBoxes().first().Text.contains(missing));
  QCOMPARE(Seams::FileDialogCalls().size(), 2);
  QCOMPARE(Files(Dir_->path()), QStringList{"liste.xls"});
  // The export does not create the missing folder.
  QVERIFY(!QFileInfo::exists(missing));
}

void ListExportTest::aFailedWriteShowsAnErrorAndOpensNothing() {
  // A full disk: the write stops after a few bytes; the old file stays and
  // no temporary file is left.
  const QString target = Dir_->filePath("liste.xls");
  {
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("alt");
  }
  // With a 100-byte file size limit the write fails with EFBIG; ignoring SIGXFSZ keeps the process
  // from being killed when the limit is passed.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 100;
  QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Seams::SetNextAnswer(QMessageBox::Yes);  // replace it
  Seams::SetNextAnswer(QMessageBox::Ok);   // the error
  Export(target, XlsEntry);
  // The limit and signal handling are restored right after the export, before any check can return
  // early.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);

  QCOMPARE(Seams::ShownBoxes().size(), 2);
  const Seams::TShownBox& error = Seams::ShownBoxes().at(1);
  QCOMPARE(error.Caption, QStringLiteral("Gradelux"));
  QCOMPARE(error.Icon, QMessageBox::Critical);
  QVERIFY2(error.Text.contains(target), qPrintable(error.Text));
  // The error names the path and the errno value EFBIG as Fehlercode.
  QVERIFY2(error.Text.contains(QString("(Fehlercode: %1)").arg(EFBIG)), qPrintable(error.Text));
  QVERIFY(Seams::DesktopOpened().isEmpty());
  QCOMPARE(Files(Dir_->path()), QStringList{"liste.xls"});
  QFile file(target);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("alt"));
}

void ListExportTest::dialogStartsInTheDataFilesFolderThenInTheLastUsed() {
  const QString data = Dir_->filePath("Daten");
  const QString lists = Dir_->filePath("Listen");
  QVERIFY(QDir().mkpath(data) && QDir().mkpath(lists));
  // A current file in Daten makes that folder the dialog's first start.
  CreateCurrentFile();
  // encodeName turns the path into the local 8-bit form that FilePath holds.
  CurrentFile->FilePath = QFile::encodeName(data + "/noten.mym").toStdString();
  auto startedIn = [] { return Seams::FileDialogCalls().last().Dir; };

  Export(QString());
  QCOMPARE(startedIn(), data);
  // A cancelled dialog remembers nothing.
  Export(QString());
  QCOMPARE(startedIn(), data);

  // After a list was written, each export (a new module each time) starts
  // where the last went; the folder is kept in the per-user store.
  Export(lists + "/klasse", PdfEntry);
  // The PDF is written under the chosen name plus .pdf, and its folder is what gets stored.
  QVERIFY(QFileInfo::exists(lists + "/klasse.pdf"));
  QCOMPARE(
      StorageModule().ReadString(TExport2Modul::StorageSection, TExport2Modul::InitialDirProperty),
      lists);
  Export(QString());
  QCOMPARE(startedIn(), lists);

  // A folder that is gone since: back to the data file's folder.
  QVERIFY(QDir(lists).removeRecursively());
  Export(QString());
  QCOMPARE(startedIn(), data);
  // Frees the file so later tests again see no data file open.
  FreeCurrentFile();
}

void ListExportTest::aFileNoProgramShowsIsNamedInTheStatusBar() {
  QStringList notices;
  // Notices go to this list instead of a status bar; the sink is cleared at the end because it
  // captures a local.
  SetStatusNoticeSink([&](const QString& text) { notices << text; });
  // false means the desktop found no program to show the file.
  Seams::SetOpenWithDesktopResult(false);
  Export(Dir_->filePath("liste"), PdfEntry);
  const QString pdf = Dir_->filePath("liste.pdf");
  QCOMPARE(Seams::DesktopOpened(), QStringList{pdf});
  QCOMPARE(notices, QStringList{QStringLiteral("Die Datei wurde als „%1“ gespeichert; kein "
                                               "Programm konnte sie anzeigen.")
                                    .arg(pdf)});
  QVERIFY(Seams::ShownBoxes().isEmpty());

  // Shown by a program: nothing to say.
  Seams::SetOpenWithDesktopResult(true);
  Export(Dir_->filePath("liste2"), XlsEntry);
  // Still one notice: a file that a program shows adds none.
  QCOMPARE(notices.size(), 1);
  SetStatusNoticeSink({});
}

void ListExportTest::waitCursorNestsAroundTheWrite() {
  // Called where a wait cursor is already up: one level more while the
  // grid is read and the file written, back to the caller's level after.
  BeginWaitCursor();
  int depth = -1;
  Qt::CursorShape shape = Qt::ArrowCursor;
  TExport2Modul modul(nullptr);
  Seams::SetNextFileName(Dir_->filePath("liste"), HtmlEntry);
  // Execute calls the lambda to get the sheet; the lambda records the depth and cursor at that
  // moment, then builds the sheet from the fixture's view.
  const QString written = modul.Execute(nullptr, [&] {
    depth = WaitCursorDepth();
    shape = QApplication::overrideCursor()->shape();
    return SheetFromView(Grid_->View);
  });
  QCOMPARE(depth, 2);
  QCOMPARE(shape, Qt::WaitCursor);
  // Back to the caller's level, not to zero; EndWaitCursor then brings it to 0 for cleanup's
  // check.
  QCOMPARE(WaitCursorDepth(), 1);
  EndWaitCursor();
  QCOMPARE(written, Dir_->filePath("liste.html"));

  // Also when reading the grid fails.
  Seams::SetNextFileName(Dir_->filePath("liste"), XlsEntry);
  Seams::SetNextAnswer(QMessageBox::Ok);
  // A throwing sheet builder makes Execute return an empty name and show the exception text;
  // cleanup then checks that the cursor came down as well.
  QCOMPARE(modul.Execute(nullptr, []() -> TSheet { throw ESheetExportError("kaputt"); }),
           QString());
  QCOMPARE(Seams::ShownBoxes().last().Text, QStringLiteral("kaputt"));
}

void ListExportTest::sheetHoldsWhatTheGridShows() {
  // The sheet rows follow the view: proxy order, visual column order, the hidden column left out,
  // and delegate text as the cell text.
  const TSheet sheet = SheetFromView(Grid_->View);
  QCOMPARE(sheet.Captions,
           (QStringList{"Bemerkung", "Name", "Note", "Fehlstunden", "Schnitt", "Mahnung"}));
  using K = TSheetCell::TKind;
  // Numbers keep a value beside the shown text: Schnitt 2.456 shows as 2,46, and its Number is
  // compared as 2.46, the rounded value. Empty strings and null values come out as Empty cells.
  CompareRows(sheet, {{{K::Text, "Zeile 1\nZeile 2", 0},
                       {K::Text, "Änne Groß", 0},
                       {K::Text, "1-", 0},
                       {K::Number, "7", 7},
                       {K::Number, "1,50", 1.5},
                       {K::Text, "Nachmahnung", 0}},
                      {{K::Text, "=1+2", 0},
                       {K::Text, "Jürgen Weiß", 0},
                       {K::Text, "2", 0},
                       {K::Number, "3", 3},
                       {K::Number, "2,46", 2.46},
                       {K::Text, "Mahnung", 0}},
                      {{K::Text, "<b>&</b>", 0},
                       {K::Text, "Bär, Ölaf", 0},
                       {K::Empty, "", 0},
                       {K::Number, "0", 0},
                       {K::Empty, "", 0},
                       {K::Empty, "", 0}}});
  // CompareRows can only stop itself, so the test stops here on a failed row.
  if (QTest::currentTestFailed()) return;

  // The file holds the same; the hidden column is not in it.
  Export(Dir_->filePath("liste"), HtmlEntry);
  QFile page(Dir_->filePath("liste.html"));
  QVERIFY(page.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(page.readAll());
  QVERIFY(
      html.contains("<tr><th>Bemerkung</th><th>Name</th><th>Note</th><th>Fehlstunden</th>"
                    "<th>Schnitt</th><th>Mahnung</th></tr>"));
  QVERIFY(!html.contains("Versteckt"));
  QVERIFY(!html.contains("geheim"));
  // HTML characters in a cell are escaped in the page.
  QVERIFY(html.contains("&lt;b&gt;&amp;&lt;/b&gt;"));
  // Sorted order is kept: Änne, with 7 hours, comes before Jürgen, with 3.
  QVERIFY(html.indexOf("Änne") < html.indexOf("Jürgen"));
}

void ListExportTest::sheetHoldsWhatTheProgramsGridShows() {
  TDataGridFixture fixture;
  // The closed group is really closed in the grid.
  QCOMPARE(fixture.Grid.ShownRowCount(), 4);

  // The sheet takes every record, including those in the closed 5a group, in group order and then
  // position order, without the hidden Note column.
  const TSheet sheet = SheetFromGrid(fixture.Grid);
  QCOMPARE(sheet.Captions,
           (QStringList{"Bemerkung", "Name", "Pos.", "Mahnung", "Datum", "Klasse"}));
  using K = TSheetCell::TKind;
  // Code 2 shows as Nachprüfung from ImageItems; a missing code and an empty remark come out as
  // Empty; and the remark's CR LF is kept.
  CompareRows(sheet, {{{K::Text, "Zeile 1\r\nZeile 2"},
                       {K::Text, "Änne"},
                       {K::Number, "7", 7},
                       {K::Empty, ""},
                       {K::Empty, ""},
                       {K::Text, "5a"}},
                      {{K::Empty, ""},
                       {K::Text, "Bernd"},
                       {K::Number, "5", 5},
                       {K::Text, "Nachmahnung"},
                       {K::Text, "17.03.2023"},
                       {K::Text, "5a"}},
                      {{K::Text, "=A1"},
                       {K::Text, "Jürgen"},
                       {K::Number, "3", 3},
                       {K::Text, "Mahnung"},
                       {K::Text, "15.03.2023"},
                       {K::Text, "6b"}},
                      {{K::Text, "<i>&</i>"},
                       {K::Text, "Groß"},
                       {K::Number, "1", 1},
                       {K::Text, "Nachprüfung"},
                       {K::Text, "16.03.2023"},
                       {K::Text, "6b"}}});
  if (QTest::currentTestFailed()) return;

  // Through the entry point, into a workbook that is opened.
  Seams::SetNextFileName(Dir_->filePath("noten"), XlsEntry);
  // ExportList also takes the program's own grid.
  ExportList(&fixture.Grid);
  QCOMPARE(Seams::DesktopOpened(), QStringList{Dir_->filePath("noten.xls")});
  QVERIFY(Start(Dir_->filePath("noten.xls")).startsWith("d0cf11e0"));
  // The grid's own state is as it was.
  QCOMPARE(fixture.Grid.ShownRowCount(), 4);
}

QTEST_MAIN(ListExportTest)
#include "ListExportTest.moc"

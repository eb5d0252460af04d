// The list writers on their own: the HTML page, the limits of the
// spreadsheet formats and what a failed write leaves behind. Reading the
// spreadsheet files back with independent readers is tests/export's job.

#include "persistence/SheetWriters.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "TestSupport.h"

namespace {

TSheet SmallSheet() {
  TSheet sheet;
  sheet.Name = QStringLiteral("Klasse 7b");
  sheet.Captions = {QStringLiteral("Name"), QStringLiteral("Bemerkung"),
                    QStringLiteral("Fehlstunden")};
  sheet.Rows.push_back(
      {TSheetCell::FromText(QStringLiteral("Jürgen Weiß")),
       TSheetCell::FromText(QStringLiteral("<script>alert(1)</script> & \"mehr\"")),
       TSheetCell::FromNumber(2.5, QStringLiteral("2,5"))});
  sheet.Rows.push_back({TSheetCell::FromText(QStringLiteral("=SUMME(A1:A2)")),
                        TSheetCell::FromText(QStringLiteral("Zeile 1\r\nZeile 2"))});
  return sheet;
}

// The page is checked by substrings, not as a whole, so layout between the parts may change; each
// failed `has` prints the missing part and then the full page.
TEST(SheetHtml, OneEscapedUtf8PageWithCaptionsAsHeaderCells) {
  const std::string page = EncodeHtml(SmallSheet());
  const auto has = [&](const char* part) {
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
  };
  has("<meta charset=\"utf-8\">");
  has("<title>Klasse 7b</title>");
  has("<tr><th>Name</th><th>Bemerkung</th><th>Fehlstunden</th></tr>");
  // Every text cell is expected to open with exactly this attribute string; the number cell below
  // uses a different one.
  const std::string text = "<td sdnum=\"1033;0;@\">";
  // The umlaut and sharp s are written as their UTF-8 bytes, matching the charset the page
  // declares.
  has((text + "J\xC3\xBCrgen Wei\xC3\x9F</td>").c_str());
  has((text + "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;mehr&quot;</td>").c_str());
  // The number cell shows its display text "2,5" as content, while the sdval attribute carries the
  // value with a decimal point.
  has("<td class=\"n\" sdval=\"2.5\" sdnum=\"1033;0;General\">2,5</td>");
  // A leading '=' passes through as plain text inside a text cell, not as a formula.
  has((text + "=SUMME(A1:A2)</td>").c_str());
  // A short row is filled up to the captions.
  has((text + "Zeile 1<br>Zeile 2</td><td></td></tr>").c_str());
  // After escaping, the script tag from the cell text must not appear raw anywhere in the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

// Each case breaks exactly one limit of the format, and the error text must name either the limit
// or the offending position.
TEST(SheetXls, RefusesWhatTheFormatCannotHold) {
  struct TCase {
    const char* What;
    TSheet Sheet;
    const char* Message;
  };
  std::vector<TCase> cases;
  {
    TSheet sheet;
    sheet.Captions = {QStringLiteral("A")};
    // 65536 data rows plus the caption row make 65537 rows.
    sheet.Rows.resize(65536);  // with the caption row one too many
    cases.push_back({"rows", sheet, "65536"});
  }
  {
    TSheet sheet;
    // 257 captions give 257 columns, and that count must appear in the message.
    for (int c = 0; c < 257; ++c) sheet.Captions << QString::number(c);
    cases.push_back({"columns", sheet, "257 Spalten"});
  }
  {
    TSheet sheet;
    sheet.Captions = {QStringLiteral("A"), QStringLiteral("B")};
    sheet.Rows.resize(3);
    // Positions in the message are counted from 1, with the caption row as row 1. So Rows[2]
    // becomes Zeile 4 and cell index 1 becomes Spalte 2. The text is one character longer than
    // SheetMaxCellText.
    sheet.Rows[2] = {TSheetCell{}, TSheetCell::FromText(QString(SheetMaxCellText + 1, 'x'))};
    cases.push_back({"text", sheet, "Zeile 4, Spalte 2"});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      EncodeXls(c.Sheet);
      // This line is reached only if EncodeXls returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const ESheetExportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  // The largest sheet the format holds is written.
  TSheet full;
  full.Captions = {QStringLiteral("A")};
  // 65535 data rows plus the caption row make 65536 rows, one fewer than the refused case.
  full.Rows.resize(65535, {TSheetCell::FromNumber(1, QStringLiteral("1"))});
  EXPECT_NO_THROW(EncodeXls(full));
}

TEST(SheetName, KeepsWhatBothFormatsAccept) {
  // Each forbidden character is replaced one for one by '_', and so are the apostrophes. Names are
  // cut to 31 characters. Empty or blank-only names fall back to "Tabelle1".
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("Noten 7b"), QStringLiteral("Noten 7b")},
      {QStringLiteral("a/b\\c:d?e*f[g]h"), QStringLiteral("a_b_c_d_e_f_g_h")},
      {QStringLiteral("'Liste'"), QStringLiteral("_Liste_")},
      {QString(40, 'x'), QString(31, 'x')},
      {QString(), QStringLiteral("Tabelle1")},
      {QStringLiteral("  "), QStringLiteral("Tabelle1")},
  };
  for (const auto& [name, expected] : cases) {
    // The comparison is done as std::string, so a failure prints readable text together with the
    // input name.
    EXPECT_EQ(SheetNameFor(name).toStdString(), expected.toStdString()) << name.toStdString();
  }
}

// Sets the file-size limit until destroyed: writes beyond it fail with EFBIG.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The old limits are saved so the destructor can put them back
  // for later tests in the same process.
  explicit FileSizeLimit(rlim_t bytes) {
    // With SIGXFSZ ignored, a write past the limit fails with errno EFBIG instead of ending the
    // test process.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Old_);
    rlimit limit = Old_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    // The limit is restored before the signal goes back to its default, so no write can hit the
    // signal in between.
    setrlimit(RLIMIT_FSIZE, &Old_);
    signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit Old_{};
};

// Returns the names of the entries directly inside folder. The write test uses it to show that no
// temporary or partial file is left next to the target.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(SheetWrite, AFailedWriteKeepsTheOldFileAndLeavesNoOtherBehind) {
  TSheet sheet = SmallSheet();
  // The extra 500 rows push every format well past the 100-byte limit used below.
  for (int r = 0; r < 500; ++r) {
    sheet.Rows.push_back({TSheetCell::FromText(QStringLiteral("Schüler %1").arg(r)),
                          TSheetCell::FromText(QStringLiteral("Text %1").arg(r)),
                          TSheetCell::FromNumber(r, QString::number(r))});
  }
  const std::pair<TSheetFormat, const char*> formats[] = {
      {TSheetFormat::Xls, "liste.xls"},
      {TSheetFormat::Html, "liste.html"},
      {TSheetFormat::Xlsx, "liste.xlsx"},
  };
  for (const auto& [format, name] : formats) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string path = dir.file(name);
    // This three-byte old content is what a failed write must leave untouched.
    const std::vector<uint8_t> before = {'a', 'l', 't'};
    WriteAll(path, before);

    // Full disk: the write stops after a few bytes.
    try {
      // The limit lives only inside the try block, so it is lifted before the checks and before
      // the successful write further down.
      FileSizeLimit limit(100);
      WriteSheet(sheet, format, path);
      ADD_FAILURE() << "written beyond the limit";
    } catch (const ESheetExportError& e) {
      // The message must carry both the target path and the errno value in the "(Fehlercode: N)"
      // form.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("(Fehlercode: " + std::to_string(EFBIG) + ")"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(ReadAll(path), before);
    // Only the original name remains, so anything created next to it during the failed write was
    // removed.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{name});

    // A folder that does not exist.
    const std::string missing = dir.file("fehlt/liste");
    EXPECT_THROW(WriteSheet(sheet, format, missing), ESheetExportError);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{name});

    // Otherwise the new file replaces the old one.
    WriteSheet(sheet, format, path);
    // More than 1000 bytes shows that the three-byte old file was really replaced.
    EXPECT_GT(ReadAll(path).size(), 1000u);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{name});
  }
}

}  // namespace

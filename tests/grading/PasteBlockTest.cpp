/*
 * Tests the paste path stage by stage. ParsePasteText splits clipboard text into rows of cells,
 * applying spreadsheet quoting and size limits. ResolvePasteGrade finds a grade for a text and a
 * grading kind. BuildPastePlan matches parsed rows to a target grid's rows and columns and gives
 * each cell a status: new, overwrite, unchanged, or refused with a reason. RowsToTsv and
 * RowsToHtml build text for copying.
 */
#include "grading/PasteBlock.h"

#include <gtest/gtest.h>

#include "datafile/unitData.h"

namespace {

// Copies the rows out so EXPECT_EQ can compare them as a whole.
std::vector<QStringList> Rows(const TPasteTable& t) { return t.Rows; }

// Tabs separate cells, and CR, LF or CRLF ends a row. A field that starts with a quote may hold
// tabs and line breaks, which come back as LF, and a doubled quote inside it stands for one quote.
// A quote elsewhere, or one never closed, is plain text. Trailing empty lines are dropped, but an
// empty line between rows stays as a row with one empty cell.
TEST(PasteParse, SpreadsheetText) {
  struct Case {
    const char* Name;
    QString Text;
    std::vector<QStringList> Rows;
  } cases[] = {
      {"plain", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
      {"windows line ends", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
      {"old mac line ends", "a\rb", {{"a"}, {"b"}}},
      {"no final line end", "a\tb", {{"a", "b"}}},
      {"trailing empty lines dropped", "a\n\n\t\n", {{"a"}}},
      {"empty line in the middle kept", "a\n\nb", {{"a"}, {""}, {"b"}}},
      {"ragged rows stay ragged", "a\tb\tc\nd\ne\tf", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
      {"stray tab at the end", "a\t", {{"a", ""}}},
      {"quoted field with line break and tab",
       "\"Zeile 1\r\nZeile\t2\"\tx\n",
       {{"Zeile 1\nZeile\t2", "x"}}},
      {"doubled quote", "\"sagt \"\"ja\"\"\"\tb", {{"sagt \"ja\"", "b"}}},
      {"quote inside a field is text", "2\"\tb", {{"2\"", "b"}}},
      {"unclosed quote is text", "\"a\tb\nc", {{"\"a", "b"}, {"c"}}},
      {"text after the closing quote kept", "\"a\"b\tc", {{"ab", "c"}}},
  };
  for (const Case& c : cases) {
    const TPasteTable t = ParsePasteText(c.Text);
    EXPECT_TRUE(t.Ok()) << c.Name << ": " << t.Error.toStdString();
    EXPECT_EQ(Rows(t), c.Rows) << c.Name;
  }
}

// Text holding only whitespace counts as empty. Each limit has its own message naming the limit:
// four rows exceed 3, three columns exceed 2, and six cells exceed 5.
TEST(PasteParse, RefusesEmptyAndOversizedInputQuickly) {
  for (const QString& text : {QString(), QStringLiteral(" \t\r\n \n")}) {
    const TPasteTable t = ParsePasteText(text);
    EXPECT_FALSE(t.Ok());
    EXPECT_EQ(t.Error, QStringLiteral("Die Zwischenablage enthält keine Werte zum Einfügen."));
  }
  const TPasteLimits limits{.MaxChars = 1000, .MaxRows = 3, .MaxColumns = 2, .MaxCells = 5};
  EXPECT_TRUE(ParsePasteText(QString(1001, u'x'), limits)
                  .Error.startsWith("Die Zwischenablage ist zu groß"));
  EXPECT_TRUE(ParsePasteText("a\nb\nc\nd", limits).Error.contains("mehr als 3 Zeilen"));
  EXPECT_TRUE(ParsePasteText("a\tb\tc", limits).Error.contains("mehr als 2 Spalten"));
  EXPECT_TRUE(ParsePasteText("a\tb\nc\td\ne\tf", limits).Error.contains("mehr als 5 Zellen"));

  // A 10 MB clipboard is refused before any parsing; a quote that never
  // closes is searched for once, not once per field.
  EXPECT_TRUE(ParsePasteText(QStringLiteral("\"\t").repeated(5'000'000))
                  .Error.startsWith("Die Zwischenablage ist zu groß"));
  // The leading quote never closes, so the row is read as plain text. The 400000 pairs of a and
  // tab give 400001 cells, the last one empty, and the first keeps the quote. The raised column
  // and cell limits let it through.
  const TPasteTable t = ParsePasteText(u'"' + QStringLiteral("a\t").repeated(400'000),
                                       TPasteLimits{.MaxColumns = 500'000, .MaxCells = 500'000});
  EXPECT_TRUE(t.Ok()) << t.Error.toStdString();
  ASSERT_EQ(t.Rows.size(), 1u);
  EXPECT_EQ(t.Rows[0].size(), 400'001);
  EXPECT_EQ(t.Rows[0][0], QStringLiteral("\"a"));
}

// Grades of two kinds; "sg" counts for every kind.
struct TGrades {
  TNoten Noten;
  // IDs 1 to 4 and 7 are kind 0, ID 5 is kind 1, and ID 6 is kind 2.
  TGrades() {
    auto add = [&](int32_t id, const char* kuerzel, int32_t art) {
      auto* n = new TNote;
      n->ID = id, n->Kuerzel = kuerzel, n->Notenart = art;
      Noten.Add(n);
    };
    add(1, "1", 0);
    add(2, "2-", 0);
    add(3, "2+", 0);
    add(4, "3", 0);
    add(5, "A", 1);
    add(6, "sg", 2);
    add(7, "\x96", 0);  // a dash stored as the code page's en dash
  }
};

// Spaces, including no-break spaces, are trimmed. An en dash or minus sign after a digit matches
// "-", and a fullwidth plus matches "+". Matching is case-sensitive and limited to the given kind
// plus kind 2. A lone en dash matches ID 7. A plain "2" matches nothing, since only "2-" and "2+"
// exist.
TEST(PasteValues, GradesAfterTrimmingAndUnifyingSigns) {
  TGrades g;
  struct Case {
    QString Text;
    int32_t Notenart;
    int32_t ID;  // -1: refused
  } cases[] = {
      {" 1 ", 0, 1},
      {"2\u2013", 0, 2},         // en dash
      {"2\u2212", 0, 2},         // minus sign
      {"\u00A02-\u00A0", 0, 2},  // no-break spaces
      {"2\uFF0B", 0, 3},         // fullwidth plus
      {"sg", 1, 6},
      {"SG", 0, -1},  // letter case matters for grades
      {"A", 0, -1},   // a grade of another kind
      {"A", 1, 5},
      {"2", 0, -1},  // no nearby grade
      {"\u2013", 0, 7},
      {"", 0, -1},
  };
  for (const Case& c : cases) {
    const TNote* n = ResolvePasteGrade(g.Noten, c.Text, c.Notenart);
    EXPECT_EQ(n ? n->ID : -1, c.ID) << c.Text.toStdString() << " / " << c.Notenart;
  }
}

// A subject grid: Nachname, Vorname, Klasse (read-only), Note 1, Endnote,
// Mahnung, Merkmal, Vergessene HA.
struct TGrid {
  TGrades Grades;
  TPasteTarget Target;
  // Current cell texts keyed by (row, column). OldText gives empty text for any cell not listed,
  // which makes a pasted value new there.
  std::map<std::pair<int, int>, QString> Old;

  TGrid() {
    // Each row holds its index, last name, first name, grading kind (none means the class is
    // missing), and class name: Q1 for kind 1, otherwise 5a.
    auto row = [&](const char* last, const char* first, std::optional<int32_t> art) {
      Target.Rows.push_back({static_cast<int>(Target.Rows.size()), QString::fromUtf8(last),
                             QString::fromUtf8(first), art,
                             art == 1 ? QStringLiteral("Q1") : QStringLiteral("5a")});
    };
    row("Müller", "Anna", 0);
    row("Schmidt", "Ben", 0);
    row("Strauß", "Clara", 1);
    row("Özdemir", "Deniz", 0);
    row("Meyer", "Eva", 0);
    // A second "Meyer, Eva" makes that name match two rows.
    row("Meyer", "Eva", 0);  // the same name in another class
    row("Lang", "Fritz", std::nullopt);
    using R = TPasteColumnRole;
    using K = TPasteValueKind;
    Target.Columns = {
        {.Column = 0, .Caption = "Nachname", .Role = R::KeyNachname},
        {.Column = 1, .Caption = "Vorname", .Role = R::KeyVorname},
        {.Column = 2, .Caption = "Klasse"},
        {.Column = 3, .Caption = "Schriftl. Note 1", .Editable = true, .Kind = K::Grade},
        {.Column = 4, .Caption = "Endnote 1", .Editable = true, .Kind = K::Grade},
        {.Column = 5,
         .Caption = "Mahnung",
         .Editable = true,
         .Kind = K::Coded,
         .Codes = {{0, "Mahnung"}, {1, "Nachmahnung"}}},
        {.Column = 6, .Caption = "Merkmal", .Editable = true, .Kind = K::Text, .MaxLength = 8},
        {.Column = 7, .Caption = "Vergessene HA", .Editable = true, .Kind = K::Integer, .Min = 0},
    };
    Target.Noten = &Grades.Noten;
    // Without a header, name-matched values start at this column, Schriftl. Note 1.
    Target.FocusColumn = 3;
    Old[{0, 3}] = "3";
    Old[{1, 3}] = "1";
    Old[{0, 2}] = "7a";
    Target.OldText = [this](int r, int c) {
      auto it = Old.find({r, c});
      return it == Old.end() ? QString() : it->second;
    };
  }

  // Parses and plans in one call against the current Target, so a test can move the focus between
  // pastes.
  TPastePlan Paste(const QString& text) { return BuildPastePlan(ParsePasteText(text), Target); }
};

// "row label | caption | new | status or reason" for every cell.
std::vector<std::string> Outcome(const TPastePlan& plan) {
  std::vector<std::string> out;
  for (const TPasteCell& c : plan.Cells) {
    QString status;
    switch (c.Status) {
      case TPasteStatus::New:
        status = "neu";
        break;
      case TPasteStatus::Overwrite:
        status = "überschreibt " + c.OldText;
        break;
      case TPasteStatus::Unchanged:
        status = "unverändert";
        break;
      case TPasteStatus::Refused:
        status = c.Reason;
        break;
    }
    // An empty caption, as for a value beyond the last column, leaves two spaces between the bars.
    out.push_back(QStringList{c.RowLabel, c.Caption, c.NewText, status}.join(" | ").toStdString());
  }
  return out;
}

// A name may come as "Nachname, Vorname", as "Vorname Nachname", or in two columns, and values
// then fill editable columns rightwards from column 3. An unknown name keeps the pasted text as
// its label. A name matching two rows, or appearing twice in the block, is refused on every line.
// Grades use the row's class kind, so "2+" (kind 0) is refused for Clara in Q1. An empty value
// cell produces no cell, as for Ben in the last case.
TEST(PastePlan, RowsMatchedByNameInAnyFormAndOrder) {
  struct Case {
    const char* Name;
    QString Text;
    std::vector<std::string> Outcome;
  } cases[] = {
      {"Nachname, Vorname; case and accents ignored, ß as ss",
       "schmidt, BEN\t2\u2013\nOzdemir, Deniz\t1\nStrauss, Clara\tA\n",
       {"Schmidt, Ben | Schriftl. Note 1 | 2- | überschreibt 1",
        "Özdemir, Deniz | Schriftl. Note 1 | 1 | neu",
        "Strauß, Clara | Schriftl. Note 1 | A | neu"}},
      {"Vorname Nachname, with unknown, ambiguous and invalid rows",
       "Ben Schmidt\t2+\nAnna Müller\t3\nZoe Unbekannt\t1\nEva Meyer\t1\nClara Strauß\t2+\n",
       {"Schmidt, Ben | Schriftl. Note 1 | 2+ | überschreibt 1",
        "Müller, Anna | Schriftl. Note 1 | 3 | unverändert",
        "Zoe Unbekannt | Schriftl. Note 1 | 1 | Name nicht gefunden",
        "Eva Meyer | Schriftl. Note 1 | 1 | Name nicht eindeutig",
        "Strauß, Clara | Schriftl. Note 1 | 2+ | keine Note der Klasse Q1"}},
      {"two name columns, values rightwards over editable columns",
       "Müller\tAnna\t1\t2-\tNachmahnung\tfleißig\t4\textra\n",
       {"Müller, Anna | Schriftl. Note 1 | 1 | überschreibt 3",
        "Müller, Anna | Endnote 1 | 2- | neu", "Müller, Anna | Mahnung | Nachmahnung | neu",
        "Müller, Anna | Merkmal | fleißig | neu", "Müller, Anna | Vergessene HA | 4 | neu",
        "Müller, Anna |  | extra | außerhalb des Rasters"}},
      {"a name twice in the block is taken from neither line",
       "Anna Müller\t1\nBen Schmidt\t2-\nanna müller\t3\n",
       {"Müller, Anna | Schriftl. Note 1 | 1 | Name steht mehrfach im Block",
        "Schmidt, Ben | Schriftl. Note 1 | 2- | überschreibt 1",
        "Müller, Anna | Schriftl. Note 1 | 3 | Name steht mehrfach im Block"}},
      {"a student whose class is missing gets no grade",
       "Fritz Lang\t1\nBen Schmidt\t\n",
       {"Lang, Fritz | Schriftl. Note 1 | 1 | Klasse fehlt in der Datei"}},
  };
  for (const Case& c : cases) {
    TGrid grid;
    const TPastePlan plan = grid.Paste(c.Text);
    EXPECT_TRUE(plan.ByName) << c.Name;
    EXPECT_EQ(Outcome(plan), c.Outcome) << c.Name;
  }
}

// Header captions, matched without regard to case, map pasted columns to grid columns in any
// order, and unknown captions are collected in IgnoredColumns. Empty cells, like Clara's, produce
// nothing. Read-only Klasse is refused when it differs, and unchanged when it equals Anna's old
// "7a". The code "1" is shown as its label, Nachmahnung.
TEST(PastePlan, HeaderNamesColumnsWhereverTheFocusIs) {
  TGrid grid;
  grid.Target.FocusColumn = 7;  // ignored: the header decides
  const TPastePlan plan = grid.Paste(
      "Vorname\tNACHNAME\tBemerkung\tendnote 1\tKlasse\tMahnung\n"
      "Ben\tSchmidt\tgut\t2+\t7a\t1\n"
      "Anna\tMüller\t\t1\t7a\tMahnung\n"
      "Clara\tStrauß\t\t\t8b\t\n");
  EXPECT_TRUE(plan.HasHeader);
  EXPECT_TRUE(plan.ByName);
  EXPECT_EQ(plan.IgnoredColumns, QStringList{"Bemerkung"});
  EXPECT_EQ(Outcome(plan), (std::vector<std::string>{
                               "Schmidt, Ben | Endnote 1 | 2+ | neu",
                               "Schmidt, Ben | Klasse | 7a | Feld ist schreibgeschützt",
                               "Schmidt, Ben | Mahnung | Nachmahnung | neu",
                               "Müller, Anna | Endnote 1 | 1 | neu",
                               "Müller, Anna | Klasse | 7a | unverändert",
                               "Müller, Anna | Mahnung | Mahnung | neu",
                               "Strauß, Clara | Klasse | 8b | Feld ist schreibgeschützt",
                           }));
  EXPECT_EQ(plan.Count(TPasteStatus::New), 4);
  EXPECT_EQ(plan.Count(TPasteStatus::Refused), 2);
}

TEST(PastePlan, WithoutNamesLaidDownFromTheFocusedCell) {
  TGrid grid;
  grid.Target.FocusRow = 4;
  grid.Target.FocusColumn = 6;  // Merkmal, then Vergessene HA
  // The pasted rows land on grid rows 4 to 7 from the focus. Row 6 gets only an empty cell, so
  // nothing, and row 7 does not exist. The 16-character text exceeds MaxLength 8, and -1 is below
  // Min 0.
  const TPastePlan plan = grid.Paste("zu lang für acht\t2\nok\t-1\n\nx\ty\n");
  EXPECT_FALSE(plan.ByName);
  EXPECT_EQ(Outcome(plan), (std::vector<std::string>{
                               "Meyer, Eva | Merkmal | zu lang für acht | länger als 8 Zeichen",
                               "Meyer, Eva | Vergessene HA | 2 | neu",
                               "Meyer, Eva | Merkmal | ok | neu",
                               "Meyer, Eva | Vergessene HA | -1 | kleiner als 0",
                               " | Merkmal | x | außerhalb des Rasters",
                               " | Vergessene HA | y | außerhalb des Rasters",
                           }));
  // What is written: the grade's abbreviation as the table holds it, codes
  // and counts as numbers.
  grid.Target.FocusRow = 0;
  grid.Target.FocusColumn = 3;
  // Focus on row 0, column 3. The grade lands in Note 1, the empty cell skips Endnote, "1" becomes
  // the Mahnung code, and the last value goes to Merkmal, so three cells result.
  const TPastePlan written = grid.Paste("2\u2212\t\t1\t\u20AC5\n");
  ASSERT_EQ(written.Cells.size(), 3u);
  EXPECT_EQ(written.Cells[0].Text, "2-");
  EXPECT_TRUE(written.Cells[1].IsInteger);
  EXPECT_EQ(written.Cells[1].Integer, 1);
  EXPECT_EQ(written.Cells[2].Text,
            "\x80"
            "5");  // the euro sign in the code page
  // A character outside the code page cannot be a grade of class 5a.
  EXPECT_EQ(grid.Paste("\u4E2D").Cells[0].Reason, QStringLiteral("keine Note der Klasse 5a"));
  // A count beyond the field's 32 bits is refused, never cut.
  grid.Target.FocusColumn = 7;
  // 5000000000 exceeds the 32-bit maximum, while the maximum itself is accepted.
  EXPECT_EQ(grid.Paste("5000000000").Cells[0].Reason, QStringLiteral("größer als 2147483647"));
  EXPECT_EQ(grid.Paste("2147483647").Cells[0].Integer, 2147483647);
  grid.Target.FocusColumn = 6;
  // In a text column, a character the code page cannot hold is refused.
  EXPECT_EQ(grid.Paste("\u4E2D").Cells[0].Reason,
            QStringLiteral("enthält ein Zeichen, das die Datei nicht speichern kann"));
}

TEST(PastePlan, RowNamesOfTheStudentGradesGrid) {
  TGrades g;
  TPasteTarget target;
  target.KeyKind = TPasteKeyKind::RowName;
  // Each row holds its index, its single name, an empty first name and kind 0. Matching ignores
  // case, so "ma" finds Ma and "DE" finds De.
  target.Rows = {{0, "De", "", 0}, {1, "Ma", "", 0}, {2, "En", "", 0}};
  target.Columns = {
      {.Column = 0, .Caption = "Name", .Role = TPasteColumnRole::KeyName},
      {.Column = 6, .Caption = "Endnote", .Editable = true, .Kind = TPasteValueKind::Grade}};
  target.Noten = &g.Noten;
  const TPastePlan plan = BuildPastePlan(ParsePasteText("ma\t1\nPh\t2+\nDE\t3\n"), target);
  EXPECT_TRUE(plan.ByName);
  EXPECT_EQ(Outcome(plan), (std::vector<std::string>{"Ma | Endnote | 1 | neu",
                                                     "Ph | Endnote | 2+ | Name nicht gefunden",
                                                     "De | Endnote | 3 | neu"}));
}

// TSV quotes only fields holding a line break or quote, doubling the quotes inside, and parses
// back to the same rows. HTML uses header cells for the first row, escapes markup characters and
// quotes, and turns line breaks into br tags.
TEST(PasteCopy, TsvAndHtmlRoundTrip) {
  const std::vector<QStringList> rows = {
      {"Nachname", "Beurteilung"}, {"Müller", "Zeile 1\nZeile \"2\""}, {"<b>&", "\"x"}};
  const QString tsv = RowsToTsv(rows);
  EXPECT_EQ(tsv, QStringLiteral("Nachname\tBeurteilung\nMüller\t\"Zeile 1\nZeile \"\"2\"\"\"\n"
                                "<b>&\t\"\"\"x\"\n"));
  EXPECT_EQ(ParsePasteText(tsv).Rows, rows);
  const QString html = RowsToHtml(rows);
  EXPECT_TRUE(html.contains("<th>Nachname</th>"));
  EXPECT_TRUE(html.contains("<td>&lt;b&gt;&amp;</td>"));
  EXPECT_TRUE(html.contains("Zeile 1<br>Zeile &quot;2&quot;"));
}

}  // namespace

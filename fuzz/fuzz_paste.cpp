// A block from the clipboard: the text parsed as spreadsheets copy it, then
// laid onto a small course grid (names, header, grades). The first byte
// chooses the focused cell, the rest is UTF-8 text.

#include "FuzzSupport.h"
#include "datafile/unitData.h"
#include "grading/PasteBlock.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte is needed for the focus, so an empty input is skipped.
  if (size == 0) return 0;
  const uint8_t focus = data[0];
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  // The tight limits keep each parse small; even a table reported as Ok must have between one and
  // MaxRows rows.
  const TPasteLimits limits{.MaxChars = 4096, .MaxRows = 64, .MaxColumns = 16, .MaxCells = 256};
  const TPasteTable table = ParsePasteText(text, limits);
  if (!table.Ok()) return 0;
  if (table.Rows.empty() || static_cast<int>(table.Rows.size()) > limits.MaxRows)
    fuzz::Violated("rows outside the limits");

  // The grade list is built once and kept for every run: five grades, the last with Notenart 2.
  static TNoten* noten = [] {
    auto* list = new TNoten;
    const char* const grades[] = {"1", "2-", "2+", "\x96", "sg"};
    for (int i = 0; i < 5; ++i) {
      auto* n = new TNote;
      n->ID = i + 1, n->Kuerzel = grades[i], n->Notenart = i == 4 ? 2 : 0;
      list->Add(n);
    }
    return list;
  }();
  TPasteTarget target;
  // The third row has no value in its last field, which is why writing its grade cell (row 2,
  // column 2) counts as a violation below.
  target.Rows = {
      {0, "Müller", "Anna", 0}, {1, "Meyer", "Eva", 0}, {2, "Meyer", "Eva", std::nullopt}};
  using R = TPasteColumnRole;
  using K = TPasteValueKind;
  target.Columns = {{.Column = 0, .Caption = "Nachname", .Role = R::KeyNachname},
                    {.Column = 1, .Caption = "Vorname", .Role = R::KeyVorname},
                    {.Column = 2, .Caption = "Note", .Editable = true, .Kind = K::Grade},
                    {.Column = 3,
                     .Caption = "Mahnung",
                     .Editable = true,
                     .Kind = K::Coded,
                     .Codes = {{0, "Mahnung"}}},
                    {.Column = 4, .Caption = "HA", .Editable = true, .Kind = K::Integer, .Min = 0},
                    {.Column = 5, .Caption = "Merkmal", .Editable = true, .MaxLength = 8}};
  // The focus byte picks one of 3 rows and 6 columns; for example, 200 gives row 200 % 3 = 2 and
  // column (200 / 3) % 6 = 66 % 6 = 0.
  target.FocusRow = focus % 3;
  target.FocusColumn = (focus / 3) % 6;
  target.Noten = noten;
  target.OldText = [](int, int) { return QStringLiteral("1"); };
  const TPastePlan plan = BuildPastePlan(table, target);
  size_t cells = 0;
  // The bound counts each row's cells plus one.
  for (const QStringList& row : table.Rows) cells += static_cast<size_t>(row.size()) + 1;
  if (plan.Cells.size() > cells) fuzz::Violated("more planned cells than block cells");
  for (const TPasteCell& cell : plan.Cells) {
    if (!cell.Writes()) continue;
    if (cell.Row < 0 || cell.Row >= 3 || cell.Column < 2 || cell.Column >= 6)
      fuzz::Violated("a written cell outside the editable grid");
    if (cell.Row == 2 && cell.Column == 2) fuzz::Violated("a grade without a class");
  }
  // The HTML form is only built, so that rows reaching it cannot crash it.
  RowsToHtml(table.Rows);
  // Default limits are used so that the round trip through TSV is not cut short by the tight
  // limits above.
  const TPasteTable again = ParsePasteText(RowsToTsv(table.Rows), TPasteLimits{});
  if (!again.Ok() || again.Rows != table.Rows) fuzz::Violated("copied rows do not come back");
  return 0;
}

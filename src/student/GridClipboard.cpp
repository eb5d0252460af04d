/*
 * Implements copy and paste for the course grids. Paste reads the clipboard into a TPasteTable,
 * trying plain text first, then the first HTML table, then the HTML's plain text. It then
 * describes the grid as a TPasteTarget: a role and value kind for each shown column, and name keys
 * for each shown record. BuildPastePlan matches the two, the preview lets the teacher confirm, and
 * ApplyPastePlan writes through the data source inside one edit group. Copy gathers the selected
 * records and columns, puts the name columns first and adds a header row. Column fields are only
 * known when the grid's source derives from TKursDataSourceBase; otherwise every column is a plain
 * value column.
 */
#include "student/GridClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "grading/CourseFields.h"
#include "grading/GradingRules.h"
#include "grading/GridDataSources.h"
#include "student/dialogPastePreview.h"
#include "widgets/DataGrid.h"
#include "widgets/StatusNotices.h"
#include "widgets/TextCodec.h"

namespace {

// Maps a grid column to its data source item. A negative Item means the column index itself is the
// item: column 3 with Item -1 reads item 3.
int ItemOfColumn(const TDataGrid& grid, int column) {
  const int item = grid.Column(column).Item;
  return item >= 0 ? item : column;
}

// TKursFeld::Count marks a column whose field is unknown, either because the source is not a
// course source or because it has no such item.
TKursFeld FieldOfColumn(const TDataGrid& grid, int column) {
  const auto* source = dynamic_cast<const TKursDataSourceBase*>(grid.DataSource());
  return source ? source->FieldOfItem(ItemOfColumn(grid, column)) : TKursFeld::Count;
}

// The Count sentinel is rejected before the field table is consulted.
bool IsGradeField(TKursFeld f) { return f != TKursFeld::Count && KursFeld(f).IsGrade; }

// The key table a fixed pick list takes its entries from.
std::optional<QStringList> KeyTableOf(TKursFeld f) {
  // With no file open there is no key table, so the column falls through to the other value kinds.
  if (!CurrentFile) return std::nullopt;
  switch (f) {
    case TKursFeld::Unterrichtsart:
      return Cp1252ToQStringList(KeyEntries(CurrentFile->Unterrichtsarten.get()));
    case TKursFeld::Fachstatus:
      return Cp1252ToQStringList(KeyEntries(CurrentFile->Fachstati.get()));
    case TKursFeld::Niveau:
      return Cp1252ToQStringList(KeyEntries(CurrentFile->Niveaus.get()));
    default:
      return std::nullopt;
  }
}

// In RowName grids only the Kuerzel column names the rows. In Student grids the Nachname and
// Vorname columns together identify the row. Every other column, including unknown ones, carries
// values.
TPasteColumnRole RoleOf(TKursFeld f, TPasteKeyKind keys) {
  if (keys == TPasteKeyKind::RowName)
    return f == TKursFeld::Kuerzel ? TPasteColumnRole::KeyName : TPasteColumnRole::Value;
  if (f == TKursFeld::Nachname) return TPasteColumnRole::KeyNachname;
  if (f == TKursFeld::Vorname) return TPasteColumnRole::KeyVorname;
  return TPasteColumnRole::Value;
}

// Count text for the status notice: 1 gives "1 Wert", 3 gives "3 Werte".
QString Values(int n) {
  return n == 1 ? QStringLiteral("1 Wert") : QStringLiteral("%1 Werte").arg(n);
}

// The cells of the first table of an HTML document; nullopt when it has none.
std::optional<TPasteTable> TableOfHtml(const QString& html, const TPasteLimits& limits) {
  // Searches the frame tree depth-first and stops at the first QTextTable found. Children are
  // pushed in reverse so the first child is popped first, which visits the frames in document
  // order.
  QTextDocument doc;
  doc.setHtml(html);
  QTextTable* table = nullptr;
  std::vector<QTextFrame*> frames{doc.rootFrame()};
  while (!frames.empty() && !table) {
    QTextFrame* frame = frames.back();
    frames.pop_back();
    table = qobject_cast<QTextTable*>(frame);
    const QList<QTextFrame*> children = frame->childFrames();
    for (auto it = children.rbegin(); it != children.rend(); ++it) frames.push_back(*it);
  }
  if (!table) return std::nullopt;
  TPasteTable result;
  // The product is widened to qsizetype before multiplying, so huge row and column counts cannot
  // wrap around in int and slip past MaxCells.
  if (static_cast<qsizetype>(table->rows()) * table->columns() > limits.MaxCells ||
      table->rows() > limits.MaxRows || table->columns() > limits.MaxColumns) {
    result.Error = QStringLiteral("Die Tabelle in der Zwischenablage ist zu groß zum Einfügen.");
    return result;
  }
  for (int r = 0; r < table->rows(); ++r) {
    QStringList row;
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      // A cell spanning several places is taken once, at its first.
      if (!cell.isValid() || cell.row() != r || cell.column() != c) {
        // The empty placeholder keeps the later cells of this row under their own columns.
        row << QString();
        continue;
      }
      // Selects the whole cell. selectedText marks block and line breaks with Unicode separators,
      // which are turned into '\n' so multi-line cells match plain-text paste.
      QTextCursor cursor = cell.firstCursorPosition();
      cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      row << cursor.selectedText()
                 .replace(QChar::ParagraphSeparator, u'\n')
                 .replace(QChar::LineSeparator, u'\n');
    }
    result.Rows.push_back(row);
  }
  // Only trailing rows whose cells are all whitespace are dropped; blank rows in the middle stay,
  // so the row positions keep matching.
  auto blank = [](const QStringList& r) {
    return std::all_of(r.begin(), r.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
  };
  while (!result.Rows.empty() && blank(result.Rows.back())) result.Rows.pop_back();
  // A table with only blank rows ends up here and gets the error instead of an empty block.
  if (result.Rows.empty())
    result.Error = QStringLiteral("Die Zwischenablage enthält keine Werte zum Einfügen.");
  return result;
}

}  // namespace

// Returns a table whose Error is set when nothing usable is found. Text wins even when HTML is
// also offered.
TPasteTable PasteTableOfMime(const QMimeData* mime) {
  const TPasteLimits limits;
  // Another program serves the clipboard: each read asks it again, so once.
  const QString text = mime && mime->hasText() ? mime->text() : QString();
  if (!text.isEmpty()) return ParsePasteText(text);
  if (mime && mime->hasHtml()) {
    const QString html = mime->html();
    // The size is checked before the HTML is laid out in a QTextDocument, so an oversized
    // clipboard is never parsed.
    if (html.size() > limits.MaxChars) return {{}, PasteTooLargeMessage(html.size(), limits)};
    if (auto table = TableOfHtml(html, limits)) return *table;
    QTextDocument doc;
    doc.setHtml(html);
    // HTML without a table falls back to its plain text, parsed under the same limits.
    return ParsePasteText(doc.toPlainText(), limits);
  }
  return {{},
          QStringLiteral("Die Zwischenablage enthält keine Tabelle und keinen Text zum Einfügen.")};
}

// Columns are taken in shown order, and their positions in target.Columns are what the plan's cell
// columns refer to. FocusColumn and FocusRow are also positions in these lists, not grid indices.
// Rows come from RecordsInShownOrder.
TPasteTarget PasteTargetOfGrid(const TDataGrid& grid, TPasteKeyKind keys,
                               const TRecordStudent& studentOf) {
  TPasteTarget target;
  target.KeyKind = keys;
  target.Noten = CurrentFile ? CurrentFile->Noten.get() : nullptr;
  const QList<int> shown = grid.ShownColumns();
  const int focusedColumn = grid.ColumnOfItem(grid.FocusedItem());
  int keyColumn = -1;  // RowName: the column that names the rows
  for (int c : shown) {
    const TGridColumn& gc = grid.Column(c);
    const TKursFeld f = FieldOfColumn(grid, c);
    TPasteColumn column;
    column.Column = c;
    column.Caption = grid.ColumnCaption(c);
    column.Role = RoleOf(f, keys);
    // A cell accepts pasted values only if the column is both editable and focusable.
    column.Editable = gc.Editable && gc.Focusable;
    if (column.Role == TPasteColumnRole::KeyName) keyColumn = c;
    // Kinds are chosen in priority order. A grade field is always Grade. A key-table field is
    // Choice only when edited by a pick list. Otherwise the editor decides: image pick list gives
    // Coded, spin gives Integer with its bounds, and anything else is Text limited to MaxLength.
    if (IsGradeField(f)) {
      column.Kind = TPasteValueKind::Grade;
    } else if (auto table = KeyTableOf(f); table && gc.Editor == TGridEditor::PickList) {
      column.Kind = TPasteValueKind::Choice;
      column.Choices = *table;
    } else if (gc.Editor == TGridEditor::ImagePickList) {
      column.Kind = TPasteValueKind::Coded;
      column.Codes = gc.ImageItems;
    } else if (gc.Editor == TGridEditor::Spin) {
      column.Kind = TPasteValueKind::Integer;
      if (gc.MinValue) column.Min = *gc.MinValue;
      if (gc.MaxValue) column.Max = *gc.MaxValue;
      // The data source would cap a larger position at 100; a paste says so.
      if (f == TKursFeld::Position) column.Max = 100;
    } else {
      column.Kind = TPasteValueKind::Text;
      column.MaxLength = gc.MaxLength;
    }
    // When the focused column is hidden, FocusColumn keeps its default.
    if (c == focusedColumn) target.FocusColumn = static_cast<int>(target.Columns.size());
    target.Columns.push_back(std::move(column));
  }
  const QList<int> records = grid.RecordsInShownOrder();
  const int focusedRecord = grid.FocusedRecordIndex();
  target.Rows.reserve(static_cast<size_t>(records.size()));
  for (int record : records) {
    TPasteRow row;
    row.Record = record;
    // studentOf may be empty; rows then carry no student names and no class data.
    const TSchueler* s = studentOf ? studentOf(record) : nullptr;
    if (keys == TPasteKeyKind::RowName) {
      // When no Kuerzel column is shown, keyColumn stays -1 and every row name is empty.
      row.Name1 = keyColumn >= 0 ? grid.RecordText(record, keyColumn) : QString();
    } else if (s) {
      row.Name1 = Cp1252ToQString(s->Nachname);
      row.Name2 = Cp1252ToQString(s->Vorname);
    }
    // The class's grading kind and abbreviation travel with the row, since grade abbreviations are
    // only meaningful per class.
    if (s && CurrentFile && CurrentFile->KlassenListe) {
      if (const TKlasse* k = CurrentFile->KlassenListe->KlasseByID(s->IDKlasse)) {
        row.Notenart = k->Notenart;
        row.Klasse = Cp1252ToQString(k->Kuerzel);
      }
    }
    if (record == focusedRecord) target.FocusRow = static_cast<int>(target.Rows.size());
    target.Rows.push_back(std::move(row));
  }
  std::vector<int> rowRecords, columnsShown;
  for (const TPasteRow& r : target.Rows) rowRecords.push_back(r.Record);
  for (const TPasteColumn& c : target.Columns) columnsShown.push_back(c.Column);
  // OldText keeps copies of the index lists but only a pointer to the grid, so the grid must
  // outlive the returned target.
  const TDataGrid* g = &grid;
  target.OldText = [g, rowRecords, columnsShown](int row, int column) {
    return g->RecordText(rowRecords[static_cast<size_t>(row)],
                         columnsShown[static_cast<size_t>(column)]);
  };
  return target;
}

// New cells are always written. Overwrite cells are written only when keepExisting is false. Every
// other status is skipped, as are cells with a negative position. The count is of WriteCell calls,
// and WriteCell may still refuse a value with a notice.
int ApplyPastePlan(TDataGrid& grid, const TPasteTarget& target, const TPastePlan& plan,
                   bool keepExisting) {
  TGridDataSource* source = grid.DataSource();
  if (!source) return 0;
  int written = 0;
  {
    // One step for the teacher: Strg+Z takes the whole paste back.
    TEditGroup step(CurrentHistory(), "Einfügen aus der Zwischenablage");
    for (const TPasteCell& cell : plan.Cells) {
      if (!(cell.Status == TPasteStatus::New ||
            (cell.Status == TPasteStatus::Overwrite && !keepExisting)))
        continue;
      if (cell.Row < 0 || cell.Column < 0) continue;
      const int record = target.Rows[static_cast<size_t>(cell.Row)].Record;
      const int column = target.Columns[static_cast<size_t>(cell.Column)].Column;
      // Writing through the data source applies the same conversions a typed cell gets, such as
      // grade lookup and the Position cap.
      source->WriteCell(record, ItemOfColumn(grid, column),
                        cell.IsInteger ? TCellValue::Int32(static_cast<int32_t>(cell.Integer))
                                       : TCellValue::Text(cell.Text));
      ++written;
    }
  }
  // The grid is notified even when no cell was written.
  source->NotifyChanged();
  return written;
}

void PasteIntoGrid(TDataGrid& grid, TPasteKeyKind keys, const TRecordStudent& studentOf) {
  const TPasteTable table = PasteTableOfMime(QGuiApplication::clipboard()->mimeData());
  if (!table.Ok()) {
    ShowStatusNotice(table.Error);
    return;
  }
  // Checked after reading the clipboard, so a clipboard error is reported first.
  if (grid.RecordCount() == 0) {
    ShowStatusNotice(QStringLiteral("Hier gibt es keine Zeilen, in die eingefügt werden kann."));
    return;
  }
  const TPasteTarget target = PasteTargetOfGrid(grid, keys, studentOf);
  const TPastePlan plan = BuildPastePlan(table, target);
  if (plan.Cells.empty()) {
    ShowStatusNotice(
        QStringLiteral("Die Zwischenablage enthält keine Werte für die Spalten dieses Rasters."));
    return;
  }
  // The preview decides keepExisting. A false return means the teacher cancelled and nothing is
  // written.
  bool keepExisting = false;
  if (!ShowPastePreview(plan, keepExisting, &grid)) return;
  const int written = ApplyPastePlan(grid, target, plan, keepExisting);
  ShowStatusNotice(
      QStringLiteral("%1 eingefügt; Strg+Z nimmt das Einfügen zurück.").arg(Values(written)));
}

// With two or more selected cells, every record and column that occurs in the selection is copied.
// Selecting (r1,c1) and (r2,c2) therefore copies both columns for both rows. With fewer selected
// cells, the focused record is copied with all shown columns.
std::vector<QStringList> CopyRowsOfGrid(const TDataGrid& grid, TPasteKeyKind keys) {
  const QList<int> shown = grid.ShownColumns();
  const QList<std::pair<int, int>> selected = grid.SelectedCells();
  QSet<int> records, columns;
  if (selected.size() >= 2) {
    for (const auto& [record, column] : selected) {
      records.insert(record);
      columns.insert(column);
    }
  } else if (grid.FocusedRecordIndex() >= 0) {
    records.insert(grid.FocusedRecordIndex());
    for (int c : shown) columns.insert(c);
  }
  // With no selection and no focused record the result is empty, without a header; CopyFromGrid
  // reports this.
  if (records.isEmpty()) return {};
  // The name columns go first, so the block finds its rows again.
  std::vector<int> order;
  // The name columns are searched among all grid columns, hidden ones included, so a copied block
  // always carries the keys a later paste needs to find its rows.
  for (TPasteColumnRole role :
       {TPasteColumnRole::KeyNachname, TPasteColumnRole::KeyVorname, TPasteColumnRole::KeyName}) {
    for (int c = 0; c < grid.ColumnCount(); ++c)
      if (RoleOf(FieldOfColumn(grid, c), keys) == role) order.push_back(c);
  }
  // The chosen columns follow in shown order; a name column already placed is not repeated.
  for (int c : shown)
    if (columns.contains(c) && std::find(order.begin(), order.end(), c) == order.end())
      order.push_back(c);
  std::vector<QStringList> rows;
  QStringList header;
  for (int c : order) header << grid.ColumnCaption(c);
  rows.push_back(header);
  for (int record : grid.RecordsInShownOrder()) {
    if (!records.contains(record)) continue;
    QStringList row;
    for (int c : order) row << grid.RecordText(record, c);
    rows.push_back(row);
  }
  return rows;
}

void CopyFromGrid(TDataGrid& grid, TPasteKeyKind keys) {
  const std::vector<QStringList> rows = CopyRowsOfGrid(grid, keys);
  // Fewer than two rows means there is no data row under the header.
  if (rows.size() < 2) {
    ShowStatusNotice(QStringLiteral("Keine Zeile markiert; nichts kopiert."));
    return;
  }
  // The clipboard takes ownership of the QMimeData passed to setMimeData.
  auto* mime = new QMimeData;
  mime->setText(RowsToTsv(rows));
  mime->setHtml(RowsToHtml(rows));
  QGuiApplication::clipboard()->setMimeData(mime);
  // The header row is not counted in the notice.
  const int n = static_cast<int>(rows.size()) - 1;
  ShowStatusNotice(n == 1 ? QStringLiteral("1 Zeile in die Zwischenablage kopiert.")
                          : QStringLiteral("%1 Zeilen in die Zwischenablage kopiert.").arg(n));
}

void InstallGridClipboard(TDataGrid* grid, TPasteKeyKind keys, TRecordStudent studentOf) {
  // The handler captures the raw grid pointer and is stored in that grid. Copy is handled as copy;
  // every other key pastes.
  grid->SetClipboardHandler([grid, keys, studentOf](TDataGrid::TClipboardKey key) {
    if (key == TDataGrid::TClipboardKey::Copy)
      CopyFromGrid(*grid, keys);
    else
      PasteIntoGrid(*grid, keys, studentOf);
  });
}

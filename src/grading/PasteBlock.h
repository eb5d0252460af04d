#pragma once

// Blocks of cells from the clipboard, as spreadsheets copy them, laid onto a
// course grid: the text is parsed into rows of cells, the rows are matched to
// the grid's rows by name (or laid down from the focused row), the columns to
// the grid's columns by a header row (or laid rightwards from the focused
// column), and every value is checked against what the target field takes.
// The result is a plan: every target cell with its old and new value, or the
// reason it is refused. Nothing here changes data; the GUI shows the plan and
// writes the accepted cells through the grid's data source.
//
// The clipboard is outside input: sizes are bounded before any work, and
// every step is linear (or n log n) in the size of the block and the grid.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TNote;
class TNoten;

// ---- Parsing -------------------------------------------------------------------------------

struct TPasteLimits {
  qsizetype MaxChars = 2 * 1024 * 1024;  // characters of text (or HTML) taken at all
  int MaxRows = 20000;
  int MaxColumns = 500;
  qsizetype MaxCells = 400000;
};

struct TPasteTable {
  std::vector<QStringList> Rows;  // ragged rows stay ragged
  // Empty on success; otherwise a German sentence for the status bar.
  QString Error;
  bool Ok() const { return Error.isEmpty(); }
};

// Tab-separated rows as spreadsheets put them on the clipboard: "\n",
// "\r\n" or "\r" end a row; a field that starts with a double quote runs to
// the closing quote (line breaks and tabs inside it are part of the field,
// "" is one quote); text after the closing quote up to the next tab is kept.
// Trailing empty rows are dropped. Empty or blank text, and text beyond the
// limits, give an error.
TPasteTable ParsePasteText(const QString& text, const TPasteLimits& limits = {});

// The error for a clipboard of `chars` characters beyond the limit.
QString PasteTooLargeMessage(qsizetype chars, const TPasteLimits& limits = {});

// ---- Values --------------------------------------------------------------------------------

// Blanks trimmed (no-break spaces too), typographic dashes and minus signs
// made "-", typographic plus signs "+".
QString NormalizePasteValue(const QString& text);

// The grade of the table whose abbreviation the text is, for grading kind
// notenart (grades of kind 2 count for every kind): first the exact match
// the grids use, then one after NormalizePasteValue on both sides; nullptr
// when none.
const TNote* ResolvePasteGrade(const TNoten& noten, const QString& text, int32_t notenart);

// ---- The target grid -----------------------------------------------------------------------

// How a grid's rows are named: by student (Nachname, Vorname) or by one
// name of the row itself (the student grades grid: the subject).
enum class TPasteKeyKind { Student, RowName };

enum class TPasteColumnRole { Value, KeyNachname, KeyVorname, KeyName };

enum class TPasteValueKind {
  Text,     // MaxLength characters at most (0: any)
  Grade,    // a grade of the row's grading kind
  Choice,   // one of Choices (letter case ignored; stored as the list has it)
  Coded,    // one of Codes: its caption or its number
  Integer,  // a whole number in [Min, Max]
};

struct TPasteColumn {
  int Column = -1;  // the grid's column index, handed back in the plan
  QString Caption;  // as the grid shows it
  TPasteColumnRole Role = TPasteColumnRole::Value;
  bool Editable = false;
  TPasteValueKind Kind = TPasteValueKind::Text;
  int MaxLength = 0;
  QStringList Choices{};
  std::vector<std::pair<int, QString>> Codes{};
  std::optional<int64_t> Min{};
  std::optional<int64_t> Max{};
};

struct TPasteRow {
  int Record = -1;  // the data source's row, handed back in the plan
  // Student: Nachname and Vorname. RowName: Name1 is the row's name.
  QString Name1;
  QString Name2;
  // Grading kind of the row's class; nullopt when the class is missing.
  std::optional<int32_t> Notenart;
  // The class's abbreviation, as the teacher knows it ("5a").
  QString Klasse{};
};

struct TPasteTarget {
  TPasteKeyKind KeyKind = TPasteKeyKind::Student;
  std::vector<TPasteRow> Rows;        // in the order shown
  std::vector<TPasteColumn> Columns;  // the visible columns, in the order shown
  int FocusRow = 0;                   // index into Rows
  int FocusColumn = 0;                // index into Columns
  const TNoten* Noten = nullptr;
  // The text a cell shows now (row and column are indices into Rows and
  // Columns).
  std::function<QString(int row, int column)> OldText;
};

// ---- The plan ------------------------------------------------------------------------------

enum class TPasteStatus {
  New,        // the field is empty now and gets the value
  Overwrite,  // the field holds another value, which is replaced
  Unchanged,  // the field holds this value already
  Refused,    // Reason says why
};

struct TPasteCell {
  int BlockRow = -1;  // 0-based line of the block
  int Row = -1;       // index into the target's Rows; -1 when none
  int Column = -1;    // index into the target's Columns; -1 when none
  QString RowLabel;   // the student or row as the teacher knows it
  QString Caption;    // the target column's caption ("" when none)
  QString OldText;
  QString NewText;  // the value as it will be shown (the grade's abbreviation, ...)
  TPasteStatus Status = TPasteStatus::Refused;
  QString Reason;
  // What to write: text in Windows-1252 bytes, or an integer.
  bool IsInteger = false;
  std::string Text;
  int64_t Integer = 0;

  bool Writes() const { return Status == TPasteStatus::New || Status == TPasteStatus::Overwrite; }
};

struct TPastePlan {
  std::vector<TPasteCell> Cells;
  bool ByName = false;     // rows matched by name (else laid down from the focus)
  bool HasHeader = false;  // the first row named the columns
  // Block columns the header names that the grid does not show.
  QStringList IgnoredColumns;
  int Count(TPasteStatus status) const;
};

TPastePlan BuildPastePlan(const TPasteTable& table, const TPasteTarget& target);

// ---- Copying -------------------------------------------------------------------------------

// One field as a spreadsheet reads it back: quoted when it holds a tab, a
// line break or a leading quote.
QString QuoteTsvField(const QString& field);
// Rows of cells as tab-separated text, "\n" after every row.
QString RowsToTsv(const std::vector<QStringList>& rows);
// The same rows as an HTML table (first row as header cells).
QString RowsToHtml(const std::vector<QStringList>& rows);

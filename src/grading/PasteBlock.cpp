/*
 * Turns clipboard text into a checked plan for pasting a block of cells onto a course grid, and
 * turns rows back into clipboard text for copying. ParsePasteText splits tab-separated text into
 * ragged rows within fixed size limits. BuildPastePlan then looks for a header row and picks which
 * block columns carry names. It maps each data row to one target row, either by collated name keys
 * or from the focused row, and runs each value through CheckValue for its column's kind.
 * NormalizePasteValue is applied at several points so typographic dashes and no-break spaces
 * compare equal to plain ones. Nothing here writes to the grid; each plan cell holds a status or
 * reason, and the bytes or integer to write.
 */
#include "grading/PasteBlock.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <map>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"

// ---- Parsing -------------------------------------------------------------------------------

QString PasteTooLargeMessage(qsizetype chars, const TPasteLimits& limits) {
  // German digit grouping, so the default limit of 2097152 reads as "2.097.152" in the message.
  const QLocale de(QLocale::German, QLocale::Germany);
  return QStringLiteral(
             "Die Zwischenablage ist zu groß zum Einfügen (%1 Zeichen; höchstens %2 auf einmal).")
      .arg(de.toString(static_cast<qlonglong>(chars)),
           de.toString(static_cast<qlonglong>(limits.MaxChars)));
}

TPasteTable ParsePasteText(const QString& text, const TPasteLimits& limits) {
  TPasteTable table;
  // The size check comes before trimming or any copy, so an oversized clipboard costs only this
  // comparison.
  if (text.size() > limits.MaxChars) {
    table.Error = PasteTooLargeMessage(text.size(), limits);
    return table;
  }
  // Text made only of whitespace gets the same error as empty text, and no rows.
  if (text.trimmed().isEmpty()) {
    table.Error = QStringLiteral("Die Zwischenablage enthält keine Werte zum Einfügen.");
    return table;
  }
  const qsizetype n = text.size();
  const QChar* s = text.constData();
  // Once a search for a closing quote has run to the end, no later field
  // can find one either: remembered, so hostile text stays linear.
  bool noClosingQuote = false;
  QStringList row;
  qsizetype cells = 0;
  // Moves the finished row into the table and starts a fresh one; the count is checked after
  // pushing, so exactly MaxRows rows pass and the row that makes MaxRows + 1 fails.
  auto endRow = [&]() -> bool {
    table.Rows.push_back(std::move(row));
    row = QStringList();
    if (static_cast<int>(table.Rows.size()) > limits.MaxRows) {
      table.Error = QStringLiteral("Der Block ist zu groß zum Einfügen (mehr als %1 Zeilen).")
                        .arg(QLocale(QLocale::German, QLocale::Germany).toString(limits.MaxRows));
      return false;
    }
    return true;
  };
  // Columns are counted per row and cells over the whole block; when both limits break at once,
  // the column message wins because it is tested first.
  auto addCell = [&](QString cell) -> bool {
    row.append(std::move(cell));
    if (row.size() > limits.MaxColumns || ++cells > limits.MaxCells) {
      table.Error =
          row.size() > limits.MaxColumns
              ? QStringLiteral("Der Block ist zu groß zum Einfügen (mehr als %1 Spalten).")
                    .arg(limits.MaxColumns)
              : QStringLiteral("Der Block ist zu groß zum Einfügen (mehr als %1 Zellen).")
                    .arg(QLocale(QLocale::German, QLocale::Germany)
                             .toString(static_cast<qlonglong>(limits.MaxCells)));
      return false;
    }
    return true;
  };
  // Each pass reads one field starting at i, then consumes the tab or line end after it; i only
  // moves forward.
  qsizetype i = 0;
  while (i < n) {
    QString cell;
    bool quoted = false;
    // A quote opens a quoted field only at the field's start; a quote later in a field is copied
    // as is.
    if (s[i] == u'"' && !noClosingQuote) {
      // Find the closing quote: a quote not followed by another.
      qsizetype j = i + 1;
      QString inner;
      bool closed = false;
      while (j < n) {
        if (s[j] == u'"') {
          // A doubled quote is one quote in the value, e.g. "a""b" gives a"b.
          if (j + 1 < n && s[j + 1] == u'"') {
            inner += u'"';
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        if (s[j] == u'\r') {
          // Line ends inside a field become "\n", whatever the source wrote.
          inner += u'\n';
          if (j + 1 < n && s[j + 1] == u'\n') ++j;
          ++j;
          continue;
        }
        inner += s[j++];
      }
      // If the field is unclosed, inner is dropped and i stays on the quote, so the whole field,
      // quote included, is read as plain text below.
      if (closed) {
        quoted = true;
        cell = std::move(inner);
        i = j + 1;
      } else {
        noClosingQuote = true;  // the quote is an ordinary character
      }
    }
    // The rest of the field (all of it when not quoted) up to a tab or line end.
    qsizetype j = i;
    while (j < n && s[j] != u'\t' && s[j] != u'\n' && s[j] != u'\r') ++j;
    // After a closing quote, the rest up to the tab is appended: "x"y followed by a tab gives xy.
    if (quoted)
      cell += QStringView(s + i, j - i);
    else
      cell = QString(s + i, j - i);
    // On any limit breach, the rows built so far are dropped and only the error is returned.
    if (!addCell(std::move(cell))) return TPasteTable{{}, table.Error};
    i = j;
    // Text without a final line end still closes its last row here.
    if (i >= n) {
      if (!endRow()) return TPasteTable{{}, table.Error};
      break;
    }
    if (s[i] == u'\t') {
      ++i;
      // E.g. "a<tab>b<tab>" gives the row a, b, "" because the loop would otherwise end before
      // reading the last empty field.
      if (i >= n) {  // a tab at the very end: one more empty cell
        if (!addCell(QString()) || !endRow()) return TPasteTable{{}, table.Error};
      }
      continue;
    }
    // A line end: "\r\n", "\n" or "\r".
    if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
    ++i;
    if (!endRow()) return TPasteTable{{}, table.Error};
  }
  auto blank = [](const QStringList& r) {
    return std::all_of(r.begin(), r.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
  };
  while (!table.Rows.empty() && blank(table.Rows.back())) table.Rows.pop_back();
  // When every row was blank, the result is the same error as for empty text.
  if (table.Rows.empty())
    table.Error = QStringLiteral("Die Zwischenablage enthält keine Werte zum Einfügen.");
  return table;
}

// ---- Values --------------------------------------------------------------------------------

QString NormalizePasteValue(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case 0x2010:  // hyphen
      case 0x2011:  // non-breaking hyphen
      case 0x2012:  // figure dash
      case 0x2013:  // en dash
      case 0x2014:  // em dash
      case 0x2212:  // minus sign
      case 0xFE63:  // small hyphen-minus
      case 0xFF0D:  // fullwidth hyphen-minus
        out += u'-';
        break;
      case 0xFE62:  // small plus
      case 0xFF0B:  // fullwidth plus
        out += u'+';
        break;
      case 0x00A0:  // no-break spaces count as blanks
      case 0x202F:
      case 0x2007:
        out += u' ';
        break;
      default:
        out += c;
    }
  }
  // Trimming after the mapping also removes mapped blanks at the ends; inner ones stay as plain
  // spaces.
  return out.trimmed();
}

// Two passes, each in table order, so the first fitting grade wins among duplicates.
const TNote* ResolvePasteGrade(const TNoten& noten, const QString& text, int32_t notenart) {
  const QString wanted = NormalizePasteValue(text);
  if (wanted.isEmpty()) return nullptr;
  // Grades of kind 2 fit rows of any kind; null table entries are skipped.
  auto fits = [&](const TNote* n) { return n && (n->Notenart == notenart || n->Notenart == 2); };
  // First pass: the normalized text, converted to Windows-1252, is compared byte for byte with the
  // stored abbreviations; it is skipped when the text has a character the code page lacks.
  if (const auto exact = Utf8ToCp1252(wanted.toStdString())) {
    for (int i = 0; i < noten.Count(); ++i) {
      const TNote* n = noten.Items(i);
      if (fits(n) && n->Kuerzel == *exact) return n;
    }
  }
  // Second pass: each stored abbreviation is normalized too, so a stored "2 " with a trailing
  // blank matches the typed "2".
  for (int i = 0; i < noten.Count(); ++i) {
    const TNote* n = noten.Items(i);
    if (fits(n) && NormalizePasteValue(QString::fromStdString(Cp1252ToUtf8(n->Kuerzel))) == wanted)
      return n;
  }
  return nullptr;
}

// ---- Matching names ------------------------------------------------------------------------

namespace {

QString Fold(const QString& text) {
  // Simple case folding keeps ß; a teacher's sheet may well write "ss".
  return NormalizePasteValue(text).simplified().toCaseFolded().replace(u'\u00DF',
                                                                       QStringLiteral("ss"));
}

// Letter case and accents do not tell names apart (Müller, MÜLLER, Muller);
// the German collation then decides what is equal (ß and ss).
class TNameKeys {
 public:
  // Built once per TNameKeys, so every key TMatcher stores and looks up comes from the same
  // case-insensitive German collator and the keys compare consistently.
  TNameKeys() : Collator_(QLocale(QLocale::German, QLocale::Germany)) {
    Collator_.setCaseSensitivity(Qt::CaseInsensitive);
  }

  QCollatorSortKey Key(const QString& name) const {
    // NFKD splits an accented letter into its base letter plus a combining mark, and dropping the
    // non-spacing marks leaves "muller" for "Müller".
    QString folded = Fold(name).normalized(QString::NormalizationForm_KD);
    folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return Collator_.sortKey(folded);
  }

  // The bar keeps the two parts apart, so different splits of the same letters between Nachname
  // and Vorname give different keys.
  QString Pair(const QString& last, const QString& first) const {
    return last.trimmed() + u'|' + first.trimmed();
  }

 private:
  QCollator Collator_;
};

// A sorted vector of (key, row) entries. Add any number of entries and call Sort once; Find relies
// on Sort having run after the last Add. Duplicate keys are kept, which is how an ambiguous name
// shows up as several rows.
class TNameIndex {
 public:
  void Add(QCollatorSortKey key, int row) { Entries_.push_back({std::move(key), row}); }
  void Sort() {
    std::sort(Entries_.begin(), Entries_.end(),
              [](const TEntry& a, const TEntry& b) { return a.Key.compare(b.Key) < 0; });
  }
  // The rows with that key.
  std::vector<int> Find(const QCollatorSortKey& key) const {
    std::vector<int> rows;
    // lower_bound finds the first entry not less than key, and the loop collects the run of equal
    // keys; an absent key gives an empty vector.
    auto it = std::lower_bound(
        Entries_.begin(), Entries_.end(), key,
        [](const TEntry& e, const QCollatorSortKey& k) { return e.Key.compare(k) < 0; });
    for (; it != Entries_.end() && it->Key.compare(key) == 0; ++it) rows.push_back(it->Row);
    return rows;
  }

 private:
  struct TEntry {
    QCollatorSortKey Key;
    int Row;
  };
  std::vector<TEntry> Entries_;
};

// How the block's rows name their target rows.
enum class TNameForm {
  None,      // rows laid down from the focused row
  Combined,  // one column: "Nachname, Vorname" or "Vorname Nachname" (or the row's name)
  Pair,      // two columns: Nachname and Vorname
  LastOnly,  // a column "Nachname" alone
};

// Holds a reference to the target, so it must not outlive it. In a student grid, each row goes
// into three indices, one per way a block can write the name; in a RowName grid, only PairIndex is
// filled, keyed by Name1 alone.
struct TMatcher {
  const TPasteTarget& Target;
  TNameKeys Keys;
  TNameIndex PairIndex;  // "Nachname|Vorname" (RowName: the name)
  TNameIndex FullIndex;  // "Vorname Nachname"
  TNameIndex LastIndex;  // "Nachname"

  explicit TMatcher(const TPasteTarget& target) : Target(target) {
    for (int r = 0; r < static_cast<int>(target.Rows.size()); ++r) {
      const TPasteRow& row = target.Rows[static_cast<size_t>(r)];
      if (target.KeyKind == TPasteKeyKind::RowName) {
        PairIndex.Add(Keys.Key(row.Name1), r);
        continue;
      }
      PairIndex.Add(Keys.Key(Keys.Pair(row.Name1, row.Name2)), r);
      // E.g. Name1 "Müller" and Name2 "Anna" give "Anna Müller" here and "Müller|Anna" in
      // PairIndex.
      FullIndex.Add(Keys.Key(row.Name2.trimmed() + u' ' + row.Name1.trimmed()), r);
      LastIndex.Add(Keys.Key(row.Name1), r);
    }
    PairIndex.Sort();
    FullIndex.Sort();
    LastIndex.Sort();
  }

  // The target rows a block row names; a. and b. are the block's name cells.
  std::vector<int> Match(TNameForm form, const QString& a, const QString& b) const {
    // Blank name cells match nothing, not even a grid row whose own names are blank.
    if (a.trimmed().isEmpty() && b.trimmed().isEmpty()) return {};
    // In a RowName grid the form does not matter: the first name cell is looked up as the whole
    // row name.
    if (Target.KeyKind == TPasteKeyKind::RowName) return PairIndex.Find(Keys.Key(a));
    switch (form) {
      case TNameForm::Pair:
        return PairIndex.Find(Keys.Key(Keys.Pair(a, b)));
      case TNameForm::LastOnly:
        return LastIndex.Find(Keys.Key(a));
      case TNameForm::Combined: {
        // The first comma splits "Nachname, Vorname" (Pair trims both parts). Without a comma, the
        // cell is read as "Vorname Nachname", so "Anna Müller" finds that row but "Müller Anna"
        // does not.
        const qsizetype comma = a.indexOf(u',');
        if (comma >= 0) return PairIndex.Find(Keys.Key(Keys.Pair(a.left(comma), a.mid(comma + 1))));
        return FullIndex.Find(Keys.Key(a));
      }
      case TNameForm::None:
        break;
    }
    return {};
  }
};

// Out-of-range columns, -1 included, give an empty string, so short rows and an absent second name
// column read as blank.
QString CellOf(const QStringList& row, int column) {
  return column >= 0 && column < row.size() ? row[column] : QString();
}

QString RowLabel(const TPasteTarget& target, int row) {
  const TPasteRow& r = target.Rows[static_cast<size_t>(row)];
  // Gives "Nachname, Vorname", or whichever of the two is non-empty; a RowName grid shows its name
  // alone.
  if (target.KeyKind == TPasteKeyKind::RowName || r.Name2.isEmpty()) return r.Name1;
  if (r.Name1.isEmpty()) return r.Name2;
  return r.Name1 + QStringLiteral(", ") + r.Name2;
}

// Checks one value against its column; fills NewText and what to write, or
// the reason it is refused.
bool CheckValue(const TPasteTarget& target, const TPasteColumn& column, const TPasteRow& row,
                const QString& raw, TPasteCell& cell) {
  // Each case either fills the fields the writer needs and returns true, or sets Reason and
  // returns false; Status is left to the caller.
  const QString value = NormalizePasteValue(raw);
  switch (column.Kind) {
    case TPasteValueKind::Grade: {
      // A row without a class has no grading kind to check against, so every grade is refused for
      // it.
      if (!row.Notenart) {
        cell.Reason = QStringLiteral("Klasse fehlt in der Datei");
        return false;
      }
      // Without a grade table nothing resolves; the refusal names the row's class when it has one.
      const TNote* note =
          target.Noten ? ResolvePasteGrade(*target.Noten, value, *row.Notenart) : nullptr;
      if (!note) {
        cell.Reason = row.Klasse.isEmpty()
                          ? QStringLiteral("keine Note dieser Klasse")
                          : QStringLiteral("keine Note der Klasse %1").arg(row.Klasse);
        return false;
      }
      // Text gets the grade's stored bytes and NewText its UTF-8 display form, so the stored
      // spelling replaces whatever dash the pasted text used.
      cell.Text = note->Kuerzel;
      cell.NewText = QString::fromStdString(Cp1252ToUtf8(note->Kuerzel));
      return true;
    }
    case TPasteValueKind::Choice:
      for (const QString& choice : column.Choices) {
        // Case-insensitive, first match in list order; NewText takes the list's spelling, not the
        // pasted one.
        if (choice.compare(value, Qt::CaseInsensitive) == 0) {
          cell.NewText = choice;
          cell.Text = Utf8ToCp1252(choice.toStdString()).value_or(std::string());
          return true;
        }
      }
      cell.Reason = QStringLiteral("kein Eintrag der Auswahlliste");
      return false;
    case TPasteValueKind::Coded: {
      bool isNumber = false;
      const qlonglong number = value.toLongLong(&isNumber);
      // Within each entry, the caption and the number are both tested, so the first entry matching
      // either wins: with entries (1, "3") and (3, "x"), the text "3" gives code 1 by its caption.
      for (const auto& [code, caption] : column.Codes) {
        if (caption.compare(value, Qt::CaseInsensitive) == 0 || (isNumber && number == code)) {
          cell.IsInteger = true;
          cell.Integer = code;
          cell.NewText = caption;
          return true;
        }
      }
      cell.Reason = QStringLiteral("kein Eintrag der Auswahlliste");
      return false;
    }
    case TPasteValueKind::Integer: {
      bool ok = false;
      const qlonglong number = value.toLongLong(&ok);
      if (!ok) {
        cell.Reason = QStringLiteral("keine ganze Zahl");
        return false;
      }
      // The field holds 32 bits: a larger number is refused here, before
      // anything could cut it.
      const int64_t low = column.Min.value_or(std::numeric_limits<int32_t>::min());
      const int64_t high = column.Max.value_or(std::numeric_limits<int32_t>::max());
      // E.g. with neither Min nor Max set, 3000000000 is above 2147483647 and is refused with that
      // bound in the message.
      if (number < low) {
        cell.Reason = QStringLiteral("kleiner als %1").arg(low);
        return false;
      }
      if (number > high) {
        cell.Reason = QStringLiteral("größer als %1").arg(high);
        return false;
      }
      cell.IsInteger = true;
      cell.Integer = number;
      cell.NewText = QString::number(number);
      return true;
    }
    case TPasteValueKind::Text: {
      // Text comes from raw, not from the normalized value, so typed dashes stay as they are and
      // only the ends are trimmed; MaxLength counts UTF-16 units of the trimmed text.
      const QString text = raw.trimmed();
      if (column.MaxLength > 0 && text.size() > column.MaxLength) {
        cell.Reason = QStringLiteral("länger als %1 Zeichen").arg(column.MaxLength);
        return false;
      }
      size_t bad = 0;
      // The conversion gives no bytes at all if any character has no Windows-1252 byte, and then
      // the value is refused whole.
      const auto bytes = Utf8ToCp1252(text.toStdString(), &bad);
      if (!bytes) {
        cell.Reason = QStringLiteral("enthält ein Zeichen, das die Datei nicht speichern kann");
        return false;
      }
      cell.Text = *bytes;
      cell.NewText = text;
      return true;
    }
  }
  return false;
}

}  // namespace

// Linear count over all cells; the cells added for unmatched names without values keep the default
// Refused status and count there.
int TPastePlan::Count(TPasteStatus status) const {
  return static_cast<int>(std::count_if(Cells.begin(), Cells.end(),
                                        [&](const TPasteCell& c) { return c.Status == status; }));
}

// Works in four steps over one parse result: detect a header, choose the name columns and each
// block column's target column, give each data row a target row, and make one cell per non-blank
// mapped value. An empty table gives an empty plan.
TPastePlan BuildPastePlan(const TPasteTable& table, const TPasteTarget& target) {
  TPastePlan plan;
  if (table.Rows.empty()) return plan;
  const int columns = static_cast<int>(target.Columns.size());
  const bool students = target.KeyKind == TPasteKeyKind::Student;

  // ---- Header row: cells that name grid columns ----
  auto keyRoleOf = [&](const QString& folded) -> std::optional<TPasteColumnRole> {
    // Header words are compared folded, so " NACHNAME " counts; "nachname" and "vorname" are key
    // words only in student grids, while "name" is one in any grid.
    if (students && folded == QStringLiteral("nachname")) return TPasteColumnRole::KeyNachname;
    if (students && folded == QStringLiteral("vorname")) return TPasteColumnRole::KeyVorname;
    if (folded == QStringLiteral("name")) return TPasteColumnRole::KeyName;
    return std::nullopt;
  };
  const QStringList& first = table.Rows.front();
  // For each header cell: the first target column with the same folded caption, and a key role,
  // taken from the key words or from that column's own non-Value role.
  std::vector<int> headerColumn(static_cast<size_t>(first.size()), -1);  // target column
  std::vector<std::optional<TPasteColumnRole>> headerRole(static_cast<size_t>(first.size()));
  int named = 0, nonEmpty = 0;
  for (int b = 0; b < first.size(); ++b) {
    const QString folded = Fold(first[b]);
    if (folded.isEmpty()) continue;
    ++nonEmpty;
    for (int c = 0; c < columns; ++c) {
      if (Fold(target.Columns[static_cast<size_t>(c)].Caption) == folded) {
        headerColumn[static_cast<size_t>(b)] = c;
        break;
      }
    }
    auto role = keyRoleOf(folded);
    if (!role && headerColumn[static_cast<size_t>(b)] >= 0 &&
        target.Columns[static_cast<size_t>(headerColumn[static_cast<size_t>(b)])].Role !=
            TPasteColumnRole::Value)
      role = target.Columns[static_cast<size_t>(headerColumn[static_cast<size_t>(b)])].Role;
    headerRole[static_cast<size_t>(b)] = role;
    if (role || headerColumn[static_cast<size_t>(b)] >= 0) ++named;
  }
  // A first row is a header if two of its cells name something, or if all its non-empty cells do.
  // E.g. "Name", "", "Klausur" with only "Name" known gives named 1 and nonEmpty 2, so that row is
  // data.
  plan.HasHeader = named >= 2 || (named >= 1 && named == nonEmpty);
  const int firstData = plan.HasHeader ? 1 : 0;

  // ---- Which block columns name the rows ----
  TMatcher matcher(target);
  TNameForm form = TNameForm::None;
  int keyA = -1, keyB = -1;      // block columns of the name
  std::vector<int> valueColumn;  // per block column: target column, -1 none, -2 off the grid
  // The widest row, header included, so every column any row uses has a mapping entry.
  auto blockWidth = [&] {
    int w = 0;
    for (size_t r = static_cast<size_t>(firstData); r < table.Rows.size(); ++r)
      w = std::max(w, static_cast<int>(table.Rows[r].size()));
    return std::max(w, static_cast<int>(first.size()));
  }();
  valueColumn.assign(static_cast<size_t>(blockWidth), -1);

  // With a header, only the first block column of each key role counts. A header cell naming a
  // grid column maps to it even when that column is read-only; the refusal comes later, per cell.
  // Header text naming no grid column goes to IgnoredColumns.
  if (plan.HasHeader) {
    int last = -1, given = -1, combined = -1;
    for (int b = 0; b < first.size(); ++b) {
      const auto& role = headerRole[static_cast<size_t>(b)];
      if (role == TPasteColumnRole::KeyNachname && last < 0) last = b;
      if (role == TPasteColumnRole::KeyVorname && given < 0) given = b;
      if (role == TPasteColumnRole::KeyName && combined < 0) combined = b;
      if (!role) {
        const int c = headerColumn[static_cast<size_t>(b)];
        if (c >= 0)
          valueColumn[static_cast<size_t>(b)] = c;
        else if (!first[b].trimmed().isEmpty())
          plan.IgnoredColumns << first[b].trimmed();
      }
    }
    // Order of preference: a "Name" column in a grid other than students; then Nachname with
    // Vorname; then "Name"; then Nachname alone. Vorname alone names no rows.
    if (!students && combined >= 0) {
      form = TNameForm::Combined;
      keyA = combined;
    } else if (last >= 0 && given >= 0) {
      form = TNameForm::Pair;
      keyA = last;
      keyB = given;
    } else if (combined >= 0) {
      form = TNameForm::Combined;
      keyA = combined;
    } else if (last >= 0) {
      form = TNameForm::LastOnly;
      keyA = last;
    }
  } else {
    // Without a header, the first column (or two) are names when most rows'
    // names find exactly one row of the grid.
    auto score = [&](TNameForm f) {
      // There is no header in this branch, so every row is scored: those with a non-empty first
      // cell count, and found counts the ones naming exactly one grid row.
      int found = 0, rows = 0;
      for (const QStringList& row : table.Rows) {
        if (CellOf(row, 0).trimmed().isEmpty()) continue;
        ++rows;
        if (matcher.Match(f, CellOf(row, 0), CellOf(row, 1)).size() == 1) ++found;
      }
      return std::make_pair(found, rows);
    };
    const auto [combinedFound, rows] = score(TNameForm::Combined);
    // Pair scoring needs a student grid and at least two block columns.
    const int pairFound = students && blockWidth >= 2 ? score(TNameForm::Pair).first : 0;
    const int best = std::max(combinedFound, pairFound);
    // At least half of the named rows must match uniquely: 3 of 6 passes (6 >= 6), 2 of 5 does
    // not. A tie goes to Combined.
    if (best >= 1 && best * 2 >= rows) {
      form = pairFound > combinedFound ? TNameForm::Pair : TNameForm::Combined;
      keyA = 0;
      keyB = form == TNameForm::Pair ? 1 : -1;
    }
    // Values go rightwards from the focused column over the editable ones.
    std::vector<int> editable;
    // Only editable value columns from the focus rightwards take values, so the block's
    // consecutive columns skip over read-only and key columns; a negative focus counts as 0.
    for (int c = std::max(0, target.FocusColumn); c < columns; ++c) {
      const TPasteColumn& col = target.Columns[static_cast<size_t>(c)];
      if (col.Editable && col.Role == TPasteColumnRole::Value) editable.push_back(c);
    }
    size_t next = 0;
    for (int b = 0; b < blockWidth; ++b) {
      if (b == keyA || b == keyB) continue;
      // Block columns beyond the last editable column get -2, so their values show up as refused
      // instead of vanishing.
      valueColumn[static_cast<size_t>(b)] = next < editable.size() ? editable[next] : -2;
      ++next;
    }
  }
  plan.ByName = form != TNameForm::None;

  // ---- Which target row each block row goes to ----
  const int dataRows = static_cast<int>(table.Rows.size()) - firstData;
  std::vector<int> targetRow(static_cast<size_t>(std::max(0, dataRows)), -1);
  std::vector<QString> refusal(targetRow.size());
  std::vector<QString> labels(targetRow.size());
  if (plan.ByName) {
    // Counts how many block rows hit each target row, so the next loop can refuse all lines that
    // share one.
    std::map<int, int> uses;
    for (int i = 0; i < dataRows; ++i) {
      const QStringList& row = table.Rows[static_cast<size_t>(firstData + i)];
      const QString a = CellOf(row, keyA), b = CellOf(row, keyB);
      // The label keeps the block's own spelling, so a row that finds no target still shows what
      // was looked for.
      labels[static_cast<size_t>(i)] = form == TNameForm::Pair && !b.trimmed().isEmpty()
                                           ? a.trimmed() + QStringLiteral(", ") + b.trimmed()
                                           : a.trimmed();
      const std::vector<int> found = matcher.Match(form, a, b);
      if (found.size() == 1) {
        targetRow[static_cast<size_t>(i)] = found.front();
        ++uses[found.front()];
      } else {
        refusal[static_cast<size_t>(i)] = found.empty() ? QStringLiteral("Name nicht gefunden")
                                                        : QStringLiteral("Name nicht eindeutig");
      }
    }
    // Two lines for one row: neither is taken, the teacher decides.
    for (int i = 0; i < dataRows; ++i) {
      const int r = targetRow[static_cast<size_t>(i)];
      // E.g. two lines both reading "Müller, Anna" give that row a count of 2, and both are
      // refused under the grid's label for it.
      if (r >= 0 && uses[r] > 1) {
        labels[static_cast<size_t>(i)] = RowLabel(target, r);
        targetRow[static_cast<size_t>(i)] = -1;
        refusal[static_cast<size_t>(i)] = QStringLiteral("Name steht mehrfach im Block");
      }
    }
  } else {
    const int rowCount = static_cast<int>(target.Rows.size());
    for (int i = 0; i < dataRows; ++i) {
      // Without names, data row i goes to FocusRow + i; rows past the grid's end are refused.
      const int r = std::max(0, target.FocusRow) + i;
      if (r < rowCount)
        targetRow[static_cast<size_t>(i)] = r;
      else
        refusal[static_cast<size_t>(i)] = QStringLiteral("außerhalb des Rasters");
    }
  }

  // ---- The cells ----
  for (int i = 0; i < dataRows; ++i) {
    const QStringList& row = table.Rows[static_cast<size_t>(firstData + i)];
    const int r = targetRow[static_cast<size_t>(i)];
    const QString label = r >= 0 ? RowLabel(target, r) : labels[static_cast<size_t>(i)];
    bool any = false;
    for (int b = 0; b < row.size() && b < blockWidth; ++b) {
      const int c = valueColumn[static_cast<size_t>(b)];
      // Unmapped columns (-1) and blank cells make no plan cell, so a blank in the block never
      // clears a field.
      if (c == -1 || row[b].trimmed().isEmpty()) continue;
      any = true;
      TPasteCell cell;
      cell.BlockRow = firstData + i;
      cell.Row = r;
      // A column of -2 becomes Column -1 with no caption; its refusal is set below.
      cell.Column = c >= 0 ? c : -1;
      cell.RowLabel = label;
      cell.Caption = c >= 0 ? target.Columns[static_cast<size_t>(c)].Caption : QString();
      cell.NewText = row[b].trimmed();
      // Refusals are tested in order: no target row, then no target column, then the field itself.
      if (r < 0) {
        cell.Reason = refusal[static_cast<size_t>(i)];
      } else if (c < 0) {
        cell.Reason = QStringLiteral("außerhalb des Rasters");
      } else {
        const TPasteColumn& column = target.Columns[static_cast<size_t>(c)];
        cell.OldText = target.OldText ? target.OldText(r, c) : QString();
        if (!column.Editable || column.Role != TPasteColumnRole::Value) {
          // What the copy carried out comes back unchanged: no refusal for that.
          if (NormalizePasteValue(cell.NewText) == NormalizePasteValue(cell.OldText))
            cell.Status = TPasteStatus::Unchanged;
          else
            cell.Reason = QStringLiteral("Feld ist schreibgeschützt");
        } else if (CheckValue(target, column, target.Rows[static_cast<size_t>(r)], row[b], cell)) {
          // Compared exactly: NewText is already the written form (grade abbreviation, list
          // spelling, number), so "07" in an integer field becomes "7" and equals an old "7". An
          // old text of only blanks counts as empty.
          cell.Status = cell.NewText == cell.OldText       ? TPasteStatus::Unchanged
                        : cell.OldText.trimmed().isEmpty() ? TPasteStatus::New
                                                           : TPasteStatus::Overwrite;
        }
      }
      plan.Cells.push_back(std::move(cell));
    }
    // Only unmatched rows with a non-blank name get this; rows placed by position have an empty
    // refusal unless they fell off the grid.
    if (!any && r < 0 && !refusal[static_cast<size_t>(i)].isEmpty() && !label.trimmed().isEmpty()) {
      // A name that was not found is listed even without values.
      TPasteCell cell;
      cell.BlockRow = firstData + i;
      cell.RowLabel = label;
      cell.Reason = refusal[static_cast<size_t>(i)];
      plan.Cells.push_back(std::move(cell));
    }
  }
  return plan;
}

// ---- Copying -------------------------------------------------------------------------------

QString QuoteTsvField(const QString& field) {
  // Fields with no tab, line break or leading quote are returned unchanged, so an inner quote
  // stays single, and ParsePasteText reads it back the same way.
  if (!field.contains(u'\t') && !field.contains(u'\n') && !field.contains(u'\r') &&
      !field.startsWith(u'"'))
    return field;
  QString quoted = field;
  // Doubled quotes match ParsePasteText: a<tab>"b becomes "a<tab>""b"", which parses back to
  // a<tab>"b.
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString RowsToTsv(const std::vector<QStringList>& rows) {
  QString out;
  for (const QStringList& row : rows) {
    for (int c = 0; c < row.size(); ++c) {
      if (c) out += u'\t';
      out += QuoteTsvField(row[c]);
    }
    // Every row, the last one too, ends with "\n"; ParsePasteText makes no extra row from that
    // final line end.
    out += u'\n';
  }
  return out;
}

QString RowsToHtml(const std::vector<QStringList>& rows) {
  QString out =
      QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table border=\"1\">\n");
  for (size_t r = 0; r < rows.size(); ++r) {
    // The first row's cells become th cells, whatever they hold.
    const QString tag = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
    out += QStringLiteral("<tr>");
    for (const QString& cell : rows[r]) {
      QString escaped = cell.toHtmlEscaped();
      // Escaping comes first, so the inserted <br> is not escaped itself and line breaks show
      // inside the cell.
      escaped.replace(u'\n', QStringLiteral("<br>"));
      out += u'<' + tag + u'>' + escaped + QStringLiteral("</") + tag + u'>';
    }
    out += QStringLiteral("</tr>\n");
  }
  out += QStringLiteral("</table></body></html>\n");
  return out;
}

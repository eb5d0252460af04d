#pragma once

// The data-source protocol of the grids: a grid holds no copy of the data.
// When it paints a cell it asks its data source (ReadCell); when the teacher
// posts an edited cell it hands the value over (WriteCell), and the data
// source converts it and writes it into the domain object at once. A data
// source presents one list row by row; the row is the index into that list,
// the item is the column's item index (its position in the form's column
// list, whatever order the columns are shown in).
//
// Values travel as TCellValue: null, text (Windows-1252 bytes, as the domain
// holds them), 32-bit integer, 16-bit integer or date (day count since
// 1899-12-30).

#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <variant>

class TCellValue {
 public:
  enum class TKind { Null, Text, Int32, Int16, Date };

  TCellValue() = default;
  static TCellValue Text(std::string text);
  static TCellValue Int32(int32_t value);
  static TCellValue Int16(int16_t value);
  static TCellValue Date(double days);

  TKind Kind() const;
  bool IsNull() const { return Kind() == TKind::Null; }
  bool IsInteger() const { return Kind() == TKind::Int32 || Kind() == TKind::Int16; }

  // The text of a text value; empty for any other kind.
  const std::string& AsText() const;
  // Integer kinds; 0 for other kinds.
  int32_t AsInteger() const;
  // The day count of a date; 0 for other kinds.
  double AsDate() const;

  // Conversions of the write rules: a text as it stands, an integer in
  // decimal, null as empty; a date as its day count in decimal.
  std::string ToText() const;
  // An integer kind as it is; a text holding a decimal integer (optionally
  // signed, no blanks) as that number; anything else gives false.
  bool ToInteger(int64_t& value) const;

  bool operator==(const TCellValue& other) const = default;

 private:
  struct TDate {
    double Days;
    bool operator==(const TDate&) const = default;
  };
  std::variant<std::monostate, std::string, int32_t, int16_t, TDate> Value_;
};

Q_DECLARE_METATYPE(TCellValue)

class TGridDataSource : public QObject {
  Q_OBJECT

 public:
  explicit TGridDataSource(QObject* parent = nullptr);
  ~TGridDataSource() override;

  // The number of rows: the current count of the row list.
  virtual int RowCount() const = 0;
  // The value of a cell; null when the item shows nothing.
  virtual TCellValue ReadCell(int row, int item) const = 0;
  // Called when the grid posts an edited cell. A data source that refuses a
  // value (or stores something other than what was typed) says why through
  // Notice.
  virtual void WriteCell(int row, int item, const TCellValue& value) = 0;
  // Asked before a value the teacher typed is posted: a German sentence why
  // it cannot be stored (the editor then stays open), or empty. By default
  // every value can.
  virtual QString CellRefusal(int row, int item, const TCellValue& value) const;

  // Tells the grids bound to this source that rows or values changed outside
  // a cell edit: they re-read the row count and every cell.
  void NotifyChanged();

 signals:
  void Changed();
  // A German sentence for the teacher about the last write (shown without a
  // modal box, in the status bar); the grid passes it on.
  void Notice(const QString& text);

 protected:
  void SendNotice(const QString& text) { emit Notice(text); }
};

/*
 * Implements the cell value that travels between grids and data sources, plus the base data
 * source. TCellValue wraps a variant of null, text, two integer widths and a day-count date. Its
 * accessors return a neutral value for a kind mismatch, and its conversions apply the write rules
 * the data sources use. The base class only forwards change notices through its Changed signal.
 */
#include "grading/GridDataSource.h"

#include <charconv>

TCellValue TCellValue::Text(std::string text) {
  TCellValue v;
  v.Value_ = std::move(text);
  return v;
}

TCellValue TCellValue::Int32(int32_t value) {
  TCellValue v;
  v.Value_ = value;
  return v;
}

TCellValue TCellValue::Int16(int16_t value) {
  TCellValue v;
  v.Value_ = value;
  return v;
}

TCellValue TCellValue::Date(double days) {
  TCellValue v;
  v.Value_ = TDate{days};
  return v;
}

// The case numbers follow the order of the variant's alternatives (monostate, string, int32,
// int16, date); reordering the variant would break this mapping.
TCellValue::TKind TCellValue::Kind() const {
  switch (Value_.index()) {
    case 1:
      return TKind::Text;
    case 2:
      return TKind::Int32;
    case 3:
      return TKind::Int16;
    case 4:
      return TKind::Date;
    default:
      return TKind::Null;
  }
}

// Returns a reference to a function-level static for non-text kinds, so the result stays valid for
// any caller.
const std::string& TCellValue::AsText() const {
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&Value_);
  return text ? *text : empty;
}

int32_t TCellValue::AsInteger() const {
  if (const auto* v = std::get_if<int32_t>(&Value_)) return *v;
  if (const auto* v = std::get_if<int16_t>(&Value_)) return *v;
  return 0;
}

double TCellValue::AsDate() const {
  const auto* d = std::get_if<TDate>(&Value_);
  return d ? d->Days : 0.0;
}

std::string TCellValue::ToText() const {
  switch (Kind()) {
    case TKind::Text:
      return AsText();
    case TKind::Int32:
    case TKind::Int16:
      return std::to_string(AsInteger());
    case TKind::Date: {
      // std::to_string writes six decimals, so day 45000 becomes "45000.000000".
      std::string s = std::to_string(AsDate());
      return s;
    }
    case TKind::Null:
      break;
  }
  return {};
}

bool TCellValue::ToInteger(int64_t& value) const {
  if (IsInteger()) {
    value = AsInteger();
    return true;
  }
  if (Kind() != TKind::Text) return false;
  const std::string& text = AsText();
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars does not accept a leading '+', so it is skipped here. A lone "+" leaves an
  // empty range, which fails.
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // Trailing characters ("5x"), leading blanks (" 5") and values that do not fit in int64 all give
  // false.
  return error == std::errc() && end == last;
}

TGridDataSource::TGridDataSource(QObject* parent) : QObject(parent) {}

TGridDataSource::~TGridDataSource() = default;

void TGridDataSource::NotifyChanged() { emit Changed(); }

// By default every value is accepted.
QString TGridDataSource::CellRefusal(int, int, const TCellValue&) const { return {}; }

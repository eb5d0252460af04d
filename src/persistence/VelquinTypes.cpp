/*
 * Implements the value classes of the persistence core and their shared helpers: class references
 * built once on first use, equality that demands the exact same class, hash codes, and text forms
 * with the decimal comma, day.month.year dates and braced GUIDs. Many classes publish their value
 * as the property Value, so the object stream handles it through the class table; the bare integer
 * classes publish nothing, and GUIDs and pictures stream through their own WriteTo and ReadFrom.
 * Parse failures raise EVelquinException carrying the refused text. VelquinTypesInitialization
 * registers the concrete classes with the class registry.
 */
#include "persistence/VelquinTypes.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinHash.h"
#include "util/VelquinCodePage.h"

namespace {

// Patterns with one %s slot, which ThrowInvalid fills with the refused text.
constexpr std::string_view InvalidInteger = "\"%s\" ist kein gültiger ganzzahliger Wert.";
constexpr std::string_view InvalidFloat = "\"%s\" ist kein gültiger Gleitkommawert.";
constexpr std::string_view InvalidDate = "\"%s\" ist kein gültiges Datum.";
constexpr std::string_view InvalidGuid = "\"%s\" ist keine gültige GUID.";
constexpr std::string_view CurrencyRange = "Der Betrag %s liegt außerhalb des Währungsbereichs.";

[[noreturn]] void ThrowInvalid(std::string_view pattern, std::string_view text) {
  // The text comes from domain data (Windows-1252); messages are UTF-8.
  throw EVelquinException(VelquinFormat(pattern, {Cp1252ToUtf8(text)}));
}

// Equality of value types needs the exact same class, not a descendant.
template <class T>
const T* SameClass(const T& self, const TVelquinObject* other) {
  // Compares class references, so a descendant holding the same value is unequal, and a nil object
  // yields nil.
  return other && &other->ClassType() == &self.ClassType() ? static_cast<const T*>(other) : nullptr;
}

// Folds the upper 32 bits of the address onto the lower ones; with 32-bit pointers the shift
// yields 0 and the address itself is the hash.
uint32_t IdentityHash(const void* p) {
  const auto bits = reinterpret_cast<uintptr_t>(p);
  return static_cast<uint32_t>(bits ^ (static_cast<uint64_t>(bits) >> 32));
}

// The low 32 bits of the integer part; values without one (NaN, infinities)
// hash to 0 instead of invoking an undefined conversion.
uint32_t IntegerPartHash(long double value) {
  if (!std::isfinite(value)) return 0;
  long double whole = std::trunc(value);
  // Outside the int64 range the whole number is first reduced modulo 2^32, which keeps its low 32
  // bits and makes the conversion below defined.
  if (std::fabs(whole) >= 9223372036854775808.0L) {
    whole = std::fmod(whole, 4294967296.0L);
  }
  // Example: -3.7 truncates to -3, whose two's-complement low bits give 0xFFFFFFFD.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
}

// Decimal integer text: optional sign, then digits only.
int64_t ParseInteger(std::string_view text, int64_t min, int64_t max) {
  std::string_view digits = text;
  bool negative = false;
  // One leading sign is taken off here; a second sign is refused below.
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  const char* end = digits.data() + digits.size();
  // Parsed as unsigned so that 2^63, the magnitude of the int64 minimum, still fits.
  auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
  // Refuses empty digits, a doubled sign such as "+-5", and any trailing character, as in "12a" or
  // "0x1F".
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || ec != std::errc() || ptr != end) {
    ThrowInvalid(InvalidInteger, text);
  }
  constexpr uint64_t MinMagnitude = uint64_t{1} << 63;
  // Negative numbers may reach a magnitude of 2^63, positive ones only 2^63 - 1.
  if (negative ? magnitude > MinMagnitude
               : magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    ThrowInvalid(InvalidInteger, text);
  }
  // The negation is done in unsigned arithmetic and wraps, so a magnitude of 2^63 becomes the
  // int64 minimum without signed overflow.
  const int64_t value =
      negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  // Then the target type's own range applies: "-129" fails for int8_t, "256" for uint8_t.
  if (value < min || value > max) ThrowInvalid(InvalidInteger, text);
  return value;
}

template <class T>
T ParseIntegerOf(std::string_view text) {
  // The bounds of T are widened to int64; the result is narrowed back only after the range check,
  // so it always fits in T.
  return static_cast<T>(ParseInteger(text, std::numeric_limits<T>::min(),
                                     static_cast<int64_t>(std::numeric_limits<T>::max())));
}

// A number with the decimal comma. The point is refused as a German reader
// would take it for a thousands separator.
template <class T>
T ParseFloat(std::string_view text) {
  std::string plain(text);
  // One leading plus is dropped; a second plus, a plus before a minus, and any point make the text
  // invalid.
  if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
  bool valid = !plain.empty() && plain[0] != '+' && !(text[0] == '+' && plain[0] == '-') &&
               plain.find('.') == std::string::npos;
  // Only the first comma becomes the point that from_chars expects; a second comma stays and stops
  // the parse short, so "1,5" gives 1.5 while "1,5,0" is refused.
  if (const size_t comma = plain.find(','); comma != std::string::npos) plain[comma] = '.';
  T value{};
  if (valid) {
    const char* end = plain.data() + plain.size();
    auto [ptr, ec] = std::from_chars(plain.data(), end, value);
    // The whole text must be consumed.
    valid = ec == std::errc() && ptr == end;
  }
  if (!valid) ThrowInvalid(InvalidFloat, text);
  return value;
}

// General format with 15 significant digits and the decimal comma; exponents
// without "+" and leading zeros ("1E20", "1E-5").
std::string FormatFloat(long double value) {
  char buffer[64];
  // Upper-case general format: 1E20 comes out as "1E+20" and 0.00001 as "1E-05" before the
  // exponent is rewritten below.
  std::snprintf(buffer, sizeof buffer, "%.15LG", value);
  std::string text;
  for (const char* p = buffer; *p; ++p) {
    if (*p == '.') {
      text += ',';
    } else if (*p == 'E') {
      text += 'E';
      // The exponent ends the text: a minus is kept, a plus dropped, and leading zeros skipped
      // while one digit remains, so "E-05" gives "E-5" and "E+20" gives "E20".
      ++p;
      if (*p == '-') text += '-';
      if (*p == '-' || *p == '+') ++p;
      while (*p == '0' && p[1] != '\0') ++p;
      text += p;
      break;
    } else {
      text += *p;
    }
  }
  return text;
}

// ---- Dates ------------------------------------------------------------------

namespace chr = std::chrono;

// Day 0 is 30 December 1899, so day 2 is 1 January 1900.
constexpr chr::sys_days DateBase = chr::sys_days{chr::year{1899} / chr::December / 30};
// 0001-01-01 and 9999-12-31 as day numbers.
constexpr int64_t FirstDay = -693593;
constexpr int64_t LastDay = 2958465;

std::string FormatDate(double value) {
  // Non-finite values and day numbers outside the first and last day print as zeros instead of a
  // date.
  if (!std::isfinite(value)) return "00.00.0000";
  // Truncation toward zero drops any fraction; -0.5 therefore prints as the base date, 30.12.1899.
  const double whole = std::trunc(value);
  if (whole < FirstDay || whole > LastDay) return "00.00.0000";
  // The range check above keeps the day count within int.
  const chr::year_month_day date{DateBase + chr::days(static_cast<int>(whole))};
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return buffer;
}

// d.M.yyyy with one- or two-digit day and month and a four-digit year.
double ParseDate(std::string_view text) {
  int parts[3] = {};
  size_t pos = 0;
  // Three parts, each digits followed by a point except the last: day and month one or two digits,
  // the year exactly four. "1.1.1900" passes; "01.01.19" and "1.1.1900 " do not.
  for (int i = 0; i < 3; ++i) {
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    const size_t length = pos - start;
    const bool lengthOk = i < 2 ? length >= 1 && length <= 2 : length == 4;
    if (!lengthOk) ThrowInvalid(InvalidDate, text);
    // The length checks allow at most four digits, so this conversion cannot overflow and its
    // result needs no check.
    std::from_chars(text.data() + start, text.data() + pos, parts[i]);
    if (i < 2) {
      if (pos >= text.size() || text[pos] != '.') ThrowInvalid(InvalidDate, text);
      ++pos;
    }
  }
  if (pos != text.size()) ThrowInvalid(InvalidDate, text);
  const chr::year_month_day date{chr::year{parts[2]}, chr::month{static_cast<unsigned>(parts[1])},
                                 chr::day{static_cast<unsigned>(parts[0])}};
  // ok() refuses day 0, months 0 and 13, and days past the month's end such as 30.2.2020; year
  // 0000 is refused separately.
  if (!date.ok() || parts[2] < 1) ThrowInvalid(InvalidDate, text);
  // A whole day count since the base, for example 2 for "1.1.1900".
  return static_cast<double>((chr::sys_days{date} - DateBase).count());
}

}  // namespace

// ---- Abstract layers --------------------------------------------------------

const TVelquinClass& TVelquinType::StaticClass() {
  // A function-local static, built on the first call after the parent's reference; abstract, so it
  // has no factory.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinType>("TVelquinType", &TVelquinPersistent::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinType)

const TVelquinClass& TVelquinSimpleType::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinSimpleType>("TVelquinSimpleType", &TVelquinType::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinSimpleType)

// ---- TVelquinReference ------------------------------------------------------

const TVelquinClass& TVelquinReference::StaticClass() {
  static const TVelquinClass cls = [] {
    // Value is a class property of a non-persistent class, so streaming the
    // reference raises; it is declared anyway because the table is its public
    // description.
    TPropInfo value;
    value.Name = "Value";
    value.Kind = TTypeKind::tkClass;
    value.PropClass = &TVelquinObject::StaticClass();
    value.GetObject = [](const TVelquinObject& o) -> TVelquinObject* {
      return static_cast<const TVelquinReference&>(o).Value_;
    };
    value.SetObject = [](TVelquinObject& o, TVelquinObject* v, bool freeOld) {
      auto& self = static_cast<TVelquinReference&>(o);
      // Storing the held object again does nothing, so it is never freed while still held.
      if (v == self.Value_) return;
      // Only what the reference owns may be freed.
      if (self.Owner_ && freeOld) VelquinFree(self.Value_);
      self.Value_ = v;
    };
    return TVelquinClassBuilder<TVelquinReference>("TVelquinReference",
                                                   &TVelquinType::StaticClass())
        .Custom(std::move(value))
        .Bool("Owner", &TVelquinReference::Owner_)
        .Build();
  }();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinReference)

TVelquinReference::~TVelquinReference() {
  // An owning reference releases its object together with itself; a non-owning one leaves it
  // alone.
  if (Owner_) VelquinFree(Value_);
}

uint32_t TVelquinReference::HashCode() const { return Value_ ? Value_->HashCode() : 0; }

bool TVelquinReference::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  // Needs a held object on this side, so two empty references are unequal; the comparison itself
  // goes to the held object's Equals.
  return o && Value_ && Value_->Equals(o->Value_);
}

void TVelquinReference::SetValue(TVelquinObject* value) {
  // Setting the held object again must not free it.
  if (value == Value_) return;
  // The Owner flag stays as it is and from now on applies to the new object.
  if (Owner_) VelquinFree(Value_);
  Value_ = value;
}

// ---- TVelquinBinary ---------------------------------------------------------

const TVelquinClass& TVelquinBinary::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinBinary>("TVelquinBinary", &TVelquinType::StaticClass())
          .Bool("Owner", &TVelquinBinary::Owner_)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinBinary)

TVelquinBinary::~TVelquinBinary() {
  // The stream is released with delete, not VelquinFree, and only when owned.
  if (Owner_) delete Value_;
}

// Hash and equality go by the stream's address: two binaries are equal only when they hold the
// same stream object or both hold none, unlike references.
uint32_t TVelquinBinary::HashCode() const { return Value_ ? IdentityHash(Value_) : 0; }

bool TVelquinBinary::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  return o && o->Value_ == Value_;
}

void TVelquinBinary::SetValue(TVelquinStream* value) {
  if (value == Value_) return;
  if (Owner_) delete Value_;
  Value_ = value;
}

// ---- Pictures ---------------------------------------------------------------

void TVelquinBytePicture::SaveToStream(TVelquinStream& stream) const {
  const auto size = static_cast<int64_t>(Bytes.size());
  // All bytes go out in one call and a short write raises; an empty picture writes nothing.
  if (size > 0 && stream.Write(Bytes.data(), size) != size) {
    throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
  }
}

void TVelquinBytePicture::LoadFromStream(TVelquinStream& stream) {
  Bytes.clear();
  uint8_t chunk[4096];
  // Reads in 4096-byte pieces until Read returns 0 or less, appending each piece.
  for (int64_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) {
    Bytes.insert(Bytes.end(), chunk, chunk + n);
  }
}

const TVelquinClass& TVelquinGraphicType::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinGraphicType>("TVelquinGraphicType", &TVelquinType::StaticClass())
          .Abstract()
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinGraphicType)

uint32_t TVelquinGraphicType::HashCode() const {
  // Hash and equality go by the identity of the picture object, not by its bytes.
  return Picture_ ? IdentityHash(Picture_.get()) : 0;
}

bool TVelquinGraphicType::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  return o && o->Picture_ == Picture_;
}

void TVelquinGraphicType::WriteTo(TVelquinObjectWriter& writer) {
  writer.WriteGraphic(Picture_.get());
}

void TVelquinGraphicType::ReadFrom(TVelquinObjectReader& reader) {
  // The reader is handed MakePicture for creating the picture object.
  Picture_ = reader.ReadGraphic([this] { return MakePicture(); });
}

std::unique_ptr<TVelquinGraphic> TVelquinGraphicType::MakePicture() const {
  // The default picture keeps the stream's bytes as they are.
  return std::make_unique<TVelquinBytePicture>();
}

const TVelquinClass& TVelquinBitmap::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinBitmap>("TVelquinBitmap", &TVelquinGraphicType::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinBitmap)

const TVelquinClass& TVelquinIcon::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinIcon>("TVelquinIcon", &TVelquinGraphicType::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinIcon)

// ---- Plain value classes ----------------------------------------------------

#define VELQUIN_VALUE_EQUALS(Name)                       \
  bool Name::Equals(const TVelquinObject* other) const { \
    const auto* o = SameClass(*this, other);             \
    return o && o->Value_ == Value_;                     \
  }

// Classes whose value is no published property: empty stream body.
#define VELQUIN_VALUE_CLASS_BARE(Name)                                                 \
  const TVelquinClass& Name::StaticClass() {                                           \
    static const TVelquinClass cls =                                                   \
        TVelquinClassBuilder<Name>(#Name, &TVelquinSimpleType::StaticClass()).Build(); \
    return cls;                                                                        \
  }                                                                                    \
  VELQUIN_CLASS_IMPL(Name)

#define VELQUIN_VALUE_CLASS(Name, Method)                                     \
  const TVelquinClass& Name::StaticClass() {                                  \
    static const TVelquinClass cls =                                          \
        TVelquinClassBuilder<Name>(#Name, &TVelquinSimpleType::StaticClass()) \
            .Method("Value", &Name::Value_)                                   \
            .Build();                                                         \
    return cls;                                                               \
  }                                                                           \
  VELQUIN_CLASS_IMPL(Name)

VELQUIN_VALUE_CLASS(TVelquinBoolean, Bool)
VELQUIN_VALUE_EQUALS(TVelquinBoolean)
uint32_t TVelquinBoolean::HashCode() const { return Value_ ? 1 : 0; }
// Text is "J" or "N"; FromText takes only "J" or "j" as true, so any other text gives false.
std::string TVelquinBoolean::AsText() const { return Value_ ? "J" : "N"; }
void TVelquinBoolean::FromText(std::string_view text) { Value_ = text == "J" || text == "j"; }

VELQUIN_VALUE_CLASS(TVelquinChar, Char)
VELQUIN_VALUE_EQUALS(TVelquinChar)
uint32_t TVelquinChar::HashCode() const { return static_cast<uint8_t>(Value_); }
std::string TVelquinChar::AsText() const { return std::string(1, Value_); }
void TVelquinChar::FromText(std::string_view text) {
  // A text of any other length is ignored and the value kept.
  if (text.size() == 1) Value_ = text[0];
}

// std::to_string promotes int8_t and uint8_t to int, so they print as numbers, not characters.
#define VELQUIN_INTEGER_TEXT(Name, ValueType)                         \
  std::string Name::AsText() const { return std::to_string(Value_); } \
  void Name::FromText(std::string_view text) { Value_ = ParseIntegerOf<ValueType>(text); }

// Publishes no property, so the stream body is empty. A negative value sign-extends in the hash:
// -1 hashes to 0xFFFFFFFF.
VELQUIN_VALUE_CLASS_BARE(TVelquinSmallInt)
VELQUIN_VALUE_EQUALS(TVelquinSmallInt)
VELQUIN_INTEGER_TEXT(TVelquinSmallInt, int16_t)
uint32_t TVelquinSmallInt::HashCode() const { return static_cast<uint32_t>(Value_); }

VELQUIN_VALUE_CLASS_BARE(TVelquinShortInt)
VELQUIN_VALUE_EQUALS(TVelquinShortInt)
VELQUIN_INTEGER_TEXT(TVelquinShortInt, int8_t)
uint32_t TVelquinShortInt::HashCode() const { return static_cast<uint32_t>(Value_); }

VELQUIN_VALUE_CLASS_BARE(TVelquinLongInt)
VELQUIN_VALUE_EQUALS(TVelquinLongInt)
VELQUIN_INTEGER_TEXT(TVelquinLongInt, int32_t)
uint32_t TVelquinLongInt::HashCode() const { return static_cast<uint32_t>(Value_); }

VELQUIN_VALUE_CLASS_BARE(TVelquinInt64)
VELQUIN_VALUE_EQUALS(TVelquinInt64)
VELQUIN_INTEGER_TEXT(TVelquinInt64, int64_t)
uint32_t TVelquinInt64::HashCode() const {
  // XOR of the two halves, so -1 hashes to 0.
  const auto bits = static_cast<uint64_t>(Value_);
  return static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32);
}

VELQUIN_VALUE_CLASS(TVelquinByte, UInt8)
VELQUIN_VALUE_EQUALS(TVelquinByte)
VELQUIN_INTEGER_TEXT(TVelquinByte, uint8_t)
uint32_t TVelquinByte::HashCode() const { return Value_; }

VELQUIN_VALUE_CLASS(TVelquinWord, UInt16)
VELQUIN_VALUE_EQUALS(TVelquinWord)
VELQUIN_INTEGER_TEXT(TVelquinWord, uint16_t)
uint32_t TVelquinWord::HashCode() const { return Value_; }

VELQUIN_VALUE_CLASS(TVelquinLongWord, UInt32)
VELQUIN_VALUE_EQUALS(TVelquinLongWord)
VELQUIN_INTEGER_TEXT(TVelquinLongWord, uint32_t)
uint32_t TVelquinLongWord::HashCode() const { return Value_; }

#define VELQUIN_FLOAT_TEXT(Name, ValueType)                        \
  std::string Name::AsText() const { return FormatFloat(Value_); } \
  void Name::FromText(std::string_view text) { Value_ = ParseFloat<ValueType>(text); }

// Floating values hash by their integer part, so 1,2 and 1,7 share a hash, and equal values always
// do.
VELQUIN_VALUE_CLASS(TVelquinSingle, Single)
VELQUIN_VALUE_EQUALS(TVelquinSingle)
VELQUIN_FLOAT_TEXT(TVelquinSingle, float)
uint32_t TVelquinSingle::HashCode() const { return IntegerPartHash(Value_); }

VELQUIN_VALUE_CLASS(TVelquinDouble, Double)
VELQUIN_VALUE_EQUALS(TVelquinDouble)
VELQUIN_FLOAT_TEXT(TVelquinDouble, double)
uint32_t TVelquinDouble::HashCode() const { return IntegerPartHash(Value_); }

VELQUIN_VALUE_CLASS(TVelquinExtended, Extended)
VELQUIN_VALUE_EQUALS(TVelquinExtended)
VELQUIN_FLOAT_TEXT(TVelquinExtended, long double)
uint32_t TVelquinExtended::HashCode() const { return IntegerPartHash(Value_); }

// The value is a double day count; AsText drops any fraction, and FromText yields a whole day
// count.
VELQUIN_VALUE_CLASS(TVelquinDateTime, Double)
VELQUIN_VALUE_EQUALS(TVelquinDateTime)
uint32_t TVelquinDateTime::HashCode() const { return IntegerPartHash(Value_); }
std::string TVelquinDateTime::AsText() const { return FormatDate(Value_); }
void TVelquinDateTime::FromText(std::string_view text) { Value_ = ParseDate(text); }

// ---- TVelquinCurrency -------------------------------------------------------

const TVelquinClass& TVelquinCurrency::StaticClass() {
  static const TVelquinClass cls = [] {
    // The stream carries the amount as ten-thousandths already; the property
    // converts between those and the amount.
    TPropInfo value;
    value.Name = "Value";
    // A float property of kind ftCurr that is read and written only through Value and SetValue,
    // never from Units_ directly.
    value.Kind = TTypeKind::tkFloat;
    value.FloatType = TFloatType::ftCurr;
    value.GetFloat = [](const TVelquinObject& o) {
      return static_cast<const TVelquinCurrency&>(o).Value();
    };
    value.SetFloat = [](TVelquinObject& o, long double v) {
      static_cast<TVelquinCurrency&>(o).SetValue(v);
    };
    return TVelquinClassBuilder<TVelquinCurrency>("TVelquinCurrency",
                                                  &TVelquinSimpleType::StaticClass())
        .Custom(std::move(value))
        .Build();
  }();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinCurrency)

void TVelquinCurrency::SetValue(long double value) {
  // Example: 1.23456 gives 12345.6 ten-thousandths, rounded to 12346.
  const long double units = std::round(value * 10000.0L);
  // The negated range test also refuses NaN and infinities, whose comparisons fail.
  if (!(units >= -9223372036854775808.0L && units < 9223372036854775808.0L)) {
    throw EVelquinException(VelquinFormat(CurrencyRange, {FormatFloat(value)}));
  }
  Units_ = static_cast<int64_t>(units);
}

uint32_t TVelquinCurrency::HashCode() const {
  // Integer division truncates toward zero, so -1.5 (Units_ -15000) hashes like -1; only the low
  // 32 bits are kept.
  return static_cast<uint32_t>(static_cast<uint64_t>(Units_ / 10000));
}

bool TVelquinCurrency::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  return o && o->Units_ == Units_;
}

std::string TVelquinCurrency::AsText() const {
  // Unsigned negation takes the magnitude even of the int64 minimum.
  const uint64_t magnitude =
      Units_ < 0 ? 0 - static_cast<uint64_t>(Units_) : static_cast<uint64_t>(Units_);
  // Example: Units_ -12500 gives "-1", fraction 2500 printed as "2500" and trimmed to "25", so
  // "-1,25"; -50 gives "-0,005"; whole amounts have no comma.
  std::string text = (Units_ < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  if (const uint64_t fraction = magnitude % 10000; fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string decimals(digits);
    while (decimals.back() == '0') decimals.pop_back();
    text += ',' + decimals;
  }
  return text;
}

void TVelquinCurrency::FromText(std::string_view text) {
  // Parsed like the other floats, with the decimal comma; an amount out of range raises the
  // invalid-float message rather than the currency one SetValue uses.
  const long double value = ParseFloat<long double>(text);
  const long double units = std::round(value * 10000.0L);
  if (!(units >= -9223372036854775808.0L && units < 9223372036854775808.0L)) {
    ThrowInvalid(InvalidFloat, text);
  }
  Units_ = static_cast<int64_t>(units);
}

// ---- TVelquinString ---------------------------------------------------------

const TVelquinClass& TVelquinString::StaticClass() {
  // Value is a long string field property.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinString>("TVelquinString", &TVelquinSimpleType::StaticClass())
          .String("Value", &TVelquinString::Value_)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinString)

uint32_t TVelquinString::HashCode() const { return VelquinELFHash(Value_); }

bool TVelquinString::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  return o && o->Value_ == Value_;
}

// ---- TVelquinGuid -----------------------------------------------------------

std::string GuidToText(const TGuid& g) {
  char buffer[40];
  // Upper-case hexadecimal in braces, with groups of 8, 4, 4, 4 and 12 digits.
  std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1,
                g.D2, g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buffer;
}

TGuid TextToGuid(std::string_view text) {
  // Positions of the hexadecimal fields in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  constexpr std::string_view Pattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  // Exactly 38 characters: a hex digit of either case wherever the pattern has X, and the same
  // character everywhere else.
  if (text.size() != Pattern.size()) ThrowInvalid(InvalidGuid, text);
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char c = text[i];
    const bool ok =
        Pattern[i] == 'X' ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c == Pattern[i];
    if (!ok) ThrowInvalid(InvalidGuid, text);
  }
  // Every position was checked as a hex digit above, so each field converts in full and the result
  // of from_chars needs no check.
  auto hex = [&](size_t pos, size_t count) {
    uint32_t value = 0;
    std::from_chars(text.data() + pos, text.data() + pos + count, value, 16);
    return value;
  };
  TGuid g;
  // Offsets count from the brace: D1 at 1, D2 at 10, D3 at 15, the first two D4 bytes at 20 and
  // 22, the last six from 25 on.
  g.D1 = hex(1, 8);
  g.D2 = static_cast<uint16_t>(hex(10, 4));
  g.D3 = static_cast<uint16_t>(hex(15, 4));
  g.D4[0] = static_cast<uint8_t>(hex(20, 2));
  g.D4[1] = static_cast<uint8_t>(hex(22, 2));
  for (size_t i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<uint8_t>(hex(25 + 2 * i, 2));
  return g;
}

const TVelquinClass& TVelquinGuid::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TVelquinGuid>("TVelquinGuid", &TVelquinSimpleType::StaticClass())
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TVelquinGuid)

uint32_t TVelquinGuid::HashCode() const { return VelquinELFHash(GuidToText(Value_)); }

bool TVelquinGuid::Equals(const TVelquinObject* other) const {
  const auto* o = SameClass(*this, other);
  return o && o->Value_ == Value_;
}

// Lower-case input comes back in upper case, so the text survives a round trip unchanged only when
// written in upper case.
std::string TVelquinGuid::AsText() const { return GuidToText(Value_); }

void TVelquinGuid::FromText(std::string_view text) { Value_ = TextToGuid(text); }

// Streamed through the writer's and reader's GUID routines, since the class publishes no property.
void TVelquinGuid::WriteTo(TVelquinObjectWriter& writer) { writer.WriteGuid(Value_); }

void TVelquinGuid::ReadFrom(TVelquinObjectReader& reader) { Value_ = reader.ReadGuid(); }

// ---- Unit start-up -----------------------------------------------------------

void VelquinTypesInitialization() {
  // Registers the twenty concrete classes; the abstract layers are not registered.
  TVelquinClassRegistry& r = VelquinClassRegistry();
  for (const TVelquinClass* cls :
       {&TVelquinReference::StaticClass(), &TVelquinBinary::StaticClass(),
        &TVelquinBitmap::StaticClass(),    &TVelquinIcon::StaticClass(),
        &TVelquinBoolean::StaticClass(),   &TVelquinChar::StaticClass(),
        &TVelquinSmallInt::StaticClass(),  &TVelquinShortInt::StaticClass(),
        &TVelquinLongInt::StaticClass(),   &TVelquinInt64::StaticClass(),
        &TVelquinByte::StaticClass(),      &TVelquinWord::StaticClass(),
        &TVelquinLongWord::StaticClass(),  &TVelquinSingle::StaticClass(),
        &TVelquinDouble::StaticClass(),    &TVelquinExtended::StaticClass(),
        &TVelquinCurrency::StaticClass(),  &TVelquinDateTime::StaticClass(),
        &TVelquinString::StaticClass(),    &TVelquinGuid::StaticClass()}) {
    r.RegisterClass(*cls);
  }
}

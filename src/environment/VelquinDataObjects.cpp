/*
 * Converts data objects to and from XML documents built with pugixml, and supplies the text forms
 * the documents use. Numbers are written with a decimal comma, date-times are day counts since
 * 1899-12-30 written in ISO form, and texts are converted between the in-memory Windows-1252 bytes
 * and UTF-8. Each data object carries a GUID and may join a context whose registry maps GUIDs to
 * objects, so elements with the same ID resolve to one instance; the class registry turns the
 * "Class" attribute into a factory. The writer builds the whole document in memory under a "Data"
 * root and sends it to the stream only on Flush or destruction. The reader loads and parses the
 * whole remaining stream in its constructor, may hand an older document to a version callback, and
 * then reads relative to a current element, with nesting bounded by MaxDepth.
 */
#include "environment/VelquinDataObjects.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "persistence/VelquinHash.h"
#include "persistence/VelquinLists.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinStrUtils.h"

namespace Msg = VelquinDataObjectMessages;

namespace {
// Message patterns for conversion and parse errors; VelquinFormat fills the placeholder with the
// offending text, the object's GUID or the parser's byte offset.
constexpr std::string_view InvalidInteger = "'%s' ist kein gültiger Integerwert";
constexpr std::string_view InvalidFloat = "'%s' ist kein gültiger Gleitkommawert";
constexpr std::string_view InvalidDate = "Ungültiges Argument zum Codieren des Datums";
constexpr std::string_view InvalidTime = "Ungültiges Argument zum Codieren der Zeit";
constexpr std::string_view NotWellFormed = "Die XML-Daten sind nicht wohlgeformt (Position %d).";
constexpr std::string_view TooLarge = "Die XML-Daten sind zu groß.";
constexpr std::string_view TooDeep = "Die Objekte sind zu tief verschachtelt.";
constexpr std::string_view CyclicObject = "Objekt %s enthält sich selbst.";

// A date-time's fraction is the time of day, so milliseconds divided by this give that fraction.
constexpr double MSecsPerDay = 86400000.0;

// The offending text is Windows-1252 and is converted to UTF-8 before it goes into the message;
// the function always throws.
[[noreturn]] void ConvertError(std::string_view pattern, std::string_view text) {
  throw EVelquinXMLConvertError(VelquinFormat(pattern, {Cp1252ToUtf8(text)}));
}

// Only these four count as blanks; a form feed or a non-breaking space is not trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// 1-based copy, as the format's character positions count; clipped to the text.
std::string_view Copy(std::string_view text, size_t index, size_t count) {
  if (index < 1 || index > text.size()) return {};
  return text.substr(index - 1, count);
}

// Accepts leading blanks, one optional sign and then only decimal digits up to the end; nullopt on
// anything else or on overflow.
std::optional<int64_t> ParseInt64(std::string_view text) {
  // An integer in the files may have leading blanks, not trailing ones.
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Empty text or a lone sign is no number.
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // from_chars on an unsigned target accepts no sign of its own, so "+-5" or "--5" fails here.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Requiring the whole rest to be consumed rejects trailing blanks and letters, e.g. "12 " or
  // "12a".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // 2^63 is allowed only on the negative side: for "-9223372036854775808", 0 - magnitude in
    // unsigned arithmetic gives the bit pattern of the smallest int64_t.
    if (magnitude > uint64_t{1} << 63) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// The range check runs on the 64-bit value, so "3000000000" gives nullopt instead of wrapping to a
// negative int32_t.
std::optional<int32_t> ParseInt32(std::string_view text) {
  auto v = ParseInt64(text);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*v);
}

// Used for optional parts of a date or time text, where a missing or unreadable part counts as the
// fallback instead of raising.
int32_t ParseInt32Or(std::string_view text, int32_t fallback) {
  return ParseInt32(text).value_or(fallback);
}

// The bound check comes first because llroundl has no defined result for NaN, infinities or values
// beyond int64_t. Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundToInt64(long double value, std::string_view text) {
  if (!std::isfinite(value) || value >= 9223372036854775807.0L || value < -9223372036854775808.0L) {
    ConvertError(InvalidInteger, text);
  }
  return std::llroundl(value);
}

// Days since 1899-12-30 from a civil date (proleptic Gregorian) and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February are counted as months 10 and 11 of the year before.
  y -= m <= 2;
  // Floor division for negative years, so every 400-year era starts on a multiple of 400.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

// The inverse of DaysFromCivil: z counts days from the March-based origin that the forward formula
// uses, and month 0 of the intermediate result is March.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next civil year, which undoes the shift in DaysFromCivil.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A date-time splits into the day (truncated toward zero) and the time of
// day (the fraction's magnitude): -1.25 is the day before the epoch, 6 a.m.
void SplitDateTime(double value, int64_t& day, int64_t& msOfDay) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) value = 0;  // no calendar date
  const double whole = std::trunc(value);
  day = static_cast<int64_t>(whole);
  // Example: -1.25 gives whole = -1 and |(-1.25) - (-1)| = 0.25, which is 21600000 ms, 06:00.
  msOfDay = std::llround(std::fabs(value - whole) * MSecsPerDay);
  // A fraction just below 1 can round up to a full day; clamping keeps the time below
  // 24:00:00.000.
  if (msOfDay >= static_cast<int64_t>(MSecsPerDay)) msOfDay = static_cast<int64_t>(MSecsPerDay) - 1;
}

double ComposeDateTime(double date, double time) { return date < 0 ? date - time : date + time; }

// The patterns used here produce under 30 characters, well inside the buffer; snprintf ignores
// arguments the pattern does not use.
std::string Format(const char* pattern, int a, int b, int c, int d = 0, int e = 0, int f = 0,
                   int g = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d, e, f, g);
  return buffer;
}

// Texts in XML are UTF-8. A text that is not valid UTF-8 was written by a
// program that used the code page directly; its bytes are kept as they are.
std::string FromXmlText(const char* utf8) {
  std::string_view text(utf8);
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return std::string(text);
  const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // fromUtf8 replaces invalid sequences, so re-encoding matches the input exactly when the input
  // was valid UTF-8.
  if (decoded.toUtf8() != QByteArray(text.data(), static_cast<qsizetype>(text.size()))) {
    return std::string(text);
  }
  std::string out;
  for (char32_t c : decoded.toUcs4()) {
    auto byte = UnicodeToCp1252(c);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

// Every text and element name leaves as UTF-8, matching the declaration the writer emits.
std::string ToXmlText(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }

// Adapts pugixml's chunked output to a TVelquinStream; pugixml's writer interface cannot report
// errors, so failures are collected in Failed.
class TStreamXmlWriter : public pugi::xml_writer {
 public:
  explicit TStreamXmlWriter(TVelquinStream& stream) : Stream_(stream) {}
  void write(const void* data, size_t size) override {
    // A raw carriage return would become a line feed in every XML reader;
    // the character reference keeps it. The document's own line breaks are
    // line feeds, so only values carry one.
    std::string_view text(static_cast<const char*>(data), size);
    while (!text.empty()) {
      const size_t cr = text.find('\r');
      // substr(0, npos) is the whole remaining chunk when no carriage return is left.
      Put(text.substr(0, cr));
      if (cr == std::string_view::npos) break;
      Put("&#13;");
      text.remove_prefix(cr + 1);
    }
  }
  // Set by any short write and never reset; Flush checks it once the document has been saved.
  bool Failed = false;

 private:
  void Put(std::string_view part) {
    if (part.empty()) return;
    if (Stream_.Write(part.data(), static_cast<int64_t>(part.size())) !=
        static_cast<int64_t>(part.size())) {
      Failed = true;
    }
  }
  TVelquinStream& Stream_;
};

// Set by the registry's constructor and cleared by its destructor; VelquinDataClassRegistry reuses
// it.
TVelquinDataClassRegistry* RegistryInstance = nullptr;
}  // namespace

// ---- Text forms ----------------------------------------------------------------

namespace VelquinXMLText {

// NaN and infinities get fixed words. from_chars accepts these words in any case, so TextToFloat
// reads them back.
std::string FloatToText(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  // The files' general number form: decimal comma, "E" and an exponent without
  // plus sign or leading zeros.
  std::string text(buffer, end);
  std::string out;
  // Example: "1e-05" becomes "1E-5", "1.5e+300" becomes "1,5E300", and "1234.5" becomes "1234,5".
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      out.push_back(',');
    } else if (c == 'e') {
      out.push_back('E');
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
        if (text[j] == '-') out.push_back('-');
        ++j;
      }
      while (j + 1 < text.size() && text[j] == '0') ++j;
      out.append(text, j, std::string::npos);
      break;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Accepts only the comma as decimal separator, so the files' own form parses and "3.25" is
// refused, while " 3,25 " gives 3.25. Errors report the text as given, before trimming.
long double TextToFloat(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  std::string s(t);
  if (s.find('.') != std::string::npos) ConvertError(InvalidFloat, text);
  std::replace(s.begin(), s.end(), ',', '.');
  // from_chars does not accept a leading plus, so one is skipped here.
  size_t start = !s.empty() && s.front() == '+' ? 1 : 0;
  // A second sign after the skipped plus, as in "++1" or "+-1", is refused.
  if (start < s.size() && (s[start] == '+' || s[start] == '-') && start == 1) {
    ConvertError(InvalidFloat, text);
  }
  long double value = 0;
  auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  // An empty text or a lone "+" is refused, as is anything from_chars leaves unconsumed.
  if (s.size() == start || ec != std::errc() || end != s.data() + s.size()) {
    ConvertError(InvalidFloat, text);
  }
  return value;
}

int32_t TextToInt32(std::string_view text) {
  auto v = ParseInt32(text);
  if (!v) ConvertError(InvalidInteger, text);
  return *v;
}

int64_t TextToInt64(std::string_view text) {
  auto v = ParseInt64(text);
  if (!v) ConvertError(InvalidInteger, text);
  return *v;
}

// Years 1 to 9999 only. February has 29 days only in Gregorian leap years, so the year 1900 is
// refused a 29th and the year 2000 is not.
double EncodeDate(int year, int month, int day) {
  static constexpr int DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth[month - 1] + (month == 2 && leap)) {
    throw EVelquinXMLConvertError(std::string(InvalidDate));
  }
  return static_cast<double>(DaysFromCivil(year, month, day));
}

// Returns the fraction of a day: 6:00:00.000 gives 21600000 / 86400000 = 0.25.
double EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    throw EVelquinXMLConvertError(std::string(InvalidTime));
  }
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / MSecsPerDay;
}

// Only the day part is used; "%.4d" pads the year to four digits.
std::string DateToText(double value) {
  int64_t day, ms;
  SplitDateTime(value, day, ms);
  int y, m, d;
  CivilFromDays(day, y, m, d);
  return Format("%.4d-%.2d-%.2d", y, m, d);
}

// The day part is ignored and the "Z" suffix is always added: 0.25 gives "06:00:00.000Z".
std::string TimeToText(double value) {
  int64_t day, ms;
  SplitDateTime(value, day, ms);
  const int msec = static_cast<int>(ms);
  return Format("%.2d:%.2d:%.2d.%.3dZ", msec / 3600000, msec / 60000 % 60, msec / 1000 % 60,
                msec % 1000);
}

// A value at exactly midnight is written in the date-only form, which TextToDateTime also reads.
std::string DateTimeToText(double value) {
  int64_t day, ms;
  SplitDateTime(value, day, ms);
  if (ms == 0) return DateToText(value);
  int y, m, d;
  CivilFromDays(day, y, m, d);
  const int msec = static_cast<int>(ms);
  return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, m, d, msec / 3600000, msec / 60000 % 60,
                msec / 1000 % 60, msec % 1000);
}

// Fixed positions in YYYY-MM-DD; anything after the tenth character is ignored, so a full
// date-time text reads as its date. A part that is too short is empty and raises.
double TextToDate(std::string_view text) {
  return EncodeDate(TextToInt32(Copy(text, 1, 4)), TextToInt32(Copy(text, 6, 2)),
                    TextToInt32(Copy(text, 9, 2)));
}

// Hours and minutes are required; seconds and milliseconds default to 0 when they are missing or
// unreadable, so "06:30" gives 06:30:00.000.
double TextToTime(std::string_view text) {
  return EncodeTime(TextToInt32(Copy(text, 1, 2)), TextToInt32(Copy(text, 4, 2)),
                    ParseInt32Or(Copy(text, 7, 2), 0), ParseInt32Or(Copy(text, 10, 3), 0));
}

// Positions are 1-based: year 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19 and
// milliseconds from 21. A text of the year alone gives January 1.
double TextToDateTime(std::string_view text) {
  const size_t length = text.size();
  const int year = TextToInt32(Copy(text, 1, 4));
  const int month = length >= 5 ? TextToInt32(Copy(text, 6, 2)) : 1;
  const int day = length >= 8 ? TextToInt32(Copy(text, 9, 2)) : 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (length >= 12) {
    hour = TextToInt32(Copy(text, 12, 2));
    minute = TextToInt32(Copy(text, 15, 2));
    if (length > 18) second = ParseInt32Or(Copy(text, 18, 2), 0);
    // text[19] is the 20th character, the point after the seconds. For "YYYY-MM-DDT06:30:15.250Z",
    // rest is "250Z", so msec is 250.
    if (length > 20 && text[19] == '.') {
      // Milliseconds run up to the zone suffix: "Z", else "+", else "-".
      std::string_view rest = text.substr(20);
      size_t end = rest.find('Z');
      if (end == std::string_view::npos) end = rest.find('+');
      if (end == std::string_view::npos) end = rest.find('-');
      // Without any suffix the milliseconds are read as 0.
      msec = end == std::string_view::npos ? 0 : ParseInt32Or(rest.substr(0, end), 0);
    }
  }
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

}  // namespace VelquinXMLText

using namespace VelquinXMLText;

// ---- GUIDs -----------------------------------------------------------------------

TGuid NewGuid() {
  const QUuid uuid = QUuid::createUuid();
  TGuid g;
  g.D1 = uuid.data1;
  g.D2 = uuid.data2;
  g.D3 = uuid.data3;
  std::copy(std::begin(uuid.data4), std::end(uuid.data4), g.D4.begin());
  return g;
}

size_t TGuidHash::operator()(const TGuid& g) const {
  // Mixes the three leading fields into 64 bits, then folds in each D4 byte with the FNV-64 prime;
  // the precedence makes each step (h * prime) ^ b.
  uint64_t h = (static_cast<uint64_t>(g.D1) << 32) ^ (static_cast<uint64_t>(g.D2) << 16) ^ g.D3;
  for (uint8_t b : g.D4) h = h * 1099511628211ull ^ b;
  return static_cast<size_t>(h);
}

// ---- Data objects ------------------------------------------------------------------

TVelquinDataObject::TVelquinDataObject(TVelquinDataObjectContext* context, TVelquinObject* owner)
    : TVelquinAbstractDataObject(context, owner), ID_(NewGuid()) {
  // Creates the object with a fresh GUID.
  Register();
}

TVelquinDataObject::TVelquinDataObject(TVelquinDataObjectContext* context, TVelquinObject* owner,
                                       const TGuid& id)
    : TVelquinAbstractDataObject(context, owner), ID_(id) {
  // Creates the object with a given GUID, as the reader does for elements that carry an ID.
  Register();
}

void TVelquinDataObject::Register() {
  // Without a context, the object is in no registry and Find never returns it.
  if (Context_) Context_->Attach(this);
}

TVelquinDataObject::~TVelquinDataObject() {
  // Skipped once the context is gone, because the context's destructor clears Context_ in the
  // objects it still holds.
  if (Context_) Context_->Detach(this);
}

// Derived from the GUID text, so it agrees with Equals: distinct instances with one GUID are equal
// and hash alike.
uint32_t TVelquinDataObject::HashCode() const { return VelquinELFHash(GuidToText(ID_)); }

bool TVelquinDataObject::Equals(const TVelquinObject* other) const {
  const auto* data = dynamic_cast<const TVelquinDataObject*>(other);
  return data && data->ID_ == ID_;
}

TVelquinDataObject* TVelquinDataObjectRegistry::Find(const TGuid& id) const {
  auto it = Objects_.find(id);
  return it == Objects_.end() ? nullptr : it->second;
}

bool TVelquinDataObjectRegistry::Register(TVelquinDataObject* object) {
  // try_emplace keeps an existing entry, so with duplicate GUIDs the first object stays the one
  // Find returns, and this returns false.
  return Objects_.try_emplace(object->ID(), object).second;
}

void TVelquinDataObjectRegistry::Unregister(TVelquinDataObject* object) {
  auto it = Objects_.find(object->ID());
  // Erases only the entry that points at this very object, so destroying a second object with a
  // duplicate GUID leaves the first one findable.
  if (it != Objects_.end() && it->second == object) Objects_.erase(it);
}

void TVelquinDataObjectContext::Attach(TVelquinDataObject* object) {
  // Attach does not check Register's result: an object with a duplicate GUID is still a member,
  // though not findable.
  Members_.insert(object);
  Registry_.Register(object);
}

void TVelquinDataObjectContext::Detach(TVelquinDataObject* object) {
  Registry_.Unregister(object);
  Members_.erase(object);
}

// Holds the placeholders the reader creates for unresolved references; they are released when the
// context is destroyed.
void TVelquinDataObjectContext::Keep(TVelquinDataObject* object) { Kept_.push_back(object); }

TVelquinDataObjectContext::~TVelquinDataObjectContext() {
  std::vector<TVelquinDataObject*> kept;
  // The loop runs over a local copy, so a Keep call made while objects are being freed cannot
  // change the vector being iterated.
  kept.swap(Kept_);
  for (TVelquinDataObject* object : kept) VelquinFree(object);
  // Objects still alive lose their context pointer, so their destructors skip Detach on a context
  // that no longer exists.
  for (TVelquinDataObject* object : Members_) {
    static_cast<TVelquinAbstractDataObject*>(object)->Context_ = nullptr;
  }
}

// ---- Data class registry -----------------------------------------------------------

TVelquinDataClassRegistry::TVelquinDataClassRegistry() {
  if (RegistryInstance) {
    // Only one registry may exist; a second construction throws.
    throw EVelquinSingletonError(VelquinFormat(Msg::SecondInstance, {"TVelquinDataClassRegistry"}));
  }
  RegistryInstance = this;
}

TVelquinDataClassRegistry::~TVelquinDataClassRegistry() {
  // Clears the global only for the registered instance.
  if (RegistryInstance == this) RegistryInstance = nullptr;
}

void TVelquinDataClassRegistry::RegisterClass(const TVelquinDataClass& cls) {
  // The first class registered under a name wins; registering the same name again changes nothing.
  Classes_.try_emplace(cls.Name, &cls);
}

bool TVelquinDataClassRegistry::IsRegistered(const TVelquinDataClass& cls) const {
  return Classes_.count(cls.Name) != 0;
}

const TVelquinDataClass* TVelquinDataClassRegistry::FindClass(std::string_view name) const {
  auto it = Classes_.find(std::string(name));
  return it == Classes_.end() ? nullptr : it->second;
}

TVelquinDataClassRegistry& VelquinDataClassRegistry() {
  // Lives until the program ends, after every user of it.
  static TVelquinDataClassRegistry* registry =
      RegistryInstance ? RegistryInstance : new TVelquinDataClassRegistry;
  return *registry;
}

// ---- Data object list ----------------------------------------------------------------

TVelquinDataObjectList::TVelquinDataObjectList(TVelquinDataObjectContext* context, bool itemOwner,
                                               TVelquinObject* owner)
    : TVelquinAbstractDataObject(context, owner), List_(new TVelquinArrayList) {
  // The inner list gets the dupError mode and the ownership flag before anything is added.
  List_->SetDuplicates(dupError);
  List_->SetItemOwner(itemOwner);
}

TVelquinDataObjectList::~TVelquinDataObjectList() { Clear(); }

bool TVelquinDataObjectList::ItemOwner() const { return List_->ItemOwner(); }

void TVelquinDataObjectList::Adopt(TVelquinDataObject* object) {
  // Only an owning list takes ownership of its elements; a list of references leaves the owner
  // alone.
  if (object && ItemOwner()) object->SetOwner(this);
}

void TVelquinDataObjectList::Add(TVelquinDataObject* object) {
  List_->Add(object);
  Adopt(object);
}

void TVelquinDataObjectList::Insert(int32_t index, TVelquinDataObject* object) {
  List_->Insert(index, object);
  Adopt(object);
}

TVelquinDataObject* TVelquinDataObjectList::Items(int32_t index) const {
  return static_cast<TVelquinDataObject*>(List_->GetItem(index));
}

void TVelquinDataObjectList::Exchange(int32_t i, int32_t j) { List_->Exchange(i, j); }

int32_t TVelquinDataObjectList::Count() const { return List_->Count(); }

void TVelquinDataObjectList::Clear() { List_->Clear(); }

// Accepts everything here; ReadObjectList calls it for each element read, so a derived list can
// refuse elements by class.
bool TVelquinDataObjectList::Accepts(const TVelquinDataObject*) const { return true; }

// Falls back to the base Assign for a source that is not a list. A non-owning list copies the
// pointers; an owning list copies each element deeply and keeps nil entries as nil.
void TVelquinDataObjectList::Assign(const TVelquinObject* source) {
  const auto* other = dynamic_cast<const TVelquinDataObjectList*>(source);
  if (!other) {
    TVelquinAbstractDataObject::Assign(source);
    return;
  }
  // Self-assignment returns at once, since clearing first would lose the very items being copied.
  if (other == this) return;
  Clear();
  for (int32_t i = 0; i < other->Count(); ++i) {
    TVelquinDataObject* item = other->Items(i);
    if (!ItemOwner()) {
      Add(item);
      continue;
    }
    if (!item) {
      Add(nullptr);
      continue;
    }
    const TVelquinDataClass& cls = item->DataClass();
    TVelquinDataObject* copy;
    if (!item->Context()) {
      copy = cls.Create(nullptr, nullptr);
    } else if (item->Context() == Context()) {
      copy = cls.Create(Context(), nullptr);
    } else {
      // In another context the copy keeps the source's GUID, so references by ID still resolve
      // there.
      copy = cls.CreateWithID(Context(), nullptr, item->ID());
    }
    // The guard frees the copy if Assign throws, before the list has taken it.
    TVelquinOwned<TVelquinDataObject> guard(copy);
    copy->Assign(item);
    Add(guard.release());
  }
}

// ---- Reader base ----------------------------------------------------------------------

TVelquinDataObjectReader::~TVelquinDataObjectReader() {
  // Frees the placeholders that were kept without a context, so references read that way live only
  // as long as the reader.
  for (TVelquinDataObject* object : Kept_) VelquinFree(object);
}

void TVelquinDataObjectReader::RaiseWrongClass(const std::string& className) {
  throw EVelquinDataObjectReaderError(
      VelquinFormat(VelquinMessages::InvalidPropertyElement, {Cp1252ToUtf8(className)}));
}

// With a context, the placeholders outlive the reader and stay findable by GUID; without one, the
// reader keeps them.
void TVelquinDataObjectReader::KeepReference(TVelquinDataObject* object) {
  if (Context_) {
    Context_->Keep(object);
  } else {
    Kept_.push_back(object);
  }
}

// ---- XML writer -----------------------------------------------------------------------

TVelquinDataObjectXMLWriter::TVelquinDataObjectXMLWriter(TVelquinDataObjectContext* context,
                                                         int32_t version, TVelquinStream& stream)
    : TVelquinDataObjectWriter(context), Stream_(&stream) {
  // Nothing reaches the stream until Flush; the document is built in memory first.
  pugi::xml_node declaration = Document_.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  Current_ = Document_.append_child("Data");
  // The Version attribute is written only for a positive version; the reader calls its callback
  // only when that attribute exists.
  if (version > 0) Current_.append_attribute("Version") = std::to_string(version).c_str();
}

TVelquinDataObjectXMLWriter::~TVelquinDataObjectXMLWriter() {
  try {
    if (Stream_) Flush();
  } catch (...) {
    // A destructor cannot report; Flush is the way to learn of failures.
  }
}

// Stream_ is cleared before saving, so a second Flush or the destructor never writes the document
// again, even after a failure.
void TVelquinDataObjectXMLWriter::Flush() {
  if (!Stream_) return;
  TVelquinStream& stream = *Stream_;
  Stream_ = nullptr;
  TStreamXmlWriter out(stream);
  // Two-space indentation. A value's carriage returns become character references in
  // TStreamXmlWriter.
  Document_.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  if (out.Failed) throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
}

void TVelquinDataObjectXMLWriter::WriteText(std::string_view name, const std::string& text) {
  // Each property becomes a child element of the current element, with the name and value
  // converted to UTF-8.
  Current_.append_child(ToXmlText(name).c_str()).text().set(ToXmlText(text).c_str());
}

void TVelquinDataObjectXMLWriter::WriteBoolean(std::string_view n, bool v) {
  // Read back by ToBoolean, for which any nonzero integer is true.
  WriteText(n, v ? "1" : "0");
}
void TVelquinDataObjectXMLWriter::WriteByte(std::string_view n, uint8_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteShortInt(std::string_view n, int8_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteSmallInt(std::string_view n, int16_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteWord(std::string_view n, uint16_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteInteger(std::string_view n, int32_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteLongWord(std::string_view n, uint32_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteInt64(std::string_view n, int64_t v) {
  WriteText(n, std::to_string(v));
}
void TVelquinDataObjectXMLWriter::WriteComp(std::string_view n, int64_t v) {
  // Written in the general number form, so the reader parses it as a float and rounds it back.
  WriteText(n, FloatToText(static_cast<long double>(v)));
}
void TVelquinDataObjectXMLWriter::WriteCurrency(std::string_view n, int64_t v) {
  // Currency is stored scaled by 10000: 12345 is written as "1,2345".
  WriteText(n, FloatToText(static_cast<long double>(v) / 10000));
}
void TVelquinDataObjectXMLWriter::WriteSingle(std::string_view n, float v) {
  WriteText(n, FloatToText(v));
}
void TVelquinDataObjectXMLWriter::WriteDouble(std::string_view n, double v) {
  WriteText(n, FloatToText(v));
}
void TVelquinDataObjectXMLWriter::WriteExtended(std::string_view n, long double v) {
  WriteText(n, FloatToText(v));
}
void TVelquinDataObjectXMLWriter::WriteDate(std::string_view n, double v) {
  WriteText(n, DateToText(v));
}
void TVelquinDataObjectXMLWriter::WriteTime(std::string_view n, double v) {
  WriteText(n, TimeToText(v));
}
void TVelquinDataObjectXMLWriter::WriteDateTime(std::string_view n, double v) {
  WriteText(n, DateTimeToText(v));
}
void TVelquinDataObjectXMLWriter::WriteGUID(std::string_view n, const TGuid& v) {
  WriteText(n, GuidToText(v));
}
void TVelquinDataObjectXMLWriter::WriteString(std::string_view n, std::string_view v) {
  WriteText(n, std::string(v));
}

void TVelquinDataObjectXMLWriter::WriteIntegerArray(std::string_view n,
                                                    const TVelquinIntegerArray& v) {
  // Arrays and matrices are stored in their own text form inside a single element.
  WriteText(n, v.AsText());
}
void TVelquinDataObjectXMLWriter::WriteStringArray(std::string_view n,
                                                   const TVelquinStringArray& v) {
  WriteText(n, v.AsText());
}
void TVelquinDataObjectXMLWriter::WriteShortIntMatrix(std::string_view n,
                                                      const TVelquinShortIntMatrix& v) {
  WriteText(n, v.AsText());
}

// Every object element carries its class name; only objects in a context get an ID, and without
// one the reader makes a fresh, contextless object.
pugi::xml_node TVelquinDataObjectXMLWriter::ObjectElement(std::string_view name,
                                                          TVelquinDataObject* object) {
  pugi::xml_node element = Current_.append_child(ToXmlText(name).c_str());
  element.append_attribute("Class") = ToXmlText(object->DataClassName()).c_str();
  if (object->Context()) element.append_attribute("ID") = GuidToText(object->ID()).c_str();
  return element;
}

// A nil object writes nothing, and ReadObject then keeps the object the reader already has.
void TVelquinDataObjectXMLWriter::WriteObject(std::string_view name, TVelquinDataObject* object) {
  if (!object) return;
  // Objects own objects only downward; a chain this deep is a cycle.
  if (Depth_ >= TVelquinDataObjectXMLReader::MaxDepth) {
    throw EVelquinStreamWriterError(std::string(TooDeep));
  }
  pugi::xml_node parent = Current_;
  Current_ = ObjectElement(name, object);
  ++Depth_;
  try {
    object->WriteTo(*this);
  } catch (...) {
    --Depth_;
    Current_ = parent;
    throw;
  }
  --Depth_;
  Current_ = parent;
}

void TVelquinDataObjectXMLWriter::WriteObjectReference(std::string_view name,
                                                       TVelquinDataObject* object) {
  // A reference is an empty element with only Class and ID; the referenced object's properties are
  // not written.
  if (object) ObjectElement(name, object);
}

void TVelquinDataObjectXMLWriter::WriteObjectList(std::string_view name,
                                                  const TVelquinDataObjectList& list) {
  // An empty list writes nothing; ReadObjectList clears the list when the element is missing, so
  // an empty list reads back as empty.
  if (list.Count() == 0) return;
  pugi::xml_node parent = Current_;
  // The layout is <Name><Items><Item/>...</Items></Name>. Nil entries produce no Item element and
  // so do not come back.
  Current_ = Current_.append_child(ToXmlText(name).c_str()).append_child("Items");
  try {
    for (int32_t i = 0; i < list.Count(); ++i) {
      if (list.ItemOwner()) {
        WriteObject("Item", list.Items(i));
      } else {
        WriteObjectReference("Item", list.Items(i));
      }
    }
  } catch (...) {
    Current_ = parent;
    throw;
  }
  Current_ = parent;
}

// A nil font writes nothing; the reader then leaves the target font as it was.
void TVelquinDataObjectXMLWriter::WriteFont(std::string_view name, const TVelquinFont* font) {
  if (!font) return;
  pugi::xml_node parent = Current_;
  Current_ = Current_.append_child(ToXmlText(name).c_str());
  WriteString("Name", font->Name);
  WriteInteger("Color", static_cast<int32_t>(font->Color));
  WriteInteger("Size", font->Size);
  // The reader keeps only the low four bits of Styles.
  WriteByte("Styles", static_cast<uint8_t>(font->Style.Bits()));
  Current_ = parent;
}

// The Size attribute holds the byte count and the element text holds Base64; an empty picture gets
// Size 0 and no text.
void TVelquinDataObjectXMLWriter::WriteGraphic(std::string_view name,
                                               const TVelquinGraphic* graphic) {
  if (!graphic) return;
  TVelquinMemoryStream memory;
  graphic->SaveToStream(memory);
  const std::vector<uint8_t>& bytes = memory.Data();
  pugi::xml_node element = Current_.append_child(ToXmlText(name).c_str());
  element.append_attribute("Size") = std::to_string(bytes.size()).c_str();
  if (!bytes.empty()) {
    const QByteArray base64 = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size()))
                                  .toBase64();
    element.text().set(base64.constData());
  }
}

// ---- XML reader -----------------------------------------------------------------------

TVelquinDataObjectXMLReader::TVelquinDataObjectXMLReader(
    TVelquinDataObjectContext* context, const TVelquinDataObjectVersionCallback& callback,
    void* callbackData, int32_t version, TVelquinStream& stream)
    : TVelquinDataObjectReader(context) {
  // Reads from the stream's current position to its end; the size is checked before any buffer is
  // allocated.
  const int64_t size = stream.GetSize() - stream.Position();
  if (size > MaxDocumentSize) throw EVelquinXMLParseError(std::string(TooLarge));
  std::vector<char> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), size);
  // A short read shrinks the buffer to what actually arrived.
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  // parse_ws_pcdata_single keeps whitespace-only text that is an element's only child, so a value
  // of " " is kept rather than read as empty. encoding_auto takes the encoding from a BOM or the
  // declaration.
  const pugi::xml_parse_result result = Document_.load_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
      pugi::encoding_auto);
  // A document without any element is refused with the same message as a parse error.
  if (!result || !Document_.document_element()) {
    throw EVelquinXMLParseError(VelquinFormat(NotWellFormed, {std::to_string(result.offset)}));
  }
  Current_ = Document_.document_element();
  pugi::xml_attribute found = Current_.attribute("Version");
  if (found && callback) {
    // An unreadable Version counts as 0 and so triggers the callback; a missing attribute never
    // does.
    const int32_t foundVersion = ParseInt32Or(found.value(), 0);
    if (foundVersion < version) {
      callback(callbackData, *this, foundVersion, Document_);
      // Fetched again because the callback may restructure the document.
      Current_ = Document_.document_element();
    }
  }
}

// Searches only the direct children of the current element and returns the first whose name
// matches, ignoring ASCII case.
pugi::xml_node TVelquinDataObjectXMLReader::Find(std::string_view name) const {
  const std::string wanted = ToXmlText(name);
  for (pugi::xml_node child = Current_.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && SameTextAscii(child.name(), wanted)) {
      return child;
    }
  }
  return {};
}

// Used by the required reads: a missing element raises TagExpected naming the property.
pugi::xml_node TVelquinDataObjectXMLReader::Require(std::string_view name) const {
  pugi::xml_node element = Find(name);
  if (!element) {
    throw EVelquinDataObjectReaderError(VelquinFormat(Msg::TagExpected, {Cp1252ToUtf8(name)}));
  }
  return element;
}

// A missing element gives the default, but an element that is present and unreadable still raises.
template <class T, class Convert>
T TVelquinDataObjectXMLReader::ReadOr(std::string_view name, T d, Convert convert) {
  pugi::xml_node element = Find(name);
  return element ? convert(FromXmlText(element.child_value())) : d;
}

// Defines two overloads for each type: one that requires the element and one that takes a default.
#define VELQUIN_XML_READ(Type, Name, Convert)                                            \
  Type TVelquinDataObjectXMLReader::Read##Name(std::string_view name) {                  \
    return Convert(FromXmlText(Require(name).child_value()));                            \
  }                                                                                      \
  Type TVelquinDataObjectXMLReader::Read##Name(std::string_view name, Type d) {          \
    return ReadOr<Type>(name, d, [](const std::string& text) { return Convert(text); }); \
  }

namespace {
// Any nonzero integer is true; "true" or an empty text raises.
bool ToBoolean(const std::string& t) { return TextToInt32(t) != 0; }
// The narrowing casts wrap without a check: "300" read as Byte gives 44.
uint8_t ToByte(const std::string& t) { return static_cast<uint8_t>(TextToInt32(t)); }
int8_t ToShortInt(const std::string& t) { return static_cast<int8_t>(TextToInt32(t)); }
int16_t ToSmallInt(const std::string& t) { return static_cast<int16_t>(TextToInt32(t)); }
uint16_t ToWord(const std::string& t) { return static_cast<uint16_t>(TextToInt32(t)); }
int32_t ToInteger(const std::string& t) { return TextToInt32(t); }
// Parsed as 64-bit so values up to 4294967295 fit; anything outside 0..4294967295 raises.
uint32_t ToLongWord(const std::string& t) {
  const int64_t v = TextToInt64(t);
  if (v < 0 || v > 4294967295LL) ConvertError(InvalidInteger, t);
  return static_cast<uint32_t>(v);
}
int64_t ToInt64(const std::string& t) { return TextToInt64(t); }
int64_t ToComp(const std::string& t) { return RoundToInt64(TextToFloat(t), t); }
// Example: "1,23456" gives 12345.6, which rounds to 12346.
int64_t ToCurrency(const std::string& t) { return RoundToInt64(TextToFloat(t) * 10000, t); }
float ToSingle(const std::string& t) { return static_cast<float>(TextToFloat(t)); }
double ToDouble(const std::string& t) { return static_cast<double>(TextToFloat(t)); }
long double ToExtended(const std::string& t) { return TextToFloat(t); }
double ToDate(const std::string& t) { return TextToDate(t); }
double ToTime(const std::string& t) { return TextToTime(t); }
double ToDateTime(const std::string& t) { return TextToDateTime(t); }
TGuid ToGuid(const std::string& t) { return TextToGuid(t); }
std::string ToString(const std::string& t) { return t; }
}  // namespace

VELQUIN_XML_READ(bool, Boolean, ToBoolean)
VELQUIN_XML_READ(uint8_t, Byte, ToByte)
VELQUIN_XML_READ(int8_t, ShortInt, ToShortInt)
VELQUIN_XML_READ(int16_t, SmallInt, ToSmallInt)
VELQUIN_XML_READ(uint16_t, Word, ToWord)
VELQUIN_XML_READ(int32_t, Integer, ToInteger)
VELQUIN_XML_READ(uint32_t, LongWord, ToLongWord)
VELQUIN_XML_READ(int64_t, Int64, ToInt64)
VELQUIN_XML_READ(int64_t, Comp, ToComp)
VELQUIN_XML_READ(int64_t, Currency, ToCurrency)
VELQUIN_XML_READ(float, Single, ToSingle)
VELQUIN_XML_READ(double, Double, ToDouble)
VELQUIN_XML_READ(long double, Extended, ToExtended)
VELQUIN_XML_READ(double, Date, ToDate)
VELQUIN_XML_READ(double, Time, ToTime)
VELQUIN_XML_READ(double, DateTime, ToDateTime)
#undef VELQUIN_XML_READ

TGuid TVelquinDataObjectXMLReader::ReadGUID(std::string_view name) {
  return ToGuid(FromXmlText(Require(name).child_value()));
}

TGuid TVelquinDataObjectXMLReader::ReadGUID(std::string_view name, const TGuid& d) {
  return ReadOr<TGuid>(name, d, ToGuid);
}

std::string TVelquinDataObjectXMLReader::ReadString(std::string_view name) {
  return FromXmlText(Require(name).child_value());
}

std::string TVelquinDataObjectXMLReader::ReadString(std::string_view name, std::string_view d) {
  return ReadOr<std::string>(name, std::string(d), ToString);
}

// A missing array element clears the array instead of keeping its old contents, unlike the scalar
// reads with a default.
void TVelquinDataObjectXMLReader::ReadIntegerArray(std::string_view name,
                                                   TVelquinIntegerArray& value) {
  pugi::xml_node element = Find(name);
  if (!element) {
    value.Clear();
    return;
  }
  value.FromText(FromXmlText(element.child_value()));
}

void TVelquinDataObjectXMLReader::ReadStringArray(std::string_view name,
                                                  TVelquinStringArray& value) {
  pugi::xml_node element = Find(name);
  if (!element) {
    value.Clear();
    return;
  }
  value.FromText(FromXmlText(element.child_value()));
}

void TVelquinDataObjectXMLReader::ReadShortIntMatrix(std::string_view name,
                                                     TVelquinShortIntMatrix& value) {
  pugi::xml_node element = Find(name);
  if (!element) {
    // A missing matrix becomes 0 by 0.
    value.SetSize(0, 0);
    return;
  }
  value.FromText(FromXmlText(element.child_value()));
}

namespace {
// Restores the reader's current element and depth however a read ends.
class TElementScope {
 public:
  TElementScope(pugi::xml_node& current, int& depth, pugi::xml_node element)
      : Current_(current), Depth_(depth), Saved_(current) {
    if (depth >= TVelquinDataObjectXMLReader::MaxDepth) {
      throw EVelquinDataObjectReaderError(std::string(TooDeep));
    }
    Current_ = element;
    ++Depth_;
  }
  ~TElementScope() {
    Current_ = Saved_;
    --Depth_;
  }
  TElementScope(const TElementScope&) = delete;
  TElementScope& operator=(const TElementScope&) = delete;

 private:
  pugi::xml_node& Current_;
  int& Depth_;
  pugi::xml_node Saved_;
};

// Returns the attribute's value converted to Windows-1252; a missing attribute raises
// AttributeExpected.
std::string RequireAttribute(pugi::xml_node element, const char* name) {
  pugi::xml_attribute attribute = element.attribute(name);
  if (!attribute) {
    throw EVelquinDataObjectReaderError(VelquinFormat(Msg::AttributeExpected, {name}));
  }
  return FromXmlText(attribute.value());
}

const TVelquinDataClass& RequireClass(const std::string& name) {
  // An empty class name and an unregistered one raise different messages.
  if (name.empty()) throw EVelquinDataObjectReaderError(std::string(Msg::NoClassName));
  const TVelquinDataClass* cls = VelquinDataClassRegistry().FindClass(name);
  if (!cls) {
    throw EVelquinDataObjectReaderError(
        VelquinFormat(Msg::ClassNotRegistered, {Cp1252ToUtf8(name)}));
  }
  return *cls;
}
}  // namespace

TVelquinDataObject* TVelquinDataObjectXMLReader::ReadObject(std::string_view name,
                                                            TVelquinDataObject*& current) {
  pugi::xml_node element = Find(name);
  // A missing element leaves the current object unchanged and returns it.
  if (!element) return current;
  // Checked before the current object is freed, so an element without a class does not destroy
  // what the caller holds.
  RequireAttribute(element, "Class");
  // The current object goes before the new one is looked up, so that an
  // object of the same GUID is made afresh.
  VelquinFree(current);
  // Cleared first, so the caller's pointer is not left dangling if reading throws.
  current = nullptr;
  current = ReadObjectElement(element);
  return current;
}

// With an ID already in the context, the existing object is shared: it gets another reference and
// is read again from this element. An unknown ID creates the object in the context under that ID.
// Without an ID, the object is created outside any context with an empty GUID.
TVelquinDataObject* TVelquinDataObjectXMLReader::ReadObjectElement(pugi::xml_node element) {
  const std::string className = RequireAttribute(element, "Class");
  TVelquinDataObject* object = nullptr;
  pugi::xml_attribute idAttribute = element.attribute("ID");
  if (idAttribute) {
    const TGuid id = ToGuid(FromXmlText(idAttribute.value()));
    object = Context() ? Context()->Find(id) : nullptr;
    if (object) {
      // A second owning place holds its own reference. An object that is
      // being read right now would come to own itself.
      if (std::find(Reading_.begin(), Reading_.end(), object) != Reading_.end()) {
        throw EVelquinDataObjectReaderError(VelquinFormat(CyclicObject, {GuidToText(id)}));
      }
      object->AddRef();
    } else {
      object = RequireClass(className).CreateWithID(Context(), nullptr, id);
    }
  } else {
    object = RequireClass(className).CreateWithID(nullptr, nullptr, TGuid{});
  }
  // Frees the object, or drops the added reference, if ReadFrom throws.
  TVelquinOwned<TVelquinDataObject> guard(object);
  {
    // The scope makes the object's element current only while ReadFrom runs, and restores it on
    // any exit.
    TElementScope scope(Current_, Depth_, element);
    Reading_.push_back(object);
    try {
      object->ReadFrom(*this);
    } catch (...) {
      Reading_.pop_back();
      throw;
    }
    Reading_.pop_back();
  }
  return guard.release();
}

TVelquinDataObject* TVelquinDataObjectXMLReader::ReadObjectReference(std::string_view name) {
  pugi::xml_node element = Find(name);
  if (!element) return nullptr;
  return ReadReferenceElement(element);
}

// Needs an ID. A known object is returned without taking a reference. An unknown one gets a
// placeholder under that ID, so a later element with the same ID in this context resolves to the
// same instance.
TVelquinDataObject* TVelquinDataObjectXMLReader::ReadReferenceElement(pugi::xml_node element) {
  const std::string className = RequireAttribute(element, "Class");
  const TGuid id = ToGuid(RequireAttribute(element, "ID"));
  if (TVelquinDataObject* found = Context() ? Context()->Find(id) : nullptr) return found;
  TVelquinDataObject* object = RequireClass(className).CreateWithID(Context(), nullptr, id);
  KeepReference(object);
  return object;
}

void TVelquinDataObjectXMLReader::ReadObjectList(std::string_view name,
                                                 TVelquinDataObjectList& list) {
  // Cleared first, so a missing element gives an empty list.
  list.Clear();
  pugi::xml_node element = Find(name);
  if (!element) return;
  TElementScope listScope(Current_, Depth_, element);
  // Items is required inside the list element; children other than Item elements are skipped.
  pugi::xml_node items = Require("Items");
  for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element || !SameTextAscii(item.name(), "Item")) continue;
    // Each Item is read from within Items, so the list element and Items each count one level
    // toward MaxDepth.
    TElementScope itemsScope(Current_, Depth_, items);
    if (list.ItemOwner()) {
      TVelquinOwned<TVelquinDataObject> object(ReadObjectElement(item));
      // A refused element is freed by the guard before the error is raised.
      if (!list.Accepts(object.get())) {
        throw EVelquinDataObjectReaderError(VelquinFormat(VelquinMessages::InvalidPropertyElement,
                                                          {Cp1252ToUtf8(object->DataClassName())}));
      }
      list.Add(object.release());
    } else {
      // A refused reference is not freed here; the context or the reader keeps it.
      TVelquinDataObject* object = ReadReferenceElement(item);
      if (!list.Accepts(object)) {
        throw EVelquinDataObjectReaderError(VelquinFormat(VelquinMessages::InvalidPropertyElement,
                                                          {Cp1252ToUtf8(object->DataClassName())}));
      }
      list.Add(object);
    }
  }
}

// Reads into a temporary, so the target font stays unchanged if any of the four sub-elements is
// missing or unreadable.
void TVelquinDataObjectXMLReader::ReadFont(std::string_view name, TVelquinFont& font) {
  pugi::xml_node element = Find(name);
  if (!element) return;
  TElementScope scope(Current_, Depth_, element);
  TVelquinFont read;
  read.Name = ReadString("Name");
  read.Color = static_cast<uint32_t>(ReadInteger("Color"));
  read.Size = ReadInteger("Size");
  read.Style = TFontStyles::FromBits(ReadByte("Styles") & 0x0Fu);
  font = read;
}

// A missing element leaves the graphic as it is. Otherwise the graphic is reset and stays null for
// Size 0, a negative Size, or content that decodes to no bytes.
void TVelquinDataObjectXMLReader::ReadGraphic(
    std::string_view name, const std::function<std::unique_ptr<TVelquinGraphic>()>& graphicClass,
    std::unique_ptr<TVelquinGraphic>& graphic) {
  pugi::xml_node element = Find(name);
  if (!element) return;
  const std::string sizeText = RequireAttribute(element, "Size");
  // An unreadable Size raises before the existing graphic is reset.
  const int32_t size = TextToInt32(sizeText);
  graphic.reset();
  if (size <= 0) return;
  // Never more than the content holds, whatever the attribute claims.
  QByteArray bytes = QByteArray::fromBase64(QByteArray(element.child_value()));
  if (bytes.size() > size) bytes.truncate(size);
  // Content that decodes to nothing is no picture, as Size 0 is: a picture
  // without bytes would be written back as Size 0 and then read as none.
  if (bytes.isEmpty()) return;
  TVelquinMemoryStream memory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The factory makes the target graphic class; if LoadFromStream throws, the new object is freed
  // and the graphic stays null.
  std::unique_ptr<TVelquinGraphic> made = graphicClass();
  made->LoadFromStream(memory);
  graphic = std::move(made);
}

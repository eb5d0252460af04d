/*
 * Encodes and decodes the component-streaming format. TComponentWriter appends tag bytes and
 * little-endian payloads to a byte vector. TComponentReader walks a span by position: it peeks at
 * tags with NextValue and consumes bytes through Take, which refuses any length beyond the bytes
 * left. The reader hands out every text as Windows-1252 bytes, whatever its encoding in the
 * stream. ReadComponentProperties and WriteComponentProperties tie both sides to an object's
 * published properties through its class RTTI, and an optional hook gets the first chance at each
 * property. Reading must follow the written order: name, value, and at the end the end-of-list
 * byte.
 */
#include "persistence/VelquinComponentStream.h"

#include <QList>
#include <QString>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "persistence/VelquinClasses.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinExceptions.h"

namespace {
using Tag = TComponentValueTag;

// Message texts for the reader and writer exceptions; the %s ones are filled through VelquinFormat
// with the name converted to UTF-8.
constexpr std::string_view InvalidPropertyValue = "Ungültiger Eigenschaftswert";
constexpr std::string_view UnknownProperty = "Eigenschaft %s existiert nicht";
constexpr std::string_view NameTooLong = "Name zu lang für den Komponentenstrom: %s";

// What a text from outside becomes in memory: Windows-1252, with '?' for
// what the code page cannot hold.
std::string ToCp1252(const QString& text) {
  std::string out;
  // Each code point yields exactly one byte, and there are never more code points than UTF-16
  // units, so this reserve is enough.
  out.reserve(static_cast<size_t>(text.size()));
  // toUcs4 joins surrogate pairs, so a character outside the basic plane becomes one code point
  // and so one output byte.
  for (char32_t c : text.toUcs4()) {
    auto byte = UnicodeToCp1252(c);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

// The 80-bit extended format: 64-bit significand with explicit integer bit,
// 15-bit biased exponent, sign.
long double DecodeExtended(const uint8_t* bytes) {
  uint64_t mantissa = 0;
  // Bytes 0 to 7 hold the significand, least significant first; the loop starts at the top byte so
  // that each shift moves the earlier bytes up.
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | bytes[i];
  const unsigned signExp = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
  const bool negative = (signExp & 0x8000) != 0;
  const int exponent = static_cast<int>(signExp & 0x7FFF);
  long double value;
  // With an all-ones exponent, a significand that is zero apart from its integer bit gives
  // infinity and anything else gives NaN; the shift by one drops that integer bit.
  if (exponent == 0x7FFF) {
    value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
  } else {
    // Example: 1.0 is stored as significand 0x8000000000000000 (2^63) with exponent 16383, giving
    // ldexp(2^63, 16383 - 16383 - 63) = 1. Exponent 0 marks denormals, which scale as if the
    // exponent were 1.
    value =
        std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  // The sign is applied last, so a zero with the sign bit set comes out as negative zero.
  return negative ? -value : value;
}

bool IsBooleanProperty(const TPropInfo& prop) {
  // Boolean properties are enumerations that point at the shared BooleanEnumInfo; they use the
  // false/true tags instead of identifiers.
  return prop.Kind == TTypeKind::tkEnumeration && prop.EnumInfo == &BooleanEnumInfo;
}
}  // namespace

// ---- TComponentValue --------------------------------------------------------

bool TComponentValue::IsInteger() const {
  return Tag == Tag::vaInt8 || Tag == Tag::vaInt16 || Tag == Tag::vaInt32 || Tag == Tag::vaInt64;
}

// Currency counts as a float, although ReadVariant also leaves its raw count in Integer.
bool TComponentValue::IsFloat() const {
  return Tag == Tag::vaExtended || Tag == Tag::vaSingle || Tag == Tag::vaDate ||
         Tag == Tag::vaCurrency;
}

bool TComponentValue::IsText() const {
  return Tag == Tag::vaString || Tag == Tag::vaLString || Tag == Tag::vaWString ||
         Tag == Tag::vaUTF8String;
}

// ---- TComponentWriter -------------------------------------------------------

template <class T>
void TComponentWriter::PutLittleEndian(T value) {
  // Copying the value's memory gives the stream's byte order only on little-endian hosts, so other
  // hosts fail to compile.
  static_assert(std::endian::native == std::endian::little);
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  Bytes_.insert(Bytes_.end(), p, p + sizeof value);
}

void TComponentWriter::WriteName(std::string_view name) {
  // The length goes into one byte, so a name can have at most 255 characters.
  if (name.size() > 255)
    throw EVelquinStreamWriterError(VelquinFormat(NameTooLong, {Cp1252ToUtf8(name)}));
  Bytes_.push_back(static_cast<uint8_t>(name.size()));
  Bytes_.insert(Bytes_.end(), name.begin(), name.end());
}

void TComponentWriter::WriteString(std::string_view value) {
  // Example: a 255-byte text becomes tag 0x06, one length byte and the text; a 256-byte text
  // becomes tag 0x0C with a four-byte little-endian length.
  if (value.size() <= 255) {
    Put(Tag::vaString);
    Bytes_.push_back(static_cast<uint8_t>(value.size()));
  } else {
    // The length must stay within the int32 range, even though it is stored as uint32.
    if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      throw EVelquinStreamWriterError(std::string(VelquinMessages::NotAllDataWritten));
    }
    Put(Tag::vaLString);
    PutLittleEndian(static_cast<uint32_t>(value.size()));
  }
  Bytes_.insert(Bytes_.end(), value.begin(), value.end());
}

void TComponentWriter::WriteIdent(std::string_view value) {
  if (value.size() > 255)
    throw EVelquinStreamWriterError(VelquinFormat(NameTooLong, {Cp1252ToUtf8(value)}));
  Put(Tag::vaIdent);
  Bytes_.push_back(static_cast<uint8_t>(value.size()));
  Bytes_.insert(Bytes_.end(), value.begin(), value.end());
}

void TComponentWriter::WriteInteger(int64_t value) {
  // Example: 100 fits int8 and takes tag plus one byte; 200 exceeds 127 and goes out as int16 with
  // two bytes; -40000 needs int32.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    Put(Tag::vaInt8);
    PutLittleEndian(static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    Put(Tag::vaInt16);
    PutLittleEndian(static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    Put(Tag::vaInt32);
    PutLittleEndian(static_cast<int32_t>(value));
  } else {
    Put(Tag::vaInt64);
    PutLittleEndian(value);
  }
}

// ---- TComponentReader -------------------------------------------------------

void TComponentReader::Fail() const {
  // A malformed value raises this single error; Fail never returns.
  throw EVelquinStreamReaderError(std::string(InvalidPropertyValue));
}

std::span<const uint8_t> TComponentReader::Take(size_t count) {
  // Checked before anything is allocated for it.
  if (count > Remaining()) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  // The result is a view into the caller's data and stays valid only as long as that data does.
  auto part = Data_.subspan(Position_, count);
  Position_ += count;
  return part;
}

uint8_t TComponentReader::ReadByte() { return Take(1)[0]; }

template <class T>
T TComponentReader::ReadLittleEndian() {
  static_assert(std::endian::native == std::endian::little);
  T value;
  // memcpy is used because values start at any byte offset, where a cast would read unaligned
  // memory.
  std::memcpy(&value, Take(sizeof value).data(), sizeof value);
  return value;
}

TComponentValueTag TComponentReader::NextValue() {
  if (Remaining() == 0) {
    throw EVelquinStreamReaderError(std::string(VelquinMessages::NotAllDataRead));
  }
  // Only peeks: Position_ does not move, so callers can test the tag and leave it for the read
  // that follows.
  return static_cast<Tag>(Data_[Position_]);
}

void TComponentReader::ReadListBegin() {
  // The byte is consumed whether or not it matches.
  if (static_cast<Tag>(ReadByte()) != Tag::vaList) Fail();
}

bool TComponentReader::EndOfList() { return NextValue() == Tag::vaNull; }

void TComponentReader::ReadListEnd() {
  if (static_cast<Tag>(ReadByte()) != Tag::vaNull) Fail();
}

void TComponentReader::ReadCollectionBegin() {
  if (static_cast<Tag>(ReadByte()) != Tag::vaCollection) Fail();
}

std::string TComponentReader::ReadName() {
  // The length byte comes first, then at most 255 bytes; the name keeps its raw bytes without
  // code-page conversion.
  auto bytes = Take(ReadByte());
  return std::string(bytes.begin(), bytes.end());
}

TComponentValue TComponentReader::ReadVariant() {
  TComponentValue v;
  v.Tag = static_cast<Tag>(ReadByte());
  switch (v.Tag) {
    case Tag::vaNull:
    case Tag::vaNil:
      break;
    case Tag::vaFalse:
    case Tag::vaTrue:
      // False and true also set Integer to 0 or 1.
      v.Integer = v.Tag == Tag::vaTrue;
      break;
    case Tag::vaInt8:
      v.Integer = ReadLittleEndian<int8_t>();
      break;
    case Tag::vaInt16:
      v.Integer = ReadLittleEndian<int16_t>();
      break;
    case Tag::vaInt32:
      v.Integer = ReadLittleEndian<int32_t>();
      break;
    case Tag::vaInt64:
      v.Integer = ReadLittleEndian<int64_t>();
      break;
    case Tag::vaExtended:
      // Ten bytes: eight of significand, then two of sign and exponent.
      v.Float = DecodeExtended(Take(10).data());
      break;
    case Tag::vaSingle:
      v.Float = ReadLittleEndian<float>();
      break;
    case Tag::vaDate:
      v.Float = ReadLittleEndian<double>();
      break;
    case Tag::vaCurrency:
      // Example: a stored count of 12345 keeps Integer 12345 and gives Float 1.2345.
      v.Integer = ReadLittleEndian<int64_t>();
      v.Float = static_cast<long double>(v.Integer) / 10000;
      break;
    case Tag::vaString: {
      auto bytes = Take(ReadByte());
      v.Text.assign(bytes.begin(), bytes.end());
      break;
    }
    case Tag::vaLString: {
      // The four-byte length is unsigned; Take rejects it if it exceeds what is left.
      auto bytes = Take(ReadLittleEndian<uint32_t>());
      v.Text.assign(bytes.begin(), bytes.end());
      break;
    }
    case Tag::vaWString: {
      // A count of UTF-16 units; the byte count is checked against the data
      // left before anything is made of it.
      const uint64_t units = ReadLittleEndian<uint32_t>();
      auto bytes = Take(static_cast<size_t>(units * 2));
      // The string is sized only after Take has succeeded, so its length is backed by bytes that
      // are present.
      std::u16string wide(static_cast<size_t>(units), u'\0');
      std::memcpy(wide.data(), bytes.data(), bytes.size());
      // Passing through QString to Windows-1252 turns every character the code page lacks into
      // '?'.
      v.Text = ToCp1252(QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size())));
      break;
    }
    case Tag::vaUTF8String: {
      auto bytes = Take(ReadLittleEndian<uint32_t>());
      v.Text = ToCp1252(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size())));
      break;
    }
    default:
      // List, ident, binary, set and collection tags are not scalars here and raise.
      Fail();
  }
  return v;
}

bool TComponentReader::ReadBoolean() {
  const Tag tag = NextValue();
  // The false/true tag is consumed here by hand; any other tag goes to ReadIdent, which consumes
  // it and raises unless it is an identifier or a named tag.
  if (tag == Tag::vaFalse || tag == Tag::vaTrue) {
    ++Position_;
    return tag == Tag::vaTrue;
  }
  const int index = BooleanEnumInfo.IndexOf(ReadIdent());
  if (index < 0) Fail();
  // Index 1 of BooleanEnumInfo means true; any other index found means false.
  return index == 1;
}

std::string TComponentReader::ReadString() {
  // The tag is checked before anything is consumed, so on failure the position stays on the
  // offending tag.
  const Tag tag = NextValue();
  if (tag != Tag::vaString && tag != Tag::vaLString && tag != Tag::vaWString &&
      tag != Tag::vaUTF8String) {
    Fail();
  }
  return ReadVariant().Text;
}

std::string TComponentReader::ReadIdent() {
  // Unlike ReadString, this consumes the tag byte before checking it.
  switch (static_cast<Tag>(ReadByte())) {
    case Tag::vaIdent: {
      auto bytes = Take(ReadByte());
      return std::string(bytes.begin(), bytes.end());
    }
    // These tags carry no payload, and each maps to a fixed name, so a boolean written as 0x08
    // also reads as the identifier False.
    case Tag::vaFalse:
      return "False";
    case Tag::vaTrue:
      return "True";
    case Tag::vaNil:
      return "nil";
    case Tag::vaNull:
      return "Null";
    default:
      Fail();
  }
}

int64_t TComponentReader::ReadInteger() {
  const Tag tag = NextValue();
  if (tag != Tag::vaInt8 && tag != Tag::vaInt16 && tag != Tag::vaInt32 && tag != Tag::vaInt64) {
    Fail();
  }
  // Integer holds the value sign-extended from its stored width.
  return ReadVariant().Integer;
}

// ---- Properties by name -----------------------------------------------------

void ReadComponentProperties(TComponentReader& reader, TVelquinObject& object,
                             const TComponentReadHook& hook) {
  // The RTTI is built once for the whole list.
  const TVelquinClassRTTI rtti(object.ClassType());
  // The loop stops at a peeked vaNull; ReadListEnd below consumes that byte.
  while (!reader.EndOfList()) {
    const std::string name = reader.ReadName();
    const int32_t index = rtti.IndexOfProperty(name);
    if (index < 0)
      throw EVelquinStreamReaderError(VelquinFormat(UnknownProperty, {Cp1252ToUtf8(name)}));
    const TPropInfo& prop = rtti.Property(index);
    // The hook runs before the writability check, so it may take read-only properties; returning
    // true means it consumed the value.
    if (hook && hook(prop, reader)) continue;
    if (!prop.IsWritable()) throw EVelquinStreamReaderError(std::string(InvalidPropertyValue));
    switch (prop.Kind) {
      case TTypeKind::tkEnumeration:
        if (IsBooleanProperty(prop)) {
          prop.SetOrd(object, reader.ReadBoolean() ? 1 : 0);
        } else {
          const int value = prop.EnumInfo->IndexOf(reader.ReadIdent());
          if (value < 0) throw EVelquinStreamReaderError(std::string(InvalidPropertyValue));
          prop.SetOrd(object, value);
        }
        break;
      case TTypeKind::tkInteger: {
        const int64_t value = reader.ReadInteger();
        // The range admits both signed and unsigned 32-bit values; the cast then wraps, so
        // 4294967295 is stored as -1.
        if (value < INT32_MIN || value > UINT32_MAX) {
          throw EVelquinStreamReaderError(std::string(InvalidPropertyValue));
        }
        prop.SetOrd(object, static_cast<int32_t>(value));
        break;
      }
      case TTypeKind::tkInt64:
        // Any integer tag fits tkInt64, so no range check is needed.
        prop.SetInt64(object, reader.ReadInteger());
        break;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        prop.SetStr(object, reader.ReadString());
        break;
      default:
        // Kinds that no file in this encoding holds without a hook.
        throw EVelquinStreamReaderError(std::string(InvalidPropertyValue));
    }
  }
  reader.ReadListEnd();
}

void WriteComponentProperties(TComponentWriter& writer, const TVelquinObject& object,
                              const TComponentWriteHook& hook) {
  for (const TPropInfo* prop : object.ClassType().Properties()) {
    // The name is written first, so a hook writes only the value.
    writer.WriteName(prop->Name);
    if (hook && hook(*prop, writer)) continue;
    switch (prop->Kind) {
      case TTypeKind::tkEnumeration:
        if (IsBooleanProperty(*prop)) {
          writer.WriteBoolean(prop->GetOrd(object) != 0);
        } else {
          // Enumerations are written by name; on reading, ReadIdent and IndexOf turn the name back
          // into the ordinal.
          writer.WriteIdent(EnumToText(*prop->EnumInfo, prop->GetOrd(object)));
        }
        break;
      case TTypeKind::tkInteger:
        writer.WriteInteger(prop->GetOrd(object));
        break;
      case TTypeKind::tkInt64:
        writer.WriteInteger(prop->GetInt64(object));
        break;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        writer.WriteString(prop->GetStr(object));
        break;
      default:
        throw EVelquinStreamWriterError(VelquinFormat(
            "Serialisierung der Eigenschaft \"%s\" wird nicht unterstützt.", {prop->Name}));
    }
  }
  // Only the end byte is written here; the matching vaList is the caller's to write.
  writer.WriteListEnd();
}

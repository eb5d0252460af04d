#pragma once

// The component-streaming encoding: a list of name/value entries, each value
// led by a tag byte. The options file is written in it, and the
// administration product's old environment file is read from it.
//
// Files in this encoding come from outside: the reader checks every length
// against the data left, allocates only for bytes that are really there and
// raises EVelquinStreamReaderError at the first byte that does not fit.
// Callers that must swallow damage catch that and keep what they read so far.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/VelquinRTTI.h"

class TVelquinObject;

enum class TComponentValueTag : uint8_t {
  vaNull = 0x00,  // also the end of a list
  vaList = 0x01,
  vaInt8 = 0x02,
  vaInt16 = 0x03,
  vaInt32 = 0x04,
  vaExtended = 0x05,
  vaString = 0x06,
  vaIdent = 0x07,
  vaFalse = 0x08,
  vaTrue = 0x09,
  vaBinary = 0x0A,
  vaSet = 0x0B,
  vaLString = 0x0C,
  vaNil = 0x0D,
  vaCollection = 0x0E,
  vaSingle = 0x0F,
  vaCurrency = 0x10,
  vaDate = 0x11,
  vaWString = 0x12,
  vaInt64 = 0x13,
  vaUTF8String = 0x14,
};

// One decoded scalar value.
struct TComponentValue {
  TComponentValueTag Tag = TComponentValueTag::vaNil;
  int64_t Integer = 0;    // the integer tags; currency as its count of ten-thousandths
  long double Float = 0;  // extended, single, date-time; currency as its value
  std::string Text;       // texts and identifiers, as Windows-1252 bytes

  bool IsEmpty() const {
    return Tag == TComponentValueTag::vaNull || Tag == TComponentValueTag::vaNil;
  }
  bool IsInteger() const;
  bool IsFloat() const;
  bool IsText() const;
  bool IsBoolean() const {
    return Tag == TComponentValueTag::vaFalse || Tag == TComponentValueTag::vaTrue;
  }
};

class TComponentWriter {
 public:
  void WriteListBegin() { Put(TComponentValueTag::vaList); }
  void WriteListEnd() { Put(TComponentValueTag::vaNull); }
  void WriteCollectionBegin() { Put(TComponentValueTag::vaCollection); }
  // A property name: length byte and characters; longer than 255 raises.
  void WriteName(std::string_view name);
  void WriteBoolean(bool value) {
    Put(value ? TComponentValueTag::vaTrue : TComponentValueTag::vaFalse);
  }
  // Short text (tag 0x06) up to 255 bytes, else long text (0x0C).
  void WriteString(std::string_view value);
  // Identifier (0x07); longer than 255 raises.
  void WriteIdent(std::string_view value);
  // The smallest of the integer tags that holds the value.
  void WriteInteger(int64_t value);

  const std::vector<uint8_t>& Bytes() const { return Bytes_; }

 private:
  void Put(TComponentValueTag tag) { Bytes_.push_back(static_cast<uint8_t>(tag)); }
  template <class T>
  void PutLittleEndian(T value);
  std::vector<uint8_t> Bytes_;
};

class TComponentReader {
 public:
  explicit TComponentReader(std::span<const uint8_t> data) : Data_(data) {}

  void ReadListBegin();
  // Whether the next byte is the end of a list; the byte is not consumed.
  bool EndOfList();
  void ReadListEnd();
  void ReadCollectionBegin();
  std::string ReadName();
  // The tag of the next value, not consumed.
  TComponentValueTag NextValue();

  // Any scalar value of the tags a variant may hold: null, the integers,
  // the floats, false and true, nil, and the four kinds of text.
  TComponentValue ReadVariant();
  // False, true, or the identifier "False" or "True" (any letter case).
  bool ReadBoolean();
  // Any of the four kinds of text.
  std::string ReadString();
  // An identifier; false, true, nil and null give their names.
  std::string ReadIdent();
  // Any of the integer tags.
  int64_t ReadInteger();

  size_t Position() const { return Position_; }
  size_t Remaining() const { return Data_.size() - Position_; }

 private:
  uint8_t ReadByte();
  template <class T>
  T ReadLittleEndian();
  std::span<const uint8_t> Take(size_t count);
  [[noreturn]] void Fail() const;
  std::span<const uint8_t> Data_;
  size_t Position_ = 0;
};

// Called for a property that needs an encoding of its own (a variant, a
// collection); returns true when it read (or wrote) the value.
using TComponentReadHook = std::function<bool(const TPropInfo& prop, TComponentReader& reader)>;
using TComponentWriteHook = std::function<bool(const TPropInfo& prop, TComponentWriter& writer)>;

// Reads name/value entries into the object by its published properties, up
// to and including the end-of-list byte. Names compare without regard to
// ASCII letter case. Each value is stored as soon as it is read, so after a
// failure the object keeps what came before it. An unknown name, a value
// whose tag does not fit the property's kind, or an identifier that is not
// one of the enumeration's raises.
void ReadComponentProperties(TComponentReader& reader, TVelquinObject& object,
                             const TComponentReadHook& hook = {});

// Writes every published property as a name/value entry, in published order,
// followed by the end-of-list byte (the list's start byte is the caller's).
void WriteComponentProperties(TComponentWriter& writer, const TVelquinObject& object,
                              const TComponentWriteHook& hook = {});

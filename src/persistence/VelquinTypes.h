#pragma once

// Value types: small persistent objects that wrap one plain value each, so
// that plain values can sit in the object containers and serve as hash-map
// keys. Each compares and hashes by its value, has a type code and, except
// for the reference, binary and picture types, a German text form (decimal
// comma, dates dd.MM.yyyy).
//
// Stream bodies are the published properties of each class. The signed
// integer classes publish none, so their bodies are empty and they read back
// as 0; the reference cannot be streamed at all (its value is no persistent
// object); the binary streams only its Owner flag.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/VelquinClasses.h"

class TVelquinType : public TVelquinPersistent {
  VELQUIN_CLASS(TVelquinType)
 public:
  virtual uint8_t TypeCode() const = 0;
};

class TVelquinSimpleType : public TVelquinType {
  VELQUIN_CLASS(TVelquinSimpleType)
 public:
  virtual std::string AsText() const = 0;
  // Invalid text raises EVelquinException for the number, date and GUID types.
  virtual void FromText(std::string_view text) = 0;
};

// Holds a reference to any object; frees it on replacement and destruction
// when Owner is set.
class TVelquinReference : public TVelquinType {
  VELQUIN_CLASS(TVelquinReference)
 public:
  TVelquinReference() = default;
  TVelquinReference(TVelquinObject* value, bool owner) : Value_(value), Owner_(owner) {}
  ~TVelquinReference() override;

  uint8_t TypeCode() const override { return 0; }
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;

  TVelquinObject* Value() const { return Value_; }
  void SetValue(TVelquinObject* value);
  bool Owner() const { return Owner_; }
  void SetOwner(bool value) { Owner_ = value; }

 private:
  TVelquinObject* Value_ = nullptr;
  bool Owner_ = false;
};

// Holds a byte stream; deletes it on replacement and destruction when Owner
// is set.
class TVelquinBinary : public TVelquinType {
  VELQUIN_CLASS(TVelquinBinary)
 public:
  TVelquinBinary() = default;
  TVelquinBinary(TVelquinStream* value, bool owner) : Value_(value), Owner_(owner) {}
  ~TVelquinBinary() override;

  uint8_t TypeCode() const override { return 1; }
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;

  TVelquinStream* Value() const { return Value_; }
  void SetValue(TVelquinStream* value);
  bool Owner() const { return Owner_; }
  void SetOwner(bool value) { Owner_ = value; }

 private:
  TVelquinStream* Value_ = nullptr;
  bool Owner_ = false;
};

// The picture of the core: it keeps the bytes it was loaded from and saves
// them unchanged. A picture library can replace it through MakePicture.
class TVelquinBytePicture : public TVelquinGraphic {
 public:
  TVelquinBytePicture() = default;
  explicit TVelquinBytePicture(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}
  void SaveToStream(TVelquinStream& stream) const override;
  // Takes everything from the stream's position to its end.
  void LoadFromStream(TVelquinStream& stream) override;

  std::vector<uint8_t> Bytes;
};

// A picture that the object always owns; the body is the picture itself.
class TVelquinGraphicType : public TVelquinType {
  VELQUIN_CLASS(TVelquinGraphicType)
 public:
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  TVelquinGraphic* Picture() const { return Picture_.get(); }
  void SetPicture(std::unique_ptr<TVelquinGraphic> picture) { Picture_ = std::move(picture); }

 protected:
  // The picture class a stream's bytes are loaded into.
  virtual std::unique_ptr<TVelquinGraphic> MakePicture() const;

 private:
  std::unique_ptr<TVelquinGraphic> Picture_;
};

class TVelquinBitmap : public TVelquinGraphicType {
  VELQUIN_CLASS(TVelquinBitmap)
 public:
  uint8_t TypeCode() const override { return 2; }
};

class TVelquinIcon : public TVelquinGraphicType {
  VELQUIN_CLASS(TVelquinIcon)
 public:
  uint8_t TypeCode() const override { return 3; }
};

// The plain value classes differ only in the value they hold, its type code
// and its text form.
#define VELQUIN_VALUE_TYPE(Name, ValueType, Code)            \
  class Name : public TVelquinSimpleType {                   \
    VELQUIN_CLASS(Name)                                      \
   public:                                                   \
    explicit Name(ValueType value = {}) : Value_(value) {}   \
    uint8_t TypeCode() const override { return Code; }       \
    uint32_t HashCode() const override;                      \
    bool Equals(const TVelquinObject* other) const override; \
    std::string AsText() const override;                     \
    void FromText(std::string_view text) override;           \
    ValueType Value() const { return Value_; }               \
    void SetValue(ValueType value) { Value_ = value; }       \
                                                             \
   private:                                                  \
    ValueType Value_;                                        \
  };

// "J" or "N"; FromText is true only for "J" in either case.
VELQUIN_VALUE_TYPE(TVelquinBoolean, bool, 4)
// FromText takes a text of exactly one character and ignores any other.
VELQUIN_VALUE_TYPE(TVelquinChar, char, 5)
VELQUIN_VALUE_TYPE(TVelquinSmallInt, int16_t, 6)
VELQUIN_VALUE_TYPE(TVelquinShortInt, int8_t, 7)
VELQUIN_VALUE_TYPE(TVelquinLongInt, int32_t, 8)
VELQUIN_VALUE_TYPE(TVelquinInt64, int64_t, 9)
VELQUIN_VALUE_TYPE(TVelquinByte, uint8_t, 10)
VELQUIN_VALUE_TYPE(TVelquinWord, uint16_t, 11)
VELQUIN_VALUE_TYPE(TVelquinLongWord, uint32_t, 12)
VELQUIN_VALUE_TYPE(TVelquinSingle, float, 13)
VELQUIN_VALUE_TYPE(TVelquinDouble, double, 14)
VELQUIN_VALUE_TYPE(TVelquinExtended, long double, 15)
// Days since 1899-12-30 with the time as fraction; the text form is the date
// alone, dates outside the years 1 to 9999 show as "00.00.0000".
VELQUIN_VALUE_TYPE(TVelquinDateTime, double, 17)

#undef VELQUIN_VALUE_TYPE

// A currency amount, held exactly as ten-thousandths.
class TVelquinCurrency : public TVelquinSimpleType {
  VELQUIN_CLASS(TVelquinCurrency)
 public:
  TVelquinCurrency() = default;
  explicit TVelquinCurrency(long double value) { SetValue(value); }

  uint8_t TypeCode() const override { return 16; }
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;
  std::string AsText() const override;
  void FromText(std::string_view text) override;

  long double Value() const { return static_cast<long double>(Units_) / 10000.0L; }
  // Rounds to ten-thousandths; values beyond the 64-bit range raise.
  void SetValue(long double value);
  int64_t Units() const { return Units_; }
  void SetUnits(int64_t units) { Units_ = units; }

 private:
  int64_t Units_ = 0;
};

// Compares case-sensitively and hashes with the ELF hash.
class TVelquinString : public TVelquinSimpleType {
  VELQUIN_CLASS(TVelquinString)
 public:
  explicit TVelquinString(std::string value = {}) : Value_(std::move(value)) {}

  uint8_t TypeCode() const override { return 18; }
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;
  std::string AsText() const override { return Value_; }
  void FromText(std::string_view text) override { Value_ = std::string(text); }

  const std::string& Value() const { return Value_; }
  void SetValue(std::string value) { Value_ = std::move(value); }

 private:
  std::string Value_;
};

// Text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
class TVelquinGuid : public TVelquinSimpleType {
  VELQUIN_CLASS(TVelquinGuid)
 public:
  explicit TVelquinGuid(const TGuid& value = {}) : Value_(value) {}

  uint8_t TypeCode() const override { return 19; }
  uint32_t HashCode() const override;
  bool Equals(const TVelquinObject* other) const override;
  std::string AsText() const override;
  void FromText(std::string_view text) override;
  void WriteTo(TVelquinObjectWriter& writer) override;
  void ReadFrom(TVelquinObjectReader& reader) override;

  const TGuid& Value() const { return Value_; }
  void SetValue(const TGuid& value) { Value_ = value; }

 private:
  TGuid Value_;
};

std::string GuidToText(const TGuid& guid);
// Raises EVelquinException unless the text has exactly the form GuidToText
// gives (hexadecimal digits of either case).
TGuid TextToGuid(std::string_view text);

// Registers the twenty value classes.
void VelquinTypesInitialization();

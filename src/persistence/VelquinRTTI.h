#pragma once

// Class descriptions and run-time type access. Every streamable class has one
// TVelquinClass holding its published properties in declaration order; the
// object stream walks these tables, so their order, kinds and widths decide
// the bytes of every file.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TVelquinObject;
class TVelquinPersistent;
struct TVelquinClass;

enum class TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,  // short string
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,  // long string
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray
};

enum class TOrdType { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum class TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// Identifiers of an enumeration (value 0 first), or the members of a set.
struct TEnumInfo {
  std::vector<std::string> Names;
  // Index of the identifier, ignoring ASCII letter case; -1 if none.
  int IndexOf(std::string_view name) const;
};

extern const TEnumInfo BooleanEnumInfo;  // "False", "True"

struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  TOrdType OrdType = TOrdType::otSLong;
  TFloatType FloatType = TFloatType::ftDouble;
  const TEnumInfo* EnumInfo = nullptr;  // enumeration values or set members
  int MaxLength = 255;                  // short strings
  const TVelquinClass* PropClass = nullptr;

  // Accessors by kind; a missing setter makes the property read-only.
  std::function<int32_t(const TVelquinObject&)> GetOrd;
  std::function<void(TVelquinObject&, int32_t)> SetOrd;
  std::function<int64_t(const TVelquinObject&)> GetInt64;
  std::function<void(TVelquinObject&, int64_t)> SetInt64;
  std::function<long double(const TVelquinObject&)> GetFloat;
  std::function<void(TVelquinObject&, long double)> SetFloat;
  std::function<std::string(const TVelquinObject&)> GetStr;
  std::function<void(TVelquinObject&, std::string)> SetStr;
  // For texts held in a field: the field itself, so that reading fills it in
  // place. Short strings are cut to MaxLength after reading.
  std::function<std::string&(TVelquinObject&)> StrField;
  // For values held in a plain field: its address and size, which let the
  // stream read a class's fields without a call per value (see StreamPlan).
  std::function<void*(TVelquinObject&)> FieldAddress;
  uint8_t FieldSize = 0;
  std::function<TVelquinObject*(const TVelquinObject&)> GetObject;
  // Stores an object the caller hands over; with freeOld the previous value is
  // released, otherwise it is left to whoever took it with GetObject.
  std::function<void(TVelquinObject&, TVelquinObject*, bool freeOld)> SetObject;

  bool IsWritable() const;
};

// A class reference: name, base, factory and own published properties.
struct TVelquinClass {
  std::string Name;
  const TVelquinClass* Parent = nullptr;
  // A plain function, so that making the tens of thousands of objects of a
  // file costs no call through a type-erased wrapper; none for abstract
  // classes.
  TVelquinPersistent* (*Factory)() = nullptr;
  std::vector<TPropInfo> OwnProperties;

  bool InheritsFrom(const TVelquinClass& other) const;
  // Every published property, the root-most class's first.
  const std::vector<const TPropInfo*>& Properties() const;

  // How the stream reads and writes the body of an object of exactly this
  // class: one step per property, with the field's offset in the object
  // where the property is a plain field. Worked out from the first object
  // streamed, so that no object looks a property up again.
  enum class TStreamOp : uint8_t {
    Accessor,  // through the property's accessors
    Copy1,     // a field as wide as its stream value: the bytes as they are
    Copy2,
    Copy4,
    Copy8,
    Boolean,      // a bool field, "True" or "False" in the stream
    Enumeration,  // a 4-byte enumeration field, its identifier in the stream
    String,       // a long string field
    ShortString,  // a short string field, cut to its maximum length
    CopyBlock,    // fields that lie next to each other as in the stream: Size bytes
  };
  struct TStreamStep {
    const TPropInfo* Prop;
    std::ptrdiff_t Offset;  // -1: through the property's accessors
    TStreamOp Op;
    uint32_t Size = 0;  // CopyBlock only
  };
  // One step per published property, in stream order.
  const std::vector<TStreamStep>& StreamPlan(const TVelquinObject& sample) const;
  // The same for the binary stream, with runs of copied fields that lie
  // without gaps one after the other joined into one CopyBlock step.
  const std::vector<TStreamStep>& BlockPlan(const TVelquinObject& sample) const;

 private:
  // A table worked out on first use, once, even when several threads ask
  // at the same time (files are read on worker threads too).
  template <class T>
  class TBuiltOnce {
   public:
    TBuiltOnce() = default;
    // A class reference is moved only while it is being made, before any
    // use: the copy starts unbuilt.
    TBuiltOnce(TBuiltOnce&&) noexcept {}
    TBuiltOnce& operator=(TBuiltOnce&&) = delete;
    template <class F>
    const T& Get(F&& build) const {
      std::call_once(Once_, [&] { Value_ = build(); });
      return Value_;
    }

   private:
    mutable std::once_flag Once_;
    mutable T Value_;
  };
  TBuiltOnce<std::vector<TStreamStep>> StreamPlan_;
  TBuiltOnce<std::vector<TStreamStep>> BlockPlan_;
  TBuiltOnce<std::vector<const TPropInfo*>> AllProperties_;
};

// Declares the class reference of a class.
#define VELQUIN_CLASS(Name)                  \
 public:                                     \
  static const TVelquinClass& StaticClass(); \
  const TVelquinClass& ClassType() const override;

#define VELQUIN_CLASS_IMPL(Name) \
  const TVelquinClass& Name::ClassType() const { return StaticClass(); }

class TVelquinClassRTTI {
 public:
  explicit TVelquinClassRTTI(const TVelquinClass& cls);
  const TVelquinClass& ClassRef() const { return Class_; }
  int32_t PropertyCount() const { return static_cast<int32_t>(Props_.size()); }
  int32_t IndexOfProperty(std::string_view name) const;
  bool HasProperty(std::string_view name) const { return IndexOfProperty(name) != -1; }
  const TPropInfo& Property(int32_t index) const;
  const std::string& PropertyName(int32_t index) const { return Property(index).Name; }
  TTypeKind PropertyKind(int32_t index) const { return Property(index).Kind; }
  TOrdType OrdinalType(int32_t index) const { return Property(index).OrdType; }
  TFloatType FloatType(int32_t index) const { return Property(index).FloatType; }
  const TVelquinClass* PropertyClass(int32_t index) const { return Property(index).PropClass; }
  bool IsWritable(int32_t index) const { return Property(index).IsWritable(); }

 private:
  const TVelquinClass& Class_;
  const std::vector<const TPropInfo*>& Props_;
};

class TVelquinInstanceRTTI {
 public:
  explicit TVelquinInstanceRTTI(TVelquinObject& object);
  const TVelquinClassRTTI& ClassRTTI() const { return ClassRTTI_; }

  int32_t GetOrdValue(int32_t index) const;
  int32_t GetOrdValue(std::string_view name) const;
  void SetOrdValue(int32_t index, int32_t value);
  void SetOrdValue(std::string_view name, int32_t value);
  std::string GetEnumText(int32_t index) const;
  std::string GetEnumText(std::string_view name) const;
  void SetEnumText(int32_t index, std::string_view text);
  void SetEnumText(std::string_view name, std::string_view text);
  std::string GetSetText(int32_t index, bool brackets = false) const;
  std::string GetSetText(std::string_view name, bool brackets = false) const;
  void SetSetText(int32_t index, std::string_view text);
  void SetSetText(std::string_view name, std::string_view text);
  long double GetFloatValue(int32_t index) const;
  long double GetFloatValue(std::string_view name) const;
  void SetFloatValue(int32_t index, long double value);
  void SetFloatValue(std::string_view name, long double value);
  std::string GetStrValue(int32_t index) const;
  std::string GetStrValue(std::string_view name) const;
  void SetStrValue(int32_t index, std::string value);
  void SetStrValue(std::string_view name, std::string value);
  TVelquinObject* GetObjectValue(int32_t index) const;
  TVelquinObject* GetObjectValue(std::string_view name) const;
  void SetObjectValue(int32_t index, TVelquinObject* value, bool freeOld);
  void SetObjectValue(std::string_view name, TVelquinObject* value, bool freeOld);
  int64_t GetInt64Value(int32_t index) const;
  int64_t GetInt64Value(std::string_view name) const;
  void SetInt64Value(int32_t index, int64_t value);
  void SetInt64Value(std::string_view name, int64_t value);

  // The property by name, ignoring letter case; EPropertyError if missing.
  const TPropInfo& Find(std::string_view name) const;

 private:
  TVelquinObject& Object_;
  TVelquinClassRTTI ClassRTTI_;
};

// Enumeration identifier and set text helpers used by the stream and the RTTI.
std::string EnumToText(const TEnumInfo& info, int32_t value);
int32_t TextToEnum(const TEnumInfo& info, std::string_view text);  // EPropertyConvertError
std::string SetToText(const TEnumInfo& info, uint32_t value, bool brackets);
uint32_t TextToSet(const TEnumInfo& info, std::string_view text);  // EPropertyConvertError

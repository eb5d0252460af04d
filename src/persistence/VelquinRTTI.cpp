/*
 * Provides the runtime type information used by streaming and by access to properties by name.
 * Enumeration and set values convert between ordinals, or bit masks of up to 32 members, and their
 * member names. A class reference flattens its inherited and own property tables into one list.
 * From a sample object it derives a stream plan of field offsets and copy operations, which a
 * block plan merges into contiguous byte runs. Instance access looks a property up by name,
 * ignoring ASCII case, and calls its getter or setter. An index is first turned into that
 * property's name, and a missing property or accessor raises EPropertyError.
 */
#include "persistence/VelquinRTTI.h"

#include "persistence/VelquinClasses.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinStrUtils.h"

namespace {
// Shared by TextToEnum and TextToSet: any member name that cannot be resolved ends in
// EPropertyConvertError.
[[noreturn]] void ConvertError(std::string_view text) {
  throw EPropertyConvertError(VelquinFormat(VelquinMessages::InvalidPropertyElement, {text}));
}
}  // namespace

// Index 0 is False and 1 is True. FieldOp recognizes booleans by this object's address, so a
// property must point at this very instance.
const TEnumInfo BooleanEnumInfo{{"False", "True"}};

// The first match wins. Example: for "true" the exact pass fails, and the case-insensitive pass
// returns 1.
int TEnumInfo::IndexOf(std::string_view name) const {
  // Streams nearly always hold the identifiers as declared.
  for (size_t i = 0; i < Names.size(); ++i) {
    if (Names[i] == name) return static_cast<int>(i);
  }
  for (size_t i = 0; i < Names.size(); ++i) {
    if (SameTextAscii(Names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

bool TPropInfo::IsWritable() const {
  switch (Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
      // Integer, char, enumeration and set properties all write through the ordinal setter. Kinds
      // not listed are never writable.
      return static_cast<bool>(SetOrd);
    case TTypeKind::tkInt64:
      return static_cast<bool>(SetInt64);
    case TTypeKind::tkFloat:
      return static_cast<bool>(SetFloat);
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
      return static_cast<bool>(SetStr);
    case TTypeKind::tkClass:
      return static_cast<bool>(SetObject);
    default:
      return false;
  }
}

bool TVelquinClass::InheritsFrom(const TVelquinClass& other) const {
  // Classes are compared by address, and a class inherits from itself.
  for (const TVelquinClass* c = this; c; c = c->Parent) {
    if (c == &other) return true;
  }
  return false;
}

const std::vector<const TPropInfo*>& TVelquinClass::Properties() const {
  // Class references are built once during start-up and never change, so the
  // flattened table is computed on first use and kept.
  return AllProperties_.Get([this] {
    std::vector<const TPropInfo*> all;
    // The parent's properties come first, so an inherited property has the same index in every
    // subclass.
    if (Parent) all = Parent->Properties();
    for (const TPropInfo& p : OwnProperties) all.push_back(&p);
    return all;
  });
}

namespace {
// How a property held in a plain field streams without its accessors.
TVelquinClass::TStreamOp FieldOp(const TPropInfo& p) {
  using Op = TVelquinClass::TStreamOp;
  switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
      switch (p.OrdType) {
        case TOrdType::otSByte:
        case TOrdType::otUByte:
          // A copy op is chosen only when the field size equals the ordinal width. A word ordinal
          // held in a 4-byte field falls back to Accessor.
          return p.FieldSize == 1 ? Op::Copy1 : Op::Accessor;
        case TOrdType::otSWord:
        case TOrdType::otUWord:
          return p.FieldSize == 2 ? Op::Copy2 : Op::Accessor;
        case TOrdType::otSLong:
        case TOrdType::otULong:
          return p.FieldSize == 4 ? Op::Copy4 : Op::Accessor;
      }
      return Op::Accessor;
    case TTypeKind::tkInt64:
      return p.FieldSize == 8 ? Op::Copy8 : Op::Accessor;
    case TTypeKind::tkEnumeration:
      // Other enumerations are copied only from a 4-byte field.
      if (p.EnumInfo == &BooleanEnumInfo && p.FieldSize == 1) return Op::Boolean;
      return p.FieldSize == 4 ? Op::Enumeration : Op::Accessor;
    case TTypeKind::tkFloat:
      // Single and double fields hold exactly the stream's bytes.
      if (p.FloatType == TFloatType::ftSingle && p.FieldSize == 4) return Op::Copy4;
      if (p.FloatType == TFloatType::ftDouble && p.FieldSize == 8) return Op::Copy8;
      return Op::Accessor;
    case TTypeKind::tkLString:
      // String kinds get their string op whatever the field size is.
      return Op::String;
    case TTypeKind::tkString:
      return Op::ShortString;
    default:
      return Op::Accessor;
  }
}
}  // namespace

const std::vector<TVelquinClass::TStreamStep>& TVelquinClass::StreamPlan(
    const TVelquinObject& sample) const {
  // The plan is built from the first sample and cached, so later samples are ignored.
  return StreamPlan_.Get([&] {
    // Every complete object of one class has the same layout, so offsets
    // measured on one object hold for all objects of exactly this class.
    const char* base = reinterpret_cast<const char*>(&sample);
    std::vector<TStreamStep> plan;
    for (const TPropInfo* p : Properties()) {
      std::ptrdiff_t offset = -1;
      if (p->FieldAddress && p->FieldSize > 0) {
        offset =
            static_cast<const char*>(p->FieldAddress(const_cast<TVelquinObject&>(sample))) - base;
      }
      // An offset of -1 marks a property without a field address or with size 0, and such a
      // property always streams through its accessors.
      plan.push_back({p, offset, offset < 0 ? TStreamOp::Accessor : FieldOp(*p)});
    }
    return plan;
  });
}

namespace {
uint32_t CopyWidth(TVelquinClass::TStreamOp op) {
  using Op = TVelquinClass::TStreamOp;
  switch (op) {
    case Op::Copy1:
      return 1;
    case Op::Copy2:
      return 2;
    case Op::Copy4:
      return 4;
    case Op::Copy8:
      return 8;
    default:
      // Zero marks every non-copy op, which BlockPlan passes through unchanged.
      return 0;
  }
}
}  // namespace

const std::vector<TVelquinClass::TStreamStep>& TVelquinClass::BlockPlan(
    const TVelquinObject& sample) const {
  return BlockPlan_.Get([&] {
    std::vector<TStreamStep> plan;
    for (const TStreamStep& step : StreamPlan(sample)) {
      const uint32_t width = CopyWidth(step.Op);
      // Example: Copy4 at offset 8 and Copy4 at 12 become one block at 8 of size 8. A following
      // Copy2 at 20 starts a new block.
      if (width > 0) {
        // Joined to the step before when the field starts where that one's
        // bytes end: the stream has no gaps, so neither may the fields.
        if (!plan.empty() && plan.back().Op == TStreamOp::CopyBlock &&
            plan.back().Offset + static_cast<std::ptrdiff_t>(plan.back().Size) == step.Offset) {
          plan.back().Size += width;
          continue;
        }
        plan.push_back({step.Prop, step.Offset, TStreamOp::CopyBlock, width});
        continue;
      }
      // A non-copy step ends the current run, because the next copy no longer finds a CopyBlock at
      // the back.
      plan.push_back(step);
    }
    return plan;
  });
}

TVelquinClassRTTI::TVelquinClassRTTI(const TVelquinClass& cls)
    : Class_(cls), Props_(cls.Properties()) {}

int32_t TVelquinClassRTTI::IndexOfProperty(std::string_view name) const {
  for (size_t i = 0; i < Props_.size(); ++i) {
    // Unlike TEnumInfo::IndexOf there is no exact pass: the first name equal ignoring ASCII case
    // wins.
    if (SameTextAscii(Props_[i]->Name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

const TPropInfo& TVelquinClassRTTI::Property(int32_t index) const {
  // The range check runs before the vector is indexed.
  if (index < 0 || index >= PropertyCount()) {
    throw EVelquinRTTIError("Eigenschaft wurde nicht gefunden.");
  }
  return *Props_[static_cast<size_t>(index)];
}

std::string EnumToText(const TEnumInfo& info, int32_t value) {
  // Out-of-range ordinals come out as a number. With two names, 7 gives "7", which TextToEnum does
  // not accept back unless a member is named "7".
  if (value < 0 || static_cast<size_t>(value) >= info.Names.size()) return std::to_string(value);
  return info.Names[static_cast<size_t>(value)];
}

int32_t TextToEnum(const TEnumInfo& info, std::string_view text) {
  int index = info.IndexOf(text);
  if (index < 0) ConvertError(text);
  return index;
}

std::string SetToText(const TEnumInfo& info, uint32_t value, bool brackets) {
  std::string out;
  // Only the first 32 names can map to bits. Example: with names A, B, C, the value 5 gives "A,C",
  // or "[A,C]" with brackets.
  for (size_t i = 0; i < info.Names.size() && i < 32; ++i) {
    if (value & (1u << i)) {
      if (!out.empty()) out.push_back(',');
      out += info.Names[i];
    }
  }
  return brackets ? "[" + out + "]" : out;
}

uint32_t TextToSet(const TEnumInfo& info, std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  // At most one leading bracket and one trailing bracket are removed, each independently of the
  // other.
  if (start < end && text[start] == '[') ++start;
  if (end > start && text[end - 1] == ']') --end;
  uint32_t result = 0;
  size_t i = start;
  while (i < end) {
    while (i < end && (text[i] == ',' || text[i] == ' ')) ++i;
    size_t j = i;
    while (j < end && text[j] != ',' && text[j] != ' ') ++j;
    if (j > i) {
      std::string_view name = text.substr(i, j - i);
      int index = info.IndexOf(name);
      // A member past bit 31 cannot be represented and is reported like an unknown name.
      if (index < 0 || index >= 32) ConvertError(name);
      // OR-ing makes a repeated name harmless.
      result |= 1u << index;
    }
    i = j;
  }
  return result;
}

TVelquinInstanceRTTI::TVelquinInstanceRTTI(TVelquinObject& object)
    : Object_(object), ClassRTTI_(object.ClassType()) {}

const TPropInfo& TVelquinInstanceRTTI::Find(std::string_view name) const {
  int32_t index = ClassRTTI_.IndexOfProperty(name);
  if (index < 0) {
    // The message carries the name exactly as the caller passed it.
    throw EPropertyError(VelquinFormat("Eigenschaft %s existiert nicht.", {name}));
  }
  return ClassRTTI_.Property(index);
}

namespace {
template <class F>
const F& Require(const F& accessor, const TPropInfo& p) {
  // A missing getter or setter is reported with the same message as a missing property.
  if (!accessor) {
    throw EPropertyError(VelquinFormat("Eigenschaft %s existiert nicht.", {p.Name}));
  }
  return accessor;
}
}  // namespace

// The forms by index look the name up and use the forms by name.
#define VELQUIN_BY_INDEX_GET(Type, Fn)                           \
  Type TVelquinInstanceRTTI::Fn(int32_t index) const {           \
    return Fn(std::string_view(ClassRTTI_.PropertyName(index))); \
  }

// By-index forms resolve the name and then search again by name, so if two names are equal
// ignoring case, the first one is used.
VELQUIN_BY_INDEX_GET(int32_t, GetOrdValue)
VELQUIN_BY_INDEX_GET(std::string, GetEnumText)
VELQUIN_BY_INDEX_GET(long double, GetFloatValue)
VELQUIN_BY_INDEX_GET(std::string, GetStrValue)
VELQUIN_BY_INDEX_GET(TVelquinObject*, GetObjectValue)
VELQUIN_BY_INDEX_GET(int64_t, GetInt64Value)

int32_t TVelquinInstanceRTTI::GetOrdValue(std::string_view name) const {
  const TPropInfo& p = Find(name);
  return Require(p.GetOrd, p)(Object_);
}
void TVelquinInstanceRTTI::SetOrdValue(int32_t index, int32_t value) {
  SetOrdValue(std::string_view(ClassRTTI_.PropertyName(index)), value);
}
void TVelquinInstanceRTTI::SetOrdValue(std::string_view name, int32_t value) {
  const TPropInfo& p = Find(name);
  Require(p.SetOrd, p)(Object_, value);
}

std::string TVelquinInstanceRTTI::GetEnumText(std::string_view name) const {
  const TPropInfo& p = Find(name);
  // Both the enumeration info and the ordinal getter must exist before any text is produced.
  return EnumToText(*Require(p.EnumInfo, p), Require(p.GetOrd, p)(Object_));
}
void TVelquinInstanceRTTI::SetEnumText(int32_t index, std::string_view text) {
  SetEnumText(std::string_view(ClassRTTI_.PropertyName(index)), text);
}
void TVelquinInstanceRTTI::SetEnumText(std::string_view name, std::string_view text) {
  const TPropInfo& p = Find(name);
  // TextToEnum throws before the setter runs, so an unknown name leaves the object unchanged.
  Require(p.SetOrd, p)(Object_, TextToEnum(*Require(p.EnumInfo, p), text));
}

std::string TVelquinInstanceRTTI::GetSetText(int32_t index, bool brackets) const {
  return GetSetText(std::string_view(ClassRTTI_.PropertyName(index)), brackets);
}
std::string TVelquinInstanceRTTI::GetSetText(std::string_view name, bool brackets) const {
  const TPropInfo& p = Find(name);
  // The ordinal is read as an unsigned bit mask, so bit 31 keeps its member even when the getter
  // returns a negative number.
  return SetToText(*Require(p.EnumInfo, p), static_cast<uint32_t>(Require(p.GetOrd, p)(Object_)),
                   brackets);
}
void TVelquinInstanceRTTI::SetSetText(int32_t index, std::string_view text) {
  SetSetText(std::string_view(ClassRTTI_.PropertyName(index)), text);
}
void TVelquinInstanceRTTI::SetSetText(std::string_view name, std::string_view text) {
  const TPropInfo& p = Find(name);
  // The 32-bit mask goes back through the signed ordinal setter, so bit 31 arrives as a negative
  // value.
  Require(p.SetOrd, p)(Object_, static_cast<int32_t>(TextToSet(*Require(p.EnumInfo, p), text)));
}

long double TVelquinInstanceRTTI::GetFloatValue(std::string_view name) const {
  const TPropInfo& p = Find(name);
  return Require(p.GetFloat, p)(Object_);
}
void TVelquinInstanceRTTI::SetFloatValue(int32_t index, long double value) {
  SetFloatValue(std::string_view(ClassRTTI_.PropertyName(index)), value);
}
void TVelquinInstanceRTTI::SetFloatValue(std::string_view name, long double value) {
  const TPropInfo& p = Find(name);
  // The value is passed on as long double; any narrowing to the field type is left to the setter.
  Require(p.SetFloat, p)(Object_, value);
}

std::string TVelquinInstanceRTTI::GetStrValue(std::string_view name) const {
  const TPropInfo& p = Find(name);
  return Require(p.GetStr, p)(Object_);
}
void TVelquinInstanceRTTI::SetStrValue(int32_t index, std::string value) {
  SetStrValue(std::string_view(ClassRTTI_.PropertyName(index)), std::move(value));
}
void TVelquinInstanceRTTI::SetStrValue(std::string_view name, std::string value) {
  const TPropInfo& p = Find(name);
  // The string is moved through both forms, so it is copied at most where the setter stores it.
  Require(p.SetStr, p)(Object_, std::move(value));
}

TVelquinObject* TVelquinInstanceRTTI::GetObjectValue(std::string_view name) const {
  const TPropInfo& p = Find(name);
  return Require(p.GetObject, p)(Object_);
}
void TVelquinInstanceRTTI::SetObjectValue(int32_t index, TVelquinObject* value, bool freeOld) {
  SetObjectValue(std::string_view(ClassRTTI_.PropertyName(index)), value, freeOld);
}
void TVelquinInstanceRTTI::SetObjectValue(std::string_view name, TVelquinObject* value,
                                          bool freeOld) {
  const TPropInfo& p = Find(name);
  // What freeOld does with the previous object is left to the property's setter.
  Require(p.SetObject, p)(Object_, value, freeOld);
}

int64_t TVelquinInstanceRTTI::GetInt64Value(std::string_view name) const {
  const TPropInfo& p = Find(name);
  return Require(p.GetInt64, p)(Object_);
}
void TVelquinInstanceRTTI::SetInt64Value(int32_t index, int64_t value) {
  SetInt64Value(std::string_view(ClassRTTI_.PropertyName(index)), value);
}
void TVelquinInstanceRTTI::SetInt64Value(std::string_view name, int64_t value) {
  const TPropInfo& p = Find(name);
  // 64-bit values use separate accessors from the 32-bit ordinal ones, so a tkInt64 property has
  // no ordinal form.
  Require(p.SetInt64, p)(Object_, value);
}

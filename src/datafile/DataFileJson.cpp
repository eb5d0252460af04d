#include "datafile/DataFileJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// ---- Writing ----------------------------------------------------------------

// What each Windows-1252 byte becomes inside a JSON string.
struct TEscape {
  uint8_t Length;
  char Bytes[6];
};

const std::array<TEscape, 256>& EscapeTable() {
  static const std::array<TEscape, 256> table = [] {
    std::array<TEscape, 256> t{};
    static const char* hex = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      std::string out;
      switch (b) {
        case '"':
          out = "\\\"";
          break;
        case '\\':
          out = "\\\\";
          break;
        case '\n':
          out = "\\n";
          break;
        case '\r':
          out = "\\r";
          break;
        case '\t':
          out = "\\t";
          break;
        default:
          if (b < 0x20) {
            out = std::string("\\u00") + hex[b >> 4] + hex[b & 15];
          } else if (b < 0x80) {
            out = std::string(1, static_cast<char>(b));
          } else {
            const char ch = static_cast<char>(b);
            out = Cp1252ToUtf8(std::string_view(&ch, 1));
          }
      }
      t[static_cast<size_t>(b)].Length = static_cast<uint8_t>(out.size());
      std::memcpy(t[static_cast<size_t>(b)].Bytes, out.data(), out.size());
    }
    return t;
  }();
  return table;
}

// The integers -1 to 99 as text, at their value plus one.
struct TSmall {
  char Bytes[2];
  uint8_t Length;
};

constexpr std::array<TSmall, 101> SmallIntegers = [] {
  std::array<TSmall, 101> t{};
  t[0] = {{'-', '1'}, 2};
  for (int v = 0; v <= 99; ++v) {
    TSmall& small = t[static_cast<size_t>(v + 1)];
    if (v < 10) {
      small = {{static_cast<char>('0' + v), ' '}, 1};
    } else {
      small = {{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, 2};
    }
  }
  return t;
}();

// Writes into a block of its own and hands full blocks to the sink; every
// value makes sure of its room first, so that the writing itself is plain
// stores.
class TJsonWriter {
 public:
  explicit TJsonWriter(const std::function<void(std::string_view)>& sink)
      : Sink_(sink),
        Buffer_(new char[Capacity_]),
        Cur_(Buffer_.get()),
        End_(Buffer_.get() + Capacity_) {}

  void Finish() { Flush(); }

  void Room(size_t n) {
    if (static_cast<size_t>(End_ - Cur_) < n) MakeRoom(n);
  }
  void Put(char c) {
    Room(1);
    *Cur_++ = c;
  }
  void Put(std::string_view text) {
    Room(text.size());
    std::memcpy(Cur_, text.data(), text.size());
    Cur_ += text.size();
  }

  void Indent(int depth) {
    const auto n = static_cast<size_t>(depth) * 2;
    Room(n + 1);
    *Cur_++ = '\n';
    std::memset(Cur_, ' ', n);
    Cur_ += n;
  }

  void String(std::string_view cp1252) {
    // The longest form of a byte is six characters.
    Room(cp1252.size() * 6 + 2);
    if (cp1252.empty()) {  // most texts of a file
      std::memcpy(Cur_, "\"\"", 2);
      Cur_ += 2;
      return;
    }
    const std::array<TEscape, 256>& table = Escapes_;
    char* out = Cur_;
    *out++ = '"';
    // Every byte through the table, plain ones too: a store of six and a
    // step of one cost less than telling them apart.
    for (char ch : cp1252) {
      const TEscape& e = table[static_cast<unsigned char>(ch)];
      std::memcpy(out, e.Bytes, 6);
      out += e.Length;
    }
    *out++ = '"';
    Cur_ = out;
  }

  template <class T>
  void Number(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) {
        Put("\"NaN\"");
        return;
      }
      if (std::isinf(value)) {
        Put(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
        return;
      }
    }
    Room(400);
    char* end = Cur_ + 400;
    std::to_chars_result res;
    if constexpr (std::is_floating_point_v<T>) {
      // Plain decimals where they stay short, so that dates and grades read
      // naturally; "-0.0" keeps the sign of a negative zero through parsers
      // that read "-0" as the integer 0.
      T magnitude = std::fabs(value);
      if (value == 0 && std::signbit(value)) {
        Put("-0.0");
        return;
      }
      if (magnitude == 0 || (magnitude >= T(1e-4) && magnitude < T(1e15))) {
        // Whole numbers the type holds exactly (dates, most grades) are
        // their digits in fixed form; integer formatting gives the same.
        constexpr T Exact = std::is_same_v<T, float> ? T(1 << 24) : T(int64_t{1} << 53);
        if (magnitude < Exact && value == std::trunc(value)) {
          Cur_ = Integer(Cur_, static_cast<int64_t>(value));
          return;
        }
        res = std::to_chars(Cur_, end, value, std::chars_format::fixed);
      } else {
        res = std::to_chars(Cur_, end, value);
      }
    } else {
      Cur_ = Integer(Cur_, value);
      return;
    }
    Cur_ = res.ptr;
  }

  void Key(std::string_view name, int depth, bool first) {
    const auto n = static_cast<size_t>(depth) * 2;
    Room(n + name.size() + 6);
    if (!first) *Cur_++ = ',';
    *Cur_++ = '\n';
    std::memset(Cur_, ' ', n);
    Cur_ += n;
    *Cur_++ = '"';
    std::memcpy(Cur_, name.data(), name.size());
    Cur_ += name.size();
    std::memcpy(Cur_, "\": ", 3);
    Cur_ += 3;
  }

  void Property(TVelquinObject& object, const TPropInfo& p, int depth) {
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
        if (p.OrdType == TOrdType::otULong) {
          Number(static_cast<uint32_t>(p.GetOrd(object)));
        } else {
          Number(p.GetOrd(object));
        }
        break;
      case TTypeKind::tkInt64:
        Number(p.GetInt64(object));
        break;
      case TTypeKind::tkEnumeration:
        if (p.EnumInfo == &BooleanEnumInfo) {
          Put(p.GetOrd(object) ? std::string_view("true") : std::string_view("false"));
        } else {
          String(EnumToText(*p.EnumInfo, p.GetOrd(object)));
        }
        break;
      case TTypeKind::tkSet:
        String(SetToText(*p.EnumInfo, static_cast<uint32_t>(p.GetOrd(object)), false));
        break;
      case TTypeKind::tkFloat:
        if (p.FloatType == TFloatType::ftSingle) {
          Number(static_cast<float>(p.GetFloat(object)));
        } else {
          Number(static_cast<double>(p.GetFloat(object)));
        }
        break;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        String(p.GetStr(object));
        break;
      case TTypeKind::tkClass:
        Value(p.GetObject(object), depth);
        break;
      default:
        Put("null");
    }
  }

  void Value(TVelquinObject* object, int depth) {
    if (!object) {
      Put("null");
      return;
    }
    const TLayout& layout = LayoutFor(*object, depth);
    switch (layout.Shape) {
      case TShape::Object:
        Object(*object, layout);
        return;
      case TShape::ArrayList: {
        // Its elements as they lie, without a checked virtual call for each.
        auto elements = dynamic_cast<TVelquinArrayList&>(*object).Elements();
        List(
            elements.size(), [&elements](size_t i) { return elements[i]; }, depth);
        return;
      }
      case TShape::List: {
        auto& list = dynamic_cast<TVelquinAbstractList&>(*object);
        List(
            static_cast<size_t>(std::max(list.Count(), 0)),
            [&list](size_t i) { return list.GetItem(static_cast<int32_t>(i)); }, depth);
        return;
      }
    }
  }

 private:
  // How the objects of one type are written at one depth, worked out from
  // the first such object so that the others cost no type test, no lookup
  // of their properties and no making of keys.
  enum class TShape : uint8_t { Object, ArrayList, List };
  enum class TWrite : uint8_t { Int32, UInt32, Boolean, Single, Double, Text, Accessor };
  static constexpr size_t KeyBlock = 32;
  // One cache line per property: the key with its separator and
  // indentation, padded with spaces and copied whole (the buffer has room
  // beyond it), and how to write the value.
  struct alignas(64) TStep {
    char Key[KeyBlock];
    std::ptrdiff_t Offset;
    const TPropInfo* Prop;
    uint32_t KeyLength;
    uint32_t LongKeyStart;  // in TLayout::LongKeys, for keys beyond a block
    // Room for the keys and integers or truth values of the steps after
    // this one.
    uint32_t Rest;
    TWrite Write;
  };
  struct TLayout {
    const std::type_info* Type;
    int Depth;
    TShape Shape;
    std::vector<TStep> Steps;
    std::string LongKeys;
    size_t Room = 0;  // for every key and integer or truth value
  };

  static TWrite WriteOf(const TVelquinClass::TStreamStep& step) {
    if (step.Offset < 0) return TWrite::Accessor;
    const TPropInfo& p = *step.Prop;
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
        if (p.FieldSize != 4) return TWrite::Accessor;
        return p.OrdType == TOrdType::otULong ? TWrite::UInt32 : TWrite::Int32;
      case TTypeKind::tkEnumeration:
        return p.EnumInfo == &BooleanEnumInfo && p.FieldSize == 1 ? TWrite::Boolean
                                                                  : TWrite::Accessor;
      case TTypeKind::tkFloat:
        if (p.FloatType == TFloatType::ftSingle && p.FieldSize == sizeof(float)) {
          return TWrite::Single;
        }
        if (p.FloatType == TFloatType::ftDouble && p.FieldSize == sizeof(double)) {
          return TWrite::Double;
        }
        return TWrite::Accessor;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        return TWrite::Text;
      default:
        return TWrite::Accessor;
    }
  }

  const TLayout& LayoutFor(TVelquinObject& object, int depth) {
    const std::type_info* type = &typeid(object);
    if (Last_ && Last_->Type == type && Last_->Depth == depth) return *Last_;
    for (const auto& l : Layouts_) {
      if (l->Type == type && l->Depth == depth) return *(Last_ = l.get());
    }
    auto& l = *Layouts_.emplace_back(
        std::make_unique<TLayout>(TLayout{type, depth, TShape::Object, {}, {}}));
    Last_ = &l;
    if (dynamic_cast<TVelquinArrayList*>(&object)) {
      l.Shape = TShape::ArrayList;
      return l;
    }
    if (dynamic_cast<TVelquinAbstractList*>(&object)) {
      l.Shape = TShape::List;
      return l;
    }
    const auto& plan = object.ClassType().StreamPlan(object);
    for (size_t i = 0; i < plan.size(); ++i) {
      std::string prefix = i ? ",\n" : "\n";
      prefix.append(static_cast<size_t>(depth + 1) * 2, ' ');
      prefix += "\"" + plan[i].Prop->Name + "\": ";
      TStep step{};
      std::memset(step.Key, ' ', KeyBlock);
      std::memcpy(step.Key, prefix.data(), std::min(prefix.size(), KeyBlock));
      // Values read through their accessors do not look at the field.
      step.Offset = std::max<std::ptrdiff_t>(plan[i].Offset, 0);
      step.Prop = plan[i].Prop;
      step.KeyLength = static_cast<uint32_t>(prefix.size());
      step.LongKeyStart = static_cast<uint32_t>(l.LongKeys.size());
      step.Write = WriteOf(plan[i]);
      if (prefix.size() > KeyBlock) l.LongKeys += prefix;
      l.Steps.push_back(step);
    }
    for (auto step = l.Steps.rbegin(); step != l.Steps.rend(); ++step) {
      step->Rest = static_cast<uint32_t>(l.Room);
      l.Room += std::max<size_t>(step->KeyLength, KeyBlock) + 24;
    }
    return l;
  }

  void Object(TVelquinObject& object, const TLayout& layout) {
    Put('{');
    const char* base = reinterpret_cast<const char*>(&object);
    // Kept in locals: the compiler cannot tell the buffer's bytes from the
    // writer's own members.
    // Room made once for what needs no more than its key and 24 bytes;
    // a longer value makes its own room and room again for the steps left.
    Room(layout.Room);
    char* out = Cur_;
    for (const TStep& step : layout.Steps) {
      if (step.KeyLength <= KeyBlock) {
        std::memcpy(out, step.Key, KeyBlock);
      } else {
        std::memcpy(out, layout.LongKeys.data() + step.LongKeyStart, step.KeyLength);
      }
      out += step.KeyLength;
      const char* field = base + step.Offset;
      switch (step.Write) {
        case TWrite::Int32: {
          int32_t v;
          std::memcpy(&v, field, sizeof v);
          out = Integer(out, v);
          continue;
        }
        case TWrite::UInt32: {
          uint32_t v;
          std::memcpy(&v, field, sizeof v);
          out = Integer(out, v);
          continue;
        }
        case TWrite::Boolean:
          // Both spellings as five bytes; "true" keeps four of them.
          std::memcpy(out, *field ? "true " : "false", 5);
          out += *field ? 4 : 5;
          continue;
        case TWrite::Text:
          if (reinterpret_cast<const std::string*>(field)->empty()) {
            std::memcpy(out, "\"\"", 2);
            out += 2;
            continue;
          }
          break;
        default:
          break;
      }
      Cur_ = out;
      switch (step.Write) {
        case TWrite::Single: {
          float v;
          std::memcpy(&v, field, sizeof v);
          Number(v);
          break;
        }
        case TWrite::Double: {
          double v;
          std::memcpy(&v, field, sizeof v);
          Number(v);
          break;
        }
        case TWrite::Text:
          String(*reinterpret_cast<const std::string*>(field));
          break;
        default:
          Property(object, *step.Prop, layout.Depth + 1);
      }
      Room(step.Rest);
      out = Cur_;
    }
    Cur_ = out;
    Indent(layout.Depth);
    Put('}');
  }

  template <class TElement>
  void List(size_t count, const TElement& element, int depth) {
    Put('[');
    for (size_t i = 0; i < count; ++i) {
      if (i) Put(',');
      Indent(depth + 1);
      Value(element(i), depth + 1);
    }
    if (count) Indent(depth);
    Put(']');
  }

  // Most numbers of a file are small: their digits without the general
  // conversion. The caller has made room for twenty-one characters.
  template <class T>
  static char* Integer(char* out, T value) {
    // -1 (the files' "none") to 99 from a table: grades and counts vary
    // from course to course, and a branch on their number of digits would
    // be mistaken about as often as not.
    const uint64_t index = static_cast<uint64_t>(value) + 1;  // -1 wraps to 0
    if (index <= 100) {
      const TSmall& small = SmallIntegers[index];
      std::memcpy(out, small.Bytes, 2);
      return out + small.Length;
    }
    using U = std::make_unsigned_t<T>;
    U magnitude = static_cast<U>(value);
    if constexpr (std::is_signed_v<T>) {
      if (value < 0) {
        *out++ = '-';
        magnitude = static_cast<U>(U{0} - magnitude);
      }
    }
    if (magnitude < 10) {
      *out = static_cast<char>('0' + magnitude);
      return out + 1;
    }
    if (magnitude < 100) {
      out[0] = static_cast<char>('0' + magnitude / 10);
      out[1] = static_cast<char>('0' + magnitude % 10);
      return out + 2;
    }
    return std::to_chars(out, out + 20, magnitude).ptr;
  }

  [[gnu::noinline]] void MakeRoom(size_t n) {
    Flush();
    if (n > Capacity_) {
      Capacity_ = n;
      Buffer_.reset(new char[Capacity_]);
      Cur_ = Buffer_.get();
      End_ = Cur_ + Capacity_;
    }
  }
  void Flush() {
    if (Cur_ != Buffer_.get()) Sink_(std::string_view(Buffer_.get(), Cur_ - Buffer_.get()));
    Cur_ = Buffer_.get();
  }

  // A few types at a few depths.
  std::vector<std::unique_ptr<TLayout>> Layouts_;
  const TLayout* Last_ = nullptr;
  const std::function<void(std::string_view)>& Sink_;
  // Looked up once: the table's guard would cost a check per text.
  const std::array<TEscape, 256>& Escapes_ = EscapeTable();
  size_t Capacity_ = size_t{256} << 10;
  std::unique_ptr<char[]> Buffer_;
  char* Cur_;
  char* End_;
};

// ---- Reading ----------------------------------------------------------------

using Json = nlohmann::json;

// A failure found in the values; reported only once the whole document has
// been read, since a document that is malformed or nested too deep is
// reported as such first.
struct TValueError {
  std::string Message;
};

[[noreturn]] void Invalid(const std::string& where) {
  throw TValueError{VelquinFormat("Ungültiger Wert für \"%s\".", {where})};
}

// One scalar of the document, as the parser hands it over.
struct TScalar {
  enum TKind { Null, Boolean, Integer, Unsigned, Float, Text } Kind = Null;
  bool B = false;
  int64_t I = 0;
  uint64_t U = 0;
  double F = 0;
  std::string_view S;
};

// Reads the document's values straight into the objects. A stack of frames
// stands for the objects and arrays open at the moment; where a value goes
// is known from the innermost frame, and a value's name for a message is
// put together from the frames only when it is needed.
class TJsonFiller final : public nlohmann::json_sax<Json> {
 public:
  explicit TJsonFiller(TGradeluxDatei& file) : File_(file) {}

  // What ended the document early, if anything; value errors come after.
  enum class TStop { None, TooDeep, OutOfRange, Malformed, Other };
  TStop Stop = TStop::None;
  size_t StopByte = 0;
  std::optional<std::string> ValueError;

  bool null() override { return Scalar(TScalar{}); }
  bool boolean(bool value) override {
    TScalar s;
    s.Kind = TScalar::Boolean;
    s.B = value;
    return Scalar(s);
  }
  bool number_integer(number_integer_t value) override {
    TScalar s;
    s.Kind = TScalar::Integer;
    s.I = value;
    return Scalar(s);
  }
  bool number_unsigned(number_unsigned_t value) override {
    TScalar s;
    s.Kind = TScalar::Unsigned;
    s.U = value;
    return Scalar(s);
  }
  bool number_float(number_float_t value, const string_t&) override {
    TScalar s;
    s.Kind = TScalar::Float;
    s.F = value;
    return Scalar(s);
  }
  bool string(string_t& value) override { return Text(value); }
  bool Text(std::string_view value) {
    TScalar s;
    s.Kind = TScalar::Text;
    s.S = value;
    return Scalar(s);
  }
  bool binary(binary_t&) override { return Scalar(TScalar{}); }

  bool start_object(std::size_t) override { return Open(false); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override { return Key(name); }
  bool Key(std::string_view name) {
    if (Skipping() || SkipDepth_ > 0) return true;
    TFrame& f = Frames_.back();
    try {
      switch (f.Kind) {
        case TFrame::Object:
          FindProperty(f, name);
          f.Special = 0;
          if (!f.Prop && f.IsRoot) {
            // The root's own parts beside its properties.
            if (name == "ColumnSettings") f.Special = 1;
            if (name == "Settings") f.Special = 2;
          }
          break;
        case TFrame::Column:
          f.Special = name == "Visible" ? 1 : name == "Caption" ? 2 : 0;
          break;
        case TFrame::Flags: {
          f.Special = -1;
          for (size_t i = 0; i < SettingFlagCount; ++i) {
            if (name == SettingFlagNames[i]) f.Special = static_cast<int>(i);
          }
          break;
        }
        default:
          break;
      }
    } catch (const TValueError& e) {
      return Fail(e);
    }
    return true;
  }

  // The name of the property an object's next key most likely has (the one
  // after the last in declaration order); empty where no such guess holds.
  std::string_view ExpectedKey() const {
    if (Skipping() || SkipDepth_ > 0 || Frames_.empty()) return {};
    const TFrame& f = Frames_.back();
    if (f.Kind != TFrame::Object || f.NextProp >= f.Props->size()) return {};
    return (*f.Props)[f.NextProp]->Name;
  }
  // The key just read is the one ExpectedKey() named.
  void ExpectedKeyRead() {
    TFrame& f = Frames_.back();
    Select(f, f.NextProp);
    f.Special = 0;
  }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (Stop == TStop::None) {
      if (dynamic_cast<const nlohmann::detail::out_of_range*>(&error)) {
        Stop = TStop::OutOfRange;
      } else if (auto* parse = dynamic_cast<const nlohmann::detail::parse_error*>(&error)) {
        Stop = TStop::Malformed;
        StopByte = parse->byte;
      } else {
        Stop = TStop::Other;
      }
    }
    return false;
  }

 private:
  struct TFrame {
    enum TKind { Object, List, Columns, Column, Flags } Kind = Object;
    bool IsRoot = false;
    // Object: the object filled; List: the collection.
    TVelquinObject* Target = nullptr;
    // Made for this frame and handed to the parent frame when it closes.
    TVelquinOwned<TVelquinPersistent> Made;
    const std::vector<const TPropInfo*>* Props = nullptr;
    // Object: how the class's properties are stored, one step per property.
    const TVelquinClass::TStreamStep* Steps = nullptr;
    // Object: the property whose value comes next (nil: none or unknown)
    // and its step; the next property in declaration order is tried first.
    const TPropInfo* Prop = nullptr;
    const TVelquinClass::TStreamStep* Step = nullptr;
    size_t NextProp = 0;
    // The root: 1 ColumnSettings, 2 Settings next; Column: 1 Visible,
    // 2 Caption; Flags: the flag's index, -1 for an unknown name.
    int Special = 0;
    // List and Columns: the index of the next element.
    size_t Index = 0;
  };

  void Select(TFrame& f, size_t i) {
    f.Prop = (*f.Props)[i];
    f.Step = f.Steps + i;
    f.NextProp = i + 1;
  }

  void FindProperty(TFrame& f, std::string_view name) {
    const auto& props = *f.Props;
    // Documents list the properties in declaration order.
    if (f.NextProp < props.size() && props[f.NextProp]->Name == name) {
      return Select(f, f.NextProp);
    }
    for (size_t i = 0; i < props.size(); ++i) {
      if (props[i]->Name == name) return Select(f, i);
    }
    f.Prop = nullptr;
    f.Step = nullptr;
  }

  bool Skipping() const { return ValueError.has_value(); }

  bool Fail(const TValueError& e) {
    // The rest of the document is only checked for being well formed.
    ValueError = e.Message;
    Frames_.clear();
    return true;
  }

  // The name of the value the innermost frame is at, as "A[2].B".
  std::string Where(bool withLast = true) const {
    std::string at;
    for (size_t i = 0; i < Frames_.size(); ++i) {
      const TFrame& f = Frames_[i];
      const bool last = i + 1 == Frames_.size();
      if (last && !withLast) break;
      switch (f.Kind) {
        case TFrame::Object:
          if (f.Special == 1 || f.Special == 2) {
            at += f.Special == 1 ? "ColumnSettings" : "Settings";
          } else if (f.Prop) {
            if (!at.empty()) at += '.';
            at += f.Prop->Name;
          }
          break;
        case TFrame::List:
        case TFrame::Columns:
          at += "[" + std::to_string(f.Index) + "]";
          break;
        case TFrame::Column:
          at += f.Special == 1 ? ".Visible" : ".Caption";
          break;
        case TFrame::Flags:
          at += std::string(".") + SettingFlagNames[static_cast<size_t>(f.Special)];
          break;
      }
    }
    return at;
  }

  static bool IsCollection(const TVelquinClass& cls) {
    return cls.InheritsFrom(TVelquinAbstractCollection::StaticClass());
  }

  bool Open(bool array) {
    if (Depth_ >= TVelquinObjectReader::MaxDepth) {
      Stop = TStop::TooDeep;
      return false;
    }
    ++Depth_;
    if (Skipping() || SkipDepth_ > 0) return true;
    try {
      OpenIn(array);
    } catch (const TValueError& e) {
      return Fail(e);
    }
    return true;
  }

  void PushObject(TVelquinObject* target, TVelquinOwned<TVelquinPersistent> made) {
    TFrame f;
    f.Kind = TFrame::Object;
    f.Target = target;
    f.Made = std::move(made);
    f.Props = &target->ClassType().Properties();
    f.Steps = target->ClassType().StreamPlan(*target).data();
    Frames_.push_back(std::move(f));
  }

  // A new object or collection of a class, for a value that opens with
  // "{" or "[".
  void PushMade(const TVelquinClass& cls, bool array) {
    if (!cls.Factory) Invalid(Where());
    const bool collection = IsCollection(cls);
    if (collection != array) Invalid(Where());
    TVelquinOwned<TVelquinPersistent> made(cls.Factory());
    TVelquinPersistent* target = made.get();
    if (array) {
      TFrame f;
      f.Kind = TFrame::List;
      f.Target = target;
      f.Made = std::move(made);
      Frames_.push_back(std::move(f));
    } else {
      PushObject(target, std::move(made));
    }
  }

  void OpenIn(bool array) {
    if (Frames_.empty()) {
      if (Done_ || array) Invalid("");
      TFrame f;
      f.Kind = TFrame::Object;
      f.IsRoot = true;
      f.Target = &File_;
      f.Props = &File_.ClassType().Properties();
      f.Steps = File_.ClassType().StreamPlan(File_).data();
      Frames_.push_back(std::move(f));
      return;
    }
    TFrame& f = Frames_.back();
    switch (f.Kind) {
      case TFrame::Object: {
        if (f.Special == 1) {
          if (!array) Invalid(Where());
          TFrame c;
          c.Kind = TFrame::Columns;
          Frames_.push_back(std::move(c));
          return;
        }
        if (f.Special == 2) {
          if (array) Invalid(Where());
          TFrame c;
          c.Kind = TFrame::Flags;
          Frames_.push_back(std::move(c));
          return;
        }
        const TPropInfo* p = f.Prop;
        if (!p) return SkipValue();
        if (p->Kind != TTypeKind::tkClass) {
          if (IsStreamedKind(p->Kind)) Invalid(Where());
          return SkipValue();
        }
        if (p->IsWritable()) return PushMade(*p->PropClass, array);
        TVelquinObject* current = p->GetObject(*f.Target);
        if (!current || array) Invalid(Where());
        PushObject(current, nullptr);
        return;
      }
      case TFrame::List: {
        auto* list = static_cast<TVelquinAbstractCollection*>(f.Target);
        PushMade(list->ElementClass(), array);
        return;
      }
      case TFrame::Columns: {
        if (f.Index >= ColumnSettingCount) Invalid(Where(false));
        if (array) Invalid(Where());
        TFrame c;
        c.Kind = TFrame::Column;
        c.Index = f.Index;
        Frames_.push_back(std::move(c));
        return;
      }
      case TFrame::Column:
        if (f.Special == 0) return SkipValue();
        Invalid(Where());
      case TFrame::Flags:
        if (f.Special < 0) return SkipValue();
        Invalid(Where());
    }
  }

  // An unknown key's value: everything inside it is passed over.
  void SkipValue() { SkipDepth_ = Depth_; }

  bool Close() {
    --Depth_;
    if (Skipping()) return true;
    if (SkipDepth_ > 0) {
      if (Depth_ + 1 == SkipDepth_) SkipDepth_ = 0;
      return true;
    }
    TFrame done = std::move(Frames_.back());
    Frames_.pop_back();
    if (Frames_.empty()) {
      Done_ = true;
      return true;
    }
    TFrame& parent = Frames_.back();
    try {
      switch (parent.Kind) {
        case TFrame::Object:
          if (done.Made) parent.Prop->SetObject(*parent.Target, done.Made.release(), true);
          break;
        case TFrame::List:
          static_cast<TVelquinAbstractCollection*>(parent.Target)->AddTaken(done.Made.release());
          ++parent.Index;
          break;
        case TFrame::Columns:
          ++parent.Index;
          break;
        default:
          break;
      }
    } catch (const TValueError& e) {
      return Fail(e);
    }
    return true;
  }

  static bool IsStreamedKind(TTypeKind kind) {
    switch (kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
      case TTypeKind::tkInt64:
      case TTypeKind::tkEnumeration:
      case TTypeKind::tkSet:
      case TTypeKind::tkFloat:
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
      case TTypeKind::tkClass:
        return true;
      default:
        return false;
    }
  }

  bool Scalar(const TScalar& value) {
    if (Skipping() || SkipDepth_ > 0) return true;
    try {
      ScalarIn(value);
    } catch (const TValueError& e) {
      return Fail(e);
    }
    return true;
  }

  void ScalarIn(const TScalar& value) {
    if (Frames_.empty()) Invalid("");
    TFrame& f = Frames_.back();
    switch (f.Kind) {
      case TFrame::Object:
        if (f.Special != 0) Invalid(Where());
        if (f.Prop) Apply(*f.Target, *f.Prop, *f.Step, value);
        return;
      case TFrame::List:
        if (value.Kind != TScalar::Null) Invalid(Where());
        static_cast<TVelquinAbstractCollection*>(f.Target)->AddTaken(nullptr);
        ++f.Index;
        return;
      case TFrame::Columns:
        if (f.Index >= ColumnSettingCount) Invalid(Where(false));
        Invalid(Where());
      case TFrame::Column: {
        TColumnSetting& setting = File_.ColumnSettings[f.Index];
        if (f.Special == 1) {
          if (value.Kind != TScalar::Boolean) Invalid(Where());
          setting.Visible = value.B;
        } else if (f.Special == 2) {
          setting.Caption = ToCp1252(value);
        }
        return;
      }
      case TFrame::Flags:
        if (f.Special < 0) return;
        if (value.Kind != TScalar::Boolean) Invalid(Where());
        File_.Settings[static_cast<size_t>(f.Special)] = value.B;
        return;
    }
  }

  static bool IsAscii(std::string_view text) {
    for (char ch : text) {
      if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
    return true;
  }

  std::string ToCp1252(const TScalar& value) {
    if (value.Kind != TScalar::Text) Invalid(Where());
    // Plain ASCII, by far the most text, is the same in both.
    if (IsAscii(value.S)) return std::string(value.S);
    auto text = Utf8ToCp1252(value.S);
    if (!text) {
      throw TValueError{
          VelquinFormat("Der Text für \"%s\" enthält ein Zeichen, das in der Datei nicht "
                        "gespeichert werden kann.",
                        {Where()})};
    }
    return std::move(*text);
  }

  int64_t ToInteger(const TScalar& value, int64_t min, int64_t max) {
    switch (value.Kind) {
      case TScalar::Unsigned:
        if (value.U > static_cast<uint64_t>(max)) Invalid(Where());
        return static_cast<int64_t>(value.U);
      case TScalar::Integer:
        if (value.I < min || value.I > max) Invalid(Where());
        return value.I;
      case TScalar::Float: {
        const double d = value.F;
        if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) ||
            d != std::floor(d)) {
          Invalid(Where());
        }
        return static_cast<int64_t>(d);
      }
      default:
        Invalid(Where());
    }
  }

  long double ToFloat(const TScalar& value) {
    // Floats keep their sign, also for zero: "-0.0" parses as a float.
    switch (value.Kind) {
      case TScalar::Float:
        return value.F;
      case TScalar::Unsigned:
        return static_cast<long double>(value.U);
      case TScalar::Integer:
        return static_cast<long double>(value.I);
      case TScalar::Text:
        if (value.S == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (value.S == "Infinity") return std::numeric_limits<double>::infinity();
        if (value.S == "-Infinity") return -std::numeric_limits<double>::infinity();
        break;
      default:
        break;
    }
    Invalid(Where());
  }

  // A text into a field, in place: most texts are ASCII and need no copy
  // of their own on the way.
  void AssignCp1252(std::string& field, const TScalar& value) {
    if (value.Kind == TScalar::Text && IsAscii(value.S)) {
      field.assign(value.S);
    } else {
      field = ToCp1252(value);
    }
  }

  // Values held in plain fields are stored there directly, as the binary
  // stream stores them; the rest go through the property's accessors.
  void Apply(TVelquinObject& object, const TPropInfo& p, const TVelquinClass::TStreamStep& step,
             const TScalar& value) {
    using Op = TVelquinClass::TStreamOp;
    char* const field = step.Offset < 0 ? nullptr : reinterpret_cast<char*>(&object) + step.Offset;
    auto store = [field](auto v) { std::memcpy(field, &v, sizeof v); };
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar: {
        int64_t min = 0, max = 0;
        switch (p.OrdType) {
          case TOrdType::otSByte:
            min = INT8_MIN, max = INT8_MAX;
            break;
          case TOrdType::otUByte:
            min = 0, max = UINT8_MAX;
            break;
          case TOrdType::otSWord:
            min = INT16_MIN, max = INT16_MAX;
            break;
          case TOrdType::otUWord:
            min = 0, max = UINT16_MAX;
            break;
          case TOrdType::otSLong:
            min = INT32_MIN, max = INT32_MAX;
            break;
          case TOrdType::otULong:
            min = 0, max = UINT32_MAX;
            break;
        }
        const auto v = static_cast<int32_t>(ToInteger(value, min, max));
        switch (step.Op) {
          case Op::Copy1:
            store(static_cast<uint8_t>(v));
            break;
          case Op::Copy2:
            store(static_cast<uint16_t>(v));
            break;
          case Op::Copy4:
            store(v);
            break;
          default:
            p.SetOrd(object, v);
        }
        break;
      }
      case TTypeKind::tkInt64: {
        const int64_t v = ToInteger(value, INT64_MIN, INT64_MAX);
        if (step.Op == Op::Copy8) {
          store(v);
        } else {
          p.SetInt64(object, v);
        }
        break;
      }
      case TTypeKind::tkEnumeration:
        if (p.EnumInfo == &BooleanEnumInfo) {
          if (value.Kind != TScalar::Boolean) Invalid(Where());
          if (step.Op == Op::Boolean) {
            store(value.B);
          } else {
            p.SetOrd(object, value.B ? 1 : 0);
          }
        } else {
          const int index = value.Kind == TScalar::Text && IsAscii(value.S)
                                ? p.EnumInfo->IndexOf(value.S)
                                : p.EnumInfo->IndexOf(ToCp1252(value));
          if (index < 0) Invalid(Where());
          if (step.Op == Op::Enumeration) {
            store(static_cast<int32_t>(index));
          } else {
            p.SetOrd(object, index);
          }
        }
        break;
      case TTypeKind::tkSet:
        try {
          p.SetOrd(object, static_cast<int32_t>(TextToSet(*p.EnumInfo, ToCp1252(value))));
        } catch (const EPropertyConvertError&) {
          Invalid(Where());
        }
        break;
      case TTypeKind::tkFloat: {
        const long double v = ToFloat(value);
        if (step.Op == Op::Copy4 && p.FloatType == TFloatType::ftSingle) {
          store(static_cast<float>(v));
        } else if (step.Op == Op::Copy8 && p.FloatType == TFloatType::ftDouble) {
          store(static_cast<double>(v));
        } else {
          p.SetFloat(object, v);
        }
        break;
      }
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        if (step.Op == Op::String) {
          AssignCp1252(*reinterpret_cast<std::string*>(field), value);
        } else if (step.Op == Op::ShortString) {
          auto& text = *reinterpret_cast<std::string*>(field);
          AssignCp1252(text, value);
          if (text.size() > static_cast<size_t>(p.MaxLength)) {
            text.resize(static_cast<size_t>(p.MaxLength));
          }
        } else if (p.StrField && p.Kind == TTypeKind::tkLString) {
          p.StrField(object) = ToCp1252(value);
        } else {
          p.SetStr(object, ToCp1252(value));
        }
        break;
      case TTypeKind::tkClass:
        // Objects and arrays open frames; of the scalars only null is a
        // value here, and only where the property can take it.
        if (value.Kind != TScalar::Null || !p.IsWritable()) Invalid(Where());
        p.SetObject(object, nullptr, true);
        break;
      default:
        break;
    }
  }

  TGradeluxDatei& File_;
  std::vector<TFrame> Frames_;
  int Depth_ = 0;
  // Depth at which a passed-over value opened; 0 when none is.
  int SkipDepth_ = 0;
  bool Done_ = false;
};

}  // namespace

void WriteDataFileJson(TGradeluxDatei& file, const std::function<void(std::string_view)>& sink) {
  TJsonWriter w(sink);
  w.Put('{');
  w.Key("ColumnSettings", 1, true);
  w.Put('[');
  for (size_t i = 0; i < file.ColumnSettings.size(); ++i) {
    if (i) w.Put(',');
    w.Indent(2);
    w.Put(file.ColumnSettings[i].Visible ? "{\"Visible\": true, \"Caption\": "
                                         : "{\"Visible\": false, \"Caption\": ");
    w.String(file.ColumnSettings[i].Caption);
    w.Put('}');
  }
  w.Indent(1);
  w.Put(']');
  w.Key("Settings", 1, false);
  w.Put('{');
  for (int i = 0; i < SettingFlagCount; ++i) {
    w.Key(SettingFlagNames[static_cast<size_t>(i)], 2, i == 0);
    w.Put(file.Settings[static_cast<size_t>(i)] ? "true" : "false");
  }
  w.Indent(1);
  w.Put('}');
  for (const TPropInfo* p : file.ClassType().Properties()) {
    w.Key(p->Name, 1, false);
    w.Property(file, *p, 1);
  }
  w.Indent(0);
  w.Put("}\n");
  w.Finish();
}

std::string DataFileToJson(TGradeluxDatei& file) {
  std::string out;
  WriteDataFileJson(file, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

namespace {

// Reads a document into the filler with a tokenizer of its own for what a
// data file's JSON is made of, pulling the document 256 KiB at a time and
// keeping only the token being read. nlohmann's lexer spends most of pack's
// time on bookkeeping per character; this one scans runs and hands plain
// strings over where they lie. At the first
// token it does not take as plainly valid (a fault, a surrogate escape, a
// number out of range, a byte-order mark, ...) it hands the rest of the
// document to nlohmann's parser, put into the same state by a few made-up
// characters whose events are swallowed: every fault is found and placed by
// that parser, exactly as if it had read the whole document.
class TJsonPull {
 public:
  TJsonPull(const TJsonReader& read, TJsonFiller& filler)
      : Read_(read), Filler_(filler), Buffer_(new char[Capacity_]) {}

  void Run() {
    if (Parse()) return;
    HandOver();
  }

 private:
  // Where the reading stands inside the innermost open value.
  enum class TState {
    Value,       // a value must come (at the root, after ':' or ',' in a list)
    FirstValue,  // after '[': a value or ']'
    FirstKey,    // after '{': a key or '}'
    Key,         // after ',' in an object
    Colon,       // after a key
    AfterValue,  // ',' or the closing bracket, or the end at the root
  };

  // False where the rest goes to nlohmann's parser (Mark_ at the token).
  bool Parse() {
    TState state = TState::Value;
    for (;;) {
      State_ = state;
      const int c = SkipBlanks();
      if (c < 0) return Stack_.empty() && state == TState::AfterValue;
      switch (state) {
        case TState::AfterValue:
          if (Stack_.empty()) return false;  // more after the document
          if (c == ',') {
            ++Cur_;
            state = Stack_.back() == '[' ? TState::Value : TState::Key;
            break;
          }
          if (c != (Stack_.back() == '[' ? ']' : '}')) return false;
          ++Cur_;
          Stack_.pop_back();
          if (!(c == ']' ? Filler_.end_array() : Filler_.end_object())) return Stopped();
          break;
        case TState::Colon:
          if (c != ':') return false;
          ++Cur_;
          state = TState::Value;
          break;
        case TState::FirstKey:
        case TState::Key:
          if (c == '}' && state == TState::FirstKey) {
            ++Cur_;
            Stack_.pop_back();
            if (!Filler_.end_object()) return Stopped();
            state = TState::AfterValue;
            break;
          }
          if (c != '"') return false;
          if (!ExpectedKey()) {
            if (!ScanString()) return false;
            if (!Filler_.Key(Str_)) return Stopped();
          }
          state = TState::Colon;
          // The usual ": " behind a key, taken at once.
          if (End_ - Cur_ >= 2 && Buffer_[Cur_] == ':' && Buffer_[Cur_ + 1] == ' ') {
            Cur_ += 2;
            state = TState::Value;
          }
          break;
        case TState::FirstValue:
          if (c == ']') {
            ++Cur_;
            Stack_.pop_back();
            if (!Filler_.end_array()) return Stopped();
            state = TState::AfterValue;
            break;
          }
          [[fallthrough]];
        case TState::Value: {
          bool ok = true;
          switch (c) {
            case '{':
              ++Cur_;
              Stack_.push_back('{');
              if (!Filler_.start_object(static_cast<std::size_t>(-1))) return Stopped();
              state = TState::FirstKey;
              continue;
            case '[':
              ++Cur_;
              Stack_.push_back('[');
              if (!Filler_.start_array(static_cast<std::size_t>(-1))) return Stopped();
              state = TState::FirstValue;
              continue;
            case '"':
              if (!ScanString()) return false;
              ok = Filler_.Text(Str_);
              break;
            case 't':
              if (!Literal("true")) return false;
              ok = Filler_.boolean(true);
              break;
            case 'f':
              if (!Literal("false")) return false;
              ok = Filler_.boolean(false);
              break;
            case 'n':
              if (!Literal("null")) return false;
              ok = Filler_.null();
              break;
            default:
              if (c != '-' && (c < '0' || c > '9')) return false;
              if (!ScanNumber(ok)) return false;
          }
          if (!ok) return Stopped();
          state = TState::AfterValue;
          break;
        }
      }
    }
  }

  // The filler refused to go on (nesting too deep): the parse ends here, as
  // nlohmann's parser ends when its handler says so.
  static bool Stopped() { return true; }

  // Keys come in the order of the class's properties: the key the filler
  // expects is compared in place, without being read as a string first.
  // True where it was that key and the filler has it.
  bool ExpectedKey() {
    const std::string_view want = Filler_.ExpectedKey();
    if (want.empty() || End_ - Mark_ < want.size() + 2) return false;
    // Property names are plain ASCII without quotes or escapes, so equal
    // bytes are the same key.
    const char* text = Buffer_.get() + Mark_ + 1;
    if (text[want.size()] != '"' || !SameBytes(text, want.data(), want.size())) return false;
    Cur_ = Mark_ + want.size() + 2;
    Filler_.ExpectedKeyRead();
    return true;
  }

  // Keys are short: compared here rather than through a call to memcmp.
  static bool SameBytes(const char* a, const char* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
      uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      if (x != y) return false;
    }
    for (; n > 0; ++a, ++b, --n) {
      if (*a != *b) return false;
    }
    return true;
  }

  // Blanks as JSON has them; the next character (not taken), -1 at the end.
  int SkipBlanks() {
    for (;;) {
      while (Cur_ < End_) {
        const char ch = Buffer_[Cur_];
        if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') {
          Mark_ = Cur_;
          return static_cast<unsigned char>(ch);
        }
        ++Cur_;
#ifdef __SSE2__
        // Most blanks are one space; a line break brings the next line's
        // indentation, taken sixteen at a time.
        if (ch != '\n') continue;
        while (End_ - Cur_ >= 16) {
          const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Buffer_.get() + Cur_));
          const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
                                                          _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))),
                                             _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')),
                                                          _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
          const auto other = static_cast<unsigned>(~_mm_movemask_epi8(blank)) & 0xFFFFu;
          if (other != 0) {
            Cur_ += static_cast<size_t>(__builtin_ctz(other));
            Mark_ = Cur_;
            return static_cast<unsigned char>(Buffer_[Cur_]);
          }
          Cur_ += 16;
        }
#endif
      }
      Mark_ = Cur_;
      if (!Refill()) return -1;
    }
  }

  // The character k places after the token's start; -1 past the end.
  int At(size_t k) {
    while (Mark_ + k >= End_) {
      if (!Refill()) return -1;
    }
    return static_cast<unsigned char>(Buffer_[Mark_ + k]);
  }

  bool Literal(std::string_view word) {
    if (End_ - Mark_ >= word.size()) {
      if (std::memcmp(Buffer_.get() + Mark_, word.data(), word.size()) != 0) return false;
    } else {
      for (size_t k = 1; k < word.size(); ++k) {
        if (At(k) != word[k]) return false;
      }
    }
    Cur_ = Mark_ + word.size();
    return true;
  }

  // The first character from p on that a string cannot simply take over: a
  // quote, a backslash, a control character or a byte of a UTF-8 sequence.
  static const char* PlainRun(const char* p, const char* end) {
#ifdef __SSE2__
    // Sixteen characters at a time; compared as signed bytes, those of
    // UTF-8 sequences are below blank as control characters are.
    while (end - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
                                          _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
      const int mask = _mm_movemask_epi8(marked);
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
#endif
    for (; p < end; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
    }
    return p;
  }

  // The string starting at Mark_ into Str_ (valid until the next read),
  // escapes resolved, UTF-8 checked as nlohmann checks it.
  bool ScanString() {
    // Most strings are plain ASCII and lie in the buffer whole: taken where
    // they are.
    {
      const char* const begin = Buffer_.get() + Mark_ + 1;
      const char* const end = Buffer_.get() + End_;
      const char* const p = PlainRun(begin, end);
      if (p < end && *p == '"') {
        Str_ = std::string_view(begin, static_cast<size_t>(p - begin));
        Cur_ = Mark_ + 1 + Str_.size() + 1;
        return true;
      }
    }
    Text_.clear();
    size_t k = 1;
    for (;;) {
      if (Mark_ + k >= End_ && At(k) < 0) return false;
      const char* const begin = Buffer_.get() + Mark_ + k;
      const char* const end = Buffer_.get() + End_;
      const char* p = PlainRun(begin, end);
      Text_.append(begin, p);
      k += static_cast<size_t>(p - begin);
      if (p == end) continue;
      const auto b = static_cast<unsigned char>(*p);
      if (b == '"') {
        Cur_ = Mark_ + k + 1;
        Str_ = Text_;
        return true;
      }
      if (b < 0x20) return false;
      if (b == '\\') {
        const int e = At(k + 1);
        char plain = 0;
        switch (e) {
          case '"':
          case '\\':
          case '/':
            plain = static_cast<char>(e);
            break;
          case 'b':
            plain = '\b';
            break;
          case 'f':
            plain = '\f';
            break;
          case 'n':
            plain = '\n';
            break;
          case 'r':
            plain = '\r';
            break;
          case 't':
            plain = '\t';
            break;
          case 'u': {
            uint32_t cp = 0;
            for (size_t i = 2; i < 6; ++i) {
              const int h = At(k + i);
              int v = -1;
              if (h >= '0' && h <= '9') v = h - '0';
              if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
              if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
              if (v < 0) return false;
              cp = cp * 16 + static_cast<uint32_t>(v);
            }
            // Surrogate pairs are rare in a data file: left to nlohmann.
            if (cp >= 0xD800 && cp <= 0xDFFF) return false;
            if (cp < 0x80) {
              Text_ += static_cast<char>(cp);
            } else if (cp < 0x800) {
              Text_ += static_cast<char>(0xC0 | (cp >> 6));
              Text_ += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
              Text_ += static_cast<char>(0xE0 | (cp >> 12));
              Text_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
              Text_ += static_cast<char>(0x80 | (cp & 0x3F));
            }
            k += 6;
            continue;
          }
          default:
            return false;
        }
        Text_ += plain;
        k += 2;
        continue;
      }
      // A UTF-8 sequence: the ranges of RFC 3629, as nlohmann takes them.
      int lo = 0x80, hi = 0xBF, more;
      if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
      } else {
        return false;
      }
      for (int i = 1; i <= more; ++i) {
        const int t = At(k + static_cast<size_t>(i));
        if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) return false;
      }
      Text_.append(Buffer_.get() + Mark_ + k, static_cast<size_t>(more) + 1);
      k += static_cast<size_t>(more) + 1;
    }
  }

  // A number in JSON's grammar, handed to the filler as nlohmann hands it
  // (unsigned, signed, else floating point); false where nlohmann should
  // judge it. ok: what the filler answered.
  bool ScanNumber(bool& ok) {
    // Short integers, nearly every number of a data file, straight from
    // the buffer where their end lies in it.
    {
      const char* const token = Buffer_.get() + Mark_;
      const char* const end = Buffer_.get() + End_;
      const bool negative = *token == '-';
      const char* p = token + (negative ? 1 : 0);
      const char* const digits = p;
      uint64_t magnitude = 0;
      if (p < end && *p == '0') {
        ++p;
      } else {
        // At most 18 digits: no overflow to check.
        while (p < end && p - digits < 19 && *p >= '0' && *p <= '9') {
          magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
          ++p;
        }
      }
      if (p > digits && p < end && p - digits < 19 && *p != '.' && *p != 'e' && *p != 'E' &&
          (*p < '0' || *p > '9' || digits[0] == '0')) {
        Cur_ = Mark_ + static_cast<size_t>(p - token);
        ok = negative ? Filler_.number_integer(-static_cast<int64_t>(magnitude))
                      : Filler_.number_unsigned(magnitude);
        return true;
      }
    }
    size_t k = 0;
    const bool negative = At(0) == '-';
    if (negative) k = 1;
    auto digit = [this](size_t i) {
      const int d = At(i);
      return d >= '0' && d <= '9';
    };
    if (!digit(k)) return false;
    if (At(k) == '0') {
      ++k;
    } else {
      while (digit(k)) ++k;
    }
    bool integral = true;
    if (At(k) == '.') {
      integral = false;
      ++k;
      if (!digit(k)) return false;
      while (digit(k)) ++k;
    }
    if (At(k) == 'e' || At(k) == 'E') {
      integral = false;
      ++k;
      if (At(k) == '+' || At(k) == '-') ++k;
      if (!digit(k)) return false;
      while (digit(k)) ++k;
    }
    // At(k) may have moved the token to the buffer's start.
    const char* token = Buffer_.get() + Mark_;
    Cur_ = Mark_ + k;
    if (integral) {
      uint64_t magnitude = 0;
      bool fits = true;
      for (size_t i = negative ? 1 : 0; i < k && fits; ++i) {
        fits =
            !__builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) &&
            !__builtin_add_overflow(magnitude, static_cast<uint64_t>(token[i] - '0'), &magnitude);
      }
      if (fits && !negative) {
        ok = Filler_.number_unsigned(magnitude);
        return true;
      }
      if (fits && magnitude <= uint64_t{1} << 63) {
        ok = Filler_.number_integer(static_cast<int64_t>(0 - magnitude));
        return true;
      }
    }
    // Correctly rounded, as strtod is; out of range (either way) is
    // nlohmann's to judge.
    double value = 0;
    const auto res = std::from_chars(token, token + k, value);
    if (res.ec != std::errc() || res.ptr != token + k || !std::isfinite(value)) {
      Cur_ = Mark_;
      return false;
    }
    static const std::string noText;
    ok = Filler_.number_float(value, noText);
    return true;
  }

  // More of the document behind what is still needed (from Mark_ on);
  // false at its end.
  bool Refill() {
    if (Ended_) return false;
    if (Mark_ > 0) {
      std::memmove(Buffer_.get(), Buffer_.get() + Mark_, End_ - Mark_);
      Consumed_ += Mark_;
      Cur_ -= Mark_;
      End_ -= Mark_;
      Mark_ = 0;
    }
    if (End_ == Capacity_) {
      // One token longer than the buffer: it has to be held whole.
      std::unique_ptr<char[]> bigger(new char[Capacity_ * 2]);
      std::memcpy(bigger.get(), Buffer_.get(), End_);
      Buffer_ = std::move(bigger);
      Capacity_ *= 2;
    }
    const size_t n = std::min(Read_(Buffer_.get() + End_, Capacity_ - End_), Capacity_ - End_);
    if (n == 0) {
      Ended_ = true;
      return false;
    }
    End_ += n;
    return true;
  }

  // The rest of the document from Mark_ on, behind characters that bring
  // nlohmann's parser into the state reached here.
  void HandOver() {
    std::string prefix;
    for (size_t i = 0; i + 1 < Stack_.size(); ++i) prefix += Stack_[i] == '[' ? "[" : "{\"\":";
    if (!Stack_.empty()) {
      const bool list = Stack_.back() == '[';
      switch (State_) {
        case TState::FirstValue:
        case TState::FirstKey:
          prefix += list ? "[" : "{";
          break;
        case TState::Value:
          prefix += list ? "[0," : "{\"\":";
          break;
        case TState::Key:
          prefix += "{\"\":0,";
          break;
        case TState::Colon:
          prefix += "{\"\"";
          break;
        case TState::AfterValue:
          prefix += list ? "[0 " : "{\"\":0 ";
          break;
      }
    } else if (State_ == TState::AfterValue) {
      prefix = "0 ";
    } else if (Consumed_ + Mark_ > 0) {
      // Blanks before the document: no byte-order mark any more.
      prefix = " ";
    }
    size_t events = 0;
    for (char ch : prefix) events += ch == '{' || ch == '[' || ch == '0';
    events += static_cast<size_t>(std::count(prefix.begin(), prefix.end(), '"')) / 2;
    const size_t start = Consumed_ + Mark_;  // characters before the token
    // The prefix in the buffer, in front of what is left from the token on.
    const size_t rest = End_ - Mark_;
    if (prefix.size() + rest > Capacity_) {
      std::unique_ptr<char[]> bigger(new char[prefix.size() + rest]);
      std::memcpy(bigger.get() + prefix.size(), Buffer_.get() + Mark_, rest);
      Buffer_ = std::move(bigger);
      Capacity_ = prefix.size() + rest;
    } else {
      std::memmove(Buffer_.get() + prefix.size(), Buffer_.get() + Mark_, rest);
    }
    std::memcpy(Buffer_.get(), prefix.data(), prefix.size());
    End_ = prefix.size() + rest;
    Cur_ = Mark_ = 0;
    TSwallow sax(Filler_, events);
    Json::sax_parse(TIterator(this), TIterator(), &sax);
    if (Filler_.Stop == TJsonFiller::TStop::Malformed) {
      Filler_.StopByte = Filler_.StopByte - prefix.size() + start;
    }
  }

  // Walks the handed-over document, pulling more as it goes; compared only
  // with the end iterator.
  class TIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    TIterator() = default;
    explicit TIterator(TJsonPull* source) : Source_(source) {}
    const char& operator*() const { return Source_->Buffer_[Source_->Cur_]; }
    TIterator& operator++() {
      ++Source_->Cur_;
      return *this;
    }
    bool operator==(const TIterator& other) const { return AtEnd() == other.AtEnd(); }

   private:
    bool AtEnd() const {
      if (!Source_) return true;
      if (Source_->Cur_ < Source_->End_) return false;
      Source_->Mark_ = Source_->Cur_;
      return !Source_->Refill();
    }
    TJsonPull* Source_ = nullptr;
  };

  // Passes the parser's events on, but for the first few (the made-up ones).
  class TSwallow : public nlohmann::json_sax<Json> {
   public:
    TSwallow(TJsonFiller& filler, size_t events) : Filler_(filler), Left_(events) {}
    bool null() override { return Skip() || Filler_.null(); }
    bool boolean(bool v) override { return Skip() || Filler_.boolean(v); }
    bool number_integer(number_integer_t v) override { return Skip() || Filler_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
      return Skip() || Filler_.number_unsigned(v);
    }
    bool number_float(number_float_t v, const string_t& s) override {
      return Skip() || Filler_.number_float(v, s);
    }
    bool string(string_t& v) override { return Skip() || Filler_.string(v); }
    bool binary(binary_t& v) override { return Skip() || Filler_.binary(v); }
    bool start_object(std::size_t n) override { return Skip() || Filler_.start_object(n); }
    bool end_object() override { return Skip() || Filler_.end_object(); }
    bool start_array(std::size_t n) override { return Skip() || Filler_.start_array(n); }
    bool end_array() override { return Skip() || Filler_.end_array(); }
    bool key(string_t& v) override { return Skip() || Filler_.key(v); }
    bool parse_error(std::size_t at, const std::string& token,
                     const nlohmann::detail::exception& error) override {
      return Filler_.parse_error(at, token, error);
    }

   private:
    bool Skip() {
      if (Left_ == 0) return false;
      --Left_;
      return true;
    }
    TJsonFiller& Filler_;
    size_t Left_;
  };

  const TJsonReader& Read_;
  TJsonFiller& Filler_;
  // Large enough that refills and their moves are rare.
  size_t Capacity_ = size_t{1} << 18;
  std::unique_ptr<char[]> Buffer_;
  size_t Mark_ = 0;      // start of the token being read
  size_t Cur_ = 0;       // next character
  size_t End_ = 0;       // end of what was read
  size_t Consumed_ = 0;  // characters of the document before the buffer
  bool Ended_ = false;
  TState State_ = TState::Value;
  std::string Stack_;  // '[' and '{' of the open values
  std::string Text_;   // a string that had to be put together
  std::string_view Str_;
};

void Report(const TJsonFiller& filler) {
  switch (filler.Stop) {
    case TJsonFiller::TStop::TooDeep:
      throw EVelquinException(
          VelquinFormat("Die JSON-Daten sind tiefer als %d Ebenen verschachtelt.",
                        {std::to_string(TVelquinObjectReader::MaxDepth)}));
    case TJsonFiller::TStop::OutOfRange:
      throw EVelquinException(
          "Die JSON-Daten enthalten eine Zahl außerhalb des darstellbaren "
          "Bereichs.");
    case TJsonFiller::TStop::Malformed:
      throw EVelquinException(VelquinFormat("Die JSON-Daten sind fehlerhaft (Zeichen %d).",
                                            {std::to_string(filler.StopByte)}));
    case TJsonFiller::TStop::Other:
      throw EVelquinException("Die JSON-Daten sind fehlerhaft.");
    case TJsonFiller::TStop::None:
      break;
  }
  if (filler.ValueError) throw EVelquinException(*filler.ValueError);
}
}  // namespace

void JsonToDataFile(std::string_view json, TGradeluxDatei& file) {
  size_t at = 0;
  JsonToDataFile(
      [&](char* buffer, size_t capacity) {
        const size_t n = std::min(capacity, json.size() - at);
        std::memcpy(buffer, json.data() + at, n);
        at += n;
        return n;
      },
      file);
}

void JsonToDataFile(const TJsonReader& read, TGradeluxDatei& file) {
  TJsonFiller filler(file);
  // No nesting deeper than the data file's own streams may have: the filler
  // stops a deeper document, which cannot be a data file.
  TJsonPull(read, filler).Run();
  Report(filler);
}

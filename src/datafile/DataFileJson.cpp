#include "datafile/DataFileJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"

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

// Writes into a block of its own and hands full blocks to the sink; every
// value makes sure of its room first, so that the writing itself is plain
// stores.
class TJsonWriter {
 public:
  explicit TJsonWriter(const std::function<void(std::string_view)>& sink)
      : Sink_(sink), Buffer_(new char[Capacity_]), Cur_(Buffer_.get()) {}

  void Finish() { Flush(); }

  void Room(size_t n) {
    if (static_cast<size_t>(Buffer_.get() + Capacity_ - Cur_) >= n) return;
    Flush();
    if (n > Capacity_) {
      Capacity_ = n;
      Buffer_.reset(new char[Capacity_]);
      Cur_ = Buffer_.get();
    }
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
    const std::array<TEscape, 256>& table = EscapeTable();
    char* out = Cur_;
    *out++ = '"';
    for (char ch : cp1252) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
        *out++ = ch;
      } else {
        const TEscape& e = table[b];
        std::memcpy(out, e.Bytes, 6);
        out += e.Length;
      }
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
          Cur_ = std::to_chars(Cur_, end, static_cast<int64_t>(value)).ptr;
          return;
        }
        res = std::to_chars(Cur_, end, value, std::chars_format::fixed);
      } else {
        res = std::to_chars(Cur_, end, value);
      }
    } else {
      res = std::to_chars(Cur_, end, value);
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

  void Object(TVelquinObject& object, int depth) {
    Put('{');
    const char* base = reinterpret_cast<const char*>(&object);
    const auto& plan = object.ClassType().StreamPlan(object);
    const TKeys& keys = KeysFor(object.ClassType(), plan, depth + 1);
    for (size_t i = 0; i < plan.size(); ++i) {
      const TVelquinClass::TStreamStep& step = plan[i];
      // The key with its separator and indentation, made once per class:
      // copied in whole blocks, the buffer having room beyond its end.
      const std::string& key = keys.Prefix[i];
      const size_t padded = key.size();
      Room(padded);
      for (size_t k = 0; k < padded; k += KeyBlock) std::memcpy(Cur_ + k, key.data() + k, KeyBlock);
      Cur_ += keys.Length[i];
      if (step.Offset < 0 || !Field(base + step.Offset, *step.Prop)) {
        Property(object, *step.Prop, depth + 1);
      }
    }
    Indent(depth);
    Put('}');
  }

  // A value held in a plain field, written without the accessors; false
  // where only the accessor knows the value's form.
  bool Field(const char* field, const TPropInfo& p) {
    switch (p.Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar:
        if (p.FieldSize == 4) {
          int32_t v;
          std::memcpy(&v, field, 4);
          if (p.OrdType == TOrdType::otULong) {
            Number(static_cast<uint32_t>(v));
          } else {
            Number(v);
          }
          return true;
        }
        return false;
      case TTypeKind::tkEnumeration:
        if (p.EnumInfo == &BooleanEnumInfo && p.FieldSize == 1) {
          Put(*field ? std::string_view("true") : std::string_view("false"));
          return true;
        }
        return false;
      case TTypeKind::tkFloat:
        if (p.FloatType == TFloatType::ftSingle && p.FieldSize == sizeof(float)) {
          float v;
          std::memcpy(&v, field, sizeof v);
          Number(v);
          return true;
        }
        if (p.FloatType == TFloatType::ftDouble && p.FieldSize == sizeof(double)) {
          double v;
          std::memcpy(&v, field, sizeof v);
          Number(v);
          return true;
        }
        return false;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        String(*reinterpret_cast<const std::string*>(field));
        return true;
      default:
        return false;
    }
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
    auto* list = dynamic_cast<TVelquinAbstractList*>(object);
    if (!list) {
      Object(*object, depth);
      return;
    }
    Put('[');
    int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
      if (i) Put(',');
      Indent(depth + 1);
      Value(list->GetItem(i), depth + 1);
    }
    if (count) Indent(depth);
    Put(']');
  }

 private:
  static constexpr size_t KeyBlock = 32;
  struct TKeys {
    const TVelquinClass* Class = nullptr;
    int Depth = 0;
    std::vector<std::string> Prefix;  // padded to whole blocks
    std::vector<size_t> Length;
  };
  const TKeys& KeysFor(const TVelquinClass& cls,
                       const std::vector<TVelquinClass::TStreamStep>& plan, int depth) {
    for (const TKeys& k : Keys_) {
      if (k.Class == &cls && k.Depth == depth) return k;
    }
    TKeys& k = Keys_.emplace_back();
    k.Class = &cls;
    k.Depth = depth;
    for (size_t i = 0; i < plan.size(); ++i) {
      std::string prefix = i ? ",\n" : "\n";
      prefix.append(static_cast<size_t>(depth) * 2, ' ');
      prefix += "\"" + plan[i].Prop->Name + "\": ";
      k.Length.push_back(prefix.size());
      prefix.resize((prefix.size() + KeyBlock - 1) / KeyBlock * KeyBlock, ' ');
      k.Prefix.push_back(std::move(prefix));
    }
    return k;
  }
  // A few classes at a few depths.
  std::deque<TKeys> Keys_;

  void Flush() {
    if (Cur_ != Buffer_.get()) Sink_(std::string_view(Buffer_.get(), Cur_ - Buffer_.get()));
    Cur_ = Buffer_.get();
  }
  const std::function<void(std::string_view)>& Sink_;
  size_t Capacity_ = size_t{256} << 10;
  std::unique_ptr<char[]> Buffer_;
  char* Cur_;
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
class TJsonFiller : public nlohmann::json_sax<Json> {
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
  bool string(string_t& value) override {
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

  bool key(string_t& name) override {
    if (Skipping() || SkipDepth_ > 0) return true;
    TFrame& f = Frames_.back();
    try {
      switch (f.Kind) {
        case TFrame::Object:
          f.Prop = FindProperty(f, name);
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
    // Object: the property whose value comes next (nil: none or unknown);
    // the next property in declaration order is tried first.
    const TPropInfo* Prop = nullptr;
    size_t NextProp = 0;
    // The root: 1 ColumnSettings, 2 Settings next; Column: 1 Visible,
    // 2 Caption; Flags: the flag's index, -1 for an unknown name.
    int Special = 0;
    // List and Columns: the index of the next element.
    size_t Index = 0;
  };

  const TPropInfo* FindProperty(TFrame& f, std::string_view name) {
    const auto& props = *f.Props;
    // Documents list the properties in declaration order.
    if (f.NextProp < props.size() && props[f.NextProp]->Name == name) {
      return props[f.NextProp++];
    }
    for (size_t i = 0; i < props.size(); ++i) {
      if (props[i]->Name == name) {
        f.NextProp = i + 1;
        return props[i];
      }
    }
    return nullptr;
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
        if (f.Prop) Apply(*f.Target, *f.Prop, value);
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

  std::string ToCp1252(const TScalar& value) {
    if (value.Kind != TScalar::Text) Invalid(Where());
    // Plain ASCII, by far the most text, is the same in both.
    bool ascii = true;
    for (char ch : value.S) {
      if (static_cast<unsigned char>(ch) >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) return std::string(value.S);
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

  void Apply(TVelquinObject& object, const TPropInfo& p, const TScalar& value) {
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
        p.SetOrd(object, static_cast<int32_t>(ToInteger(value, min, max)));
        break;
      }
      case TTypeKind::tkInt64:
        p.SetInt64(object, ToInteger(value, INT64_MIN, INT64_MAX));
        break;
      case TTypeKind::tkEnumeration:
        if (p.EnumInfo == &BooleanEnumInfo) {
          if (value.Kind != TScalar::Boolean) Invalid(Where());
          p.SetOrd(object, value.B ? 1 : 0);
        } else {
          int index = p.EnumInfo->IndexOf(ToCp1252(value));
          if (index < 0) Invalid(Where());
          p.SetOrd(object, index);
        }
        break;
      case TTypeKind::tkSet:
        try {
          p.SetOrd(object, static_cast<int32_t>(TextToSet(*p.EnumInfo, ToCp1252(value))));
        } catch (const EPropertyConvertError&) {
          Invalid(Where());
        }
        break;
      case TTypeKind::tkFloat:
        p.SetFloat(object, ToFloat(value));
        break;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        if (p.StrField && p.Kind == TTypeKind::tkLString) {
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

// Pulls the document from a reader chunk by chunk, so that only one chunk of
// it is in memory at a time. Compared only with the end iterator (no
// source), which it equals once the reader has nothing more.
class TJsonChunks {
 public:
  explicit TJsonChunks(const TJsonReader& read) : Read_(read), Buffer_(new char[ChunkSize]) {}

  class TIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TIterator() = default;
    explicit TIterator(TJsonChunks* source) : Source_(source) {}
    const char& operator*() const { return *Source_->Cur_; }
    TIterator& operator++() {
      ++Source_->Cur_;
      return *this;
    }
    bool operator==(const TIterator& other) const { return AtEnd() == other.AtEnd(); }

   private:
    bool AtEnd() const {
      return !Source_ || (Source_->Cur_ == Source_->End_ && !Source_->Refill());
    }
    TJsonChunks* Source_ = nullptr;
  };

  // The byte of the document, counted from 1, that the parser counts as
  // byte `byte` of what it was handed.
  size_t DocumentByte(size_t byte) const {
    if (byte == 0) return 0;
    const size_t j = byte - 1;
    auto it = std::upper_bound(Drops_.begin(), Drops_.end(), j,
                               [](size_t at, const TDrop& d) { return at < d.Before; });
    return byte + (it == Drops_.begin() ? 0 : std::prev(it)->Total);
  }

 private:
  static constexpr size_t ChunkSize = size_t{1} << 16;

  bool Refill() {
    if (Ended_) return false;
    const size_t n = std::min(Read_(Buffer_.get(), ChunkSize), ChunkSize);
    Forget();
    // Indentation (blanks after a line feed) never means anything in JSON:
    // a line feed inside a text is an error found at the line feed itself,
    // and the line feed still parts the tokens around it. Passed over here,
    // it costs a plain copy instead of the parser's work per character.
    // Locals, so that the stores of characters cannot alias them.
    char* const begin = Buffer_.get();
    char* out = begin;
    const char* in = begin;
    const char* const end = in + n;
    bool afterLineFeed = AfterLineFeed_;
    while (in < end) {
      if (afterLineFeed && (*in == ' ' || *in == '\t')) {
        const char* run = in;
        while (in < end && (*in == ' ' || *in == '\t')) ++in;
        Dropped_ += static_cast<size_t>(in - run);
        const size_t before = Handed_ + static_cast<size_t>(out - begin);
        if (!Drops_.empty() && Drops_.back().Before == before) {
          Drops_.back().Total = Dropped_;
        } else {
          Drops_.push_back({before, Dropped_});
        }
        if (in == end) break;
      }
      const char c = *in++;
      *out++ = c;
      afterLineFeed = c == '\n';
    }
    AfterLineFeed_ = afterLineFeed;
    Cur_ = Buffer_.get();
    End_ = out;
    Handed_ += static_cast<size_t>(End_ - Cur_);
    Ended_ = n == 0;
    if (Ended_) return false;
    // A chunk of nothing but indentation: on to the next.
    return Cur_ != End_ || Refill();
  }

  // Drops far behind the parser are no longer needed for telling where an
  // error lies: it lies at one of the last two characters handed over (or
  // the end). The last drop before them stays, for its running total.
  void Forget() {
    const size_t keepFrom = Handed_ >= 2 ? Handed_ - 2 : 0;
    auto it = std::upper_bound(Drops_.begin(), Drops_.end(), keepFrom,
                               [](size_t at, const TDrop& d) { return at < d.Before; });
    if (it != Drops_.begin()) Drops_.erase(Drops_.begin(), std::prev(it));
  }

  // Blanks were passed over just before handed character `Before`; `Total`
  // counts all passed over up to there.
  struct TDrop {
    size_t Before;
    size_t Total;
  };
  const TJsonReader& Read_;
  bool Ended_ = false;
  bool AfterLineFeed_ = false;
  size_t Handed_ = 0;
  size_t Dropped_ = 0;
  std::vector<TDrop> Drops_;
  std::unique_ptr<char[]> Buffer_;
  const char* Cur_ = nullptr;
  const char* End_ = nullptr;
};

// byteOf: the document's byte for the parser's count of bytes.
template <class Iterator, class ByteOf>
void ParseInto(Iterator first, Iterator last, TGradeluxDatei& file, ByteOf byteOf) {
  TJsonFiller filler(file);
  // No nesting deeper than the data file's own streams may have: a deeper
  // document cannot be a data file, only an attempt at exhausting memory.
  Json::sax_parse(first, last, &filler);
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
                                            {std::to_string(byteOf(filler.StopByte))}));
    case TJsonFiller::TStop::Other:
      throw EVelquinException("Die JSON-Daten sind fehlerhaft.");
    case TJsonFiller::TStop::None:
      break;
  }
  if (filler.ValueError) throw EVelquinException(*filler.ValueError);
}
}  // namespace

void JsonToDataFile(std::string_view json, TGradeluxDatei& file) {
  ParseInto(json.data(), json.data() + json.size(), file, [](size_t byte) { return byte; });
}

void JsonToDataFile(const TJsonReader& read, TGradeluxDatei& file) {
  TJsonChunks chunks(read);
  ParseInto(TJsonChunks::TIterator(&chunks), TJsonChunks::TIterator(), file,
            [&chunks](size_t byte) { return chunks.DocumentByte(byte); });
}

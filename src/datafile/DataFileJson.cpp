#include "datafile/DataFileJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"

namespace {

// ---- Writing ----------------------------------------------------------------

class TJsonWriter {
 public:
  std::string Out;

  void Indent(int depth) {
    Out.push_back('\n');
    Out.append(static_cast<size_t>(depth) * 2, ' ');
  }

  void String(std::string_view cp1252) {
    Out.push_back('"');
    for (char ch : cp1252) {
      auto b = static_cast<unsigned char>(ch);
      switch (b) {
        case '"':
          Out += "\\\"";
          break;
        case '\\':
          Out += "\\\\";
          break;
        case '\n':
          Out += "\\n";
          break;
        case '\r':
          Out += "\\r";
          break;
        case '\t':
          Out += "\\t";
          break;
        default:
          if (b < 0x20) {
            static const char* hex = "0123456789abcdef";
            Out += "\\u00";
            Out.push_back(hex[b >> 4]);
            Out.push_back(hex[b & 15]);
          } else if (b < 0x80) {
            Out.push_back(ch);
          } else {
            Out += Cp1252ToUtf8(std::string_view(&ch, 1));
          }
      }
    }
    Out.push_back('"');
  }

  template <class T>
  void Number(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(value)) {
        Out += "\"NaN\"";
        return;
      }
      if (std::isinf(value)) {
        Out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
      }
    }
    char buffer[400];
    std::to_chars_result res;
    if constexpr (std::is_floating_point_v<T>) {
      // Plain decimals where they stay short, so that dates and grades read
      // naturally; "-0.0" keeps the sign of a negative zero through parsers
      // that read "-0" as the integer 0.
      T magnitude = std::fabs(value);
      if (value == 0 && std::signbit(value)) {
        Out += "-0.0";
        return;
      }
      if (magnitude == 0 || (magnitude >= T(1e-4) && magnitude < T(1e15))) {
        res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
      } else {
        res = std::to_chars(buffer, buffer + sizeof buffer, value);
      }
    } else {
      res = std::to_chars(buffer, buffer + sizeof buffer, value);
    }
    Out.append(buffer, res.ptr);
  }

  void Key(std::string_view name, int depth, bool first) {
    if (!first) Out.push_back(',');
    Indent(depth);
    Out.push_back('"');
    Out.append(name);
    Out += "\": ";
  }

  void Object(TVelquinObject& object, int depth) {
    Out.push_back('{');
    bool first = true;
    for (const TPropInfo* p : object.ClassType().Properties()) {
      Key(p->Name, depth + 1, first);
      first = false;
      Property(object, *p, depth + 1);
    }
    Indent(depth);
    Out.push_back('}');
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
          Out += p.GetOrd(object) ? "true" : "false";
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
        Out += "null";
    }
  }

  void Value(TVelquinObject* object, int depth) {
    if (!object) {
      Out += "null";
      return;
    }
    auto* list = dynamic_cast<TVelquinAbstractList*>(object);
    if (!list) {
      Object(*object, depth);
      return;
    }
    Out.push_back('[');
    int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
      if (i) Out.push_back(',');
      Indent(depth + 1);
      Value(list->GetItem(i), depth + 1);
    }
    if (count) Indent(depth);
    Out.push_back(']');
  }
};

// ---- Reading ----------------------------------------------------------------

using Json = nlohmann::json;

[[noreturn]] void Invalid(const std::string& where) {
  throw EVelquinException(VelquinFormat("Ungültiger Wert für \"%s\".", {where}));
}

std::string ToCp1252(const Json& value, const std::string& where) {
  if (!value.is_string()) Invalid(where);
  auto text = Utf8ToCp1252(value.get_ref<const std::string&>());
  if (!text) {
    throw EVelquinException(VelquinFormat(
        "Der Text für \"%s\" enthält ein Zeichen, das in der Datei nicht gespeichert werden kann.",
        {where}));
  }
  return *text;
}

int64_t ToInteger(const Json& value, int64_t min, int64_t max, const std::string& where) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      auto u = value.get<uint64_t>();
      if (u > static_cast<uint64_t>(max)) Invalid(where);
      return static_cast<int64_t>(u);
    }
    auto v = value.get<int64_t>();
    if (v < min || v > max) Invalid(where);
    return v;
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)) || d != std::floor(d)) {
      Invalid(where);
    }
    return static_cast<int64_t>(d);
  }
  Invalid(where);
}

long double ToFloat(const Json& value, const std::string& where) {
  // Floats keep their sign, also for zero: "-0.0" parses as a float.
  if (value.is_number_float()) return value.get<double>();
  if (value.is_number_unsigned()) return static_cast<long double>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<long double>(value.get<int64_t>());
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  Invalid(where);
}

void Fill(TVelquinObject& object, const Json& json, const std::string& where);

TVelquinObject* MakeValue(const TVelquinClass& cls, const Json& value, const std::string& where) {
  if (value.is_null()) return nullptr;
  if (!cls.Factory) Invalid(where);
  TVelquinOwned<TVelquinPersistent> made(cls.Factory());
  if (auto* list = dynamic_cast<TVelquinAbstractCollection*>(made.get())) {
    if (!value.is_array()) Invalid(where);
    for (size_t i = 0; i < value.size(); ++i) {
      std::string at = where + "[" + std::to_string(i) + "]";
      list->AddTaken(MakeValue(list->ElementClass(), value[i], at));
    }
  } else {
    if (!value.is_object()) Invalid(where);
    Fill(*made, value, where);
  }
  return made.release();
}

void Fill(TVelquinObject& object, const Json& json, const std::string& where) {
  for (const TPropInfo* p : object.ClassType().Properties()) {
    auto it = json.find(p->Name);
    if (it == json.end()) continue;
    const Json& value = *it;
    const std::string at = where.empty() ? p->Name : where + "." + p->Name;
    switch (p->Kind) {
      case TTypeKind::tkInteger:
      case TTypeKind::tkChar: {
        int64_t min = 0, max = 0;
        switch (p->OrdType) {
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
        p->SetOrd(object, static_cast<int32_t>(ToInteger(value, min, max, at)));
        break;
      }
      case TTypeKind::tkInt64:
        p->SetInt64(object, ToInteger(value, INT64_MIN, INT64_MAX, at));
        break;
      case TTypeKind::tkEnumeration:
        if (p->EnumInfo == &BooleanEnumInfo) {
          if (!value.is_boolean()) Invalid(at);
          p->SetOrd(object, value.get<bool>() ? 1 : 0);
        } else {
          int index = p->EnumInfo->IndexOf(ToCp1252(value, at));
          if (index < 0) Invalid(at);
          p->SetOrd(object, index);
        }
        break;
      case TTypeKind::tkSet:
        try {
          p->SetOrd(object, static_cast<int32_t>(TextToSet(*p->EnumInfo, ToCp1252(value, at))));
        } catch (const EPropertyConvertError&) {
          Invalid(at);
        }
        break;
      case TTypeKind::tkFloat:
        p->SetFloat(object, ToFloat(value, at));
        break;
      case TTypeKind::tkString:
      case TTypeKind::tkLString:
        p->SetStr(object, ToCp1252(value, at));
        break;
      case TTypeKind::tkClass:
        if (p->IsWritable()) {
          p->SetObject(object, MakeValue(*p->PropClass, value, at), true);
        } else if (TVelquinObject* current = p->GetObject(object); current && value.is_object()) {
          Fill(*current, value, at);
        } else {
          Invalid(at);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string DataFileToJson(TGradeluxDatei& file) {
  TJsonWriter w;
  w.Out.reserve(1 << 16);
  w.Out.push_back('{');
  w.Key("ColumnSettings", 1, true);
  w.Out.push_back('[');
  for (size_t i = 0; i < file.ColumnSettings.size(); ++i) {
    if (i) w.Out.push_back(',');
    w.Indent(2);
    w.Out += file.ColumnSettings[i].Visible ? "{\"Visible\": true, \"Caption\": "
                                            : "{\"Visible\": false, \"Caption\": ";
    w.String(file.ColumnSettings[i].Caption);
    w.Out.push_back('}');
  }
  w.Indent(1);
  w.Out.push_back(']');
  w.Key("Settings", 1, false);
  w.Out.push_back('{');
  for (int i = 0; i < SettingFlagCount; ++i) {
    w.Key(SettingFlagNames[static_cast<size_t>(i)], 2, i == 0);
    w.Out += file.Settings[static_cast<size_t>(i)] ? "true" : "false";
  }
  w.Indent(1);
  w.Out.push_back('}');
  for (const TPropInfo* p : file.ClassType().Properties()) {
    w.Key(p->Name, 1, false);
    w.Property(file, *p, 1);
  }
  w.Indent(0);
  w.Out += "}\n";
  return std::move(w.Out);
}

void JsonToDataFile(const std::string& json, TGradeluxDatei& file) {
  Json root;
  // No nesting deeper than the data file's own streams may have: a deeper
  // document cannot be a data file, only an attempt at exhausting memory.
  struct TTooDeep {};
  auto limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= TVelquinObjectReader::MaxDepth) {
      throw TTooDeep{};
    }
    return true;
  };
  try {
    root = Json::parse(json, limitDepth);
  } catch (const TTooDeep&) {
    throw EVelquinException(VelquinFormat("Die JSON-Daten sind tiefer als %d Ebenen verschachtelt.",
                                          {std::to_string(TVelquinObjectReader::MaxDepth)}));
  } catch (const Json::parse_error& e) {
    throw EVelquinException(
        VelquinFormat("Die JSON-Daten sind fehlerhaft (Zeichen %d).", {std::to_string(e.byte)}));
  } catch (const Json::out_of_range&) {
    throw EVelquinException(
        "Die JSON-Daten enthalten eine Zahl außerhalb des darstellbaren "
        "Bereichs.");
  } catch (const Json::exception&) {
    throw EVelquinException("Die JSON-Daten sind fehlerhaft.");
  }
  if (!root.is_object()) Invalid("");
  if (auto it = root.find("ColumnSettings"); it != root.end()) {
    if (!it->is_array() || it->size() > ColumnSettingCount) Invalid("ColumnSettings");
    for (size_t i = 0; i < it->size(); ++i) {
      std::string at = "ColumnSettings[" + std::to_string(i) + "]";
      const Json& c = (*it)[i];
      if (!c.is_object()) Invalid(at);
      TColumnSetting& setting = file.ColumnSettings[i];
      if (auto v = c.find("Visible"); v != c.end()) {
        if (!v->is_boolean()) Invalid(at + ".Visible");
        setting.Visible = v->get<bool>();
      }
      if (auto v = c.find("Caption"); v != c.end()) setting.Caption = ToCp1252(*v, at + ".Caption");
    }
  }
  if (auto it = root.find("Settings"); it != root.end()) {
    if (!it->is_object()) Invalid("Settings");
    for (size_t i = 0; i < SettingFlagCount; ++i) {
      auto f = it->find(SettingFlagNames[i]);
      if (f == it->end()) continue;
      if (!f->is_boolean()) Invalid(std::string("Settings.") + SettingFlagNames[i]);
      file.Settings[i] = f->get<bool>();
    }
  }
  Fill(file, root, "");
}

/*
 * Builds the TVelquinClass description of class C by chaining calls that each append one property
 * entry, in call order. Each entry carries its kind and type details plus lambdas that capture a
 * pointer to member and static_cast the object to C. Most entries built from a data member also
 * record its address and size through SetField, which the stream code uses to reach plain fields
 * directly. The constructor sets name, parent and factory, Abstract removes the factory, and Build
 * moves the finished class out.
 */
#pragma once

// Builds the class reference of a class C from pointers to its members, in
// declaration order:
//
//   const TVelquinClass& TNote::StaticClass() {
//     static const TVelquinClass cls =
//         TVelquinClassBuilder<TNote>("TNote", &TVelquinPersistent::StaticClass())
//             .Int32("ID", &TNote::ID)
//             .String("Kuerzel", &TNote::Kuerzel)
//             .Build();
//     return cls;
//   }

#include <cmath>
#include <limits>
#include <type_traits>

#include "persistence/VelquinClasses.h"

// The accessors use static_cast, which does not check at run time that the object passed in really
// is a C; callers must ensure it.
template <class C>
class TVelquinClassBuilder {
 public:
  // A factory is set only for a default-constructible, non-abstract subclass of
  // TVelquinPersistent. For any other C the constructor leaves Factory as TVelquinClass starts it.
  TVelquinClassBuilder(std::string name, const TVelquinClass* parent) {
    Class_.Name = std::move(name);
    Class_.Parent = parent;
    if constexpr (std::is_base_of_v<TVelquinPersistent, C> && !std::is_abstract_v<C> &&
                  std::is_default_constructible_v<C>) {
      Class_.Factory = []() -> TVelquinPersistent* { return new C; };
    }
  }

  // Classes that are never made by name.
  TVelquinClassBuilder& Abstract() {
    // Without a factory, TVelquinPersistent::Create and TVelquinObjectReader::ReadObject raise for
    // this class. ReadObjectBody can still fill an object that already exists.
    Class_.Factory = nullptr;
    return *this;
  }

  // The value travels as int32_t both ways, so narrower or unsigned members wrap. Int8 given 300
  // through SetOrd stores 44, and GetOrd reports a uint32_t above 2147483647 as negative. Only an
  // integral M gets a field address, so an enumeration type given here is reached through its
  // accessors alone.
  template <class M>
  TVelquinClassBuilder& Ordinal(std::string name, M C::*member, TOrdType ordType,
                                TTypeKind kind = TTypeKind::tkInteger) {
    TPropInfo p = Make(std::move(name), kind);
    p.OrdType = ordType;
    p.GetOrd = [member](const TVelquinObject& o) {
      return static_cast<int32_t>(static_cast<const C&>(o).*member);
    };
    p.SetOrd = [member](TVelquinObject& o, int32_t v) {
      static_cast<C&>(o).*member = static_cast<M>(v);
    };
    if constexpr (std::is_integral_v<M>) SetField(p, member);
    return Add(std::move(p));
  }
  TVelquinClassBuilder& Int32(std::string name, int32_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otSLong);
  }
  TVelquinClassBuilder& UInt32(std::string name, uint32_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otULong);
  }
  TVelquinClassBuilder& Int16(std::string name, int16_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otSWord);
  }
  TVelquinClassBuilder& UInt16(std::string name, uint16_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otUWord);
  }
  TVelquinClassBuilder& Int8(std::string name, int8_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otSByte);
  }
  TVelquinClassBuilder& UInt8(std::string name, uint8_t C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otUByte);
  }
  // A char is streamed as one unsigned byte but keeps the kind tkChar.
  TVelquinClassBuilder& Char(std::string name, char C::*m) {
    return Ordinal(std::move(name), m, TOrdType::otUByte, TTypeKind::tkChar);
  }

  TVelquinClassBuilder& Int64(std::string name, int64_t C::*member) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkInt64);
    p.GetInt64 = [member](const TVelquinObject& o) { return static_cast<const C&>(o).*member; };
    p.SetInt64 = [member](TVelquinObject& o, int64_t v) { static_cast<C&>(o).*member = v; };
    SetField(p, member);
    return Add(std::move(p));
  }

  // The ordinal type is otUByte whatever the size of E, while FieldSize records sizeof(E).
  template <class E>
  TVelquinClassBuilder& Enum(std::string name, E C::*member, const TEnumInfo& info) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkEnumeration);
    p.OrdType = TOrdType::otUByte;
    p.EnumInfo = &info;
    p.GetOrd = [member](const TVelquinObject& o) {
      return static_cast<int32_t>(static_cast<const C&>(o).*member);
    };
    p.SetOrd = [member](TVelquinObject& o, int32_t v) {
      static_cast<C&>(o).*member = static_cast<E>(v);
    };
    SetField(p, member);
    return Add(std::move(p));
  }
  // A bool becomes an enumeration over BooleanEnumInfo, so it is streamed by identifier, not as a
  // byte.
  TVelquinClassBuilder& Bool(std::string name, bool C::*m) {
    return Enum(std::move(name), m, BooleanEnumInfo);
  }
  // An enumeration read and written through member functions.
  template <class E>
  TVelquinClassBuilder& EnumFn(std::string name, E (C::*get)() const, void (C::*set)(E),
                               const TEnumInfo& info) {
    // With no member there is no field address, so this property is always read and written
    // through the two calls. With a null setter, SetOrd stays empty.
    TPropInfo p = Make(std::move(name), TTypeKind::tkEnumeration);
    p.OrdType = TOrdType::otUByte;
    p.EnumInfo = &info;
    p.GetOrd = [get](const TVelquinObject& o) {
      return static_cast<int32_t>((static_cast<const C&>(o).*get)());
    };
    if (set) {
      p.SetOrd = [set](TVelquinObject& o, int32_t v) {
        (static_cast<C&>(o).*set)(static_cast<E>(v));
      };
    }
    return Add(std::move(p));
  }
  // The mask passes through int32_t, but the writer casts it back to uint32_t before making text,
  // so bit 31 survives: 0x80000001 is written as 0x80000001.
  TVelquinClassBuilder& Set(std::string name, uint32_t C::*member, const TEnumInfo& members) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkSet);
    p.OrdType = TOrdType::otULong;
    p.EnumInfo = &members;
    p.GetOrd = [member](const TVelquinObject& o) {
      return static_cast<int32_t>(static_cast<const C&>(o).*member);
    };
    p.SetOrd = [member](TVelquinObject& o, int32_t v) {
      static_cast<C&>(o).*member = static_cast<uint32_t>(v);
    };
    SetField(p, member);
    return Add(std::move(p));
  }

  template <class F>
  TVelquinClassBuilder& Float(std::string name, F C::*member, TFloatType type) {
    // All float kinds pass through long double. For Comp and Currency the member holds a long
    // double, and only the stream turns it into a 64-bit integer. Currency is scaled by 10000, so
    // 1.23456 is stored as 12346 and read back as 1.2346.
    TPropInfo p = Make(std::move(name), TTypeKind::tkFloat);
    p.FloatType = type;
    p.GetFloat = [member](const TVelquinObject& o) {
      return static_cast<long double>(static_cast<const C&>(o).*member);
    };
    p.SetFloat = [member](TVelquinObject& o, long double v) {
      static_cast<C&>(o).*member = static_cast<F>(v);
    };
    SetField(p, member);
    return Add(std::move(p));
  }
  TVelquinClassBuilder& Single(std::string name, float C::*m) {
    return Float(std::move(name), m, TFloatType::ftSingle);
  }
  // Also every date-time: days since 1899-12-30 with the time as fraction.
  TVelquinClassBuilder& Double(std::string name, double C::*m) {
    return Float(std::move(name), m, TFloatType::ftDouble);
  }
  TVelquinClassBuilder& Extended(std::string name, long double C::*m) {
    return Float(std::move(name), m, TFloatType::ftExtended);
  }
  TVelquinClassBuilder& Comp(std::string name, long double C::*m) {
    return Float(std::move(name), m, TFloatType::ftComp);
  }
  TVelquinClassBuilder& Currency(std::string name, long double C::*m) {
    return Float(std::move(name), m, TFloatType::ftCurr);
  }

  TVelquinClassBuilder& String(std::string name, std::string C::*member) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkLString);
    p.GetStr = [member](const TVelquinObject& o) { return static_cast<const C&>(o).*member; };
    p.SetStr = [member](TVelquinObject& o, std::string v) {
      static_cast<C&>(o).*member = std::move(v);
    };
    // StrField hands out the member itself, so ReadProperty can read into the existing string
    // without a temporary.
    p.StrField = [member](TVelquinObject& o) -> std::string& { return static_cast<C&>(o).*member; };
    SetField(p, member);
    return Add(std::move(p));
  }
  TVelquinClassBuilder& ShortString(std::string name, std::string C::*member, int maxLength) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkString);
    p.MaxLength = maxLength;
    p.GetStr = [member](const TVelquinObject& o) { return static_cast<const C&>(o).*member; };
    // maxLength counts bytes. SetStr cuts longer text here, while text read through StrField
    // bypasses SetStr and is cut by ReadProperty instead.
    p.SetStr = [member, maxLength](TVelquinObject& o, std::string v) {
      if (v.size() > static_cast<size_t>(maxLength)) v.resize(static_cast<size_t>(maxLength));
      static_cast<C&>(o).*member = std::move(v);
    };
    p.StrField = [member](TVelquinObject& o) -> std::string& { return static_cast<C&>(o).*member; };
    SetField(p, member);
    return Add(std::move(p));
  }

  // A writable class-typed property holding an owned object (or none).
  template <class T>
  TVelquinClassBuilder& Object(std::string name, TVelquinOwned<T> C::*member) {
    TPropInfo p = ObjectGetter(std::move(name), member);
    std::string propName = p.Name;
    // Accepts only null or an object whose dynamic type is T, raising EPropertyConvertError
    // otherwise. With freeOld the previous object goes to reset. Without it the slot first
    // releases the previous object so that reset leaves it alone. Either way the slot takes the
    // new one.
    p.SetObject = [member, propName](TVelquinObject& o, TVelquinObject* v, bool freeOld) {
      T* typed = nullptr;
      if (v) {
        typed = dynamic_cast<T*>(v);
        if (!typed) {
          throw EPropertyConvertError(
              VelquinFormat(VelquinMessages::InvalidPropertyElement, {v->ClassName()}));
        }
      }
      auto& slot = static_cast<C&>(o).*member;
      if (freeOld) {
        slot.reset(typed);
      } else {
        (void)slot.release();
        slot.reset(typed);
      }
    };
    return Add(std::move(p));
  }
  // A read-only class-typed property: the owner makes the object; the stream
  // writes and reads its body in place.
  template <class T>
  TVelquinClassBuilder& ObjectReadOnly(std::string name, TVelquinOwned<T> C::*member) {
    // With no SetObject, the default bodies stream only the body of the existing object, without
    // number or class name, and reading raises when the member is empty.
    return Add(ObjectGetter(std::move(name), member));
  }

  // Any hand-made entry, for kinds without a member of their own.
  TVelquinClassBuilder& Custom(TPropInfo info) { return Add(std::move(info)); }

  // Moves the class out; the builder must not be used afterwards.
  TVelquinClass Build() { return std::move(Class_); }

 private:
  template <class M>
  static void SetField(TPropInfo& p, M C::*member) {
    // The address is taken on the object cast to C, so FieldAddress carries the same precondition
    // as the accessors.
    p.FieldAddress = [member](TVelquinObject& o) -> void* { return &(static_cast<C&>(o).*member); };
    p.FieldSize = static_cast<uint8_t>(sizeof(M));
  }
  static TPropInfo Make(std::string name, TTypeKind kind) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = kind;
    return p;
  }
  template <class T>
  static TPropInfo ObjectGetter(std::string name, TVelquinOwned<T> C::*member) {
    TPropInfo p = Make(std::move(name), TTypeKind::tkClass);
    // PropClass lets the reader insist that a streamed object inherits from T. GetObject returns
    // the held pointer without giving up ownership.
    p.PropClass = &T::StaticClass();
    p.GetObject = [member](const TVelquinObject& o) -> TVelquinObject* {
      return (static_cast<const C&>(o).*member).get();
    };
    return p;
  }
  TVelquinClassBuilder& Add(TPropInfo p) {
    // Properties keep the order of the builder calls.
    Class_.OwnProperties.push_back(std::move(p));
    return *this;
  }
  TVelquinClass Class_;
};

/*
 * Exercises the persistence value types. It checks that each concrete type is registered by name
 * with a type code matching its place, that equality needs both class and value, and that hash
 * codes follow the value. It also checks the German text forms, what FromText accepts or rejects,
 * the stream body each type writes, and which held objects TVelquinReference and TVelquinBinary
 * free. Save and Load run an object through a memory stream, and each round trip compares the
 * bytes written again with the bytes read.
 */
#include "persistence/VelquinTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinHash.h"
#include "persistence/VelquinMaps.h"

namespace {

template <class T>
using Owned = TVelquinOwned<T>;

std::vector<uint8_t> Save(TVelquinPersistent& object) {
  TVelquinMemoryStream stream;
  object.SaveToStream(stream);
  return stream.Data();
}
void Load(TVelquinPersistent& object, std::vector<uint8_t> bytes) {
  TVelquinMemoryStream stream(std::move(bytes));
  object.LoadFromStream(stream);
}

// A counted object for the reference's ownership.
class TTypesProbe : public TVelquinObject {
 public:
  // Counts live instances and returns a given hash, so a reference's HashCode and its frees can be
  // checked.
  explicit TTypesProbe(uint32_t hash) : Hash(hash) { ++Alive; }
  ~TTypesProbe() override { --Alive; }
  uint32_t HashCode() const override { return Hash; }
  uint32_t Hash;
  // There is no fixture here, so the one test using the counter resets it first.
  static inline int Alive = 0;
};

// ---- classes and codes ----------------------------------------------------------

TEST(VelquinTypesTest, EveryClassIsRegisteredAndCarriesItsTypeCode) {
  // In registration order, which is also the order of the codes 0 to 19.
  const char* names[] = {
      "TVelquinReference", "TVelquinBinary",   "TVelquinBitmap",   "TVelquinIcon",
      "TVelquinBoolean",   "TVelquinChar",     "TVelquinSmallInt", "TVelquinShortInt",
      "TVelquinLongInt",   "TVelquinInt64",    "TVelquinByte",     "TVelquinWord",
      "TVelquinLongWord",  "TVelquinSingle",   "TVelquinDouble",   "TVelquinExtended",
      "TVelquinCurrency",  "TVelquinDateTime", "TVelquinString",   "TVelquinGuid"};
  // Each class is made by its factory from its name, and its TypeCode must equal its index in
  // names.
  for (uint8_t code = 0; code < 20; ++code) {
    const TVelquinClass* cls = VelquinClassRegistry().FindClass(names[code]);
    ASSERT_TRUE(cls && cls->Factory) << names[code];
    Owned<TVelquinPersistent> object(cls->Factory());
    auto* type = dynamic_cast<TVelquinType*>(object.get());
    ASSERT_NE(type, nullptr) << names[code];
    EXPECT_EQ(type->TypeCode(), code) << names[code];
    EXPECT_EQ(object->ClassName(), names[code]);
  }
  // The abstract bases have no registration.
  EXPECT_EQ(VelquinClassRegistry().FindClass("TVelquinType"), nullptr);
  EXPECT_EQ(VelquinClassRegistry().FindClass("TVelquinSimpleType"), nullptr);
}

// ---- equality and hashing ---------------------------------------------------------

TEST(VelquinTypesTest, EqualityNeedsTheSameClassAndTheSameValue) {
  const struct {
    std::function<TVelquinObject*()> a;
    std::function<TVelquinObject*()> b;
    bool equal;
  } cases[] = {
      {[] { return new TVelquinString("Ab"); }, [] { return new TVelquinString("Ab"); }, true},
      {[] { return new TVelquinString("Ab"); }, [] { return new TVelquinString("ab"); }, false},
      {[] { return new TVelquinLongInt(42); }, [] { return new TVelquinLongInt(42); }, true},
      {[] { return new TVelquinLongInt(1); }, [] { return new TVelquinSmallInt(1); }, false},
      {[] { return new TVelquinDouble(1.0); }, [] { return new TVelquinSingle(1.0f); }, false},
      {[] { return new TVelquinDouble(0.5); }, [] { return new TVelquinDouble(0.5); }, true},
      {[] { return new TVelquinDouble(NAN); }, [] { return new TVelquinDouble(NAN); }, false},
      {[] { return new TVelquinCurrency(1.25L); }, [] { return new TVelquinCurrency(1.25L); },
       true},
      {[] { return new TVelquinBoolean(true); }, [] { return new TVelquinBoolean(false); }, false},
      {[] {
         return new TVelquinGuid(TGuid{1, 2, 3, {4}});
       },
       [] {
         return new TVelquinGuid(TGuid{1, 2, 3, {4}});
       },
       true},
      {[] { return new TVelquinBitmap; }, [] { return new TVelquinIcon; }, false},
  };
  // Equality is checked both ways, equal objects must share a hash, and no object equals nil. NaN
  // never equals itself, and a Bitmap never equals an Icon even when both lack a picture.
  for (size_t i = 0; i < std::size(cases); ++i) {
    Owned<TVelquinObject> a(cases[i].a());
    Owned<TVelquinObject> b(cases[i].b());
    EXPECT_EQ(a->Equals(b.get()), cases[i].equal) << i;
    EXPECT_EQ(b->Equals(a.get()), cases[i].equal) << i;
    if (cases[i].equal) {
      EXPECT_EQ(a->HashCode(), b->HashCode()) << i;
    }
    EXPECT_FALSE(a->Equals(nullptr)) << i;
  }
}

TEST(VelquinTypesTest, HashCodesFollowTheValue) {
  // Integers are cast to 32 bits, so -2 gives 0xFFFFFFFE, and Int64 XORs its halves, 5 ^ 3 = 6.
  // Floating types cut toward zero and keep the low 32 bits: 4294967298.5 is 2^32 + 2, giving 2,
  // and 1099511627781.75 is 2^40 + 5, giving 5. Currency -12.9999 becomes -12, a date keeps its
  // day count and a GUID hashes its text form.
  const struct {
    std::function<TVelquinObject*()> make;
    uint32_t hash;
  } cases[] = {
      {[] { return new TVelquinBoolean(true); }, 1},
      {[] { return new TVelquinChar('\xE4'); }, 0xE4},  // the unsigned character code
      {[] { return new TVelquinSmallInt(-2); }, 0xFFFFFFFE},
      {[] { return new TVelquinShortInt(-1); }, 0xFFFFFFFF},
      {[] { return new TVelquinInt64(0x0000000500000003LL); }, 5 ^ 3},
      {[] { return new TVelquinLongWord(0xFFFFFFFF); }, 0xFFFFFFFF},
      {[] { return new TVelquinSingle(-2.7f); }, 0xFFFFFFFE},  // truncated toward zero
      {[] { return new TVelquinDouble(4294967298.5); }, 2},    // low 32 bits
      {[] { return new TVelquinExtended(1099511627781.75L); }, 5},
      {[] { return new TVelquinExtended(-1e19L); }, 0x76180000},  // beyond 64 bits
      {[] { return new TVelquinDouble(INFINITY); }, 0},
      {[] { return new TVelquinCurrency(-12.9999L); }, 0xFFFFFFF4},
      {[] { return new TVelquinDateTime(45000.75); }, 45000},
      {[] { return new TVelquinString("AB"); }, 1106},
      {[] { return new TVelquinGuid; }, VelquinELFHash("{00000000-0000-0000-0000-000000000000}")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Owned<TVelquinObject> object(cases[i].make());
    EXPECT_EQ(object->HashCode(), cases[i].hash) << i;
  }
}

TEST(VelquinTypesTest, ValueTypesServeAsMapKeys) {
  TVelquinHashMap map;
  // The map owns both objects and frees them when it is destroyed.
  map.Put(new TVelquinLongInt(42), new TVelquinString("zweiundvierzig"));
  TVelquinLongInt key(42);
  auto* value = dynamic_cast<TVelquinString*>(map.Get(&key));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value(), "zweiundvierzig");
}

// ---- text forms -------------------------------------------------------------

TEST(VelquinTypesTest, TextFormsAreGerman) {
  // Decimals use a comma and at most 15 significant digits, so 0.1f shows its float error and the
  // Extended value is rounded. Dates count days from 30.12.1899 with the date part cut toward
  // zero, so -1.5 is day -1, 29.12.1899.
  const struct {
    std::function<TVelquinSimpleType*()> make;
    std::string text;
  } cases[] = {
      {[] { return new TVelquinBoolean(true); }, "J"},
      {[] { return new TVelquinBoolean(false); }, "N"},
      {[] { return new TVelquinChar('x'); }, "x"},
      {[] { return new TVelquinShortInt(-128); }, "-128"},
      {[] { return new TVelquinInt64(std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {[] { return new TVelquinLongWord(4294967295u); }, "4294967295"},
      {[] { return new TVelquinByte(255); }, "255"},
      {[] { return new TVelquinDouble(1.5); }, "1,5"},
      {[] { return new TVelquinDouble(0.1); }, "0,1"},
      {[] { return new TVelquinDouble(-3.0); }, "-3"},
      {[] { return new TVelquinDouble(1e20); }, "1E20"},
      {[] { return new TVelquinDouble(0.00001); }, "1E-5"},
      {[] { return new TVelquinDouble(0.0001); }, "0,0001"},
      {[] { return new TVelquinSingle(0.1f); }, "0,100000001490116"},
      {[] { return new TVelquinExtended(123456789012345678.0L); }, "1,23456789012346E17"},
      {[] { return new TVelquinCurrency(1234.5L); }, "1234,5"},
      {[] { return new TVelquinCurrency(-0.0001L); }, "-0,0001"},
      {[] { return new TVelquinCurrency(7.0L); }, "7"},
      {[] { return new TVelquinDateTime(1.5); }, "31.12.1899"},
      {[] { return new TVelquinDateTime(0.0); }, "30.12.1899"},
      {[] { return new TVelquinDateTime(-1.5); }, "29.12.1899"},  // the date part, toward zero
      {[] { return new TVelquinDateTime(45292.0); }, "01.01.2024"},
      {[] { return new TVelquinDateTime(-700000.0); }, "00.00.0000"},  // the empty date
      {[] { return new TVelquinDateTime(NAN); }, "00.00.0000"},
      {[] { return new TVelquinString("Grüße"); }, "Grüße"},
      {[] {
         return new TVelquinGuid(TGuid{0x1A2B3C4D, 0xABCD, 0x0012, {0xEF, 1, 2, 3, 4, 5, 6, 0xFF}});
       },
       "{1A2B3C4D-ABCD-0012-EF01-0203040506FF}"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Owned<TVelquinSimpleType> object(cases[i].make());
    EXPECT_EQ(object->AsText(), cases[i].text) << i;
    // Every text form but the one of dates out of range reads back.
    if (cases[i].text == "00.00.0000") continue;
    // Create gives an empty object of the same class, into which the text is read back.
    Owned<TVelquinPersistent> copy(object->Create());
    auto* simple = static_cast<TVelquinSimpleType*>(copy.get());
    simple->FromText(cases[i].text);
    EXPECT_EQ(simple->AsText(), cases[i].text) << i;
  }
}

TEST(VelquinTypesTest, FromTextTakesWhatTheTypeCanHold) {
  TVelquinBoolean boolean(true);
  // "j" is read as true, and "yes" below as false.
  boolean.FromText("j");
  EXPECT_TRUE(boolean.Value());
  boolean.FromText("yes");
  EXPECT_FALSE(boolean.Value());

  TVelquinChar character('a');
  // A char takes only a text of exactly one character, while longer or empty texts leave it
  // unchanged without error.
  character.FromText("bc");
  EXPECT_EQ(character.Value(), 'a');
  character.FromText("");
  EXPECT_EQ(character.Value(), 'a');
  character.FromText("z");
  EXPECT_EQ(character.Value(), 'z');

  TVelquinDateTime date(12.75);
  date.FromText("1.2.2024");  // the time becomes 0
  // Day 45292 is 01.01.2024, as in the text forms, and 31 days later gives 45323.
  EXPECT_EQ(date.Value(), 45323.0);

  TVelquinCurrency money;
  // -12,34567 is -123456.7 ten-thousandths, which becomes -123457.
  money.FromText("-12,34567");
  EXPECT_EQ(money.Units(), -123457);  // rounded to ten-thousandths
  TVelquinDouble number;
  // A leading plus sign and an exponent are both accepted.
  number.FromText("+2,5E3");
  EXPECT_EQ(number.Value(), 2500.0);
  TVelquinSmallInt small;
  // 32767 is the top of SmallInt and is taken with its sign.
  small.FromText("+32767");
  EXPECT_EQ(small.Value(), 32767);
}

TEST(VelquinTypesTest, InvalidTextRaisesAGermanConversionError) {
  // Integers must fit the type's range and be digits with at most one sign and no spaces. Decimals
  // need the comma and must fit the type, so 1E40 is too large for Single. Dates need a real day
  // and a four-digit year in day.month.year form, and a GUID needs its full count of hex digits.
  // Each message quotes the text.
  const struct {
    std::function<TVelquinSimpleType*()> make;
    std::string text;
    std::string message;
  } cases[] = {
      {[] { return new TVelquinShortInt; }, "128", "\"128\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinByte; }, "-1", "\"-1\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinWord; }, "65536", "\"65536\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinLongInt; }, "", "\"\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinLongInt; }, "12a", "\"12a\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinLongInt; }, " 1", "\" 1\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinLongInt; }, "+-1", "\"+-1\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinInt64; }, "9223372036854775808",
       "\"9223372036854775808\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinLongWord; }, "\xE4", "\"ä\" ist kein gültiger ganzzahliger Wert."},
      {[] { return new TVelquinDouble; }, "1.5", "\"1.5\" ist kein gültiger Gleitkommawert."},
      {[] { return new TVelquinDouble; }, "1,5,0", "\"1,5,0\" ist kein gültiger Gleitkommawert."},
      {[] { return new TVelquinSingle; }, "1E40", "\"1E40\" ist kein gültiger Gleitkommawert."},
      {[] { return new TVelquinCurrency; }, "x", "\"x\" ist kein gültiger Gleitkommawert."},
      {[] { return new TVelquinDateTime; }, "31.02.2024",
       "\"31.02.2024\" ist kein gültiges Datum."},
      {[] { return new TVelquinDateTime; }, "1.1.24", "\"1.1.24\" ist kein gültiges Datum."},
      {[] { return new TVelquinDateTime; }, "2024-01-01",
       "\"2024-01-01\" ist kein gültiges Datum."},
      {[] { return new TVelquinGuid; }, "{1A2B3C4D-ABCD-0012-EF01-0203040506F}",
       "\"{1A2B3C4D-ABCD-0012-EF01-0203040506F}\" ist keine gültige GUID."},
      {[] { return new TVelquinGuid; }, "{1A2B3C4D-ABCD-0012-EF01-0203040506FG}",
       "\"{1A2B3C4D-ABCD-0012-EF01-0203040506FG}\" ist keine gültige GUID."},
  };
  for (const auto& c : cases) {
    Owned<TVelquinSimpleType> object(c.make());
    const std::string before = object->AsText();
    try {
      object->FromText(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const EVelquinException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    // A rejected text leaves the value as it was.
    EXPECT_EQ(object->AsText(), before) << c.text;
  }
  TVelquinGuid guid;
  guid.FromText("{1a2b3c4d-abcd-0012-ef01-0203040506ff}");  // either case of digits
  EXPECT_EQ(guid.AsText(), "{1A2B3C4D-ABCD-0012-EF01-0203040506FF}");
}

// ---- stream bodies ----------------------------------------------------------

TEST(VelquinTypesTest, BodiesAreThePublishedPropertiesOrTheTypesOwnData) {
  // Each body written must read back into a fresh object of the same class and give the same bytes
  // again.
  const struct {
    std::function<TVelquinPersistent*()> make;
    std::string hex;
  } cases[] = {
      {[] { return new TVelquinBoolean(true); }, "0400000054727565"},
      {[] { return new TVelquinChar('A'); }, "41"},
      {[] { return new TVelquinByte(0xFE); }, "fe"},
      {[] { return new TVelquinWord(0x1234); }, "3412"},
      {[] { return new TVelquinLongWord(0x01020304); }, "04030201"},
      {[] { return new TVelquinSingle(2.0f); }, "00000040"},
      {[] { return new TVelquinDouble(1.0); }, "000000000000f03f"},
      {[] { return new TVelquinExtended(1.0L); }, "0000000000000080ff3f"},
      {[] { return new TVelquinCurrency(1.5L); }, "983a000000000000"},
      {[] { return new TVelquinDateTime(2.0); }, "0000000000000040"},
      {[] { return new TVelquinString("ab"); }, "020000006162"},
      {[] {
         return new TVelquinGuid(
             TGuid{0x04030201, 0x0605, 0x0807, {9, 10, 11, 12, 13, 14, 15, 16}});
       },
       "0102030405060708090a0b0c0d0e0f10"},
      // No published value: nothing is written, and reading gives 0.
      {[] { return new TVelquinSmallInt(5); }, ""},
      {[] { return new TVelquinShortInt(5); }, ""},
      {[] { return new TVelquinLongInt(5); }, ""},
      {[] { return new TVelquinInt64(5); }, ""},
      {[] { return new TVelquinBinary(nullptr, true); }, "0400000054727565"},
      {[] { return new TVelquinBitmap; }, "00000000"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Owned<TVelquinPersistent> object(cases[i].make());
    EXPECT_EQ(ToHex(Save(*object)), ToHex(Hex(cases[i].hex))) << i;
    Owned<TVelquinPersistent> copy(object->Create());
    Load(*copy, Hex(cases[i].hex));
    EXPECT_EQ(ToHex(Save(*copy)), ToHex(Hex(cases[i].hex))) << i;
  }
  // Clone carries no value for these types either, so the copy holds 0.
  Owned<TVelquinPersistent> clone(TVelquinLongInt(5).Clone());
  EXPECT_EQ(static_cast<TVelquinLongInt*>(clone.get())->Value(), 0);
}

TEST(VelquinTypesTest, AReferenceCannotBeStreamed) {
  TVelquinReference reference;
  try {
    // The held object cannot be written, so Save raises and names the property.
    Save(reference);
    ADD_FAILURE() << "written";
  } catch (const EVelquinPersistentError& e) {
    EXPECT_EQ(e.message(), "Serialisierung der Eigenschaft \"Value\" wird nicht unterstützt.");
  }
  // Reading a body raises as well.
  EXPECT_THROW(Load(reference, Hex("00000000")), EVelquinPersistentError);
}

TEST(VelquinTypesTest, PicturesKeepTheirBytesVerbatim) {
  TVelquinIcon icon;
  // The icon writes the picture's raw bytes after a size and reads them back unchanged.
  icon.SetPicture(std::make_unique<TVelquinBytePicture>(std::vector<uint8_t>{0, 1, 0xFF, 0x42}));
  const auto bytes = Save(icon);
  EXPECT_EQ(ToHex(bytes), "04 00 00 00 00 01 FF 42");

  TVelquinIcon copy;
  Load(copy, bytes);
  auto* picture = dynamic_cast<TVelquinBytePicture*>(copy.Picture());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Bytes, (std::vector<uint8_t>{0, 1, 0xFF, 0x42}));
  // Pictures compare by identity, not content.
  EXPECT_FALSE(copy.Equals(&icon));
  EXPECT_TRUE(icon.Equals(&icon));
  // A held picture gives a nonzero hash, and without one the hash is 0.
  EXPECT_NE(icon.HashCode(), 0u);

  // Size 0 means no picture: reading it drops the one held.
  Load(copy, Hex("00000000"));
  EXPECT_EQ(copy.Picture(), nullptr);
  EXPECT_EQ(copy.HashCode(), 0u);
}

// ---- held objects -------------------------------------------------------------

TEST(VelquinTypesTest, ReferenceAndBinaryFreeWhatTheyOwnOnly) {
  // Reset because this test has no fixture.
  TTypesProbe::Alive = 0;
  auto* first = new TTypesProbe(7);
  auto* second = new TTypesProbe(8);
  {
    // An owning reference keeps the held object when it is set again, frees the old object when a
    // new one is set, and frees the last at destruction. HashCode forwards the held object's hash,
    // 7.
    TVelquinReference owning(first, true);
    EXPECT_EQ(owning.HashCode(), 7u);
    owning.SetValue(first);  // the held object again stays alive
    EXPECT_EQ(TTypesProbe::Alive, 2);
    owning.SetValue(second);
    EXPECT_EQ(TTypesProbe::Alive, 1);
  }
  EXPECT_EQ(TTypesProbe::Alive, 0);

  TTypesProbe kept(9);
  {
    // Non-owning references leave kept alive. Two holding the same object are equal, while two
    // empty ones are not.
    TVelquinReference borrowing(&kept, false);
    TVelquinReference other(&kept, false);
    EXPECT_TRUE(borrowing.Equals(&other));
    TVelquinReference none;
    TVelquinReference alsoNone;
    EXPECT_FALSE(none.Equals(&alsoNone));
  }
  EXPECT_EQ(TTypesProbe::Alive, 1);

  auto* stream = new TVelquinMemoryStream;
  // binary owns the stream and same only points to it, and they are equal while both hold the same
  // stream.
  TVelquinBinary binary(stream, true);
  TVelquinBinary same(stream, false);
  EXPECT_TRUE(binary.Equals(&same));
  binary.SetValue(new TVelquinMemoryStream);  // deletes the first stream
  EXPECT_FALSE(binary.Equals(&same));
}

}  // namespace

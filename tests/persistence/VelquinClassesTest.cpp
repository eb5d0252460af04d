// The object stream: byte encodings, references, buffering rules, hostile
// input, the class registry and the run-time type access.

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "datafile/unitData.h"
#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "persistence/VelquinClasses.h"
#include "persistence/VelquinLists.h"

namespace {

// The enumerators' ordinals index ColourInfo's names, which the Enum and Set properties below read
// and write as text.
enum TColour : uint8_t { clRed, clGreen, clBlue };
const TEnumInfo ColourInfo{{"clRed", "clGreen", "clBlue"}};

// TInner carries one Int32 property and serves as the nested object behind both object properties
// of TProbe.
class TInner : public TVelquinPersistent {
  VELQUIN_CLASS(TInner)
 public:
  int32_t Value = 0;
};

// One property of every streamable kind.
class TProbe : public TVelquinPersistent {
  VELQUIN_CLASS(TProbe)
 public:
  // Fixed is created up front because a read-only object property is loaded into the existing
  // object, while Ref starts nil.
  TProbe() : Fixed(new TInner) {}
  int8_t S8 = -2;
  uint8_t U8 = 200;
  int16_t S16 = -3;
  uint16_t U16 = 0xBEEF;
  int32_t S32 = -4;
  uint32_t U32 = 0xDEADBEEF;
  char Ch = 'x';
  int64_t I64 = -5;
  bool Flag = true;
  TColour Colour = clBlue;
  // Bit n stands for ordinal n, so clRed and clBlue give 1 | 4 = 5, the value checked after
  // loading.
  uint32_t Colours = (1u << clRed) | (1u << clBlue);
  float Sgl = 2.0f;
  double Dbl = -700000.0;
  long double Ext = 1.0L;
  // These values reveal rounding on reading: Cmp comes back as 3 and Cur as 1.2346.
  long double Cmp = 2.5L;
  long double Cur = 1.23456L;
  // "abc" is longer than the declared short-string length of 2 given in the builder.
  std::string Short = "abc";
  std::string Long = "M\xFCller";
  TVelquinOwned<TInner> Ref;    // writable, may be nil
  TVelquinOwned<TInner> Fixed;  // read-only, body in place
};

const TVelquinClass& TInner::StaticClass() {
  // The description is built once, on the first call, and the same object is returned afterwards,
  // so its address can be compared with what the registry finds.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TInner>("TInner", &TVelquinPersistent::StaticClass())
          .Int32("Value", &TInner::Value)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TInner)

const TVelquinClass& TProbe::StaticClass() {
  // One builder call exists for every property kind, with the short string limited to 2
  // characters.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TProbe>("TProbe", &TVelquinPersistent::StaticClass())
          .Int8("S8", &TProbe::S8)
          .UInt8("U8", &TProbe::U8)
          .Int16("S16", &TProbe::S16)
          .UInt16("U16", &TProbe::U16)
          .Int32("S32", &TProbe::S32)
          .UInt32("U32", &TProbe::U32)
          .Char("Ch", &TProbe::Ch)
          .Int64("I64", &TProbe::I64)
          .Bool("Flag", &TProbe::Flag)
          .Enum("Colour", &TProbe::Colour, ColourInfo)
          .Set("Colours", &TProbe::Colours, ColourInfo)
          .Single("Sgl", &TProbe::Sgl)
          .Double("Dbl", &TProbe::Dbl)
          .Extended("Ext", &TProbe::Ext)
          .Comp("Cmp", &TProbe::Cmp)
          .Currency("Cur", &TProbe::Cur)
          .ShortString("Short", &TProbe::Short, 2)
          .String("Long", &TProbe::Long)
          .Object("Ref", &TProbe::Ref)
          .ObjectReadOnly("Fixed", &TProbe::Fixed)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TProbe)

class TUnstreamable : public TVelquinPersistent {
  VELQUIN_CLASS(TUnstreamable)
};
const TVelquinClass& TUnstreamable::StaticClass() {
  // A single custom property of kind tkMethod has no stream encoding, so saving the object fails
  // with the "not supported" message.
  static const TVelquinClass cls = [] {
    TPropInfo method;
    method.Name = "OnChange";
    method.Kind = TTypeKind::tkMethod;
    return TVelquinClassBuilder<TUnstreamable>("TUnstreamable", &TVelquinPersistent::StaticClass())
        .Custom(method)
        .Build();
  }();
  return cls;
}
VELQUIN_CLASS_IMPL(TUnstreamable)

struct RegisterTestClasses {
  // Registration makes the class names findable when an object is read by name.
  RegisterTestClasses() {
    VelquinClassRegistry().RegisterClass(TInner::StaticClass());
    VelquinClassRegistry().RegisterClass(TProbe::StaticClass());
  }
};

// Writes only the object's own body through SaveToStream, so the bytes can be compared with
// hand-built expectations.
std::vector<uint8_t> Body(TVelquinPersistent& object) {
  TVelquinMemoryStream memory;
  object.SaveToStream(memory);
  return memory.Data();
}

// Writes the object as a reference, with its class name ahead of the body. The 4096-byte buffer
// must be flushed before the bytes are taken.
std::vector<uint8_t> Reference(TVelquinObject* object) {
  TVelquinMemoryStream memory;
  TVelquinStreamWriter bytes(memory, 4096);
  TVelquinObjectWriter writer(bytes);
  writer.WriteObject(object);
  bytes.Flush();
  return memory.Data();
}

// Loads a body into an existing object, as read-only object properties require.
template <class T>
void LoadBody(T& object, const std::vector<uint8_t>& bytes) {
  TVelquinMemoryStream memory(bytes);
  object.LoadFromStream(memory);
}

// Returns the exception text, or "(no error)" if nothing was thrown, so a comparison with a
// message also fails when nothing throws.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Builds a 4-byte little-endian length followed by the raw bytes. For example, Str("ok") gives 02
// 00 00 00 6F 6B.
std::vector<uint8_t> Str(const std::string& text) {
  std::vector<uint8_t> out;
  auto n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ObjectStream : public ::testing::Test {
 protected:
  // The function-local static makes registration happen only once for all tests of the suite.
  static void SetUpTestSuite() { static RegisterTestClasses once; }
};

TEST_F(ObjectStream, EveryKindHasItsEncoding) {
  TVelquinOwned<TProbe> probe(new TProbe);
  // A non-default value inside Fixed shows up in the expected bytes and must come back through the
  // in-place load.
  probe->Fixed->Value = 7;
  auto expected =
      Cat({Hex("FE C8 FD FF EF BE FC FF FF FF EF BE AD DE 78"), Hex("FB FF FF FF FF FF FF FF"),
           Str("True"), Str("clBlue"), Str("clRed,clBlue"), Hex("00 00 00 40"),
           Hex("00 00 00 00 C0 5C 25 C1"), Hex("00 00 00 00 00 00 00 80 FF 3F"),
           Hex("03 00 00 00 00 00 00 00"), Hex("3A 30 00 00 00 00 00 00"), Str("abc"),
           Str("M\xFCller"), Hex("00 00 00 00"), Hex("07 00 00 00")});
  // The short string was set directly and is longer than its limit: writing
  // does not cut, only storing through the property does.
  EXPECT_EQ(ToHex(Body(*probe)), ToHex(expected));

  TVelquinOwned<TProbe> back(new TProbe);
  // Each field starts from a value that differs from the stream's, so every check below proves the
  // load wrote it.
  back->S8 = 0, back->U32 = 0, back->Flag = false, back->Colour = clRed, back->Colours = 0;
  back->Sgl = 0, back->Ext = 0, back->Long.clear();
  LoadBody(*back, expected);
  EXPECT_EQ(back->S8, -2);
  EXPECT_EQ(back->U32, 0xDEADBEEFu);
  EXPECT_TRUE(back->Flag);
  EXPECT_EQ(back->Colour, clBlue);
  EXPECT_EQ(back->Colours, 5u);
  EXPECT_EQ(back->Sgl, 2.0f);
  EXPECT_EQ(back->Ext, 1.0L);
  EXPECT_EQ(back->Cmp, 3.0L);  // comp rounds to an integer
  EXPECT_NEAR(static_cast<double>(back->Cur), 1.2346, 1e-12);
  EXPECT_EQ(back->Short, "ab");  // cut to the declared length on reading
  EXPECT_EQ(back->Long, "M\xFCller");
  // Ref was written as nil and must still read back as nil.
  EXPECT_EQ(back->Ref, nullptr);
  EXPECT_EQ(back->Fixed->Value, 7);
}

TEST_F(ObjectStream, GradeListMatchesTheWorkedExample) {
  TVelquinOwned<TNoten> list(new TNoten);
  auto* note = new TNote;
  note->ID = 3, note->Kuerzel = "2", note->Bezeichnung = "gut", note->Notenwert = 2.0f;
  note->Notenart = 1;
  list->Add(note);
  EXPECT_EQ(ToHex(Body(*list)),
            "04 00 00 00 54 72 75 65 09 00 00 00 64 75 70 41 63 63 65 70 74 05 00 00 00 46 61 6C "
            "73 65 01 00 00 00 01 00 00 00 05 00 00 00 54 4E 6F 74 65 03 00 00 00 01 00 00 00 32 "
            "03 00 00 00 67 75 74 00 00 00 40 01 00 00 00");
}

TEST_F(ObjectStream, StringAndBooleanEdgeCases) {
  TVelquinOwned<TKlasse> klasse(new TKlasse);
  EXPECT_EQ(ToHex(Body(*klasse)), "FF FF FF FF 00 00 00 00 00 00 00 00");  // empty Kuerzel

  // A negative length reads as the empty text and consumes nothing more.
  klasse->Kuerzel = "x";
  LoadBody(*klasse, Hex("05 00 00 00 FE FF FF FF 02 00 00 00"));
  EXPECT_EQ(klasse->ID, 5);
  EXPECT_EQ(klasse->Kuerzel, "");
  EXPECT_EQ(klasse->Notenart, 2);

  struct Case {
    std::string Text;
    std::string Error;  // empty: accepted as true
  } cases[] = {
      {"True", ""}, {"true", ""}, {"TRUE", ""}, {"Yes", "Ungültiges Eigenschaftselement: Yes"}};
  for (const Case& c : cases) {
    TVelquinOwned<TKurs> kurs(new TKurs);
    // The body is written with "False", so a loaded true can only come from the replaced text.
    kurs->KursNrNull = false;
    std::vector<uint8_t> body = Body(*kurs);
    // KursNrNull stands after the 4-byte numbers and texts that precede it.
    std::vector<uint8_t> before(body.begin(), body.begin() + 4 * 20 + 4 * 5 + 2 + 4);
    auto stream = Cat({before, Str(c.Text)});
    TVelquinOwned<TKurs> read(new TKurs);
    read->KursNrNull = false;
    std::string error = ErrorOf([&] { LoadBody(*read, stream); });
    if (c.Error.empty()) {
      EXPECT_TRUE(read->KursNrNull) << c.Text;
      // The boolean is stored first, and only then does the missing rest of the body raise the
      // error.
      EXPECT_EQ(error, VelquinMessages::NotAllDataRead) << c.Text;  // the stream ends there
    } else {
      EXPECT_EQ(error, c.Error);
    }
  }

  TVelquinMemoryStream memory;
  // With a buffer size of 0, bytes reach the stream immediately, so no Flush is needed before
  // reading memory.
  TVelquinStreamWriter bytes(memory, 0);
  TVelquinObjectWriter writer(bytes);
  // WriteBoolean on its own writes a single byte, unlike the "True"/"False" text used for Boolean
  // properties in the bodies above.
  writer.WriteBoolean(true);
  EXPECT_EQ(ToHex(memory.Data()), "01");
}

TEST_F(ObjectStream, SharedObjectsAreWrittenOnceAndReadBackShared) {
  TVelquinOwned<TZeugnisbemerkungen> list(new TZeugnisbemerkungen);
  auto* remark = new TBemerkung;
  remark->Text = "ok";
  list->Add(remark);
  list->Add(nullptr);  // written in place, as a nil reference
  remark->AddRef();    // the list owns it twice
  list->Add(remark);
  // The third element is written as a short back-reference, not as a second body, which is why
  // "TBemerkung" and "ok" each appear only once in the expected bytes.
  std::vector<uint8_t> bytes = Reference(list.get());
  auto expected =
      Cat({Hex("01 00 00 00"), Str("TZeugnisbemerkungen"), Str("True"), Str("dupAccept"),
           Str("False"), Hex("03 00 00 00 02 00 00 00"), Str("TBemerkung"), Str(""),
           Hex("00 00 00 00"), Str("ok"), Str(""), Hex("00 00 00 00 02 00 00 00")});
  EXPECT_EQ(ToHex(bytes), ToHex(expected));
  EXPECT_EQ(list->Count(), 3);

  TVelquinMemoryStream memory(bytes);
  TVelquinStreamReader reader(memory, 4096);
  TVelquinObjectReader objects(reader);
  TVelquinOwned<TZeugnisbemerkungen> read(
      static_cast<TZeugnisbemerkungen*>(objects.ReadObject(&TZeugnisbemerkungen::StaticClass())));
  ASSERT_EQ(read->Count(), 3);
  EXPECT_EQ(read->Items(1), nullptr);
  // Equal pointers show that the reader resolved the back-reference to the very same object.
  EXPECT_EQ(read->Items(0), read->Items(2));
  EXPECT_EQ(read->Items(0)->Text, "ok");
  // Freeing the list frees the shared element once (checked under sanitizers).
}

TEST_F(ObjectStream, EmptyListWritesItsPropertiesAndCountOnly) {
  TVelquinOwned<TKlassenListe> list(new TKlassenListe);
  EXPECT_EQ(ToHex(Body(*list)),
            ToHex(Cat({Str("True"), Str("dupAccept"), Str("False"), Hex("00 00 00 00")})));
}

TEST_F(ObjectStream, DamagedStreamsAreRefusedWithTheirMessages) {
  // Builds a list body holding the three list properties, a count of 1 and then the given element
  // bytes.
  auto listWith = [](std::vector<uint8_t> element) {
    return Cat({Str("True"), Str("dupAccept"), Str("False"), Hex("01 00 00 00"), element});
  };
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Error;
  } cases[] = {
      {"no class name", listWith(Cat({Hex("01 00 00 00"), Str("")})), "Kein Klassenname gefunden."},
      {"unregistered", listWith(Cat({Hex("01 00 00 00"), Str("TFoo")})),
       "Klasse \"TFoo\" wurde nicht registriert."},
      {"other letter case", listWith(Cat({Hex("01 00 00 00"), Str("TNOTE")})),
       "Klasse \"TNOTE\" wurde nicht registriert."},
      {"wrong element class", listWith(Cat({Hex("01 00 00 00"), Str("TKlasse")})),
       "Klasse \"TKlasse\" ist an dieser Stelle nicht zulässig."},
      {"cut in a body", listWith(Cat({Hex("01 00 00 00"), Str("TNote"), Hex("03 00")})),
       std::string(VelquinMessages::NotAllDataRead)},
      {"huge string length",
       listWith(Cat({Hex("01 00 00 00"), Str("TNote"), Hex("03 00 00 00"), Hex("FF FF FF 7F")})),
       std::string(VelquinMessages::NotAllDataRead)},
      {"huge count", Cat({Str("True"), Str("dupAccept"), Str("False"), Hex("FF FF FF 7F")}),
       std::string(VelquinMessages::NotAllDataRead)},
      {"empty", {}, std::string(VelquinMessages::NotAllDataRead)},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps a half-loaded list from affecting the next case.
    TVelquinOwned<TNoten> list(new TNoten);
    EXPECT_EQ(ErrorOf([&] { LoadBody(*list, c.Bytes); }), c.Error) << c.Name;
  }
}

TEST_F(ObjectStream, DeepNestingIsRefusedNotOverflowingTheStack) {
  // Generic lists nested inside each other far beyond any real file.
  std::vector<uint8_t> bytes;
  const int depth = 100000;
  for (int i = 1; i <= depth; ++i) {
    // The id i fits in three bytes because depth is below 2^24. For example, 100000 is written as
    // A0 86 01 00.
    auto id = static_cast<uint32_t>(i);
    bytes.insert(bytes.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                               static_cast<uint8_t>(id >> 16), 0});
    auto header = Cat({Str("TVelquinArrayList"), Str("True"), Str("dupAccept"), Str("False"),
                       Hex("01 00 00 00")});
    bytes.insert(bytes.end(), header.begin(), header.end());
  }
  TVelquinMemoryStream memory(bytes);
  TVelquinStreamReader reader(memory, 4096);
  TVelquinObjectReader objects(reader);
  // VelquinFree releases the result in case ReadObject returns. The expected outcome, however, is
  // the depth error.
  EXPECT_EQ(ErrorOf([&] { VelquinFree(objects.ReadObject()); }),
            "Die Objekte sind zu tief verschachtelt.");
}

TEST_F(ObjectStream, LoadLeavesThePositionRightAfterTheBody) {
  TVelquinOwned<TKlasse> klasse(new TKlasse);
  klasse->Kuerzel = "5a";
  std::vector<uint8_t> bytes = Body(*klasse);
  size_t bodyLength = bytes.size();
  // 5000 filler bytes sit after the body. Afterwards, the position must be exactly at the body's
  // end, so no read-ahead bytes may be left consumed.
  bytes.resize(bodyLength + 5000, 0xAA);
  TVelquinMemoryStream memory(bytes);
  TVelquinOwned<TKlasse> read(new TKlasse);
  read->LoadFromStream(memory);
  EXPECT_EQ(memory.Position(), static_cast<int64_t>(bodyLength));
  EXPECT_EQ(read->Kuerzel, "5a");
}

TEST_F(ObjectStream, CloneIsDeep) {
  TVelquinOwned<TSchueler> student(new TSchueler);
  student->Nachname = "Größer";
  auto* course = new TKurs;
  course->Kuerzel = "Ma";
  student->Kursliste->Add(course);
  // Clone returns the base type, so the result is cast back to TSchueler.
  TVelquinOwned<TSchueler> copy(static_cast<TSchueler*>(student->Clone()));
  EXPECT_EQ(copy->Nachname, "Größer");
  // A different list and a different element show that the copy is deep, not shared.
  ASSERT_NE(copy->Kursliste.get(), student->Kursliste.get());
  ASSERT_EQ(copy->Kursliste->Count(), 1);
  EXPECT_NE(copy->Kursliste->Items(0), course);
  EXPECT_EQ(copy->Kursliste->Items(0)->Kuerzel, "Ma");
}

TEST_F(ObjectStream, UnstreamableAndNilProperties) {
  TVelquinOwned<TUnstreamable> odd(new TUnstreamable);
  EXPECT_EQ(ErrorOf([&] { Body(*odd); }),
            "Serialisierung der Eigenschaft \"OnChange\" wird nicht unterstützt.");
  TVelquinOwned<TProbe> probe(new TProbe);
  // A read-only object property that is nil cannot be saved, because its body is written in place.
  probe->Fixed.reset();
  EXPECT_EQ(ErrorOf([&] { Body(*probe); }), "Objektinstanz darf nicht NIL sein.");
}

// A stream that takes only part of what it is given.
class TShortStream : public TVelquinMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override {
    // Reports one byte fewer than was actually stored, which imitates a stream that accepted only
    // part of the data.
    return TVelquinMemoryStream::Write(buffer, count) - 1;
  }
};

TEST_F(ObjectStream, AShortWriteIsReported) {
  TVelquinOwned<TKlasse> klasse(new TKlasse);
  TShortStream unbufferedTarget;
  EXPECT_EQ(ErrorOf([&] {
              // A buffer size of 0 sends the write straight to the stream, so the short write is
              // reported at once.
              TVelquinStreamWriter bytes(unbufferedTarget, 0);
              bytes.WriteBytes("abc", 3);
            }),
            VelquinMessages::NotAllDataWritten);
  // Buffered: the failure surfaces when the buffer is flushed at the end.
  TShortStream target;
  EXPECT_EQ(ErrorOf([&] { klasse->SaveToStream(target); }), VelquinMessages::NotAllDataWritten);
}

TEST_F(ObjectStream, BufferedWriterFlushesWhenFull) {
  TVelquinMemoryStream memory;
  // With an 8-byte buffer, the 7 bytes stay buffered. The next 12 fill the buffer once (8 bytes
  // out), fill it again (16 bytes out) and leave 3 behind, which the final Flush writes for 19
  // bytes in total.
  TVelquinStreamWriter bytes(memory, 8);
  bytes.WriteBytes("1234567", 7);  // 7 < 8: stays in the buffer
  EXPECT_EQ(memory.GetSize(), 0);
  bytes.WriteBytes("89abcdefghij", 12);  // fills and flushes twice, 3 left
  EXPECT_EQ(memory.GetSize(), 16);
  bytes.Flush();
  EXPECT_EQ(std::string(memory.Data().begin(), memory.Data().end()), "123456789abcdefghij");
}

// ---- Class registry and run-time type access --------------------------------

TEST(ClassRegistry, FirstRegistrationStaysAndLookupIsExact) {
  // The registry is a single process-wide object. Registering a second description under the name
  // "TNote" must not change what FindClass returns for that name.
  TVelquinClassRegistry& r = VelquinClassRegistry();
  TVelquinClass impostor;
  impostor.Name = "TNote";
  r.RegisterClass(impostor);
  r.RegisterClass(TNote::StaticClass());
  EXPECT_EQ(r.FindClass("TNote"), &TNote::StaticClass());
  EXPECT_EQ(r.FindClass("TNOTE"), nullptr);
  EXPECT_TRUE(r.IsRegistered(TGradeluxDatei::StaticClass()));
  // Constructing any further registry object throws.
  EXPECT_EQ(ErrorOf([] { TVelquinClassRegistry second; }),
            "Eine zweite Instanz der Klasse \"TVelquinClassRegistry\" ist nicht erlaubt.");
}

TEST(RTTI, PropertyTablesAndAccess) {
  TVelquinClassRTTI lists(TKlassenListe::StaticClass());
  ASSERT_EQ(lists.PropertyCount(), 3);
  EXPECT_EQ(lists.PropertyName(0), "ItemOwner");
  EXPECT_EQ(lists.PropertyName(1), "Duplicates");
  EXPECT_EQ(lists.PropertyName(2), "Sorted");

  TVelquinClassRTTI notes(TNote::StaticClass());
  EXPECT_EQ(notes.IndexOfProperty("ID"), 0);
  // Name lookup ignores letter case, and an unknown name gives -1. Out-of-range indexes, on the
  // other hand, throw.
  EXPECT_EQ(notes.IndexOfProperty("notenart"), 4);
  EXPECT_EQ(notes.IndexOfProperty("Note"), -1);
  EXPECT_EQ(ErrorOf([&] { notes.PropertyName(5); }), "Eigenschaft wurde nicht gefunden.");
  EXPECT_EQ(ErrorOf([&] { notes.PropertyKind(-1); }), "Eigenschaft wurde nicht gefunden.");

  TVelquinOwned<TKurs> kurs(new TKurs);
  TVelquinInstanceRTTI access(*kurs);
  // Setting accepts any letter case for the name and the text, while reading gives back the
  // canonical spelling.
  access.SetEnumText("kursnrnull", "FALSE");
  EXPECT_FALSE(kurs->KursNrNull);
  EXPECT_EQ(access.GetEnumText("KursNrNull"), "False");
  // 70000 does not fit in 16 bits, so it is stored as 70000 - 65536 = 4464.
  access.SetOrdValue("Mahnung", 70000);  // stored with the property's 16-bit width
  EXPECT_EQ(kurs->Mahnung, static_cast<int16_t>(70000));
  EXPECT_EQ(ErrorOf([&] { access.GetOrdValue("Nirgends"); }),
            "Eigenschaft Nirgends existiert nicht.");
  EXPECT_EQ(ErrorOf([&] { access.SetEnumText("FaktorNull", "Ja"); }),
            "Ungültiges Eigenschaftselement: Ja");

  TVelquinOwned<TSchueler> student(new TSchueler);
  TVelquinInstanceRTTI studentAccess(*student);
  // The field ends up holding "W", not the text that was passed in.
  studentAccess.SetStrValue("Geschlecht", "Weiblich");
  EXPECT_EQ(student->Geschlecht, "W");
  auto* courses = new TKursListe;
  // Passing true hands the list over to the student, so the test does not free it.
  studentAccess.SetObjectValue("Kursliste", courses, true);
  EXPECT_EQ(student->Kursliste.get(), courses);
  auto* wrong = new TNoten;
  EXPECT_EQ(ErrorOf([&] { studentAccess.SetObjectValue("Kursliste", wrong, true); }),
            "Ungültiges Eigenschaftselement: TNoten");
  // The rejected object was not taken over, so the test frees it itself.
  VelquinFree(wrong);
}

TEST(RTTI, SetTexts) {
  TVelquinOwned<TProbe> probe(new TProbe);
  TVelquinInstanceRTTI access(*probe);
  probe->Colours = 0;
  // An empty set reads as "" without brackets and as "[]" with them.
  EXPECT_EQ(access.GetSetText("Colours"), "");
  EXPECT_EQ(access.GetSetText("Colours", true), "[]");
  // Blanks work as separators, names match in any letter case, and the output lists the members in
  // ordinal order separated by commas.
  access.SetSetText("Colours", "[clBlue clred]");
  EXPECT_EQ(access.GetSetText("Colours", true), "[clRed,clBlue]");
  // An unknown member name is refused, and the message names that member.
  EXPECT_EQ(ErrorOf([&] { access.SetSetText("Colours", "clRed,clPink"); }),
            "Ungültiges Eigenschaftselement: clPink");
}

}  // namespace

/*
 * Tests the XML data-object writer and reader, using TSample, which has one field of each value
 * kind. Values are written to a memory stream through TVelquinDataObjectXMLWriter and read back
 * through TVelquinDataObjectXMLReader; the fixture keeps the reader's streams alive. The tests pin
 * down the text form of each value (a comma as the decimal separator, ISO dates, GUIDs in braces)
 * and the rules for reading and refusing texts. They also cover the exact error messages, and how
 * objects are identified by GUID within a context, owned by lists and replaced on reading. Version
 * callbacks, fonts and graphics, and the single class registry are covered as well.
 */
#include "environment/VelquinDataObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "persistence/VelquinHash.h"

namespace {

// A data class with a field of every kind the writer knows.
class TSample : public TVelquinDataObject {
  VELQUIN_DATA_CLASS(TSample)
 public:
  using TVelquinDataObject::TVelquinDataObject;
  // Child is owned and freed here; Reference is only pointed to and is left alone.
  ~TSample() override { VelquinFree(Child); }

  // Each value is read with its current value as the default, so a missing element leaves the
  // field unchanged.
  void ReadFrom(TVelquinDataObjectReader& r) override {
    Flag = r.ReadBoolean("Flag", Flag);
    Byte = r.ReadByte("Byte", Byte);
    Short = r.ReadShortInt("Short", Short);
    Small = r.ReadSmallInt("Small", Small);
    Word = r.ReadWord("Word", Word);
    Integer = r.ReadInteger("Integer", Integer);
    LongWord = r.ReadLongWord("LongWord", LongWord);
    Int64 = r.ReadInt64("Int64", Int64);
    Comp = r.ReadComp("Comp", Comp);
    Currency = r.ReadCurrency("Currency", Currency);
    Single = r.ReadSingle("Single", Single);
    Double = r.ReadDouble("Double", Double);
    Extended = r.ReadExtended("Extended", Extended);
    Date = r.ReadDate("Date", Date);
    Time = r.ReadTime("Time", Time);
    DateTime = r.ReadDateTime("DateTime", DateTime);
    Guid = r.ReadGUID("Guid", Guid);
    Text = r.ReadString("Text", Text);
    // This may replace the object in Child, which is passed by reference.
    r.ReadObject("Child", Child);
    Reference = r.ReadObjectReference("Reference");
  }
  void WriteTo(TVelquinDataObjectWriter& w) override {
    w.WriteBoolean("Flag", Flag);
    w.WriteByte("Byte", Byte);
    w.WriteShortInt("Short", Short);
    w.WriteSmallInt("Small", Small);
    w.WriteWord("Word", Word);
    w.WriteInteger("Integer", Integer);
    w.WriteLongWord("LongWord", LongWord);
    w.WriteInt64("Int64", Int64);
    w.WriteComp("Comp", Comp);
    w.WriteCurrency("Currency", Currency);
    w.WriteSingle("Single", Single);
    w.WriteDouble("Double", Double);
    w.WriteExtended("Extended", Extended);
    w.WriteDate("Date", Date);
    w.WriteTime("Time", Time);
    w.WriteDateTime("DateTime", DateTime);
    w.WriteGUID("Guid", Guid);
    w.WriteString("Text", Text);
    w.WriteObject("Child", Child);
    w.WriteObjectReference("Reference", Reference);
  }
  // Only Text is copied, which is all that the list tests compare.
  void Assign(const TVelquinObject* source) override {
    Text = static_cast<const TSample*>(source)->Text;
  }

  bool Flag = false;
  uint8_t Byte = 0;
  int8_t Short = 0;
  int16_t Small = 0;
  uint16_t Word = 0;
  int32_t Integer = 0;
  uint32_t LongWord = 0;
  int64_t Int64 = 0;
  int64_t Comp = 0;
  int64_t Currency = 0;
  float Single = 0;
  double Double = 0;
  long double Extended = 0;
  double Date = 0;
  double Time = 0;
  double DateTime = 0;
  TGuid Guid;
  std::string Text;
  TVelquinDataObject* Child = nullptr;      // owned
  TVelquinDataObject* Reference = nullptr;  // not owned
};

const TVelquinDataClass& TSample::StaticDataClass() {
  // A function-local static, so the class description is built once, on first use.
  static const TVelquinDataClass cls = MakeDataClass<TSample>("TSample");
  return cls;
}

class DataObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registering the class lets the reader create a TSample from the Class attribute "TSample".
    VelquinDataClassRegistry().RegisterClass(TSample::StaticDataClass());
  }

  static std::string Write(const std::function<void(TVelquinDataObjectXMLWriter&)>& body,
                           TVelquinDataObjectContext* context = nullptr, int32_t version = 0) {
    TVelquinMemoryStream memory;
    {
      TVelquinDataObjectXMLWriter writer(context, version, memory);
      body(writer);
    }
    return std::string(memory.Data().begin(), memory.Data().end());
  }

  static std::unique_ptr<TVelquinDataObjectXMLReader> Reader(
      const std::string& xml, TVelquinDataObjectContext* context = nullptr,
      const TVelquinDataObjectVersionCallback& callback = nullptr, void* data = nullptr,
      int32_t version = 0) {
    // The reader keeps the stream it is given, so each stream is stored here to outlive the reader
    // returned.
    Streams.emplace_back(
        std::make_unique<TVelquinMemoryStream>(std::vector<uint8_t>(xml.begin(), xml.end())));
    return std::make_unique<TVelquinDataObjectXMLReader>(context, callback, data, version,
                                                         *Streams.back());
  }

  // The text of one value as the writer puts it into the document.
  static std::string TextOf(const std::function<void(TVelquinDataObjectXMLWriter&)>& body) {
    TVelquinMemoryStream memory;
    TVelquinDataObjectXMLWriter writer(nullptr, 0, memory);
    body(writer);
    // This reads the root's first child straight from the writer's document, without going through
    // the stream.
    return writer.Document().document_element().first_child().child_value();
  }

  static std::string Doc(const std::string& inner) {
    return "<?xml version=\"1.0\"?><Data>" + inner + "</Data>";
  }

  static inline std::vector<std::unique_ptr<TVelquinMemoryStream>> Streams;
};

TEST_F(DataObjects, TextFormsOfTheValues) {
  using W = TVelquinDataObjectXMLWriter;
  struct Case {
    const char* Expected;
    std::function<void(W&)> Write;
  };
  const TGuid guid{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  // Worked values from the cases. Currency is stored in ten-thousandths, so 15000 gives "1,5". A
  // day fraction of 0.75 is 18:00, and 1.5/86400 of a day is 1.5 seconds. A whole number of days
  // writes only the date, and day 0 is 1899-12-30. Exponents carry no plus sign and no padding,
  // and 1/3 shows 15 significant digits.
  const Case cases[] = {
      {"1", [](W& w) { w.WriteBoolean("V", true); }},
      {"0", [](W& w) { w.WriteBoolean("V", false); }},
      {"-128", [](W& w) { w.WriteShortInt("V", -128); }},
      {"65535", [](W& w) { w.WriteWord("V", 65535); }},
      {"4294967295", [](W& w) { w.WriteLongWord("V", 4294967295u); }},
      {"-9223372036854775808", [](W& w) { w.WriteInt64("V", INT64_MIN); }},
      {"1,5", [](W& w) { w.WriteDouble("V", 1.5); }},
      {"-0,25", [](W& w) { w.WriteExtended("V", -0.25L); }},
      {"1E20", [](W& w) { w.WriteDouble("V", 1e20); }},
      {"1,5E-7", [](W& w) { w.WriteDouble("V", 1.5e-7); }},
      {"0,333333333333333", [](W& w) { w.WriteDouble("V", 1.0 / 3); }},
      {"12345678901", [](W& w) { w.WriteComp("V", 12345678901); }},
      {"1,5", [](W& w) { w.WriteCurrency("V", 15000); }},
      {"2023-03-15", [](W& w) { w.WriteDate("V", 45000.75); }},
      {"18:00:00.000Z", [](W& w) { w.WriteTime("V", 45000.75); }},
      {"00:00:01.500Z", [](W& w) { w.WriteTime("V", 1.5 / 86400); }},
      {"2023-03-15", [](W& w) { w.WriteDateTime("V", 45000.0); }},
      {"2023-03-15T06:00:00.000Z", [](W& w) { w.WriteDateTime("V", 45000.25); }},
      {"1899-12-30", [](W& w) { w.WriteDateTime("V", 0.0); }},
      {"{0123ABCD-4567-89EF-FEDC-BA9876543210}", [&](W& w) { w.WriteGUID("V", guid); }},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       [](W& w) {
         // Split because "e" would otherwise join the hex escape; single-byte text comes out as
         // multi-byte UTF-8 in the document.
         w.WriteString("V",
                       "Gr\xFC\xDF"
                       "e \x80");
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.Write), c.Expected);
}

TEST_F(DataObjects, EveryValueRoundTrips) {
  TVelquinDataObjectContext context;
  TVelquinOwned<TSample> sample(new TSample(&context, nullptr));
  sample->Flag = true;
  sample->Byte = 200;
  sample->Short = -100;
  sample->Small = -30000;
  sample->Word = 60000;
  sample->Integer = -2000000000;
  sample->LongWord = 3000000000u;
  sample->Int64 = 5000000000LL;
  sample->Comp = -987654321012LL;
  sample->Currency = -12345678;  // -1234,5678
  sample->Single = 0.1f;
  sample->Double = 2.0 / 3;
  sample->Extended = 1e300L;
  sample->Date = 45000;
  sample->Time = 0.5;
  // Adds 123 ms, to show that milliseconds survive within half a millisecond.
  sample->DateTime = 45000.5 + 0.123 / 86400;
  sample->Guid = NewGuid();
  sample->Text = "Zeile 1\r\nZeile \"2\" <&>\t\xE4\xF6\xFC ";
  const std::string xml = Write([&](auto& w) { w.WriteObject("Sample", sample.get()); }, &context);

  TVelquinDataObjectContext other;
  TVelquinDataObject* read = nullptr;
  // The object is created from the Class attribute and keeps the ID written for it, although it is
  // read into another context.
  Reader(xml, &other)->ReadObject("Sample", read);
  TVelquinOwned<TSample> back(dynamic_cast<TSample*>(read));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ID(), sample->ID());
  EXPECT_EQ(back->Flag, true);
  EXPECT_EQ(back->Byte, 200);
  EXPECT_EQ(back->Short, -100);
  EXPECT_EQ(back->Small, -30000);
  EXPECT_EQ(back->Word, 60000);
  EXPECT_EQ(back->Integer, -2000000000);
  EXPECT_EQ(back->LongWord, 3000000000u);
  EXPECT_EQ(back->Int64, 5000000000LL);
  EXPECT_EQ(back->Comp, -987654321012LL);
  EXPECT_EQ(back->Currency, -12345678);
  EXPECT_EQ(back->Single, 0.1f);
  EXPECT_DOUBLE_EQ(back->Double, 2.0 / 3);
  // Compared as a ratio, since the text form keeps about 15 digits and not the full long double.
  EXPECT_NEAR(static_cast<double>(back->Extended / 1e300L), 1.0, 1e-14);
  EXPECT_EQ(back->Date, 45000);
  EXPECT_EQ(back->Time, 0.5);
  EXPECT_NEAR(back->DateTime, sample->DateTime, 0.5 / 86400000);
  EXPECT_EQ(back->Guid, sample->Guid);
  EXPECT_EQ(back->Text, sample->Text);
}

// The cases set out the rule for reading dates and times. Year alone means 1 January, and
// year-month means the first of the month. Milliseconds count only when a "Z" or an offset ends
// the digits, and the offset itself is ignored. The digits are taken as a whole number of
// milliseconds, so ".7" gives 7 ms. For a day before the epoch the time moves further from zero:
// day -1 with 06:00 gives -1.25, not -0.75.
TEST_F(DataObjects, DateTimeReadingRule) {
  const double day = VelquinXMLText::EncodeDate(2024, 5, 17);
  auto at = [&](int h, int m, int s, int ms) {
    return day + VelquinXMLText::EncodeTime(h, m, s, ms);
  };
  struct Case {
    const char* Text;
    double Expected;
  };
  const Case cases[] = {
      {"2024", VelquinXMLText::EncodeDate(2024, 1, 1)},
      {"2024-05", VelquinXMLText::EncodeDate(2024, 5, 1)},
      {"2024-05-17", day},
      {"2024-05-17T", day},  // shorter than 12 characters: no time
      {"2024-05-17T13:45", at(13, 45, 0, 0)},
      {"2024-05-17T13:45:3", at(13, 45, 0, 0)},  // second only when longer than 18
      {"2024-05-17T13:45:30", at(13, 45, 30, 0)},
      {"2024-05-17T13:45:xx", at(13, 45, 0, 0)},
      {"2024-05-17T13:45:30.250Z", at(13, 45, 30, 250)},
      {"2024-05-17T13:45:30.250+02:00", at(13, 45, 30, 250)},
      {"2024-05-17T13:45:30.7-05:00", at(13, 45, 30, 7)},
      {"2024-05-17T13:45:30.250", at(13, 45, 30, 0)},  // no zone suffix to end the digits
      {"2024-05-17T13:45:30.abcZ", at(13, 45, 30, 0)},
      {"2024-05-17T13:45:30,250Z", at(13, 45, 30, 0)},  // no "." at position 20
      {"1899-12-29T06:00:00.000Z", -1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_NEAR(VelquinXMLText::TextToDateTime(c.Text), c.Expected, 1e-9);
    // The reader must follow the same rule as the free function.
    auto reader = Reader(Doc(std::string("<V>") + c.Text + "</V>"));
    EXPECT_NEAR(reader->ReadDateTime("V"), c.Expected, 1e-9);
  }
  // A bad month, 30 February, hour 25, a trailing dash and an hour without minutes are all
  // refused.
  for (const char* bad :
       {"", "abcd", "2024-13-01", "2024-02-30", "2024-05-17T25:00", "2024-", "2024-05-17T13"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(VelquinXMLText::TextToDateTime(bad), EVelquinException);
  }
}

TEST_F(DataObjects, DateAndTimeReading) {
  EXPECT_EQ(VelquinXMLText::TextToDate("2023-03-15"), 45000);
  // TextToDate drops any time part; TextToTime needs two-digit hours and ignores seconds that are
  // not digits.
  EXPECT_EQ(VelquinXMLText::TextToDate("2023-03-15T06:00:00.000Z"), 45000);
  EXPECT_NEAR(VelquinXMLText::TextToTime("06:30"), 6.5 / 24, 1e-12);
  EXPECT_NEAR(VelquinXMLText::TextToTime("06:30:xx.yyy"), 6.5 / 24, 1e-12);
  EXPECT_NEAR(VelquinXMLText::TextToTime("06:30:15.500Z"), (6.5 * 3600 + 15.5) / 86400, 1e-12);
  EXPECT_THROW(VelquinXMLText::TextToTime("6:30"), EVelquinException);
}

TEST_F(DataObjects, NumberReading) {
  auto reader =
      Reader(Doc("<B>7</B><Z>0</Z><L>4294967295</L><Big>9223372036854775807</Big>"
                 "<F> -1,5E3 </F><Cur>0,00005</Cur><Cmp>2,5</Cmp><By>300</By>"
                 "<Blank> 42</Blank>"));
  EXPECT_TRUE(reader->ReadBoolean("B"));
  EXPECT_FALSE(reader->ReadBoolean("Z"));
  EXPECT_EQ(reader->ReadLongWord("L"), 4294967295u);
  EXPECT_EQ(reader->ReadInt64("Big"), INT64_MAX);
  EXPECT_EQ(reader->ReadDouble("F"), -1500.0);
  // 0,00005 is half a ten-thousandth and is rounded up to 1; likewise Comp rounds 2,5 to 3.
  EXPECT_EQ(reader->ReadCurrency("Cur"), 1);  // rounded to ten-thousandths
  EXPECT_EQ(reader->ReadComp("Cmp"), 3);
  // 300 mod 256 = 44.
  EXPECT_EQ(reader->ReadByte("By"), 44);  // a 32-bit number narrowed to 8 bits
  EXPECT_EQ(reader->ReadInteger("Blank"), 42);
}

TEST_F(DataObjects, TextsThatDoNotConvert) {
  using R = TVelquinDataObjectXMLReader;
  struct Case {
    const char* Text;
    std::function<void(R&)> Read;
  };
  // Each text is out of range or malformed for its type: 2^31 for a 32-bit integer, 2^32 or -1 for
  // an unsigned 32-bit one, 2^63 for Int64, a GUID one digit short, 30 February.
  const Case cases[] = {
      {"1.5", [](R& r) { r.ReadDouble("V"); }},  // the point is no German decimal separator
      {"12a", [](R& r) { r.ReadInteger("V"); }},
      {"", [](R& r) { r.ReadBoolean("V"); }},
      {"2147483648", [](R& r) { r.ReadInteger("V"); }},
      {"4294967296", [](R& r) { r.ReadLongWord("V"); }},
      {"-1", [](R& r) { r.ReadLongWord("V"); }},
      {"9223372036854775808", [](R& r) { r.ReadInt64("V"); }},
      {"1E30", [](R& r) { r.ReadComp("V"); }},
      {"{0123ABCD-4567-89EF-FEDC-BA987654321}", [](R& r) { r.ReadGUID("V"); }},
      {"2024-02-30", [](R& r) { r.ReadDate("V"); }},
      {"x",
       [](R& r) { r.ReadDouble("V", 1.0); }},  // the default only stands in for a missing element
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto reader = Reader(Doc(std::string("<V>") + c.Text + "</V>"));
    EXPECT_THROW(c.Read(*reader), EVelquinException);
  }
}

TEST_F(DataObjects, ContainersTravelInTheirTextForms) {
  TVelquinIntegerArray numbers;
  for (int32_t v : {3, -1, 2000000000}) numbers.Add(v);
  TVelquinStringArray texts;
  for (const char* v : {"x", "y;z", "\xFC"}) texts.Add(v);
  TVelquinShortIntMatrix matrix(2, 3);
  matrix.SetCell(1, 2, -5);
  // The arrays and the matrix travel as text, so they are compared through AsText.
  const std::string xml = Write([&](TVelquinDataObjectXMLWriter& w) {
    w.WriteIntegerArray("Zahlen", numbers);
    w.WriteStringArray("Texte", texts);
    w.WriteShortIntMatrix("Matrix", matrix);
  });

  TVelquinIntegerArray numbersBack;
  TVelquinStringArray textsBack;
  TVelquinShortIntMatrix matrixBack;
  auto reader = Reader(xml);
  reader->ReadIntegerArray("Zahlen", numbersBack);
  reader->ReadStringArray("Texte", textsBack);
  reader->ReadShortIntMatrix("Matrix", matrixBack);
  EXPECT_EQ(numbersBack.AsText(), numbers.AsText());
  EXPECT_EQ(textsBack.AsText(), texts.AsText());
  ASSERT_EQ(matrixBack.RowCount(), 2);
  ASSERT_EQ(matrixBack.ColumnCount(), 3);
  // The matrix keeps its 2x3 shape as well as the cell that was set.
  EXPECT_EQ(matrixBack.GetCell(1, 2), -5);

  // Missing elements clear them.
  reader->ReadIntegerArray("Fehlt", numbersBack);
  reader->ReadStringArray("Fehlt", textsBack);
  reader->ReadShortIntMatrix("Fehlt", matrixBack);
  EXPECT_EQ(numbersBack.Count(), 0);
  EXPECT_EQ(textsBack.Count(), 0);
  EXPECT_TRUE(matrixBack.IsEmpty());
}

TEST_F(DataObjects, ValuesAreFoundIgnoringLetterCaseAndDefaultsStandInForMissingOnes) {
  // When element names differ only in letter case, the first in document order is taken.
  auto reader = Reader(Doc("<ALIAS>a</ALIAS><alias>b</alias>"));
  EXPECT_EQ(reader->ReadString("Alias"), "a");
  EXPECT_EQ(reader->ReadString("Fehlt", "vorgabe"), "vorgabe");
  EXPECT_EQ(reader->ReadInteger("Fehlt", -7), -7);
  try {
    reader->ReadInteger("Fehlt");
    FAIL();
  } catch (const EVelquinDataObjectReaderError& e) {
    // Without a default, a missing element raises an error that names the expected tag.
    EXPECT_STREQ(e.what(), "Fehler beim Einlesen: XML-Tag Fehlt erwartet.");
  }
}

// The third argument is a default: a value equal to it is not written at all, while any other
// value is written.
TEST_F(DataObjects, WriterFormsWithADefaultWriteNothingForTheDefault) {
  const std::string xml = Write([](TVelquinDataObjectXMLWriter& w) {
    w.WriteInteger("A", 5, 5);
    w.WriteInteger("B", 6, 5);
    w.WriteString("C", "", "");
    w.WriteBoolean("D", true, false);
  });
  EXPECT_EQ(xml.find("<A>"), std::string::npos);
  EXPECT_NE(xml.find("<B>6</B>"), std::string::npos);
  EXPECT_EQ(xml.find("<C"), std::string::npos);
  EXPECT_NE(xml.find("<D>1</D>"), std::string::npos);
}

TEST_F(DataObjects, DocumentLayout) {
  TVelquinDataObjectContext context;
  TVelquinOwned<TSample> inContext(new TSample(&context, nullptr));
  TVelquinOwned<TSample> free(new TSample(nullptr, nullptr));
  TVelquinDataObjectList empty(&context, true);
  const std::string xml = Write(
      [&](TVelquinDataObjectXMLWriter& w) {
        w.WriteObjectReference("Ref", inContext.get());
        w.WriteObject("Free", free.get());
        w.WriteObject("Nothing", nullptr);
        w.WriteObjectList("Empty", empty);
      },
      &context, 3);
  pugi::xml_document doc;
  // parse_declaration keeps the XML declaration as a node, so its version attribute can be
  // checked.
  ASSERT_TRUE(doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_declaration));
  EXPECT_EQ(std::string(doc.first_child().attribute("version").value()), "1.0");
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "Data");
  // The version passed to the writer appears as the root's Version attribute.
  EXPECT_STREQ(root.attribute("Version").value(), "3");
  pugi::xml_node ref = root.child("Ref");
  EXPECT_STREQ(ref.attribute("Class").value(), "TSample");
  EXPECT_EQ(ref.attribute("ID").value(), GuidToText(inContext->ID()));
  // A reference carries only Class and ID, with no values inside.
  EXPECT_FALSE(ref.first_child());
  pugi::xml_node plain = root.child("Free");
  EXPECT_STREQ(plain.attribute("Class").value(), "TSample");
  EXPECT_FALSE(plain.attribute("ID"));  // no context, no identity
  EXPECT_TRUE(plain.child("Text"));
  EXPECT_FALSE(root.child("Nothing"));
  EXPECT_FALSE(root.child("Empty"));  // an empty list leaves no trace

  // Version 0: no attribute.
  EXPECT_EQ(Write([](auto&) {}).find("Version"), std::string::npos);
}

TEST_F(DataObjects, ListsRoundTripInDocumentOrder) {
  TVelquinDataObjectContext context;
  TVelquinDataObjectList list(&context, true);
  for (const char* text : {"eins", "zwei", "drei"}) {
    auto* item = new TSample(&context, nullptr);
    item->Text = text;
    list.Add(item);
    // Adding an item to an owning list makes the list its owner.
    EXPECT_EQ(item->Owner(), &list);
  }
  TVelquinDataObjectList empty(&context, true);
  const std::string xml = Write(
      [&](TVelquinDataObjectXMLWriter& w) {
        w.WriteObjectList("Liste", list);
        w.WriteObjectList("Leer", empty);
      },
      &context);

  TVelquinDataObjectContext other;
  TVelquinDataObjectList back(&other, true);
  // A list being read is first emptied: this stale item must not remain, so the count below is 3.
  auto* stale = new TSample(&other, nullptr);
  back.Add(stale);
  TVelquinDataObjectList none(&other, true);
  none.Add(new TSample(&other, nullptr));
  auto reader = Reader(xml, &other);
  // Lower-case "liste" still finds "Liste".
  reader->ReadObjectList("liste", back);
  reader->ReadObjectList("Leer", none);
  ASSERT_EQ(back.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Items(i)->ID(), list.Items(i)->ID());
    EXPECT_EQ(static_cast<TSample*>(back.Items(i))->Text,
              static_cast<TSample*>(list.Items(i))->Text);
    // The items read are registered in the reading context under their written IDs.
    EXPECT_EQ(other.Find(list.Items(i)->ID()), back.Items(i));
  }
  EXPECT_EQ(none.Count(), 0);  // a missing list element reads as an empty list
}

// Each case holds one element, and the reads run in order. The reads before the failing one find
// nothing and do nothing, so every case fails at its own element with its own message. In the list
// case, an item must be inside an Items element.
TEST_F(DataObjects, ReaderErrors) {
  struct Case {
    const char* Xml;
    const char* Message;
  };
  const Case cases[] = {
      {"<O ID=\"{00000000-0000-0000-0000-000000000001}\"/>",
       "Fehler beim Einlesen: XML-Attribut Class erwartet."},
      {"<O Class=\"\"/>", "Kein Klassenname gefunden."},
      {"<O Class=\"TUnbekannt\"/>", "Klasse \"TUnbekannt\" wurde nicht registriert."},
      {"<L><Item Class=\"TSample\"/></L>", "Fehler beim Einlesen: XML-Tag Items erwartet."},
      {"<R Class=\"TSample\"/>", "Fehler beim Einlesen: XML-Attribut ID erwartet."},
      {"<G/>", "Fehler beim Einlesen: XML-Attribut Size erwartet."},
      {"<F><Name>Arial</Name><Color>0</Color><Size>9</Size></F>",
       "Fehler beim Einlesen: XML-Tag Styles erwartet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xml);
    TVelquinDataObjectContext context;
    auto reader = Reader(Doc(c.Xml), &context);
    TVelquinDataObjectList list(&context, true);
    TVelquinFont font;
    std::unique_ptr<TVelquinGraphic> graphic;
    TVelquinDataObject* object = nullptr;
    try {
      reader->ReadObject("O", object);
      reader->ReadObjectList("L", list);
      reader->ReadObjectReference("R");
      reader->ReadGraphic("G", nullptr, graphic);
      reader->ReadFont("F", font);
      FAIL() << "no error";
    } catch (const EVelquinDataObjectReaderError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // After the error no object is left in the slot.
    EXPECT_EQ(object, nullptr);
  }
  for (const char* bad : {"", "<Data>", "<Data><A></B></Data>", "kein XML"}) {
    SCOPED_TRACE(bad);
    // Malformed XML is refused already when the reader is built.
    EXPECT_THROW(Reader(bad), EVelquinXMLParseError);
  }
}

TEST_F(DataObjects, ObjectMissingFromTheDocumentKeepsTheCurrentOne) {
  TVelquinDataObjectContext context;
  TVelquinDataObject* current = new TSample(&context, nullptr);
  auto reader = Reader(Doc(""), &context);
  // The current object comes back unchanged; a missing reference yields null.
  EXPECT_EQ(reader->ReadObject("O", current), current);
  EXPECT_EQ(reader->ReadObjectReference("O"), nullptr);
  VelquinFree(current);
}

TEST_F(DataObjects, ReadingAnObjectReplacesTheCurrentOne) {
  TVelquinDataObjectContext context;
  TSample* current = new TSample(&context, nullptr);
  current->Text = "alt";
  const TGuid id = current->ID();
  const std::string xml =
      Doc("<O Class=\"TSample\" ID=\"" + GuidToText(id) + "\"><Flag>1</Flag></O>");
  TVelquinDataObject* slot = current;
  Reader(xml, &context)->ReadObject("O", slot);
  // The old object went first, so the same GUID was made afresh.
  auto* fresh = static_cast<TSample*>(slot);
  EXPECT_EQ(fresh->ID(), id);
  // Text is empty because the document does not hold it and the new object starts with defaults.
  EXPECT_EQ(fresh->Text, "");
  EXPECT_TRUE(fresh->Flag);
  EXPECT_EQ(context.Find(id), fresh);
  VelquinFree(slot);

  // Without an ID the object has no context and the empty GUID.
  TVelquinDataObject* plain = nullptr;
  Reader(Doc("<O Class=\"TSample\"/>"), &context)->ReadObject("O", plain);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Context(), nullptr);
  EXPECT_EQ(plain->ID(), TGuid{});
  VelquinFree(plain);
}

TEST_F(DataObjects, OneObjectAtSeveralPlacesIsOwnedByEach) {
  // Twice the same GUID in one owning list, and a reference to it: one
  // object, held once per owning place, freed once.
  TVelquinDataObjectContext context;
  const std::string id = GuidToText(NewGuid());
  const std::string item = "<Item Class=\"TSample\" ID=\"" + id + "\"><Text>x</Text></Item>";
  // The element between the two items is not an object and is skipped, so the list holds 2
  // entries.
  auto reader = Reader(Doc("<L><Items>" + item + "<Other/>" + item +
                           "</Items></L><R Class=\"TSample\" ID=\"" + id + "\"/>"),
                       &context);
  {
    TVelquinDataObjectList list(&context, true);
    reader->ReadObjectList("L", list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), list.Items(1));
    EXPECT_EQ(list.Items(0)->OwnerCount(), 2);
    EXPECT_EQ(reader->ReadObjectReference("R"), list.Items(0));
  }
  // Destroying the list dropped both holds and the reference, and the object left the context.
  EXPECT_EQ(context.Registry().Count(), 0u);
}

TEST_F(DataObjects, AnObjectCannotComeToOwnItself) {
  TVelquinDataObjectContext context;
  const std::string id = GuidToText(NewGuid());
  const std::string xml = Doc("<O Class=\"TSample\" ID=\"" + id +
                              "\"><Child Class=\"TSample\" ID=\"" + id + "\"/></O>");
  TVelquinDataObject* object = nullptr;
  // A child with its parent's own GUID would make the object own itself, so it is refused and
  // nothing remains registered.
  EXPECT_THROW(Reader(xml, &context)->ReadObject("O", object), EVelquinDataObjectReaderError);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(context.Registry().Count(), 0u);
}

TEST_F(DataObjects, DeepNestingIsRefused) {
  std::string xml;
  // Nesting 300 levels deep is more than the reader accepts.
  for (int i = 0; i < 300; ++i) xml += "<Child Class=\"TSample\">";
  for (int i = 0; i < 300; ++i) xml += "</Child>";
  TVelquinDataObject* object = nullptr;
  EXPECT_THROW(Reader(Doc(xml))->ReadObject("Child", object), EVelquinDataObjectReaderError);
  EXPECT_EQ(object, nullptr);
}

TEST_F(DataObjects, ReferencesMadeByTheReaderLiveWithTheContext) {
  auto context = std::make_unique<TVelquinDataObjectContext>();
  const TGuid id = NewGuid();
  // A reference to a GUID the context does not know yet creates the object in the context.
  TVelquinDataObject* ref =
      Reader(Doc("<R Class=\"TSample\" ID=\"" + GuidToText(id) + "\"/>"), context.get())
          ->ReadObjectReference("R");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->ID(), id);
  EXPECT_EQ(context->Find(id), ref);
  context.reset();  // frees it
}

TEST_F(DataObjects, VersionCallback) {
  struct Case {
    const char* Root;
    int32_t Expected;
    bool WithCallback;
    int Calls;
    int32_t Version;
  };
  // The callback runs only when the document's Version is below the expected one. A Version that
  // is not a number counts as 0, while a root without Version causes no call. Without a callback
  // nothing is called.
  const Case cases[] = {
      {"<Data Version=\"1\"/>", 2, true, 1, 1},   {"<Data Version=\"2\"/>", 2, true, 0, 0},
      {"<Data Version=\"abc\"/>", 2, true, 1, 0}, {"<Data/>", 2, true, 0, 0},
      {"<Data Version=\"1\"/>", 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Root);
    int calls = 0;
    int32_t seen = 0;
    int data = 42;
    TVelquinDataObjectVersionCallback callback = [&](void* d, TVelquinDataObjectXMLReader&,
                                                     int32_t version, pugi::xml_document& doc) {
      ++calls;
      seen = version;
      EXPECT_EQ(d, &data);
      // The callback may bring the document up to date before reading.
      doc.document_element().append_child("Neu").text().set("ja");
    };
    // Here the root is given as it is, not wrapped by Doc, so the Version attribute can be varied.
    auto reader = Reader(c.Root, nullptr, c.WithCallback ? callback : nullptr, &data, c.Expected);
    EXPECT_EQ(calls, c.Calls);
    EXPECT_EQ(seen, c.Version);
    EXPECT_EQ(reader->ReadString("Neu", "nein"), c.Calls ? "ja" : "nein");
  }
}

class TBytesGraphic : public TVelquinGraphic {
 public:
  // The picture is raw bytes with no header; loading takes the whole stream as the picture.
  void SaveToStream(TVelquinStream& stream) const override {
    stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  }
  void LoadFromStream(TVelquinStream& stream) override {
    Bytes.resize(static_cast<size_t>(stream.GetSize()));
    stream.Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  }
  std::vector<uint8_t> Bytes;
};

TEST_F(DataObjects, FontsAndGraphics) {
  TVelquinFont font{"Arial", 11, 0xFF0000, TFontStyles{fsBold, fsStrikeOut}};
  TBytesGraphic graphic;
  graphic.Bytes = {0, 1, 2, 250, 251, 252, 253};
  TBytesGraphic empty;
  const std::string xml = Write([&](TVelquinDataObjectXMLWriter& w) {
    w.WriteFont("Font", &font);
    w.WriteFont("NoFont", nullptr);
    w.WriteGraphic("Bild", &graphic);
    w.WriteGraphic("Leer", &empty);
  });
  // The style set is written as a single number.
  EXPECT_NE(xml.find("<Styles>9</Styles>"), std::string::npos);
  // The Size attribute holds the byte count, and the content holds those bytes in Base64.
  EXPECT_NE(xml.find("<Bild Size=\"7\">AAEC+vv8/Q==</Bild>"), std::string::npos);
  EXPECT_NE(xml.find("<Leer Size=\"0\""), std::string::npos);

  auto make = [] { return std::unique_ptr<TVelquinGraphic>(new TBytesGraphic); };
  auto reader = Reader(xml);
  TVelquinFont back;
  reader->ReadFont("Font", back);
  EXPECT_EQ(back, font);
  TVelquinFont untouched{"Courier", 8, 1, {}};
  // A null font wrote nothing, so the font read keeps its old values.
  reader->ReadFont("NoFont", untouched);
  EXPECT_EQ(untouched.Name, "Courier");

  std::unique_ptr<TVelquinGraphic> picture;
  reader->ReadGraphic("Bild", make, picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(static_cast<TBytesGraphic*>(picture.get())->Bytes, graphic.Bytes);
  // A missing element leaves the current picture; Size 0 replaces it with none.
  reader->ReadGraphic("Fehlt", make, picture);
  EXPECT_TRUE(picture);
  reader->ReadGraphic("Leer", make, picture);
  EXPECT_FALSE(picture);

  // A size beyond the content reads only what is there.
  auto lying = Reader(Doc("<G Size=\"2000000000\">AAEC</G>"));
  lying->ReadGraphic("G", make, picture);
  ASSERT_TRUE(picture);
  EXPECT_EQ(static_cast<TBytesGraphic*>(picture.get())->Bytes, (std::vector<uint8_t>{0, 1, 2}));
  // A size with content that decodes to nothing is no picture, as Size 0 is:
  // written back, it must read the same.
  auto hollow = Reader(Doc("<G Size=\"7\">A</G>"));
  hollow->ReadGraphic("G", make, picture);
  EXPECT_FALSE(picture);
}

TEST_F(DataObjects, IdentityAndContext) {
  auto context = std::make_unique<TVelquinDataObjectContext>();
  TVelquinOwned<TSample> a(new TSample(context.get(), nullptr));
  EXPECT_EQ(context->Find(a->ID()), a.get());
  // The hash is the ELF hash of the GUID in its text form.
  EXPECT_EQ(a->HashCode(), VelquinELFHash(GuidToText(a->ID())));

  // A second object with a GUID already taken is not registered; the first stays.
  TVelquinOwned<TSample> twin(new TSample(context.get(), nullptr, a->ID()));
  // Equal GUIDs are enough for Equals to hold.
  EXPECT_TRUE(a->Equals(twin.get()));
  EXPECT_EQ(context->Find(a->ID()), a.get());
  twin.reset();
  EXPECT_EQ(context->Find(a->ID()), a.get());

  TVelquinOwned<TSample> b(new TSample(context.get(), nullptr));
  EXPECT_FALSE(a->Equals(b.get()));
  const TGuid bID = b->ID();
  b.reset();
  // Freeing an object removes it from its context.
  EXPECT_EQ(context->Find(bID), nullptr);

  // An object that outlives its context forgets it.
  context.reset();
  EXPECT_EQ(a->Context(), nullptr);
}

TEST_F(DataObjects, ListAssign) {
  TVelquinDataObjectContext mine;
  TVelquinDataObjectContext theirs;
  TVelquinDataObjectList source(&theirs, true);
  auto* inTheirs = new TSample(&theirs, nullptr);
  inTheirs->Text = "a";
  auto* inMine = new TSample(&mine, nullptr);
  inMine->Text = "b";
  auto* noContext = new TSample(nullptr, nullptr);
  noContext->Text = "c";
  source.Add(inTheirs);
  source.Add(inMine);
  source.Add(noContext);

  TVelquinDataObjectList copy(&mine, true);
  // This item is dropped by Assign, which leaves exactly the three copies.
  copy.Add(new TSample(&mine, nullptr));
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 3);
  // Another context's item keeps its GUID in this context.
  EXPECT_EQ(copy.Items(0)->ID(), inTheirs->ID());
  EXPECT_EQ(copy.Items(0)->Context(), &mine);
  // An item of this very context gets a new GUID.
  EXPECT_NE(copy.Items(1)->ID(), inMine->ID());
  EXPECT_EQ(copy.Items(1)->Context(), &mine);
  // An item without context is copied without context.
  EXPECT_EQ(copy.Items(2)->Context(), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(copy.Items(i), source.Items(i));
    EXPECT_EQ(static_cast<TSample*>(copy.Items(i))->Text,
              static_cast<TSample*>(source.Items(i))->Text);
    EXPECT_EQ(copy.Items(i)->Owner(), &copy);
  }

  TVelquinDataObjectList view(&mine, false);
  view.Assign(&source);
  ASSERT_EQ(view.Count(), 3);
  // A list that owns nothing holds the source items themselves; an owning list makes copies with
  // itself as owner.
  EXPECT_EQ(view.Items(1), inMine);  // a list that owns nothing takes the items themselves
}

TEST_F(DataObjects, ClassRegistry) {
  TVelquinDataClassRegistry& registry = VelquinDataClassRegistry();
  EXPECT_EQ(&registry, &VelquinDataClassRegistry());
  EXPECT_TRUE(registry.IsRegistered(TSample::StaticDataClass()));
  EXPECT_EQ(registry.FindClass("TSample"), &TSample::StaticDataClass());
  // Class names are found with letter case counting, unlike element names.
  EXPECT_EQ(registry.FindClass("tsample"), nullptr);
  try {
    // The registry allows only one instance, so creating a second throws.
    TVelquinDataClassRegistry second;
    FAIL();
  } catch (const EVelquinSingletonError& e) {
    EXPECT_STREQ(e.what(),
                 "Eine zweite Instanz der Klasse \"TVelquinDataClassRegistry\" ist nicht erlaubt.");
  }
}

}  // namespace

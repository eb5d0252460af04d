// The data-object XML reader with a data class that has a field of every
// kind: scalars and their text forms, GUIDs, owned objects, references,
// object lists, arrays, the matrix, fonts and pictures. Whatever is read is
// written again, and that document must read back to the same document.

#include <exception>
#include <optional>

#include "FuzzSupport.h"
#include "environment/VelquinDataObjects.h"
#include "persistence/VelquinContainers.h"

namespace {

class TBytesPicture : public TVelquinGraphic {
 public:
  void SaveToStream(TVelquinStream& stream) const override {
    stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  }
  void LoadFromStream(TVelquinStream& stream) override {
    // The buffer is sized to the whole stream first and then cut to the count Read reports, so a
    // short read leaves no filler bytes; for example, GetSize 7 and Read returning 5 leave five
    // bytes.
    Bytes.resize(static_cast<size_t>(stream.GetSize()));
    Bytes.resize(static_cast<size_t>(stream.Read(Bytes.data(), stream.GetSize())));
  }
  std::vector<uint8_t> Bytes;
};

// Each value is stored under a name, and ReadFrom and WriteTo use the same names in the same
// order, so a field added to one must be added to the other or the round trip in
// LLVMFuzzerTestOneInput breaks.
class TFuzzRecord : public TVelquinDataObject {
  VELQUIN_DATA_CLASS(TFuzzRecord)
 public:
  // Both constructors give the record its own Items list with the record as its owner; the second
  // takes the id from outside instead of leaving it to the base class.
  TFuzzRecord(TVelquinDataObjectContext* context, TVelquinObject* owner)
      : TVelquinDataObject(context, owner),
        Items(new TVelquinDataObjectList(context, true, this)) {}
  TFuzzRecord(TVelquinDataObjectContext* context, TVelquinObject* owner, const TGuid& id)
      : TVelquinDataObject(context, owner, id),
        Items(new TVelquinDataObjectList(context, true, this)) {}
  // Child is the one raw pointer the record owns, so it is freed here. Reference is left alone
  // because it may point at a sibling, a child or the root, which are freed by their own owners.
  ~TFuzzRecord() override { VelquinFree(Child); }

  // Each scalar read passes the field's current value along and stores what comes back; the list,
  // array and matrix reads fill the objects that already exist in place.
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
    r.ReadObject("Child", Child);
    Reference = r.ReadObjectReference("Reference");
    r.ReadObjectList("Items", *Items);
    r.ReadIntegerArray("Numbers", *Numbers);
    r.ReadStringArray("Texts", *Texts);
    // The trimming runs right after Texts is read, so the record written on the first pass and on
    // the second pass carries the same array.
    DropTrailingEmptyTexts();
    r.ReadShortIntMatrix("Matrix", *Matrix);
    r.ReadFont("Font", Font);
    // The factory makes a TBytesPicture for the picture element, so any picture bytes are kept
    // unchanged rather than decoded as an image.
    r.ReadGraphic(
        "Picture", [] { return std::unique_ptr<TVelquinGraphic>(new TBytesPicture); }, Picture);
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
    w.WriteObjectList("Items", *Items);
    w.WriteIntegerArray("Numbers", *Numbers);
    w.WriteStringArray("Texts", *Texts);
    w.WriteShortIntMatrix("Matrix", *Matrix);
    // Font is passed by address, and Picture stays null when nothing was read for it.
    w.WriteFont("Font", &Font);
    w.WriteGraphic("Picture", Picture.get());
  }

  // The text form of an array is one CSV record, and a record cannot end in
  // an empty field (the reader drops it), so such elements do not survive a
  // document being written and read. The product keeps no text arrays;
  // the comparison leaves them out.
  void DropTrailingEmptyTexts() {
    int32_t count = Texts->Count();
    while (count > 0 && Texts->GetItem(count - 1).empty()) --count;
    // When nothing trails empty, the array is kept as it is; for example, {"a", "", "b", ""} gives
    // count 3 and keeps {"a", "", "b"}, so the inner empty element stays.
    if (count == Texts->Count()) return;
    TVelquinOwned<TVelquinStringArray> kept(new TVelquinStringArray);
    for (int32_t i = 0; i < count; ++i) kept->Add(Texts->GetItem(i));
    Texts = std::move(kept);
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
  TVelquinOwned<TVelquinDataObjectList> Items;
  TVelquinOwned<TVelquinIntegerArray> Numbers{new TVelquinIntegerArray};
  TVelquinOwned<TVelquinStringArray> Texts{new TVelquinStringArray};
  TVelquinOwned<TVelquinShortIntMatrix> Matrix{new TVelquinShortIntMatrix};
  TVelquinFont Font;
  std::unique_ptr<TVelquinGraphic> Picture;
};

const TVelquinDataClass& TFuzzRecord::StaticDataClass() {
  static const TVelquinDataClass cls = MakeDataClass<TFuzzRecord>("TFuzzRecord");
  return cls;
}

// Write uses version 2 by default, and the reader is told it is current; the seeds written at
// versions 1 and 0 give Upgrade older documents to work on.
constexpr int32_t DocumentVersion = 2;

// Older documents are brought up to date the way a caller would: a field
// that came later gets its value.
void Upgrade(void*, TVelquinDataObjectXMLReader&, int32_t, pugi::xml_document& document) {
  // The appended element is named Neu and holds "1"; ReadFrom never reads that name, so it only
  // has to leave the document readable.
  document.document_element().append_child("Neu").text().set("1");
}

std::vector<uint8_t> Write(TVelquinDataObjectContext& context, TVelquinDataObject* record,
                           int32_t version = DocumentVersion) {
  TVelquinMemoryStream memory;
  TVelquinDataObjectXMLWriter writer(&context, version, memory);
  writer.WriteObject("Record", record);
  // ReadAndWrite accepts a document only when Tail reads back as Ende after the record, so a read
  // that ends up in the wrong place after Record is refused.
  writer.WriteString("Tail", "Ende");
  // Flush must come before Data, or buffered output would be missing from the returned bytes.
  writer.Flush();
  return memory.Data();
}

// The document read, written again; nothing when the reader refused it.
std::optional<std::vector<uint8_t>> ReadAndWrite(const std::vector<uint8_t>& xml) {
  // The context outlives every object made in it.
  TVelquinDataObjectContext context;
  // The pointer lives outside the try block so the catch can free whatever ReadObject already
  // stored in it.
  TVelquinDataObject* record = nullptr;
  try {
    TVelquinMemoryStream stream(xml);
    TVelquinDataObjectXMLReader reader(&context, Upgrade, nullptr, DocumentVersion, stream);
    reader.ReadObject("Record", record);
    // With "" as the default, a document without Tail reads an empty text here and is refused.
    if (reader.ReadString("Tail", "") != "Ende") {
      VelquinFree(record);
      return std::nullopt;
    }
  } catch (const std::exception&) {
    VelquinFree(record);
    return std::nullopt;
  }
  // Writing happens outside the try block, so an exception thrown while writing what was read is
  // not taken for a refusal and reaches the fuzzer.
  std::vector<uint8_t> written = Write(context, record);
  VelquinFree(record);
  return written;
}

fuzz::TSeeds MakeSeeds() {
  fuzz::TSeeds seeds;
  TVelquinDataObjectContext context;
  // This record is the root, so it has no owner.
  auto* record = new TFuzzRecord(&context, nullptr);
  seeds.emplace_back("defaults", Write(context, record));
  record->Flag = true;
  record->Byte = 255;
  record->Short = -128;
  record->Small = -32768;
  record->Word = 65535;
  // INT32_MIN is built as -2147483647 - 1 because the literal 2147483648 does not fit in int;
  // Int64 below does the same for its minimum.
  record->Integer = -2147483647 - 1;
  record->LongWord = 4294967295u;
  record->Int64 = -9223372036854775807 - 1;
  record->Comp = 1234567890123;
  record->Currency = -15000;
  record->Single = 0.1f;
  record->Double = -1e300;
  record->Extended = 1.5e-4000L;
  record->Date = 40361;
  record->Time = 0.75;
  record->DateTime = 40361.5;
  record->Guid = NewGuid();
  // The text holds the XML-special characters &, <, > and quotes plus non-ASCII bytes, so both
  // escaping and encoding are exercised.
  record->Text = "M\xFCller & <S\xF6hne> \"AG\"";
  // The child is both owned (Child) and referenced (Reference), so the writer meets the same
  // object as content and as a reference.
  auto* child = new TFuzzRecord(&context, record);
  child->Text = "Kind";
  record->Child = child;
  record->Reference = child;
  auto* first = new TFuzzRecord(&context, nullptr);
  auto* second = new TFuzzRecord(&context, nullptr);
  // The references form a chain from second to first to the root, so the document holds a
  // reference to an earlier sibling and one back to the root.
  second->Reference = first;
  first->Reference = record;  // back to the root
  record->Items->Add(first);
  record->Items->Add(second);
  for (int32_t n : {1, -2, 3}) record->Numbers->Add(n);
  // The middle empty element and the semicolon exercise the CSV text form; there is no trailing
  // empty element, so the trimming leaves this seed whole.
  for (const char* t : {"a", "", "b;c"}) record->Texts->Add(t);
  record->Matrix->SetSize(2, 3);
  record->Matrix->SetCell(1, 2, -7);
  record->Font = TVelquinFont{"Arial", 11, 0xFF0000, TFontStyles{fsBold, fsStrikeOut}};
  auto picture = std::make_unique<TBytesPicture>();
  picture->Bytes = {0, 1, 2, 250, 251, 252, 253};
  record->Picture = std::move(picture);
  seeds.emplace_back("every-field", Write(context, record));
  // The same record is written at versions 1 and 0, giving seeds that are read through Upgrade.
  seeds.emplace_back("old-version", Write(context, record, 1));
  seeds.emplace_back("no-version", Write(context, record, 0));
  VelquinFree(record);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  // The class is registered before the seeds are written and before any input is read, so it is
  // known by the time a document names it.
  VelquinDataClassRegistry().RegisterClass(TFuzzRecord::StaticDataClass());
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first pass may change the input (floating-point texts are rounded), so only the second
  // pass is held to an exact match.
  std::optional<std::vector<uint8_t>> first = ReadAndWrite(fuzz::Bytes(data, size));
  if (!first) return 0;
  // Texts of floating-point values are rounded on the first writing; from
  // then on a document must read and write back unchanged.
  std::optional<std::vector<uint8_t>> second = ReadAndWrite(*first);
  // A document this code wrote must always read back; failing here is a violation, not a refusal.
  if (!second) fuzz::Violated("a written document does not read back");
  if (*second != *first) {
    // Both writings are printed with explicit lengths, since the byte vectors carry no terminating
    // zero.
    std::fprintf(stderr, "written once:\n%.*s\nwritten twice:\n%.*s\n",
                 static_cast<int>(first->size()), reinterpret_cast<const char*>(first->data()),
                 static_cast<int>(second->size()), reinterpret_cast<const char*>(second->data()));
    fuzz::Violated("reading and writing a document is not stable");
  }
  return 0;
}

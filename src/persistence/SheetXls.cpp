// Excel 97-2003 workbook: one worksheet as a BIFF8 record stream, the stream
// "Workbook" in a compound file of 512-byte sectors. Only what a list needs:
// shared strings for texts, NUMBER records for numbers, a bold caption row
// that stays in view, column widths. No formula record is ever written.

#include <QHash>

#include <cstring>

#include "persistence/SheetWriters.h"

namespace {

// ---- BIFF8 records -----------------------------------------------------------

constexpr uint16_t RecBof = 0x0809;
constexpr uint16_t RecEof = 0x000A;
constexpr uint16_t RecCodepage = 0x0042;
constexpr uint16_t RecWindow1 = 0x003D;
constexpr uint16_t RecFont = 0x0031;
constexpr uint16_t RecXf = 0x00E0;
constexpr uint16_t RecStyle = 0x0293;
constexpr uint16_t RecBoundSheet = 0x0085;
constexpr uint16_t RecSst = 0x00FC;
constexpr uint16_t RecContinue = 0x003C;
constexpr uint16_t RecExtSst = 0x00FF;
constexpr uint16_t RecColInfo = 0x007D;
constexpr uint16_t RecDimensions = 0x0200;
constexpr uint16_t RecLabelSst = 0x00FD;
constexpr uint16_t RecNumber = 0x0203;
constexpr uint16_t RecWindow2 = 0x023E;
constexpr uint16_t RecPane = 0x0041;

// Longest record body; more goes on in CONTINUE records.
constexpr size_t MaxRecordData = 8224;

constexpr size_t XlsMaxRows = 65536;
constexpr int XlsMaxColumns = 256;

// Cell formats after the 15 style formats and the default cell format 15.
constexpr uint16_t XfCell = 15;
constexpr uint16_t XfCaption = 16;
constexpr uint16_t XfMultiLine = 17;

class TBiffWriter {
 public:
  std::vector<uint8_t> Bytes;

  void U8(uint8_t v) { Bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(uint32_t(bits));
    U32(uint32_t(bits >> 32));
  }
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  size_t Size() const { return Bytes.size(); }

  void Begin(uint16_t type) {
    RecordStart_ = Size();
    U16(type);
    U16(0);
  }
  void End() {
    const size_t length = Size() - RecordStart_ - 4;
    Bytes[RecordStart_ + 2] = uint8_t(length);
    Bytes[RecordStart_ + 3] = uint8_t(length >> 8);
  }
  // Bytes still free in the open record.
  size_t Room() const { return MaxRecordData - (Size() - RecordStart_ - 4); }
  size_t OffsetInRecord() const { return Size() - RecordStart_; }

  // UTF-16 code units, one byte each when all fit (the low byte of UTF-16
  // is Latin-1, so umlauts and "ß" stay compressed).
  static bool NeedsWide(const QString& text) {
    for (QChar c : text) {
      if (c.unicode() > 0xFF) return true;
    }
    return false;
  }
  void Units(const QChar* units, size_t count, bool wide) {
    for (size_t i = 0; i < count; ++i) {
      if (wide) {
        U16(units[i].unicode());
      } else {
        U8(uint8_t(units[i].unicode()));
      }
    }
  }
  // Length byte, flags byte, characters.
  void ShortString(const QString& text) {
    const bool wide = NeedsWide(text);
    U8(uint8_t(text.size()));
    U8(wide ? 1 : 0);
    Units(text.constData(), size_t(text.size()), wide);
  }

 private:
  size_t RecordStart_ = 0;
};

void WriteBof(TBiffWriter& w, uint16_t kind) {
  w.Begin(RecBof);
  w.U16(0x0600);  // BIFF8
  w.U16(kind);
  w.U16(0x0DBB);  // build
  w.U16(0x07CC);  // year
  w.U32(0);       // file history
  w.U32(0x0006);  // lowest BIFF version that can read it
  w.End();
}

void WriteFont(TBiffWriter& w, bool bold) {
  w.Begin(RecFont);
  w.U16(200);  // 10 points, in twips
  w.U16(0);
  w.U16(0x7FFF);  // automatic colour
  w.U16(bold ? 700 : 400);
  w.U16(0);  // no super- or subscript
  w.U8(0);   // no underline
  w.U8(0);   // family
  w.U8(0);   // character set
  w.U8(0);
  w.ShortString(QStringLiteral("Arial"));
  w.End();
}

// font, type and parent, alignment byte, attributes that differ.
void WriteXf(TBiffWriter& w, uint16_t font, uint16_t typeAndParent, uint8_t alignment,
             uint8_t usedAttributes) {
  w.Begin(RecXf);
  w.U16(font);
  w.U16(0);  // format "General"
  w.U16(typeAndParent);
  w.U8(alignment);
  w.U8(0);  // rotation
  w.U8(0);  // indent
  w.U8(usedAttributes);
  w.U32(0);  // no borders
  w.U32(0);
  w.U16(0x20C0);  // pattern colours: system foreground and background
  w.End();
}

struct TSharedStrings {
  QHash<QString, uint32_t> Index;
  std::vector<QString> Unique;  // shares the texts' data
  uint32_t References = 0;

  uint32_t Add(const QString& text) {
    ++References;
    auto found = Index.constFind(text);
    if (found != Index.constEnd()) return found.value();
    const uint32_t index = uint32_t(Unique.size());
    Index.insert(text, index);
    Unique.push_back(text);
    return index;
  }
};

// The shared-string table, continued in CONTINUE records where it outgrows
// one record, and its index for fast lookup (EXTSST).
void WriteSharedStrings(TBiffWriter& w, const TSharedStrings& strings) {
  const size_t count = strings.Unique.size();
  // At most 128 buckets of at least 8 strings each.
  const size_t bucketSize = std::max<size_t>(8, (count + 127) / 128);
  struct TBucket {
    uint32_t StreamPos;
    uint16_t OffsetInRecord;
  };
  std::vector<TBucket> buckets;

  w.Begin(RecSst);
  w.U32(strings.References);
  w.U32(uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    const QString& text = strings.Unique[i];
    const bool wide = TBiffWriter::NeedsWide(text);
    const size_t unit = wide ? 2 : 1;
    // The length and flags never split from the first character.
    if (w.Room() < 3 + unit) {
      w.End();
      w.Begin(RecContinue);
    }
    if (i % bucketSize == 0) {
      buckets.push_back({uint32_t(w.Size()), uint16_t(w.OffsetInRecord())});
    }
    w.U16(uint16_t(text.size()));
    w.U8(wide ? 1 : 0);
    const QChar* units = text.constData();
    size_t left = size_t(text.size());
    while (left > 0) {
      size_t fits = w.Room() / unit;
      if (fits == 0) {
        // A string going on in a CONTINUE record repeats its flags byte.
        w.End();
        w.Begin(RecContinue);
        w.U8(wide ? 1 : 0);
        fits = w.Room() / unit;
      }
      const size_t n = std::min(fits, left);
      w.Units(units, n, wide);
      units += n;
      left -= n;
    }
  }
  w.End();

  w.Begin(RecExtSst);
  w.U16(uint16_t(bucketSize));
  for (const TBucket& bucket : buckets) {
    w.U32(bucket.StreamPos);
    w.U16(bucket.OffsetInRecord);
    w.U16(0);
  }
  w.End();
}

std::vector<uint8_t> WorkbookStream(const TSheet& sheet) {
  const int columns = int(sheet.Captions.size());
  TBiffWriter w;
  w.Bytes.reserve(sheet.Rows.size() * size_t(columns) * 14 + 4096);

  // Texts go to the shared-string table first; their cells refer to it.
  TSharedStrings strings;
  struct TCellRef {
    uint16_t Column;
    uint16_t Xf;
    bool IsNumber;
    uint32_t Sst;
    double Number;
  };
  std::vector<std::vector<TCellRef>> cells(sheet.Rows.size() + 1);
  for (int c = 0; c < columns; ++c) {
    const QString& caption = sheet.Captions[c];
    if (!caption.isEmpty()) {
      SheetDetail::CheckCellText(caption, 0, c);
      cells[0].push_back({uint16_t(c), XfCaption, false, strings.Add(caption), 0});
    }
  }
  for (size_t r = 0; r < sheet.Rows.size(); ++r) {
    const auto& row = sheet.Rows[r];
    auto& refs = cells[r + 1];
    for (int c = 0; c < columns && c < int(row.size()); ++c) {
      const TSheetCell& cell = row[size_t(c)];
      if (cell.Kind == TSheetCell::TKind::Number) {
        refs.push_back({uint16_t(c), XfCell, true, 0, cell.Number});
      } else if (cell.Kind == TSheetCell::TKind::Text && !cell.Text.isEmpty()) {
        SheetDetail::CheckCellText(cell.Text, int(r) + 1, c);
        const QString text = SheetDetail::SpreadsheetText(cell.Text);
        const uint16_t xf = text.contains(QLatin1Char('\n')) ? XfMultiLine : XfCell;
        refs.push_back({uint16_t(c), xf, false, strings.Add(text), 0});
      }
    }
  }

  // Workbook globals.
  WriteBof(w, 0x0005);
  w.Begin(RecCodepage);
  w.U16(1200);  // UTF-16
  w.End();
  w.Begin(RecWindow1);
  w.U16(0);  // position
  w.U16(0);
  w.U16(0x3A00);  // size
  w.U16(0x2000);
  w.U16(0x0038);  // scroll bars and sheet tabs shown
  w.U16(0);       // active sheet
  w.U16(0);       // first tab shown
  w.U16(1);       // selected sheets
  w.U16(0x0258);  // tab bar width
  w.End();
  // Font index 4 does not exist in BIFF; the fifth record is font 5.
  for (int i = 0; i < 4; ++i) WriteFont(w, false);
  WriteFont(w, true);
  // Style formats 0 to 14 (0 is "Normal"), then the cell formats.
  WriteXf(w, 0, 0xFFF5, 0x20, 0x00);
  for (int i = 1; i < 15; ++i) WriteXf(w, 0, 0xFFF5, 0x20, 0xF4);
  WriteXf(w, 0, 0x0001, 0x20, 0x00);  // 15: default cell
  WriteXf(w, 5, 0x0001, 0x20, 0x08);  // 16: caption, bold
  WriteXf(w, 0, 0x0001, 0x08, 0x10);  // 17: line breaks kept, top aligned
  w.Begin(RecStyle);
  w.U16(0x8000);  // built-in style of format 0
  w.U8(0);        // "Normal"
  w.U8(0xFF);
  w.End();
  w.Begin(RecBoundSheet);
  const size_t sheetOffsetAt = w.Size();
  w.U32(0);  // stream offset of the sheet, known below
  w.U8(0);   // visible
  w.U8(0);   // worksheet
  w.ShortString(SheetNameFor(sheet.Name));
  w.End();
  WriteSharedStrings(w, strings);
  w.Begin(RecEof);
  w.End();

  // The worksheet.
  w.PatchU32(sheetOffsetAt, uint32_t(w.Size()));
  WriteBof(w, 0x0010);
  const std::vector<int> widths = SheetDetail::ColumnWidths(sheet);
  for (int c = 0; c < columns; ++c) {
    w.Begin(RecColInfo);
    w.U16(uint16_t(c));
    w.U16(uint16_t(c));
    w.U16(uint16_t(widths[size_t(c)] * 256));
    w.U16(XfCell);
    w.U16(0);
    w.U16(0);
    w.End();
  }
  w.Begin(RecDimensions);
  w.U32(0);
  w.U32(columns > 0 ? uint32_t(sheet.Rows.size() + 1) : 0);
  w.U16(0);
  w.U16(uint16_t(columns));
  w.U16(0);
  w.End();
  for (size_t r = 0; r < cells.size(); ++r) {
    for (const TCellRef& cell : cells[r]) {
      w.Begin(cell.IsNumber ? RecNumber : RecLabelSst);
      w.U16(uint16_t(r));
      w.U16(cell.Column);
      w.U16(cell.Xf);
      if (cell.IsNumber) {
        w.F64(cell.Number);
      } else {
        w.U32(cell.Sst);
      }
      w.End();
    }
  }
  // The caption row stays in view while the rows scroll.
  w.Begin(RecWindow2);
  w.U16(0x07BE);  // grid, headers, zeros, outline, selected, frozen panes
  w.U16(0);       // first row and column shown
  w.U16(0);
  w.U16(0x40);  // grid colour: automatic
  w.U16(0);
  w.U16(0);  // zoom: default
  w.U16(0);
  w.U32(0);
  w.End();
  w.Begin(RecPane);
  w.U16(0);  // no columns frozen
  w.U16(1);  // one row frozen
  w.U16(1);  // first row of the lower pane
  w.U16(0);
  w.U8(2);  // active pane: lower left
  w.U8(0);
  w.End();
  w.Begin(RecEof);
  w.End();
  return std::move(w.Bytes);
}

// ---- Compound file -----------------------------------------------------------

constexpr size_t SectorSize = 512;
constexpr uint32_t FreeSect = 0xFFFFFFFF;
constexpr uint32_t EndOfChain = 0xFFFFFFFE;
constexpr uint32_t FatSect = 0xFFFFFFFD;
constexpr uint32_t DifSect = 0xFFFFFFFC;
constexpr uint32_t NoStream = 0xFFFFFFFF;
// Streams shorter than this belong in the mini stream.
constexpr size_t MiniStreamCutoff = 4096;
constexpr size_t HeaderFatEntries = 109;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void PutDirectoryEntry(std::vector<uint8_t>& out, size_t at, const QString& name, uint8_t type,
                       uint32_t child, uint32_t start, uint32_t size) {
  for (int i = 0; i < name.size(); ++i) Put16(out, at + size_t(i) * 2, name[i].unicode());
  Put16(out, at + 0x40, uint16_t((name.size() + 1) * 2));
  out[at + 0x42] = type;
  out[at + 0x43] = 1;  // black
  Put32(out, at + 0x44, NoStream);
  Put32(out, at + 0x48, NoStream);
  Put32(out, at + 0x4C, child);
  Put32(out, at + 0x74, start);
  Put32(out, at + 0x78, size);
}

std::vector<uint8_t> CompoundFile(std::vector<uint8_t> workbook) {
  // Padding after the last record keeps the stream out of the mini stream;
  // readers stop at the sheet's EOF record.
  if (workbook.size() < MiniStreamCutoff) workbook.resize(MiniStreamCutoff, 0);
  const size_t streamSectors = (workbook.size() + SectorSize - 1) / SectorSize;
  constexpr size_t dirSectors = 1;  // root, the stream, two unused entries
  constexpr size_t entriesPerSector = SectorSize / 4;
  size_t fatSectors = 1;
  size_t difatSectors = 0;
  for (;;) {
    const size_t total = fatSectors + difatSectors + streamSectors + dirSectors;
    const size_t needFat = (total + entriesPerSector - 1) / entriesPerSector;
    const size_t needDifat =
        needFat > HeaderFatEntries
            ? (needFat - HeaderFatEntries + entriesPerSector - 2) / (entriesPerSector - 1)
            : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  const size_t firstDifat = fatSectors;
  const size_t firstStream = fatSectors + difatSectors;
  const size_t dirSector = firstStream + streamSectors;
  const size_t sectors = dirSector + dirSectors;

  std::vector<uint8_t> out(SectorSize * (1 + sectors), 0);
  auto sectorAt = [](size_t sector) { return SectorSize * (1 + sector); };

  // Header.
  static constexpr uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(out.data(), signature, sizeof signature);
  Put16(out, 0x18, 0x003E);  // minor version
  Put16(out, 0x1A, 0x0003);  // major version: 512-byte sectors
  Put16(out, 0x1C, 0xFFFE);  // little-endian
  Put16(out, 0x1E, 9);       // sector size 2^9
  Put16(out, 0x20, 6);       // mini sector size 2^6
  Put32(out, 0x2C, uint32_t(fatSectors));
  Put32(out, 0x30, uint32_t(dirSector));
  Put32(out, 0x38, uint32_t(MiniStreamCutoff));
  Put32(out, 0x3C, EndOfChain);  // no mini FAT
  Put32(out, 0x40, 0);
  Put32(out, 0x44, difatSectors ? uint32_t(firstDifat) : EndOfChain);
  Put32(out, 0x48, uint32_t(difatSectors));
  for (size_t i = 0; i < HeaderFatEntries; ++i) {
    Put32(out, 0x4C + 4 * i, i < fatSectors ? uint32_t(i) : FreeSect);
  }

  // The FAT sectors beyond the header's 109 are listed in DIFAT sectors of
  // 127 entries and a link to the next.
  for (size_t d = 0; d < difatSectors; ++d) {
    const size_t at = sectorAt(firstDifat + d);
    for (size_t i = 0; i < entriesPerSector - 1; ++i) {
      const size_t fat = HeaderFatEntries + d * (entriesPerSector - 1) + i;
      Put32(out, at + 4 * i, fat < fatSectors ? uint32_t(fat) : FreeSect);
    }
    Put32(out, at + SectorSize - 4,
          d + 1 < difatSectors ? uint32_t(firstDifat + d + 1) : EndOfChain);
  }

  // FAT.
  auto setFat = [&](size_t sector, uint32_t value) {
    Put32(out, sectorAt(sector / entriesPerSector) + 4 * (sector % entriesPerSector), value);
  };
  for (size_t s = 0; s < fatSectors * entriesPerSector; ++s) setFat(s, FreeSect);
  for (size_t s = 0; s < fatSectors; ++s) setFat(s, FatSect);
  for (size_t s = 0; s < difatSectors; ++s) setFat(firstDifat + s, DifSect);
  for (size_t s = 0; s < streamSectors; ++s) {
    setFat(firstStream + s, s + 1 < streamSectors ? uint32_t(firstStream + s + 1) : EndOfChain);
  }
  setFat(dirSector, EndOfChain);

  // The stream.
  std::memcpy(out.data() + sectorAt(firstStream), workbook.data(), workbook.size());

  // Directory: root storage holding the one stream; unused entries link to
  // nothing.
  const size_t dir = sectorAt(dirSector);
  PutDirectoryEntry(out, dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
  PutDirectoryEntry(out, dir + 128, QStringLiteral("Workbook"), 2, NoStream, uint32_t(firstStream),
                    uint32_t(workbook.size()));
  for (size_t e = 2; e < 4; ++e) {
    Put32(out, dir + 128 * e + 0x44, NoStream);
    Put32(out, dir + 128 * e + 0x48, NoStream);
    Put32(out, dir + 128 * e + 0x4C, NoStream);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeXls(const TSheet& sheet) {
  SheetDetail::CheckSize(sheet, XlsMaxRows, XlsMaxColumns);
  return CompoundFile(WorkbookStream(sheet));
}

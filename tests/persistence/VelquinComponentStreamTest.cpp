/*
 * Checks the binary component stream in both directions. The writer must pick the shortest
 * encoding for each integer and text. The reader must raise EVelquinStreamReaderError on
 * truncated, oversized or mistyped input, yet accept every text encoding and turn it into the same
 * single-byte string. Each table case builds a fresh writer or reader, so no state carries from
 * one case to the next.
 */
#include "persistence/VelquinComponentStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "util/VelquinExceptions.h"

namespace {

TEST(ComponentStream, WriterPicksTheSmallestIntegerAndTextForm) {
  // Each case runs one write on a fresh writer and compares its whole output, formatted by ToHex,
  // with the expected bytes.
  struct Case {
    std::function<void(TComponentWriter&)> Write;
    const char* Hex;
  };
  // A 256-character text is long enough that WriteString switches to a form with a five-byte
  // header, and WriteName refuses it outright.
  const std::string longText(256, 'a');
  const Case cases[] = {
      {[](auto& w) { w.WriteInteger(-128); }, "02 80"},
      {[](auto& w) { w.WriteInteger(128); }, "03 80 00"},
      {[](auto& w) { w.WriteInteger(-32769); }, "04 FF 7F FF FF"},
      {[](auto& w) { w.WriteInteger(int64_t{1} << 31); }, "13 00 00 00 80 00 00 00 00"},
      {[](auto& w) { w.WriteString(""); }, "06 00"},
      {[](auto& w) { w.WriteIdent("mpLocal"); }, "07 07 6D 70 4C 6F 63 61 6C"},
      {[](auto& w) { w.WriteBoolean(false); }, "08"},
  };
  for (const Case& c : cases) {
    TComponentWriter writer;
    c.Write(writer);
    EXPECT_EQ(ToHex(writer.Bytes()), c.Hex);
  }
  TComponentWriter writer;
  writer.WriteString(longText);
  // The total is the five header bytes plus the 256 text bytes, so only the prefix needs
  // comparing.
  ASSERT_EQ(writer.Bytes().size(), 5u + 256u);
  EXPECT_EQ(ToHex({writer.Bytes().begin(), writer.Bytes().begin() + 5}), "0C 00 01 00 00");
  EXPECT_THROW(writer.WriteName(longText), EVelquinStreamWriterError);
}

// Damaged input raises at the first byte that does not fit and never reads
// or allocates beyond the data.
TEST(ComponentStream, ReaderRefusesDamagedValues) {
  // Each case pairs input bytes with the read that must throw on them; the empty inputs check that
  // even the first byte of a read is bounded.
  struct Case {
    const char* Hex;
    std::function<void(TComponentReader&)> Read;
  };
  const Case cases[] = {
      {"", [](auto& r) { r.ReadListBegin(); }},
      {"00", [](auto& r) { r.ReadListBegin(); }},
      {"05 FF", [](auto& r) { r.ReadName(); }},
      {"06 05 61 62", [](auto& r) { r.ReadString(); }},
      {"0C FF FF FF FF 61", [](auto& r) { r.ReadString(); }},
      {"12 FF FF FF FF 61 00", [](auto& r) { r.ReadString(); }},
      {"12 01 00 00 00 61", [](auto& r) { r.ReadString(); }},
      {"14 10 00 00 00 61", [](auto& r) { r.ReadString(); }},
      {"04 01 02", [](auto& r) { r.ReadInteger(); }},
      {"05 00 00 00", [](auto& r) { r.ReadVariant(); }},
      {"0A 01 00 00 00 00", [](auto& r) { r.ReadVariant(); }},  // binary: no variant form
      {"07 04 54 72 75 65", [](auto& r) { r.ReadVariant(); }},  // identifier: no variant form
      {"06 01 31", [](auto& r) { r.ReadInteger(); }},
      {"02 01", [](auto& r) { r.ReadString(); }},
      {"07 03 79 65 73", [](auto& r) { r.ReadBoolean(); }},
      {"0D", [](auto& r) { r.ReadBoolean(); }},
      {"", [](auto& r) { r.EndOfList(); }},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE names the input of a failing case, since EXPECT_THROW alone would not say which
    // one broke.
    SCOPED_TRACE(c.Hex);
    const std::vector<uint8_t> bytes = Hex(c.Hex);
    TComponentReader reader(bytes);
    EXPECT_THROW(c.Read(reader), EVelquinStreamReaderError);
  }
}

TEST(ComponentStream, ReaderAcceptsEveryTextForm) {
  // Each of the four inputs holds the same text in another encoding; each must read back to the
  // same single-byte string.
  const char* forms[] = {"06 03 C4 62 63", "0C 03 00 00 00 C4 62 63",
                         "12 03 00 00 00 C4 00 62 00 63 00", "14 04 00 00 00 C3 84 62 63"};
  for (const char* hex : forms) {
    const std::vector<uint8_t> bytes = Hex(hex);
    TComponentReader reader(bytes);
    EXPECT_EQ(reader.ReadString(),
              "\xC4"
              "bc")
        << hex;
    // Remaining() must be zero, so none of the forms leaves trailing bytes unread.
    EXPECT_EQ(reader.Remaining(), 0u);
  }
  // A character the code page cannot hold becomes "?", as the platform's conversion does.
  const std::vector<uint8_t> arrow = Hex("12 01 00 00 00 92 21");
  TComponentReader reader(arrow);
  EXPECT_EQ(reader.ReadString(), "?");
}

}  // namespace

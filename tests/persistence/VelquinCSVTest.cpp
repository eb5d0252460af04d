/*
 * Tests the semicolon-separated CSV writer and reader against in-memory streams. The cases cover
 * exact output for the quoting rules, records parsed from crafted input, the reader's settings,
 * and error messages naming the failing record. Two randomized tests follow: a writer-to-reader
 * round trip of arbitrary bytes, and a check that reading random malformed input always
 * terminates. WriteCsv and ReadAllRecords each wrap one writer or reader around a
 * TVelquinMemoryStream. The writer must be flushed before the stream's bytes are taken.
 */
#include "persistence/VelquinCSV.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "util/VelquinExceptions.h"

namespace {

using TRecord = std::vector<std::string>;

// Runs `write` on a fresh writer and returns everything it produced. Flush comes before the copy
// so buffered bytes reach the stream.
std::string WriteCsv(const std::function<void(TVelquinCSVWriter&)>& write) {
  TVelquinMemoryStream stream;
  TVelquinCSVWriter writer(stream);
  write(writer);
  writer.Flush();
  return std::string(stream.Data().begin(), stream.Data().end());
}

TVelquinMemoryStream StreamOf(const std::string& text) {
  return TVelquinMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

// The optional setup runs before the first read, so settings apply to the whole input.
std::vector<TRecord> ReadAllRecords(const std::string& text,
                                    const std::function<void(TVelquinCSVReader&)>& setup = {}) {
  TVelquinMemoryStream stream = StreamOf(text);
  TVelquinCSVReader reader(stream);
  if (setup) setup(reader);
  std::vector<TRecord> records;
  // The record is seeded with a stale entry so the check below proves that the final,
  // false-returning ReadRecord empties it, even on empty input.
  TRecord record{"stale"};
  while (reader.ReadRecord(record)) records.push_back(record);
  EXPECT_TRUE(record.empty());
  return records;
}

// Each case writes into a fresh writer. Quotes inside a field are doubled, records are joined by
// CR LF, and no line break follows the last record.
TEST(VelquinCSVWriter, Fields) {
  struct Case {
    const char* Name;
    std::function<void(TVelquinCSVWriter&)> Write;
    std::string Expected;
  };
  const Case cases[] = {
      {"quoting",
       [](auto& w) {
         w.WriteField("a");
         w.WriteField("b;c");
         w.WriteField("d\"e");
       },
       "a;\"b;c\";\"d\"\"e\""},
      {"three empty fields",
       [](auto& w) {
         // Empty fields produce no characters, so three fields leave only their two separators.
         w.WriteField("");
         w.WriteField("");
         w.WriteField("");
       },
       ";;"},
      {"records",
       [](auto& w) {
         // The empty last field leaves a trailing separator, which the reader later drops.
         w.WriteRecord({"x", "y;z", ""});
         w.WriteRecord({"1"});
       },
       "x;\"y;z\";\r\n1"},
      {"empty record leaves only its line break",
       [](auto& w) {
         // An empty record contributes nothing but its line break.
         w.WriteRecord({});
         w.WriteRecord({"1"});
       },
       "\r\n1"},
      {"quote all, empty stays empty",
       [](auto& w) {
         // Quote-all wraps every non-empty field, while an empty field still writes nothing.
         w.SetQuoteAll(true);
         w.WriteRecord({"a", "", "b\""});
       },
       "\"a\";;\"b\"\"\""},
      {"own separator",
       [](auto& w) {
         // With ',' as separator, ';' becomes an ordinary character and needs no quotes.
         w.SetSeparator(',');
         w.WriteRecord({"a", "b,c", "d;e"});
       },
       "a,\"b,c\",d;e"},
      {"comment character inside a field stays unquoted", [](auto& w) { w.WriteField("a#b"); },
       "a#b"},
      {"trailing blank stays unquoted", [](auto& w) { w.WriteField("a "); }, "a "},
      {"control bytes above 20 stay unquoted", [](auto& w) { w.WriteField("a\x15\x1F"); },
       "a\x15\x1F"},
      // Texts that an unquoted reading would change are quoted.
      {"leading blank", [](auto& w) { w.WriteField(" a"); }, "\" a\""},
      {"leading comment character", [](auto& w) { w.WriteField("#1"); }, "\"#1\""},
      {"own comment character",
       [](auto& w) {
         // Only the configured comment character forces quoting at a field start; '#' is then
         // ordinary.
         w.SetCommentChar('!');
         w.WriteRecord({"!a", "#b"});
       },
       "\"!a\";#b"},
      {"tab", [](auto& w) { w.WriteField("a\tb"); }, "\"a\tb\""},
      {"line break", [](auto& w) { w.WriteField("a\r\nb"); }, "\"a\r\nb\""},
      {"byte 0xFF", [](auto& w) { w.WriteField("\xFF"); }, "\"\xFF\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // SCOPED_TRACE attaches the case name to any failure inside the loop.
    EXPECT_EQ(WriteCsv(c.Write), c.Expected);
  }
}

TEST(VelquinCSVReader, Records) {
  struct Case {
    const char* Name;
    std::string Input;
    // In the "blanks" case, the tab, byte 0x01, byte 0xFF and the final space after "a b" each
    // become one blank, giving "a b" plus four blanks. The leading bytes 0x02 and 0x03 of the next
    // field are dropped like leading blanks.
    std::vector<TRecord> Expected;
  };
  // Taken together, these cases fix the reader's rules. A trailing empty field is dropped. Empty
  // and blank lines yield no record. Blanks at a field start are removed, but those at its end are
  // kept. Tab, a lone line feed, 0xFF and bytes 1 to 20 read as blanks. A comment character ends
  // the record only at a field start. An unclosed quote runs to the end of the input.
  const Case cases[] = {
      {"plain and quoted", "a;\"b;c\";\"d\"\"e\"", {{"a", "b;c", "d\"e"}}},
      {"empty input", "", {}},
      {"only separators", ";;", {{"", ""}}},
      {"empty fields keep their place", ";a;;b", {{"", "a", "", "b"}}},
      {"trailing separator", "x;\"y;z\";", {{"x", "y;z"}}},
      {"trailing separator and line break", "x;\r\n", {{"x"}}},
      {"lines", "a;b\r\nc\r\nd", {{"a", "b"}, {"c"}, {"d"}}},
      {"empty and blank lines are skipped", "\r\n\r\n  \r\na\r\n\r\n", {{"a"}}},
      {"blanks", "  a b\t\x01\xFF ;\x02\x03x", {{"a b    ", "x"}}},
      {"bytes 21 to 31 are ordinary", "\x15\x1F", {{"\x15\x1F"}}},
      {"8-bit text", "M\xFCller;\xE4", {{"M\xFCller", "\xE4"}}},
      {"line feed alone is a blank", "a\nb", {{"a b"}}},
      {"comment lines", "# head\r\na;b\r\n#x;y\r\n", {{"a", "b"}}},
      {"comment ends the record", "a;#b;c\r\nd", {{"a"}, {"d"}}},
      {"comment character inside a field", "a#b", {{"a#b"}}},
      {"comment after a quoted field keeps it", "\"a\";\"b\" # note\r\nc", {{"a", "b"}, {"c"}}},
      {"quoted field with line breaks", "\"a\r\n;b\";c\r\nd", {{"a\r\n;b", "c"}, {"d"}}},
      {"quoted field at the end", "x;\"q\"", {{"x", "q"}}},
      {"blanks after the closing quote", "\"a\"  ;b", {{"a", "b"}}},
      {"empty quoted field", "\"\";\"\"", {{"", ""}}},
      {"unclosed quote reads to the end", "a;\"b;c", {{"a", "b;c"}}},
      {"quote alone", "\"", {{""}}},
      {"comment at the very end", "a\r\n#", {{"a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadAllRecords(c.Input), c.Expected);
  }
}

TEST(VelquinCSVReader, Settings) {
  // With comments off, '#' is ordinary text.
  EXPECT_EQ(ReadAllRecords("#a;b", [](auto& r) { r.SetCommentsEnabled(false); }),
            (std::vector<TRecord>{{"#a", "b"}}));
  // A custom comment character makes '!' start a comment and turns '#' into ordinary text.
  EXPECT_EQ(ReadAllRecords("!a\r\n#b", [](auto& r) { r.SetCommentChar('!'); }),
            (std::vector<TRecord>{{"#b"}}));
  // With quotes disabled, '"' is ordinary text, so the separator inside the quotes splits the
  // field.
  EXPECT_EQ(ReadAllRecords("\"a;b\";c", [](auto& r) { r.SetQuotesDisabled(true); }),
            (std::vector<TRecord>{{"\"a", "b\"", "c"}}));
  // The separator ',' makes ';' ordinary text.
  EXPECT_EQ(ReadAllRecords("a,b;c", [](auto& r) { r.SetSeparator(','); }),
            (std::vector<TRecord>{{"a", "b;c"}}));
}

TEST(VelquinCSVReader, ErrorsNameTheRecord) {
  const std::string missingDelimiter =
      "Falsches CSV-Format: Fehlendes Begrenzungszeichen am Feldanfang in Zeile %d.";
  const std::string missingAfterQuote =
      "Falsches CSV-Format: Fehlendes Trennzeichen nach Begrenzungszeichen in Zeile %d.";
  const std::string missingSeparator = "Falsches CSV-Format: Fehlendes Trennzeichen in Zeile %d.";
  struct Case {
    std::string Input;
    int RecordsBefore;  // records read without error first
    std::string Pattern;
    int Line;
  };
  // An unquoted field may not contain a quote. After a closing quote, another character is
  // "missing after quote", even '#'. Blanks followed by anything but a separator are "missing
  // separator".
  const Case cases[] = {
      {"a\"b", 0, missingDelimiter, 0},
      {"ok;x\"", 0, missingDelimiter, 0},
      {"\"a\"b", 0, missingAfterQuote, 0},
      {"\"a\"#", 0, missingAfterQuote, 0},
      {"\"a\" b", 0, missingSeparator, 0},
      {"\"a\" \"b\"", 0, missingSeparator, 0},
      {"x\r\ny\r\n\"a\"b", 2, missingAfterQuote, 2},
      // Skipped lines do not count as records.
      {"\r\n#c\r\n\r\nok\r\n\r\nb\"", 1, missingDelimiter, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    TVelquinMemoryStream stream = StreamOf(c.Input);
    TVelquinCSVReader reader(stream);
    TRecord record;
    for (int i = 0; i < c.RecordsBefore; ++i) ASSERT_TRUE(reader.ReadRecord(record));
    try {
      reader.ReadRecord(record);
      ADD_FAILURE() << "no error";
    } catch (const EVelquinCSVReaderError& e) {
      // In every case c.Line equals the number of records read successfully before the failing
      // one.
      EXPECT_EQ(e.message(), VelquinFormat(c.Pattern, {std::to_string(c.Line)}));
    }
    // A failed read leaves the record empty, not half-filled.
    EXPECT_TRUE(record.empty());
    // The failing record is counted as well, so the count is one more than the successful reads.
    EXPECT_EQ(reader.RecordCount(), c.RecordsBefore + 1);
  }
}

// Whatever the writer writes, the reader gives back, apart from an empty last
// field, which the format cannot hold (and so a record of one empty field).
TEST(VelquinCSV, RoundTripOfArbitraryBytes) {
  // A fixed seed makes every run produce the same records.
  std::mt19937 random(1234);
  std::vector<TRecord> records;
  for (int r = 0; r < 300; ++r) {
    // Each record has 0 to 5 fields, and each field has 0 to 8 minus 1 bytes.
    TRecord record(random() % 6);
    for (auto& field : record) {
      field.resize(random() % 8);
      // Mostly the bytes that matter to the format, some of every kind.
      const std::string special = " \t\r\n\"#;\xFF\x15";
      for (char& c : field)
        c = random() % 2 ? special[random() % special.size()] : static_cast<char>(random() % 256);
    }
    records.push_back(record);
  }
  std::string text = WriteCsv([&](auto& w) {
    for (const auto& record : records) w.WriteRecord(record);
  });

  std::vector<TRecord> expected;
  for (TRecord record : records) {
    // Only one trailing empty field is removed. For example, {"a", "", ""} is expected back as
    // {"a", ""}. A record that ends up empty is not expected at all, because its line reads as
    // empty and is skipped.
    if (!record.empty() && record.back().empty()) record.pop_back();
    if (!record.empty()) expected.push_back(record);
  }
  EXPECT_EQ(ReadAllRecords(text), expected);
}

// Malformed input ends in a record, an error or the end of the input, and
// every call makes progress.
TEST(VelquinCSVReader, HostileInputTerminates) {
  std::mt19937 random(99);
  // The alphabet holds only the bytes that steer the parser, so most random inputs are malformed.
  const std::string alphabet = "a \"#;\r\n\t\xFF";
  for (int i = 0; i < 2000; ++i) {
    std::string input(random() % 40, ' ');
    for (char& c : input) c = alphabet[random() % alphabet.size()];
    TVelquinMemoryStream stream = StreamOf(input);
    TVelquinCSVReader reader(stream);
    TRecord record;
    size_t calls = 0;
    for (;;) {
      // Every call must consume input. More than size + 1 calls (the last one returning false)
      // would mean a call that did not advance. Errors are swallowed, so reading must also resume
      // after a failed record.
      ASSERT_LE(++calls, input.size() + 1) << input;
      try {
        if (!reader.ReadRecord(record)) break;
      } catch (const EVelquinCSVReaderError&) {
      }
    }
  }
}

}  // namespace

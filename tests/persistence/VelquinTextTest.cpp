/*
 * Checks TVelquinTextWriter and TVelquinTextReader over memory streams. A line break is written
 * only when more text follows, bytes pass through unchanged, and a write the stream refuses raises
 * on Flush. The reader hands back every byte until the stream ends.
 */
#include "persistence/VelquinText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Flushes, then lets the writer leave scope before the stream's bytes are read, so everything
// written is in them.
std::string Written(const std::function<void(TVelquinTextWriter&)>& write) {
  TVelquinMemoryStream stream;
  {
    TVelquinTextWriter writer(stream);
    write(writer);
    writer.Flush();
  }
  return std::string(stream.Data().begin(), stream.Data().end());
}

TEST(VelquinTextWriter, LineBreakOnlyBeforeFurtherText) {
  struct Case {
    const char* Name;
    std::function<void(TVelquinTextWriter&)> Write;
    std::string Expected;
  };
  // WriteLine leaves its CR LF pending, and only nonempty text that follows writes it. Trailing
  // and repeated breaks vanish, while a break before the first text still appears.
  const Case cases[] = {
      {"lines",
       [](auto& w) {
         w.WriteLine("a");
         w.WriteLine("b");
       },
       "a\r\nb"},
      {"line then text",
       [](auto& w) {
         w.WriteLine("a");
         w.WriteText("b");
         w.WriteText("c");
       },
       "a\r\nbc"},
      {"empty texts keep the break pending",
       [](auto& w) {
         w.WriteLine("a");
         w.WriteText("");
         w.WriteLine("");
         w.WriteLine("");
       },
       "a"},
      {"breaks do not pile up",
       [](auto& w) {
         w.WriteLine("a");
         w.WriteLine("");
         w.WriteLine("");
         w.WriteText("b");
       },
       "a\r\nb"},
      {"empty line first",
       [](auto& w) {
         w.WriteLine("");
         w.WriteText("x");
       },
       "\r\nx"},
      {"8-bit bytes", [](auto& w) { w.WriteText(std::string("\0\xFF\xE4", 3)); },
       std::string("\0\xFF\xE4", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Written(c.Write), c.Expected);
  }
}

// A stream that takes nothing: a lost write must surface, not pass as success.
class TFullStream : public TVelquinMemoryStream {
 public:
  // Reports 0 bytes written for every request.
  int64_t Write(const void*, int64_t) override { return 0; }
};

TEST(VelquinTextWriter, FailedWriteRaises) {
  TFullStream stream;
  TVelquinTextWriter writer(stream);
  // WriteText alone does not raise here, because the refused write surfaces at Flush.
  writer.WriteText("data");
  EXPECT_THROW(writer.Flush(), EVelquinStreamWriterError);
}

TEST(VelquinTextReader, ReadsEveryByteThenStops) {
  std::string bytes("a\0\r\n\xFF", 5);
  TVelquinMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TVelquinTextReader reader(stream);
  std::string read;
  char c;
  while (reader.ReadChar(c)) read += c;
  EXPECT_EQ(read, bytes);
  EXPECT_FALSE(reader.ReadChar(c));

  TVelquinMemoryStream empty;
  TVelquinTextReader emptyReader(empty);
  // An empty stream gives false on the first call.
  EXPECT_FALSE(emptyReader.ReadChar(c));
}

}  // namespace

#pragma once

// Text written to and read from byte streams, one 8-bit character per byte.
// Lines end with carriage return and line feed.

#include <string_view>

#include "persistence/VelquinClasses.h"

class TVelquinTextWriter {
 public:
  explicit TVelquinTextWriter(TVelquinStream& stream);
  TVelquinTextWriter(const TVelquinTextWriter&) = delete;
  TVelquinTextWriter& operator=(const TVelquinTextWriter&) = delete;

  // Writes the text, preceded by the line break a WriteLine left pending. An
  // empty text writes nothing, not even that line break.
  void WriteText(std::string_view text);
  // The line break is only written when more text follows, so the output
  // never ends with one.
  void WriteLine(std::string_view text);
  // Hands the buffered bytes to the stream. Raises EVelquinStreamWriterError
  // when the stream takes fewer; the destructor flushes too but cannot report.
  void Flush() { Writer_.Flush(); }

 private:
  TVelquinStreamWriter Writer_;
  bool LineBreakPending_ = false;
};

class TVelquinTextReader {
 public:
  explicit TVelquinTextReader(TVelquinStream& stream);
  TVelquinTextReader(const TVelquinTextReader&) = delete;
  TVelquinTextReader& operator=(const TVelquinTextReader&) = delete;

  // False when no byte is left.
  bool ReadChar(char& character);

 private:
  TVelquinStreamReader Reader_;
};

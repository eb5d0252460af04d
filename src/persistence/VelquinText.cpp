/*
 * Moves text to and from a stream through a byte writer or reader buffering 4096 bytes; the writer
 * holds back each line break until further non-empty text arrives.
 */
#include "persistence/VelquinText.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int32_t BufferSize = 4096;
}

TVelquinTextWriter::TVelquinTextWriter(TVelquinStream& stream) : Writer_(stream, BufferSize) {}

void TVelquinTextWriter::WriteText(std::string_view text) {
  if (text.empty()) return;
  if (LineBreakPending_) {
    Writer_.WriteBytes("\r\n", 2);
    LineBreakPending_ = false;
  }
  // The byte writer counts in 32 bits.
  constexpr size_t Chunk = std::numeric_limits<int32_t>::max();
  for (size_t done = 0; done < text.size(); done += Chunk) {
    size_t count = std::min(Chunk, text.size() - done);
    Writer_.WriteBytes(text.data() + done, static_cast<int32_t>(count));
  }
}

void TVelquinTextWriter::WriteLine(std::string_view text) {
  WriteText(text);
  LineBreakPending_ = true;
}

TVelquinTextReader::TVelquinTextReader(TVelquinStream& stream) : Reader_(stream, BufferSize) {}

bool TVelquinTextReader::ReadChar(char& character) {
  if (!Reader_.HasMore()) return false;
  Reader_.ReadBytes(&character, 1);
  return true;
}

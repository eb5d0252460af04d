// Comma-separated text as the export and the containers' text forms read it.
// The first byte chooses the reader's settings, the rest is the text.

#include <exception>

#include "FuzzSupport.h"
#include "persistence/VelquinCSV.h"
#include "persistence/VelquinContainers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t settings = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  TVelquinMemoryStream memory(fuzz::Bytes(text));
  TVelquinCSVReader reader(memory);
  reader.SetCommentsEnabled(settings & 1);
  reader.SetQuotesDisabled(settings & 2);
  reader.SetSeparator(settings & 4 ? ',' : ';');
  if (settings & 8) reader.SetCommentChar('!');
  std::vector<std::string> fields;
  try {
    size_t records = 0;
    while (reader.ReadRecord(fields)) {
      // Every record consumes input, so there are never more than bytes.
      if (++records > text.size()) fuzz::Violated("more records than bytes");
    }
  } catch (const std::exception&) {
    // Malformed text is refused with its record number.
  }

  // The text forms of the containers: one record each.
  try {
    TVelquinOwned<TVelquinStringArray> texts(new TVelquinStringArray);
    texts->FromText(text);
  } catch (const std::exception&) {
  }
  try {
    TVelquinOwned<TVelquinIntegerArray> numbers(new TVelquinIntegerArray);
    numbers->FromText(text);
  } catch (const std::exception&) {
  }
  try {
    TVelquinOwned<TVelquinShortIntMatrix> matrix(new TVelquinShortIntMatrix);
    matrix->FromText(text);
  } catch (const std::exception&) {
  }
  return 0;
}

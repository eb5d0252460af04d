// The tool's JSON form as pack reads it (first byte: the size of the pieces
// the document is pulled in). The verdict is nlohmann's parser's: a
// malformed document is refused at the byte where that parser finds the
// fault, a well-formed one never as malformed; read whole or in pieces, the
// outcome is the same.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "datafile/DataFileJson.h"
#include "datafile/unitData.h"
#include "persistence/VelquinClasses.h"
#include "util/VelquinExceptions.h"

namespace {

// Only the fault and its place; the values are the filler's business.
struct TVerdict : nlohmann::json_sax<nlohmann::json> {
  std::string Message;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (auto* parse = dynamic_cast<const nlohmann::detail::parse_error*>(&error)) {
      Message = "Die JSON-Daten sind fehlerhaft (Zeichen " + std::to_string(parse->byte) + ").";
    } else if (dynamic_cast<const nlohmann::detail::out_of_range*>(&error)) {
      Message = "Die JSON-Daten enthalten eine Zahl außerhalb des darstellbaren Bereichs.";
    } else {
      Message = "Die JSON-Daten sind fehlerhaft.";
    }
    return false;
  }
};

std::string Outcome(const std::string& doc, size_t piece) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  size_t at = 0;
  try {
    JsonToDataFile(
        [&](char* buffer, size_t capacity) {
          const size_t n = std::min({piece, capacity, doc.size() - at});
          std::memcpy(buffer, doc.data() + at, n);
          at += n;
          return n;
        },
        *file);
    return "ok";
  } catch (const EVelquinException& e) {
    return e.message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  TVerdict verdict;
  nlohmann::json::sax_parse(doc, &verdict);
  const std::string whole = Outcome(doc, doc.size() + 1);
  const std::string tooDeep =
      VelquinFormat("Die JSON-Daten sind tiefer als %d Ebenen verschachtelt.",
                    {std::to_string(TVelquinObjectReader::MaxDepth)});
  if (whole != tooDeep) {
    if (!verdict.Message.empty() && whole != verdict.Message) {
      fuzz::Violated("a fault is reported otherwise than the parser finds it");
    }
    if (verdict.Message.empty() && whole.rfind("Die JSON-Daten", 0) == 0) {
      fuzz::Violated("a well-formed document is refused as malformed");
    }
  }
  if (Outcome(doc, piece) != whole) fuzz::Violated("read in pieces, the outcome differs");
  return 0;
}

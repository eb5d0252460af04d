#pragma once

// The data file as JSON, for administrators and tests: every published
// property by name in stream order, texts as Unicode.

#include <functional>
#include <string>
#include <string_view>

class TGradeluxDatei;

// The whole file as one JSON document (UTF-8), values as stored.
std::string DataFileToJson(TGradeluxDatei& file);

// The same document handed to sink piece by piece (pieces of some hundred
// kilobytes), so that a whole school's JSON never sits in memory at once.
void WriteDataFileJson(TGradeluxDatei& file, const std::function<void(std::string_view)>& sink);

// Fills a fresh data file from JSON; missing keys keep the constructor's
// defaults, unknown keys are ignored. Raises EVelquinException with a German
// message for malformed JSON, values of the wrong type or range, and texts
// that Windows-1252 cannot hold. The document is read as a stream of values
// straight into the objects, without a tree of the whole document.
void JsonToDataFile(std::string_view json, TGradeluxDatei& file);

// Reads up to capacity bytes of a document into buffer; 0 at its end. May
// raise, which ends the parse with that exception.
using TJsonReader = std::function<size_t(char* buffer, size_t capacity)>;
// The same from a document pulled piece by piece, so that it never needs to
// sit in memory whole.
void JsonToDataFile(const TJsonReader& read, TGradeluxDatei& file);

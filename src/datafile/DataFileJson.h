#pragma once

// The data file as JSON, for administrators and tests: every published
// property by name in stream order, texts as Unicode.

#include <string>

class TGradeluxDatei;

// The whole file as one JSON document (UTF-8), values as stored.
std::string DataFileToJson(TGradeluxDatei& file);

// Fills a fresh data file from JSON; missing keys keep the constructor's
// defaults, unknown keys are ignored. Raises EVelquinException with a German
// message for malformed JSON, values of the wrong type or range, and texts
// that Windows-1252 cannot hold.
void JsonToDataFile(const std::string& json, TGradeluxDatei& file);

#pragma once

// Replacing a small file without ever leaving a truncated one behind.

#include <cstdint>
#include <span>
#include <string>

// Writes bytes to a temporary file in the target's folder, flushes it to the
// disk and renames it over path (through a link, the file the link names is
// replaced). The old file keeps its permissions. On any failure the old file
// stays byte for byte as it was, the temporary file is removed, and
// EVelquinFileHandleError is raised; the folder is never created here.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

#pragma once

// The program's list of recently opened files, and the desktop's shared one
// ($XDG_DATA_HOME/recently-used.xbel, the freedesktop.org bookmark format),
// which the file manager's "Zuletzt verwendet" shows.

#include <string>
#include <vector>

// The list with path first: an earlier entry of it goes, the list keeps at
// most `most` entries.
std::vector<std::string> PushRecentFile(std::vector<std::string> list, const std::string& path,
                                        size_t most = 10);

// "file://" and the path with every byte that is not a plain URI character
// percent-encoded, so names that are not UTF-8 keep their bytes.
std::string FileUri(const std::string& path);

// "$XDG_DATA_HOME/recently-used.xbel" (else ~/.local/share/...).
std::string DesktopRecentFilesPath();

struct TRecentApplication {
  std::string Name;  // "Gradelux"
  std::string Exec;  // "'gradelux' %u"
};

// Adds the file to the desktop's list, or refreshes its entry: visited and
// modified now, the application's count up by one. The other entries and
// programs stay as they are. A list that is there but not readable as XBEL
// is left alone (false, with the reason in *error); a list that does not
// exist is made. Never raises.
bool AddToDesktopRecentFiles(const std::string& path, const std::string& mimeType,
                             const TRecentApplication& application, std::string* error = nullptr);

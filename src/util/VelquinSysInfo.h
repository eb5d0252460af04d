#pragma once

// Where application data, shared data and temporary files belong. On Linux the
// folders come from the XDG base-directory variables, so that a test or a user
// can move each one:
//
//   AppDataFolder        $XDG_DATA_HOME, else $HOME/.local/share
//   CommonAppDataFolder  first absolute folder of $XDG_DATA_DIRS that is neither
//                        inside the home folder nor a Flatpak export folder,
//                        else /usr/local/share
//   CommonAppDataFolders every absolute folder of $XDG_DATA_DIRS, else
//                        /usr/local/share and /usr/share
//   CommonFilesFolder    /usr/local/lib
//   TempFolder           QDir::tempPath() ($TMPDIR, else /tmp) with a trailing "/"
//
// The first three come without a trailing delimiter; callers join further
// parts with TVelquinFilePath::Combine. None raises: a folder that cannot be
// told is the empty text.

#include <string>
#include <vector>

class TVelquinSystemInfo {
 public:
  // Raises EVelquinSingletonError while another instance exists; the program
  // uses the one of VelquinSystemInfo().
  TVelquinSystemInfo();
  ~TVelquinSystemInfo();
  TVelquinSystemInfo(const TVelquinSystemInfo&) = delete;
  TVelquinSystemInfo& operator=(const TVelquinSystemInfo&) = delete;

  // Read at every call, so a changed environment takes effect at once.
  std::string AppDataFolder() const;
  std::string CommonAppDataFolder() const;
  std::vector<std::string> CommonAppDataFolders() const;
  std::string CommonFilesFolder() const;
  std::string TempFolder() const;
};

// The program's instance, made on first use and freed at program end.
TVelquinSystemInfo& VelquinSystemInfo();

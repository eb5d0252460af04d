#pragma once

// Hands a file to the desktop's default program for its type (xdg-open), as
// double-clicking it in the file manager would.

#include <functional>
#include <string>
#include <vector>

enum class TVelquinShowMode { smNormal, smMinimized, smMaximized, smHidden };

// Starts program with its arguments in workingFolder ("" for the current
// one) without waiting for it; true when it started.
using TVelquinLaunchFunction =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder)>;

class TVelquinFileLauncher {
 public:
  explicit TVelquinFileLauncher(std::string fileName) : FileName(std::move(fileName)) {}

  std::string FileName;
  // Played as the working directory; a relative FileName is taken relative
  // to it.
  std::string WorkingFolder;
  // Desktop launchers take neither command-line parameters nor a show mode:
  // both are kept for callers but not passed on.
  std::string Parameters;
  TVelquinShowMode ShowMode = TVelquinShowMode::smNormal;

  // True when the file exists and the launcher started; what the default
  // program then does is not known here.
  bool Execute() const;

  // Replaces the starter for every launcher (tests record instead of
  // starting); an empty function restores xdg-open through QProcess.
  static void SetLaunchFunction(TVelquinLaunchFunction function);
};

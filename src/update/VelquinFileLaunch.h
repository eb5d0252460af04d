#pragma once

// Hands a file (or a web address) to the desktop's default program for its
// type, as double-clicking it in the file manager would.

#include <functional>
#include <string>

#include "util/VelquinShowMode.h"

// Hands an absolute path to the desktop; true when the desktop took it.
using TVelquinLaunchFunction = std::function<bool(const std::string& path)>;

class TVelquinFileLauncher {
 public:
  explicit TVelquinFileLauncher(std::string fileName) : FileName(std::move(fileName)) {}

  std::string FileName;
  // A relative FileName is taken relative to it.
  std::string WorkingFolder;
  // Desktop launchers take neither command-line parameters nor a show mode:
  // both are kept for callers but not passed on.
  std::string Parameters;
  TVelquinShowMode ShowMode = TVelquinShowMode::smNormal;

  // True when the file exists and the launcher started; what the default
  // program then does is not known here. An http, https or ftp address is
  // handed on as it is, for the browser.
  bool Execute() const;

  // How every launcher reaches the desktop. The core cannot do that itself:
  // the program installs the desktop seam of its widgets at start, tests
  // install a recorder. Without one (or after an empty function) nothing is
  // started and Execute gives false.
  static void SetLaunchFunction(TVelquinLaunchFunction function);
};

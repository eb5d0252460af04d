#include "update/VelquinFileLaunch.h"

#include "util/VelquinFileSystem.h"
#include "util/VelquinStrUtils.h"

namespace {

TVelquinLaunchFunction& LaunchFunction() {
  static TVelquinLaunchFunction function;
  return function;
}

}  // namespace

bool TVelquinFileLauncher::Execute() const {
  if (FileName.empty()) return false;
  // A web page (the update's download page) goes to the browser as it is.
  std::string_view scheme = std::string_view(FileName).substr(0, FileName.find(':'));
  if (scheme.size() < FileName.size() &&
      (SameTextAscii(scheme, "http") || SameTextAscii(scheme, "https") ||
       SameTextAscii(scheme, "ftp"))) {
    const TVelquinLaunchFunction& launch = LaunchFunction();
    return launch && launch(FileName);
  }
  std::string file = FileName;
  if (!WorkingFolder.empty() && !TVelquinFilePath::HasRoot(file))
    file = TVelquinFilePath::Combine(WorkingFolder, file);
  try {
    // The desktop gets an absolute path: a name starting with "-" could pass
    // for an option of its opener, and there is no working folder to go by.
    file = TVelquinFilePath::ExpandPath(file);
  } catch (const EVelquinFileSystemError&) {
    return false;
  }
  if (!TVelquinFileSystem::Exists(file)) return false;
  const TVelquinLaunchFunction& launch = LaunchFunction();
  return launch && launch(file);
}

void TVelquinFileLauncher::SetLaunchFunction(TVelquinLaunchFunction function) {
  LaunchFunction() = std::move(function);
}

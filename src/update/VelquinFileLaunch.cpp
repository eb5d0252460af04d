#include "update/VelquinFileLaunch.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "util/VelquinFileSystem.h"

namespace {

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder) {
  QStringList list;
  for (const auto& argument : arguments) list << QString::fromStdString(argument);
  return QProcess::startDetached(QString::fromStdString(program), list,
                                 QString::fromStdString(workingFolder));
}

TVelquinLaunchFunction& LaunchFunction() {
  static TVelquinLaunchFunction function = StartDetached;
  return function;
}

}  // namespace

bool TVelquinFileLauncher::Execute() const {
  if (FileName.empty()) return false;
  std::string file = FileName;
  if (!WorkingFolder.empty() && !TVelquinFilePath::HasRoot(file))
    file = TVelquinFilePath::Combine(WorkingFolder, file);
  try {
    // xdg-open reads an argument starting with "-" as an option; an absolute
    // path never does.
    file = TVelquinFilePath::ExpandPath(file);
  } catch (const EVelquinFileSystemError&) {
    return false;
  }
  if (!TVelquinFileSystem::Exists(file)) return false;
  return LaunchFunction()("xdg-open", {file}, WorkingFolder);
}

void TVelquinFileLauncher::SetLaunchFunction(TVelquinLaunchFunction function) {
  LaunchFunction() = function ? std::move(function) : TVelquinLaunchFunction(StartDetached);
}

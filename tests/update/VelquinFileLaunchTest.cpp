#include "update/VelquinFileLaunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

class FileLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelquinFileLauncher::SetLaunchFunction([this](const std::string& path) {
      Calls.push_back(path);
      return Started;
    });
    WriteAll(Dir.file("setup.deb"), {'x'});
  }
  void TearDown() override { TVelquinFileLauncher::SetLaunchFunction(nullptr); }

  TempDir Dir;
  std::vector<std::string> Calls;
  bool Started = true;
};

}  // namespace

TEST_F(FileLauncherTest, HandsTheFileToTheDesktop) {
  TVelquinFileLauncher launcher(Dir.file("setup.deb"));
  EXPECT_EQ(launcher.ShowMode, TVelquinShowMode::smNormal);
  launcher.Parameters = "--silent";  // desktop launchers cannot pass them
  launcher.ShowMode = TVelquinShowMode::smHidden;
  EXPECT_TRUE(launcher.Execute());
  EXPECT_EQ(Calls, std::vector<std::string>{Dir.file("setup.deb")});

  Started = false;
  EXPECT_FALSE(launcher.Execute());

  // Without a way to the desktop nothing can start.
  TVelquinFileLauncher::SetLaunchFunction({});
  EXPECT_FALSE(launcher.Execute());
}

TEST_F(FileLauncherTest, RelativeNamesAndMissingFiles) {
  // Relative to the working folder, and always handed on as an absolute
  // path, so a name starting with "-" cannot pass for an option.
  TVelquinFileLauncher relative("setup.deb");
  relative.WorkingFolder = Dir.path().string();
  EXPECT_TRUE(relative.Execute());
  EXPECT_EQ(Calls, std::vector<std::string>{Dir.file("setup.deb")});

  for (const std::string& name : {Dir.file("missing.deb"), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TVelquinFileLauncher(name).Execute());
  }
  EXPECT_EQ(Calls.size(), 1u);
}

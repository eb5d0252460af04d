#include "update/VelquinFileLaunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct TCall {
  std::string Program;
  std::vector<std::string> Arguments;
  std::string Folder;
};

class FileLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVelquinFileLauncher::SetLaunchFunction([this](const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::string& folder) {
      Calls.push_back({program, arguments, folder});
      return Started;
    });
    WriteAll(Dir.file("setup.deb"), {'x'});
  }
  void TearDown() override { TVelquinFileLauncher::SetLaunchFunction(nullptr); }

  TempDir Dir;
  std::vector<TCall> Calls;
  bool Started = true;
};

}  // namespace

TEST_F(FileLauncherTest, HandsTheFileToTheDesktop) {
  TVelquinFileLauncher launcher(Dir.file("setup.deb"));
  EXPECT_EQ(launcher.ShowMode, TVelquinShowMode::smNormal);
  launcher.Parameters = "--silent";  // desktop launchers cannot pass them
  launcher.ShowMode = TVelquinShowMode::smHidden;
  EXPECT_TRUE(launcher.Execute());
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Program, "xdg-open");
  EXPECT_EQ(Calls[0].Arguments, std::vector<std::string>{Dir.file("setup.deb")});

  Started = false;
  EXPECT_FALSE(launcher.Execute());
}

TEST_F(FileLauncherTest, RelativeNamesAndMissingFiles) {
  // Relative to the working folder, and always absolute on the command line,
  // so a name starting with "-" cannot pass for an option.
  TVelquinFileLauncher relative("setup.deb");
  relative.WorkingFolder = Dir.path().string();
  EXPECT_TRUE(relative.Execute());
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Arguments, std::vector<std::string>{Dir.file("setup.deb")});
  EXPECT_EQ(Calls[0].Folder, Dir.path().string());

  for (const std::string& name : {Dir.file("missing.deb"), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(TVelquinFileLauncher(name).Execute());
  }
  EXPECT_EQ(Calls.size(), 1u);
}

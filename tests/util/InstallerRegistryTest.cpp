// The package's maintainer scripts record the installed version in the
// machine registry with packaging/debian/machine-registry.pl. The program
// must read what the script writes, and an administrator's other values
// must survive an install, an upgrade and a purge.

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "TestSupport.h"
#include "util/VelquinRegistry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ProductKey = "Software\\Quennel Software\\Gradelux 6";
constexpr const char* TavoranKey = "Software\\Quennel Software\\Tavoran 6";

class InstallerRegistry : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryRootFolder(TRegistryRoot::LocalMachine, Dir.file("etc-xdg")); }
  void TearDown() override { SetRegistryRootFolder(TRegistryRoot::LocalMachine, ""); }

  std::string Ini() const { return RegistryFileName(TRegistryRoot::LocalMachine); }

  // Runs the script as the maintainer scripts do; its exit status.
  int Script(const QStringList& arguments) const {
    const QString script = QString::fromUtf8(GradeluxTestPaths::TestsSourceDir()) +
                           QStringLiteral("/../packaging/debian/machine-registry.pl");
    QProcess perl;
    perl.start(QStringLiteral("perl"), QStringList{script} + arguments);
    EXPECT_TRUE(perl.waitForFinished(30000));
    EXPECT_EQ(perl.readAllStandardError(), QByteArray());
    return perl.exitCode();
  }
  int Set(const std::string& value) const {
    return Script({"set", QString::fromStdString(Ini()), ProductKey, "ProductVersion",
                   QString::fromStdString(value)});
  }
  int Purge() const {
    return Script({"delete", QString::fromStdString(Ini()), ProductKey, "ProductVersion"});
  }

  static std::string Read(const char* key, const char* name) {
    return TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, key, name, "<fehlt>");
  }
  static void Write(const char* key, const char* name, const char* value) {
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, key)->WriteString(name, value);
  }
  std::string Text() const {
    const auto bytes = ReadAll(Ini());
    return std::string(bytes.begin(), bytes.end());
  }

  TempDir Dir;
};

TEST_F(InstallerRegistry, FreshInstallMakesTheFileAndPurgeRemovesIt) {
  ASSERT_EQ(Set("6.0.0"), 0);
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "6.0.0");
  EXPECT_EQ(fs::status(Ini()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  ASSERT_EQ(Purge(), 0);
  EXPECT_FALSE(fs::exists(Ini()));
  // The folder named after the maker goes too; the one above it stays.
  EXPECT_FALSE(fs::exists(fs::path(Ini()).parent_path()));
  EXPECT_TRUE(fs::exists(Dir.file("etc-xdg")));
  EXPECT_EQ(Purge(), 0);  // nothing left to remove
}

TEST_F(InstallerRegistry, AdministratorsValuesAndCommentsSurvive) {
  Write(ProductKey, "UpdateInfoLocation", "https://update.schule.example/Gradelux6.updateinfo");
  Write(ProductKey, "ProductVersion", "5.9");
  Write(TavoranKey, "DataFolder", "/srv/tavoran");
  {
    // A comment written by hand above the values.
    const std::string text = "; Schulträger Musterstadt\n" + Text();
    WriteAll(Ini(), std::vector<uint8_t>(text.begin(), text.end()));
  }
  fs::permissions(Ini(), fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(Set("6.0.0"), 0);  // upgrade
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "6.0.0");
  ASSERT_EQ(Set("6.0.12"), 0);  // and again
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "6.0.12");
  EXPECT_EQ(Read(ProductKey, "UpdateInfoLocation"),
            "https://update.schule.example/Gradelux6.updateinfo");
  EXPECT_EQ(Read(TavoranKey, "DataFolder"), "/srv/tavoran");
  EXPECT_EQ(Text().find("ProductVersion"), Text().rfind("ProductVersion"));  // one line only
  EXPECT_EQ(fs::status(Ini()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(Purge(), 0);
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "<fehlt>");
  EXPECT_EQ(Read(ProductKey, "UpdateInfoLocation"),
            "https://update.schule.example/Gradelux6.updateinfo");
  EXPECT_EQ(Read(TavoranKey, "DataFolder"), "/srv/tavoran");
  EXPECT_EQ(Text().rfind("; Schulträger Musterstadt\n", 0), 0u);
}

// An administrator may write the key as a section of its own; the script
// finds the value there instead of adding a second one.
TEST_F(InstallerRegistry, ValueInASectionOfItsOwn) {
  const std::string text =
      "[Software\\Quennel%20Software\\Gradelux%206]\n"
      "ProductVersion=5.1\n"
      "FileCipherPassphrase=\"Anderes Kennwort\"\n";
  fs::create_directories(fs::path(Ini()).parent_path());
  WriteAll(Ini(), std::vector<uint8_t>(text.begin(), text.end()));

  ASSERT_EQ(Set("6.0.0"), 0);
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "6.0.0");
  EXPECT_EQ(Text().find("[Software]"), std::string::npos);
  ASSERT_EQ(Purge(), 0);
  EXPECT_EQ(Read(ProductKey, "ProductVersion"), "<fehlt>");
  EXPECT_EQ(Read(ProductKey, "FileCipherPassphrase"), "Anderes Kennwort");
}

}  // namespace

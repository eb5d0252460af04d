#include "update/VelquinUpdate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "update/LoopbackServer.h"
#include "update/VelquinFileLaunch.h"
#include "update/VelquinURLDownload.h"
#include "util/VelquinRegistry.h"

namespace fs = std::filesystem;
namespace Result = VelquinDownloadResult;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 15]);
  }
  return hex;
}

std::string Package(const std::string& attributes) { return "<UpdatePackage " + attributes + "/>"; }

std::string Document(const std::string& body, const std::string& root = "UpdateInfo") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">";
}

template <typename F>
std::string DownloadErrorOf(F&& f) {
  try {
    f();
  } catch (const EVelquinURLDownloadError& e) {
    return e.what();
  }
  return "no download error";
}

// Servers over one folder for the suite; each test gets its own temporary
// folder (where setup programs land) and a launcher that only records.
class UpdateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = std::make_unique<TempDir>();
    Setup = Bytes(std::string(200 * 1024, 'S') + "end of setup");
    WriteAll(Root->file("setup.bin"), Setup);
    Http = std::make_unique<TLoopbackServer>("http", Root->path().string());
    Ftp = std::make_unique<TLoopbackServer>("ftp", Root->path().string());
  }
  static void TearDownTestSuite() {
    Http.reset();
    Ftp.reset();
    Root.reset();
  }

  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp) OldTmp = tmp;
    fs::create_directory(Work.path() / "tmp");
    setenv("TMPDIR", Work.file("tmp").c_str(), 1);
    TVelquinFileLauncher::SetLaunchFunction([this](const std::string& path) {
      Launches.push_back(path);
      return LaunchResult;
    });
    Manager.InstalledVersion = "6.0.4.12";
  }
  void TearDown() override {
    TVelquinFileLauncher::SetLaunchFunction(nullptr);
    if (OldTmp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", OldTmp.c_str(), 1);
    }
  }

  std::string TmpFile(const std::string& name) const { return Work.file("tmp/" + name); }

  // Writes an update-information file offering setup.bin from url and
  // points the manager at it.
  void Offer(const std::string& url, const std::string& extra = "",
             const std::string& fileName = "Gradelux-6.0.5.bin") {
    WriteAll(Work.file("info.updateinfo"),
             Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" "
                                    "SetupFileName=\"" +
                                    fileName + "\" SetupURL=\"" + url + "\" " + extra))));
    Manager.UpdateInfoLocation = Work.file("info.updateinfo");
  }

  static std::unique_ptr<TempDir> Root;
  static std::vector<uint8_t> Setup;
  static std::unique_ptr<TLoopbackServer> Http;
  static std::unique_ptr<TLoopbackServer> Ftp;
  TempDir Work;
  std::string OldTmp;
  std::vector<std::string> Launches;
  bool LaunchResult = true;
  TVelquinUpdateManager Manager{"Gradelux6"};
};

std::unique_ptr<TempDir> UpdateTest::Root;
std::vector<uint8_t> UpdateTest::Setup;
std::unique_ptr<TLoopbackServer> UpdateTest::Http;
std::unique_ptr<TLoopbackServer> UpdateTest::Ftp;

}  // namespace

TEST(UpdateManager, CreatedEmpty) {
  TVelquinUpdateManager manager("Gradelux6");
  EXPECT_EQ(manager.ProductName, "Gradelux6");
  EXPECT_EQ(manager.SetupSize, -1);
  EXPECT_TRUE(manager.LocalSetupFile.empty() && manager.NewVersion.empty() &&
              manager.SetupURL.empty() && manager.InstalledVersion.empty() &&
              manager.UpdateInfoLocation.empty());
  EXPECT_FALSE(manager.OnProgress);
}

TEST(UpdateManager, RemoteLocations) {
  struct Case {
    std::string Location;
    bool Remote;
  };
  const Case cases[] = {
      {"ftp://update.example/a.updateinfo", true},
      {"HTTP://update.example/a", true},
      {"https://update.example/a", true},
      {"HttpS:x", true},
      {"file:///srv/a.updateinfo", false},
      {"/srv/update/a.updateinfo", false},
      {"C:\\Update\\a.updateinfo", false},
      {"ftps://update.example/a", false},
      {"http", true},  // without a ":" the whole text is the scheme
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Location);
    EXPECT_EQ(TVelquinUpdateManager::IsRemoteLocation(c.Location), c.Remote);
  }
}

TEST_F(UpdateTest, NewerVersionOfThisProduct) {
  struct Case {
    std::string Product, Offered, Installed;
    bool Update;
  };
  const Case cases[] = {
      {"Gradelux6", "6.0.5.0", "6.0.4.12", true},
      {"Gradelux6", "6.0.4.12", "6.0.4.12", false},
      {"Gradelux6", "6.0.4", "6.0.4.12", false},
      {"Gradelux6", "6.0.4", "6.0.4.0", false},
      {"Gradelux6", "6.10", "6.9", true},
      {"Gradelux6", "6.0.0.1", "", true},
      {"gRADELUX6", "6.1", "6.0.9.9", true},
      {"Gradelux5", "7.0", "6.0", false},
      {"", "7.0", "6.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Product + " " + c.Offered + " against " + c.Installed);
    WriteAll(Work.file("info.updateinfo"),
             Bytes(Document(Package("Product=\"" + c.Product + "\" ProductVersion=\"" + c.Offered +
                                    "\" SetupFileName=\"s.bin\" SetupSize=\"12\" "
                                    "SetupURL=\"http://h/s.bin\""))));
    TVelquinUpdateManager manager("Gradelux6");
    manager.InstalledVersion = c.Installed;
    manager.UpdateInfoLocation = Work.file("info.updateinfo");
    EXPECT_EQ(manager.CheckForUpdate(), c.Update);
    if (c.Update) {
      EXPECT_EQ(manager.NewVersion, c.Offered);
      EXPECT_EQ(manager.SetupURL, "http://h/s.bin");
      EXPECT_EQ(manager.SetupSize, 12);
      EXPECT_EQ(manager.LocalSetupFile, TmpFile("s.bin"));
    } else {
      // Nothing is taken from an offer that is not an update.
      EXPECT_EQ(manager.NewVersion, "");
      EXPECT_EQ(manager.SetupSize, -1);
      EXPECT_EQ(manager.LocalSetupFile, "");
    }
  }
}

TEST_F(UpdateTest, ReadingRules) {
  const std::string full =
      "Product=\"Gradelux6\" ProductVersion=\"6.0.5\" SetupFileName=\"a.bin\" "
      "SetupSize=\"100\" SetupURL=\"http://h/a.bin\"";
  struct Case {
    std::string Name, Xml;
    bool Update;
    std::string Version = "", FileName = "", Url = "";
    int32_t Size = 0;
  };
  const Case cases[] = {
      {"the second package decides (older)",
       Document(Package(full) + Package("Product=\"Gradelux6\" ProductVersion=\"6.0.1\"")), false},
      {"the second package decides (newer, missing attributes empty)",
       Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.1\" SetupURL=\"old\"") +
                Package("Product=\"Gradelux6\" ProductVersion=\"6.1\" SetupFileName=\"b.bin\"")),
       true, "6.1", "b.bin", "", 0},
      {"other elements skipped, any letter case, any root name",
       Document("<Note Product=\"Gradelux6\" ProductVersion=\"9.0\"/>"
                "<updatepackage " +
                    full + "/><!-- comment -->text",
                "Whatever"),
       true, "6.0.5", "a.bin", "http://h/a.bin", 100},
      {"nested packages do not count", Document("<Group>" + Package(full) + "</Group>"), false},
      {"missing size",
       Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5\" SetupFileName=\"a.bin\"")),
       true, "6.0.5", "a.bin", "", 0},
      {"non-numeric size",
       Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5\" SetupSize=\"12kB\"")), true,
       "6.0.5", "", "", 0},
      {"references resolved",
       Document(Package("Product=\"Grade&#108;ux6\" ProductVersion=\"6.0.5\" SetupSize=\" 7 \" "
                        "SetupURL=\"http://h/get?f=a&amp;v=&quot;6&quot;\" "
                        "SetupFileName=\"Setup&#x20;6.bin\"")),
       true, "6.0.5", "Setup 6.bin", "http://h/get?f=a&v=\"6\"", 7},
      {"no package at all", Document(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(Work.file("info.updateinfo"), Bytes(c.Xml));
    TVelquinUpdateManager manager("Gradelux6");
    manager.InstalledVersion = "6.0.4.12";
    manager.UpdateInfoLocation = Work.file("info.updateinfo");
    ASSERT_EQ(manager.CheckForUpdate(), c.Update);
    if (!c.Update) continue;
    EXPECT_EQ(manager.NewVersion, c.Version);
    EXPECT_EQ(manager.LocalSetupFile, c.FileName.empty() ? "" : TmpFile(c.FileName));
    EXPECT_EQ(manager.SetupURL, c.Url);
    EXPECT_EQ(manager.SetupSize, c.Size);
  }
}

TEST_F(UpdateTest, UnreadableInformationRaises) {
  WriteAll(Work.file("broken.updateinfo"), Bytes("<UpdateInfo><UpdatePackage Product=\"G\""));
  WriteAll(Work.file("empty.updateinfo"), {});
  WriteAll(Work.file("text.updateinfo"), Bytes("Gradelux6 6.0.5.0"));
  // Well-formed, but larger than any real update information.
  WriteAll(Work.file("huge.updateinfo"),
           Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"9\"") + "<!--" +
                          std::string(TVelquinUpdateInfo::MaxFileSize, 'x') + "-->")));
  const std::string locations[] = {
      Work.file("missing.updateinfo"),
      Work.file("broken.updateinfo"),
      Work.file("empty.updateinfo"),
      Work.file("text.updateinfo"),
      Work.file("huge.updateinfo"),
      Work.path().string(),  // a folder
      Http->Url("/missing.updateinfo"),
      Ftp->Url("/missing.updateinfo"),
      "http://gradelux-update.invalid/Gradelux6.updateinfo",
      "https://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/Gradelux6.updateinfo",
      "",
  };
  for (const auto& location : locations) {
    SCOPED_TRACE(location);
    Manager.UpdateInfoLocation = location;
    try {
      Manager.CheckForUpdate();
      ADD_FAILURE() << "no error";
    } catch (const EVelquinUpdateError& e) {
      EXPECT_STREQ(e.what(), "Keine Update-Informationen verfügbar!");
    }
  }
}

TEST_F(UpdateTest, RemoteInformationIsFetchedFreshEveryTime) {
  for (TLoopbackServer* server : {Http.get(), Ftp.get()}) {
    SCOPED_TRACE(server->Url("/"));
    WriteAll(Root->file("Gradelux6.updateinfo"),
             Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.4.12\""))));
    Manager.UpdateInfoLocation = server->Url("/Gradelux6.updateinfo");
    EXPECT_FALSE(Manager.CheckForUpdate());
    // A cached copy of the first answer must not hide the new offer.
    WriteAll(Root->file("Gradelux6.updateinfo"),
             Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" "
                                    "SetupFileName=\"s.bin\""))));
    EXPECT_TRUE(Manager.CheckForUpdate());
    EXPECT_EQ(Manager.NewVersion, "6.0.5.0");
  }
}

TEST_F(UpdateTest, DownloadsCheckAndStartTheSetup) {
  const std::string sha = Sha256Hex(Setup);
  const std::string size = std::to_string(Setup.size());
  std::string upperSha = sha;
  for (char& c : upperSha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string Url, Extra;
  };
  const Case cases[] = {
      {Http->Url("/slow/setup.bin"), "SetupSize=\"" + size + "\" SetupSHA256=\"" + sha + "\""},
      {Ftp->Url("/setup.bin"), "SetupSize=\"" + size + "\""},
      // Upper-case digits are the same checksum; size 0 is not checked.
      {Root->file("setup.bin"), "SetupSize=\"0\" SetupSHA256=\"" + upperSha + "\""},
      {Root->file("setup.bin"), ""},  // nothing announced: nothing to check
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url + " " + c.Extra);
    Launches.clear();
    Offer(c.Url, c.Extra);
    ASSERT_TRUE(Manager.CheckForUpdate());
    int64_t lastPosition = -1, lastTotal = -1;
    int reports = 0;
    Manager.OnProgress = [&](TVelquinUpdateManager& sender, bool& cancel, int64_t position,
                             int64_t total) {
      EXPECT_EQ(&sender, &Manager);
      EXPECT_FALSE(cancel);
      ++reports;
      lastPosition = position;
      lastTotal = total;
    };
    ASSERT_TRUE(Manager.DownloadUpdate());
    EXPECT_EQ(ReadAll(Manager.LocalSetupFile), Setup);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(lastPosition, static_cast<int64_t>(Setup.size()));
    EXPECT_EQ(lastTotal, static_cast<int64_t>(Setup.size()));

    EXPECT_TRUE(Manager.StartUpdate());
    EXPECT_EQ(Launches, std::vector<std::string>{TmpFile("Gradelux-6.0.5.bin")});
  }
}

TEST_F(UpdateTest, MismatchIsADownloadErrorAndStartsNothing) {
  const std::string sha = Sha256Hex(Setup);
  const std::string size = std::to_string(Setup.size());
  const std::string incomplete =
      "Download-Fehler: Die heruntergeladene Datei hat nicht die "
      "angekündigte Größe.";
  const std::string checksum =
      "Download-Fehler: Die Prüfsumme der heruntergeladenen Datei "
      "stimmt nicht überein.";
  std::string otherSha = sha;
  otherSha[10] = otherSha[10] == '0' ? '1' : '0';
  struct Case {
    std::string Extra, Message;
  };
  const Case cases[] = {
      {"SetupSize=\"" + std::to_string(Setup.size() + 1) + "\"", incomplete},
      {"SetupSize=\"" + std::to_string(Setup.size() - 1) + "\"", incomplete},
      {"SetupSize=\"" + size + "\" SetupSHA256=\"" + otherSha + "\"", checksum},
      {"SetupSHA256=\"" + sha.substr(1) + "\"", checksum},          // 63 digits
      {"SetupSHA256=\"" + sha.substr(2) + "zz\"", checksum},        // not hexadecimal
      {"SetupSize=\"1\" SetupSHA256=\"" + sha + "\"", incomplete},  // size checked as well
  };
  for (const std::string& url : {Http->Url("/setup.bin"), Root->file("setup.bin")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(url + " " + c.Extra);
      WriteAll(TmpFile("Gradelux-6.0.5.bin"), Bytes("left from before"));
      Offer(url, c.Extra);
      ASSERT_TRUE(Manager.CheckForUpdate());
      EXPECT_EQ(DownloadErrorOf([&] { Manager.DownloadUpdate(); }), c.Message);
      // The refused file is gone, so nothing can start it later.
      EXPECT_FALSE(fs::exists(Manager.LocalSetupFile));
      EXPECT_FALSE(Manager.StartUpdate());
      EXPECT_TRUE(Launches.empty());
    }
  }
}

TEST_F(UpdateTest, SetupFileNameMustNameAFileInTheTemporaryFolder) {
  struct Case {
    std::string Name;
    bool Accepted;
  };
  const Case cases[] = {
      {"Gradelux 6.0.5 Setup.bin", true},
      {"..setup", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../setup.bin", false},
      {"sub/setup.bin", false},
      {"/usr/local/bin/gradelux", false},
      {"..\\setup.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Launches.clear();
    Offer(Http->Url("/setup.bin"), "", c.Name);
    ASSERT_TRUE(Manager.CheckForUpdate());
    if (c.Accepted) {
      EXPECT_EQ(Manager.LocalSetupFile, TmpFile(c.Name));
      EXPECT_TRUE(Manager.DownloadUpdate());
      continue;
    }
    EXPECT_EQ(Manager.LocalSetupFile, "");
    EXPECT_EQ(DownloadErrorOf([&] { Manager.DownloadUpdate(); }),
              "Download-Fehler: Der Dateiname des Updates ist ungültig.");
    EXPECT_FALSE(Manager.StartUpdate());
    EXPECT_TRUE(Launches.empty());
  }
  EXPECT_FALSE(fs::exists(Work.file("setup.bin")));
}

TEST_F(UpdateTest, CancelOnFirstReportReturnsFalse) {
  for (const std::string& url :
       {Http->Url("/slow/setup.bin"), Ftp->Url("/setup.bin"), Root->file("setup.bin")}) {
    SCOPED_TRACE(url);
    Offer(url);
    ASSERT_TRUE(Manager.CheckForUpdate());
    int reports = 0;
    Manager.OnProgress = [&](TVelquinUpdateManager&, bool& cancel, int64_t, int64_t) {
      ++reports;
      cancel = true;
    };
    EXPECT_FALSE(Manager.DownloadUpdate());
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(fs::exists(Manager.LocalSetupFile));
    EXPECT_FALSE(Manager.StartUpdate());
    EXPECT_TRUE(Launches.empty());
  }
}

TEST_F(UpdateTest, FailedTransferRaisesItsError) {
  Offer(Http->Url("/missing.bin"));
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_EQ(DownloadErrorOf([&] { Manager.DownloadUpdate(); }),
            "Download-Fehler: Datei wurde nicht gefunden.");

  Offer(Root->file("missing.bin"));
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_THROW(Manager.DownloadUpdate(), EVelquinFileSystemError);
}

TEST_F(UpdateTest, StartUpdateChecksTheFileAgain) {
  Offer(Ftp->Url("/setup.bin"), "SetupSHA256=\"" + Sha256Hex(Setup) + "\"");
  ASSERT_TRUE(Manager.CheckForUpdate());
  ASSERT_TRUE(Manager.DownloadUpdate());

  std::vector<uint8_t> changed = Setup;
  changed.back() ^= 1;
  WriteAll(Manager.LocalSetupFile, changed);
  EXPECT_FALSE(Manager.StartUpdate());
  EXPECT_TRUE(Launches.empty());

  WriteAll(Manager.LocalSetupFile, Setup);
  LaunchResult = false;  // the desktop refused it
  EXPECT_FALSE(Manager.StartUpdate());
  EXPECT_EQ(Launches.size(), 1u);
}

TEST(UpdateSettings, InstalledVersionAndInformationLocation) {
  TempDir machine;
  SetRegistryRootFolder(TRegistryRoot::LocalMachine, machine.path().string());
  EXPECT_EQ(ConfiguredUpdateInfoLocation(), DefaultUpdateInfoLocation);
  EXPECT_TRUE(std::string(DefaultUpdateInfoLocation).starts_with("https://"));
  LoadInstalledVersion();
  EXPECT_EQ(InstalledGradeluxVersion(), "");

  auto key = TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, GradeluxProductKey);
  key->WriteString("ProductVersion", "6.0.4.12");
  key->WriteString("UpdateInfoLocation", "ftp://update.school.example/Gradelux6.updateinfo");
  // Read once: a later change of the registry does not reach this run.
  EXPECT_EQ(InstalledGradeluxVersion(), "");
  LoadInstalledVersion();
  EXPECT_EQ(InstalledGradeluxVersion(), "6.0.4.12");
  key->WriteString("ProductVersion", "7.0");
  EXPECT_EQ(InstalledGradeluxVersion(), "6.0.4.12");
  SetInstalledGradeluxVersion("6.0.1");
  EXPECT_EQ(InstalledGradeluxVersion(), "6.0.1");

  EXPECT_EQ(ConfiguredUpdateInfoLocation(), "ftp://update.school.example/Gradelux6.updateinfo");
  key->WriteString("UpdateInfoLocation", "");
  EXPECT_EQ(ConfiguredUpdateInfoLocation(), DefaultUpdateInfoLocation);

  SetRegistryRootFolder(TRegistryRoot::LocalMachine, "");
  LoadInstalledVersion();
}

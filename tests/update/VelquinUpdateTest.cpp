/*
 * Tests the update manager end to end against local files and loopback http, https and ftp
 * servers. It covers reading update information, comparing versions, and deciding from the
 * information's origin, signature and checksum whether the setup may be downloaded and started,
 * and where the downloaded file lands. A fixture starts the servers once per suite over one shared
 * folder and makes a self-signed certificate with the openssl command. Per test it redirects
 * TMPDIR, the machine registry root and the file launcher into a private folder, so launches are
 * only recorded. Each test writes information, points a manager at it, then calls CheckForUpdate,
 * DownloadUpdate and StartUpdate in that order, checking results, messages and files after each
 * step.
 */
#include "update/VelquinUpdate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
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

// Copies each char as one byte with no encoding conversion, so UTF-8 text such as the German
// messages stays as its raw bytes.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Hashes with EVP_Digest into a buffer sized for any digest, then writes each digest byte as two
// lower-case hex digits, high half first; SHA-256 gives 32 bytes, so the result has 64 characters.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The shift picks the high four bits and the mask the low four, so a byte 0x3c becomes '3'
    // then 'c'.
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 15]);
  }
  return hex;
}

// Attributes are pasted in verbatim, so callers must quote and escape their own values.
std::string Package(const std::string& attributes) { return "<UpdatePackage " + attributes + "/>"; }

// The root name defaults to UpdateInfo; ReadingRules passes another name to show the reader does
// not check it.
std::string Document(const std::string& body, const std::string& root = "UpdateInfo") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">";
}

// An Ed25519 key pair that signs update information as the openssl command
// of docs/UPDATES.md does (the raw signature of the file's bytes).
class TSigningKey {
 public:
  // Each instance generates a fresh Ed25519 key, so two instances never share a key, which the
  // OtherKey cases rely on; copying is deleted so the destructor frees the key exactly once.
  TSigningKey() : Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~TSigningKey() { EVP_PKEY_free(Key); }
  TSigningKey(const TSigningKey&) = delete;
  TSigningKey& operator=(const TSigningKey&) = delete;

  // What the administrator puts into "UpdateSignatureKey".
  std::string PublicBase64() const {
    // Ed25519 public keys are 32 raw bytes; length carries the buffer size in and the written size
    // out, and base64 of 32 bytes is 44 characters.
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(Key, raw, &length);
    return QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64().toStdString();
  }
  std::vector<uint8_t> Sign(const std::vector<uint8_t>& data) const {
    // Ed25519 signatures are 64 bytes; it is signed one-shot with no digest named, over the whole
    // data in a single EVP_DigestSign call, and resize trims to the length actually written.
    std::vector<uint8_t> signature(64);
    size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, Key);
    EVP_DigestSign(context, signature.data(), &length, data.data(), data.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return signature;
  }

 private:
  EVP_PKEY* Key;
};

// Returns the message of an EVelquinURLDownloadError thrown by f, or the fixed text "no download
// error" if f returns. Any other exception type passes through, so a test expecting a download
// message fails on it instead.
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
  // setup.bin is 200 KiB of 'S' plus a 12-character tail, 204812 bytes in all, so a truncated or
  // shifted copy differs at its end.
  static void SetUpTestSuite() {
    Root = std::make_unique<TempDir>();
    Setup = Bytes(std::string(200 * 1024, 'S') + "end of setup");
    WriteAll(Root->file("setup.bin"), Setup);
    // All three servers serve the same Root folder, so one file written there is reachable over
    // each scheme and as a local path.
    Http = std::make_unique<TLoopbackServer>("http", Root->path().string());
    Ftp = std::make_unique<TLoopbackServer>("ftp", Root->path().string());
    // A self-signed certificate for 127.0.0.1 (a small EC key: made at once).
    Certificates = std::make_unique<TempDir>();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        Certificates->file("key.pem") + "' -out '" + Certificates->file("cert.pem") +
        "' >/dev/null 2>&1";
    // A failing ASSERT returns from this setup function, so the https server is then not created.
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl is missing";
    Https = std::make_unique<TLoopbackServer>(
        "https", Root->path().string(),
        std::vector<std::string>{Certificates->file("cert.pem"), Certificates->file("key.pem")});
  }
  // Servers are reset before the folders they serve and the certificate they load.
  static void TearDownTestSuite() {
    Http.reset();
    Ftp.reset();
    Https.reset();
    Certificates.reset();
    Root.reset();
  }

  // TMPDIR is saved and then pointed at Work/tmp, so the manager's download folders land where the
  // tests can inspect them; if it was unset, OldTmp stays empty and TearDown unsets it again.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp) OldTmp = tmp;
    fs::create_directory(Work.path() / "tmp");
    setenv("TMPDIR", Work.file("tmp").c_str(), 1);
    // Replaces real launching: the lambda records the path and returns LaunchResult, which tests
    // set to false to act as a refusal by the desktop.
    TVelquinFileLauncher::SetLaunchFunction([this](const std::string& path) {
      Launches.push_back(path);
      return LaunchResult;
    });
    Manager.InstalledVersion = "6.0.4.12";
    // No administrator's settings but the test's own.
    fs::create_directory(Work.path() / "machine");
    // An empty machine registry means no UpdateSignatureKey exists unless a test writes one
    // through SetSignatureKey.
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, Work.file("machine"));
    // Makes the generated certificate the only one accepted for https; TearDown clears it again
    // with an empty path.
    TVelquinURLDownload::SetTrustedCertificates(Certificates->file("cert.pem"));
  }
  void TearDown() override {
    TVelquinURLDownload::SetTrustedCertificates("");
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, "");
    TVelquinFileLauncher::SetLaunchFunction(nullptr);
    if (OldTmp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", OldTmp.c_str(), 1);
    }
  }

  std::string TmpFile(const std::string& name) const { return Work.file("tmp/" + name); }
  // Static because it is Offer's default argument; yields the SetupSHA256 attribute for setup.bin.
  static std::string SetupHash() { return "SetupSHA256=\"" + Sha256Hex(Setup) + "\""; }

  // An empty string stands for "no key set" in the signature cases.
  void SetSignatureKey(const std::string& base64) {
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::LocalMachine, GradeluxProductKey)
        ->WriteString("UpdateSignatureKey", base64);
  }

  // Writes a local update-information file offering setup.bin from url
  // (with its checksum unless extra says otherwise) and points the manager
  // at it.
  void Offer(const std::string& url, const std::string& extra = SetupHash(),
             const std::string& fileName = "Gradelux-6.0.5.bin") {
    // The default SetupFileName is the name the manager then gives the downloaded file, as the
    // tests check.
    WriteAll(Work.file("info.updateinfo"),
             Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" "
                                    "SetupFileName=\"" +
                                    fileName + "\" SetupURL=\"" + url + "\" " + extra))));
    // Only the fixture's Manager is pointed here; tests with their own manager copy this location
    // from it.
    Manager.UpdateInfoLocation = Work.file("info.updateinfo");
  }

  // Suite-wide state, created in SetUpTestSuite and shared by every test.
  static std::unique_ptr<TempDir> Root;
  static std::vector<uint8_t> Setup;
  static std::unique_ptr<TLoopbackServer> Http;
  static std::unique_ptr<TLoopbackServer> Ftp;
  static std::unique_ptr<TLoopbackServer> Https;
  static std::unique_ptr<TempDir> Certificates;
  // gtest builds a new fixture per test, so each test gets a fresh folder.
  TempDir Work;
  std::string OldTmp;
  // Paths handed to the recording launcher, in call order.
  std::vector<std::string> Launches;
  bool LaunchResult = true;
  TVelquinUpdateManager Manager{"Gradelux6"};
};

// Static members need these definitions; they stay null or empty until SetUpTestSuite runs.
std::unique_ptr<TempDir> UpdateTest::Root;
std::vector<uint8_t> UpdateTest::Setup;
std::unique_ptr<TLoopbackServer> UpdateTest::Http;
std::unique_ptr<TLoopbackServer> UpdateTest::Ftp;
std::unique_ptr<TLoopbackServer> UpdateTest::Https;
std::unique_ptr<TempDir> UpdateTest::Certificates;

}  // namespace

// A fresh manager reports size -1; after a check, a missing or non-numeric SetupSize reads as 0
// instead (see ReadingRules), so -1 means nothing was taken from an offer.
TEST(UpdateManager, CreatedEmpty) {
  TVelquinUpdateManager manager("Gradelux6");
  EXPECT_EQ(manager.ProductName, "Gradelux6");
  EXPECT_EQ(manager.SetupSize, -1);
  EXPECT_TRUE(manager.LocalSetupFile.empty() && manager.NewVersion.empty() &&
              manager.SetupURL.empty() && manager.InstalledVersion.empty() &&
              manager.UpdateInfoLocation.empty());
  EXPECT_FALSE(manager.OnProgress);
}

// Only the text before the first ':' decides, compared case-insensitively with http, https and
// ftp. So "HttpS:x" counts as remote without a host, while ftps and a drive letter such as "C" do
// not; text with no ':' is all scheme.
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
    // Information and manager are rebuilt in every pass, so no case sees another's state.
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
      EXPECT_EQ(manager.SetupFileName, "s.bin");
      // Nothing lands anywhere before the download.
      EXPECT_EQ(manager.LocalSetupFile, "");
    } else {
      // Nothing is taken from an offer that is not an update.
      EXPECT_EQ(manager.NewVersion, "");
      EXPECT_EQ(manager.SetupSize, -1);
      EXPECT_EQ(manager.SetupFileName, "");
    }
  }
}

// A later UpdatePackage replaces an earlier one even when older, and its missing attributes become
// empty, not inherited. Only direct children of the root count, whatever the letter case of their
// name, and the root name is unchecked. Sizes are trimmed, and a non-numeric size gives 0; entity
// and numeric character references are decoded.
TEST_F(UpdateTest, ReadingRules) {
  const std::string full =
      "Product=\"Gradelux6\" ProductVersion=\"6.0.5\" SetupFileName=\"a.bin\" "
      "SetupSize=\"100\" SetupURL=\"http://h/a.bin\"";
  struct Case {
    std::string Name, Xml;
    bool Update;
    // Defaults serve the cases with no update, which skip the field checks.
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
    // ASSERT stops the case so fields are not compared after a wrong verdict.
    ASSERT_EQ(manager.CheckForUpdate(), c.Update);
    if (!c.Update) continue;
    EXPECT_EQ(manager.NewVersion, c.Version);
    EXPECT_EQ(manager.SetupFileName, c.FileName);
    EXPECT_EQ(manager.SetupURL, c.Url);
    EXPECT_EQ(manager.SetupSize, c.Size);
  }
}

// Every bad source must end in the same EVelquinUpdateError message. The cases are a missing file,
// truncated XML, an empty file, plain text, a file over MaxFileSize, a folder, not-found answers
// over http and ftp, a host under the reserved .invalid name, an https port with no listener, and
// an empty location.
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

// The served file changes between two checks of one manager; the second must report the new offer,
// so each check has to fetch again rather than reuse the first answer.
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

// In every case, including SetupSize 0, the last progress total equals the real file size, so the
// total reported does not come from the announced size alone.
TEST_F(UpdateTest, DownloadsCheckAndStartTheSetup) {
  const std::string sha = Sha256Hex(Setup);
  const std::string size = std::to_string(Setup.size());
  std::string upperSha = sha;
  // Casting through unsigned char keeps toupper's argument in range for any char value.
  for (char& c : upperSha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string Url, Extra;
  };
  const Case cases[] = {
      {Http->Url("/slow/setup.bin"), "SetupSize=\"" + size + "\" SetupSHA256=\"" + sha + "\""},
      {Ftp->Url("/setup.bin"), "SetupSize=\"" + size + "\" SetupSHA256=\"" + sha + "\""},
      // Upper-case digits are the same checksum; size 0 is not checked.
      {Root->file("setup.bin"), "SetupSize=\"0\" SetupSHA256=\"" + upperSha + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url + " " + c.Extra);
    Launches.clear();
    TVelquinUpdateManager manager("Gradelux6");
    manager.InstalledVersion = "6.0.4.12";
    Offer(c.Url, c.Extra);
    manager.UpdateInfoLocation = Manager.UpdateInfoLocation;
    ASSERT_TRUE(manager.CheckForUpdate());
    // A local information file gets Local trust and no ManualReason, so the download is allowed.
    EXPECT_EQ(manager.InformationTrust, TUpdateInfoTrust::Local);
    EXPECT_EQ(manager.ManualReason, "");
    int64_t lastPosition = -1, lastTotal = -1;
    int reports = 0;
    manager.OnProgress = [&](TVelquinUpdateManager& sender, bool& cancel, int64_t position,
                             int64_t total) {
      EXPECT_EQ(&sender, &manager);
      EXPECT_FALSE(cancel);
      ++reports;
      lastPosition = position;
      lastTotal = total;
    };
    ASSERT_TRUE(manager.DownloadUpdate());
    EXPECT_EQ(ReadAll(manager.LocalSetupFile), Setup);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(lastPosition, static_cast<int64_t>(Setup.size()));
    EXPECT_EQ(lastTotal, static_cast<int64_t>(Setup.size()));

    // In a folder of its own that only this user may enter, made new in
    // the temporary folder.
    const fs::path folder = fs::path(manager.LocalSetupFile).parent_path();
    EXPECT_EQ(fs::path(manager.LocalSetupFile).filename(), "Gradelux-6.0.5.bin");
    EXPECT_EQ(folder.parent_path(), fs::path(Work.file("tmp")));
    // lstat does not follow links, so the mode checked is the folder's own: exactly 0700, and the
    // file must be regular with no group or other permission bits.
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(manager.LocalSetupFile.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 077, 0u);

    EXPECT_TRUE(manager.StartUpdate());
    EXPECT_EQ(Launches, std::vector<std::string>{manager.LocalSetupFile});
  }
}

// Destroying a manager deletes its download folder unless StartUpdate succeeded; a started setup
// is kept because the launcher opens it after the program ends. The second block reuses the
// information Offer wrote in the first.
TEST_F(UpdateTest, ManagerRemovesItsFolderUnlessTheSetupStarted) {
  std::string folder;
  {
    TVelquinUpdateManager manager("Gradelux6");
    Offer(Root->file("setup.bin"));
    manager.UpdateInfoLocation = Manager.UpdateInfoLocation;
    ASSERT_TRUE(manager.CheckForUpdate());
    ASSERT_TRUE(manager.DownloadUpdate());
    folder = fs::path(manager.LocalSetupFile).parent_path().string();
  }
  EXPECT_FALSE(fs::exists(folder));
  {
    TVelquinUpdateManager manager("Gradelux6");
    manager.UpdateInfoLocation = Manager.UpdateInfoLocation;
    ASSERT_TRUE(manager.CheckForUpdate());
    ASSERT_TRUE(manager.DownloadUpdate());
    ASSERT_TRUE(manager.StartUpdate());
    // Holds the file path here, not the folder, since only the file is required to stay.
    folder = manager.LocalSetupFile;
  }
  // The desktop opens the file after the program has gone.
  EXPECT_TRUE(fs::exists(folder));
}

// Where the information comes from and what it announces decide whether the
// setup is ever started: only information that is local, came over https
// with a trusted certificate, or carries a valid signature, and that names
// the checksum the file then matches.
TEST_F(UpdateTest, OnlyTrustedInformationWithAChecksumStartsTheSetup) {
  TSigningKey key, otherKey;
  const std::string hash = SetupHash();
  // 64 hex digits of the right form pass the check step; the mismatch shows only when the download
  // is hashed.
  const std::string wrongHash = "SetupSHA256=\"" + std::string(64, 'a') + "\"";
  const std::string unsecured = "ungesicherte Verbindung";
  const std::string noChecksum = "keine SHA-256-Prüfsumme";
  const std::string badChecksum = "SHA-256-Prüfsumme in den Update-Informationen ist ungültig";
  const std::string localSetup = "eine Datei dieses Rechners";
  const std::string checksumError =
      "Download-Fehler: Die Prüfsumme der heruntergeladenen Datei stimmt nicht überein; sie "
      "wurde gelöscht.";
  // OtherKey signs with a key different from the one written to the registry.
  enum class Sig { None, Valid, OtherKey };
  struct Case {
    std::string Name;
    TLoopbackServer* Server;  // nullptr: a local information file
    std::string Attributes;
    Sig Signature;
    bool KeySet;
    // Empty: downloaded and started (or refused with DownloadError).
    std::string Reason;
    std::string DownloadError = "";
  };
  const std::string fromHttp = "SetupURL=\"" + Http->Url("/setup.bin") + "\" ";
  const std::string fromFile = "SetupURL=\"" + Root->file("setup.bin") + "\" ";
  const Case cases[] = {
      {"local with checksum", nullptr, fromHttp + hash, Sig::None, false, ""},
      {"local copy with checksum", nullptr, fromFile + hash, Sig::None, false, ""},
      {"local without checksum", nullptr, fromHttp, Sig::None, false, noChecksum},
      {"local with a wrong checksum", nullptr, fromFile + wrongHash, Sig::None, false, "",
       checksumError},
      {"local, checksum too short", nullptr,
       fromHttp + "SetupSHA256=\"" + Sha256Hex(Setup).substr(1) + "\"", Sig::None, false,
       badChecksum},
      {"local, checksum not hexadecimal", nullptr,
       fromHttp + "SetupSHA256=\"" + Sha256Hex(Setup).substr(2) + "zz\"", Sig::None, false,
       badChecksum},
      {"https with checksum", Https.get(), fromHttp + hash, Sig::None, false, ""},
      {"https without checksum", Https.get(), fromHttp, Sig::None, false, noChecksum},
      {"https with a wrong checksum", Https.get(), fromHttp + wrongHash, Sig::None, false, "",
       checksumError},
      {"https naming a local file", Https.get(), fromFile + hash, Sig::None, false, localSetup},
      {"http unsigned, no key set", Http.get(), fromHttp + hash, Sig::None, false, unsecured},
      {"http unsigned, key set", Http.get(), fromHttp + hash, Sig::None, true, "nicht signiert"},
      {"http signed", Http.get(), fromHttp + hash, Sig::Valid, true, ""},
      {"http signed, key not set", Http.get(), fromHttp + hash, Sig::Valid, false, unsecured},
      {"http signed by another key", Http.get(), fromHttp + hash, Sig::OtherKey, true,
       "passt nicht zum hinterlegten Schlüssel"},
      {"http signed without checksum", Http.get(), fromHttp, Sig::Valid, true, noChecksum},
      {"http signed naming a local file", Http.get(), fromFile + hash, Sig::Valid, true,
       localSetup},
      {"ftp unsigned", Ftp.get(), fromHttp + hash, Sig::None, true, "nicht signiert"},
      {"ftp signed", Ftp.get(), fromHttp + hash, Sig::Valid, true, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Launches.clear();
    // A distinct name per case keeps each case's .sig file and answer apart from the others.
    const std::string name = "case" + std::to_string(index++) + ".updateinfo";
    const std::vector<uint8_t> info =
        Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" "
                               "SetupFileName=\"setup.bin\" " +
                               c.Attributes)));
    WriteAll(Root->file(name), info);
    if (c.Signature != Sig::None)
      WriteAll(Root->file(name + ".sig"), (c.Signature == Sig::Valid ? key : otherKey).Sign(info));
    // Without a key, http information is refused as unsecured even when validly signed; with a
    // key, http and ftp need a signature by that key.
    SetSignatureKey(c.KeySet ? key.PublicBase64() : "");

    TVelquinUpdateManager manager("Gradelux6");
    manager.InstalledVersion = "6.0.4.12";
    manager.UpdateInfoLocation = c.Server ? c.Server->Url("/" + name) : Root->file(name);
    ASSERT_TRUE(manager.CheckForUpdate());
    if (!c.Reason.empty()) {
      EXPECT_NE(manager.ManualReason.find(c.Reason), std::string::npos) << manager.ManualReason;
      EXPECT_FALSE(manager.CanInstall());
      // The user is sent to the information file's folder instead.
      EXPECT_EQ(manager.DownloadPage, c.Server ? c.Server->Url("/") : Root->path().string());
      EXPECT_THROW(manager.DownloadUpdate(), EVelquinUpdateError);
      EXPECT_FALSE(manager.StartUpdate());
      EXPECT_TRUE(Launches.empty());
      // OpenDownloadPage goes through the same launcher, so the page is what gets recorded.
      EXPECT_TRUE(manager.OpenDownloadPage());
      EXPECT_EQ(Launches, std::vector<std::string>{manager.DownloadPage});
      continue;
    }
    EXPECT_EQ(manager.ManualReason, "");
    if (!c.DownloadError.empty()) {
      EXPECT_EQ(DownloadErrorOf([&] { manager.DownloadUpdate(); }), c.DownloadError);
      EXPECT_FALSE(fs::exists(manager.LocalSetupFile));
      EXPECT_FALSE(manager.StartUpdate());
      EXPECT_TRUE(Launches.empty());
      continue;
    }
    ASSERT_TRUE(manager.DownloadUpdate());
    EXPECT_TRUE(manager.StartUpdate());
    EXPECT_EQ(Launches, std::vector<std::string>{manager.LocalSetupFile});
  }
}

// The same check succeeds with the test certificate accepted, then throws once no extra
// certificate is set, and throws again for an https address redirected to plain http.
TEST_F(UpdateTest, HttpsNeedsATrustedCertificate) {
  WriteAll(Root->file("https.updateinfo"),
           Bytes(Document(Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" "
                                  "SetupFileName=\"setup.bin\" " +
                                  SetupHash()))));
  Manager.UpdateInfoLocation = Https->Url("/https.updateinfo");
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_EQ(Manager.InformationTrust, TUpdateInfoTrust::Https);
  // The system's store does not know the test's certificate.
  TVelquinURLDownload::SetTrustedCertificates("");
  EXPECT_THROW(Manager.CheckForUpdate(), EVelquinUpdateError);

  // Nor does an https address lead to plain http on the way.
  TVelquinURLDownload::SetTrustedCertificates(Certificates->file("cert.pem"));
  Manager.UpdateInfoLocation = Https->Url("/redirect?to=" + Http->Url("/https.updateinfo"));
  EXPECT_THROW(Manager.CheckForUpdate(), EVelquinUpdateError);
}

// Dropping four characters leaves 40, fewer than the 44 a 32-byte key needs; the other two values
// are not base64 and twice the length. Each gives a ManualReason naming the setting instead of an
// exception.
TEST_F(UpdateTest, InvalidSignatureKeyIsNamed) {
  TSigningKey key;
  const std::vector<uint8_t> info = Bytes(Document(
      Package("Product=\"Gradelux6\" ProductVersion=\"6.0.5.0\" SetupFileName=\"setup.bin\" " +
              SetupHash())));
  WriteAll(Root->file("keyed.updateinfo"), info);
  WriteAll(Root->file("keyed.updateinfo.sig"), key.Sign(info));
  Manager.UpdateInfoLocation = Http->Url("/keyed.updateinfo");
  const std::string full = key.PublicBase64();
  for (const std::string& configured : {full.substr(4), std::string("kein base64!"), full + full}) {
    SCOPED_TRACE(configured);
    SetSignatureKey(configured);
    ASSERT_TRUE(Manager.CheckForUpdate());
    EXPECT_NE(Manager.ManualReason.find("UpdateSignatureKey"), std::string::npos);
  }
}

TEST_F(UpdateTest, MismatchIsADownloadErrorAndStartsNothing) {
  const std::string sha = Sha256Hex(Setup);
  const std::string size = std::to_string(Setup.size());
  const std::string incomplete =
      "Download-Fehler: Die heruntergeladene Datei hat nicht die "
      "angekündigte Größe; sie wurde gelöscht.";
  const std::string checksum =
      "Download-Fehler: Die Prüfsumme der heruntergeladenen Datei "
      "stimmt nicht überein; sie wurde gelöscht.";
  std::string otherSha = sha;
  // Replacing the eleventh digit with a different digit keeps the text valid hex of the same
  // length while no longer matching.
  otherSha[10] = otherSha[10] == '0' ? '1' : '0';
  struct Case {
    std::string Extra, Message;
  };
  // A size one above or one below the real size gives the size message; a right size with a wrong
  // hash gives the checksum message.
  const Case cases[] = {
      {"SetupSize=\"" + std::to_string(Setup.size() + 1) + "\" SetupSHA256=\"" + sha + "\"",
       incomplete},
      {"SetupSize=\"" + std::to_string(Setup.size() - 1) + "\" SetupSHA256=\"" + sha + "\"",
       incomplete},
      {"SetupSize=\"" + size + "\" SetupSHA256=\"" + otherSha + "\"", checksum},
  };
  for (const std::string& url : {Http->Url("/setup.bin"), Root->file("setup.bin")}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(url + " " + c.Extra);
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

// Names with spaces or a leading ".." are accepted; empty, ".", "..", and anything holding '/' or
// '\\' are refused. A refusal clears SetupFileName, sets ManualReason and makes DownloadUpdate
// throw.
TEST_F(UpdateTest, SetupFileNameMustBeAPlainName) {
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
    Offer(Http->Url("/setup.bin"), SetupHash(), c.Name);
    ASSERT_TRUE(Manager.CheckForUpdate());
    if (c.Accepted) {
      EXPECT_TRUE(Manager.DownloadUpdate());
      EXPECT_EQ(fs::path(Manager.LocalSetupFile).filename(), c.Name);
      continue;
    }
    EXPECT_EQ(Manager.SetupFileName, "");
    EXPECT_EQ(Manager.ManualReason, "Der Dateiname des Updates ist ungültig.");
    EXPECT_THROW(Manager.DownloadUpdate(), EVelquinUpdateError);
    EXPECT_FALSE(Manager.StartUpdate());
    EXPECT_TRUE(Launches.empty());
  }
  // "../setup.bin" resolved from Work/tmp would be Work/setup.bin, so its absence shows nothing
  // was written outside the download folder.
  EXPECT_FALSE(fs::exists(Work.file("setup.bin")));
}

// The setup program once landed at <temporary folder>/<SetupFileName>; a
// link planted there by another user must neither be written through nor
// be what is started.
TEST_F(UpdateTest, LinkAtTheOldTemporaryNameIsNeverFollowed) {
  // A link at the default file name inside TMPDIR points at this file; the download must go to a
  // new folder, leaving the file and the link untouched.
  WriteAll(Work.file("victim"), Bytes("keep me"));
  for (const std::string& url : {Root->file("setup.bin"), Http->Url("/setup.bin")}) {
    SCOPED_TRACE(url);
    Launches.clear();
    fs::remove(TmpFile("Gradelux-6.0.5.bin"));
    fs::create_symlink(Work.file("victim"), TmpFile("Gradelux-6.0.5.bin"));
    Offer(url);
    ASSERT_TRUE(Manager.CheckForUpdate());
    ASSERT_TRUE(Manager.DownloadUpdate());
    ASSERT_TRUE(Manager.StartUpdate());
    EXPECT_EQ(ReadAll(Work.file("victim")), Bytes("keep me"));
    EXPECT_TRUE(fs::is_symlink(TmpFile("Gradelux-6.0.5.bin")));
    EXPECT_NE(Manager.LocalSetupFile, TmpFile("Gradelux-6.0.5.bin"));
    EXPECT_EQ(Launches, std::vector<std::string>{Manager.LocalSetupFile});
    EXPECT_EQ(ReadAll(Manager.LocalSetupFile), Setup);
  }
}

// Setting cancel on the first report makes DownloadUpdate return false after exactly one report,
// delete the partial file and leave nothing StartUpdate could launch.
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

// A not-found answer over http is an EVelquinURLDownloadError with its own message, while a
// missing local source raises EVelquinFileSystemError instead.
TEST_F(UpdateTest, FailedTransferRaisesItsError) {
  Offer(Http->Url("/missing.bin"));
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_EQ(DownloadErrorOf([&] { Manager.DownloadUpdate(); }),
            "Download-Fehler: Datei wurde nicht gefunden.");

  Offer(Root->file("missing.bin"));
  ASSERT_TRUE(Manager.CheckForUpdate());
  EXPECT_THROW(Manager.DownloadUpdate(), EVelquinFileSystemError);
}

// StartUpdate hashes the file again: flipping the lowest bit of the last byte makes it refuse,
// delete the file and launch nothing. With the right bytes restored, the launcher is called once
// and its false result is passed back.
TEST_F(UpdateTest, StartUpdateChecksTheFileAgain) {
  Offer(Ftp->Url("/setup.bin"));
  ASSERT_TRUE(Manager.CheckForUpdate());
  ASSERT_TRUE(Manager.DownloadUpdate());

  std::vector<uint8_t> changed = Setup;
  changed.back() ^= 1;
  WriteAll(Manager.LocalSetupFile, changed);
  EXPECT_FALSE(Manager.StartUpdate());
  EXPECT_TRUE(Launches.empty());
  EXPECT_FALSE(fs::exists(Manager.LocalSetupFile));

  WriteAll(Manager.LocalSetupFile, Setup);
  LaunchResult = false;  // the desktop refused it
  EXPECT_FALSE(Manager.StartUpdate());
  EXPECT_EQ(Launches.size(), 1u);
}

// Uses its own folder as it is no fixture test. The installed version is read only by
// LoadInstalledVersion and can be overridden in memory, while the information location is read on
// each call and an empty value falls back to the https default. The final reset and reload leave
// an empty version for later tests.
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

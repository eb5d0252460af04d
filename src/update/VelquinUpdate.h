#pragma once

// The online update: the update-information file that the maker publishes
// (docs/UPDATES.md), and the manager that reads it, decides whether it offers
// a newer version, downloads the setup program and hands it to the desktop.
//
// The setup program is code the program starts, so nothing is downloaded or
// started unless the information file can be trusted (a local path, https
// with its certificate checked, or an Ed25519 signature that matches the key
// the administrator set) and announces the setup's SHA-256; the file must
// then match it. Otherwise the user is sent to the download page. The setup
// lands in a private folder made for this manager, never at a name others
// could guess.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/VelquinExceptions.h"
#include "util/VelquinStreams.h"

// Where the installation keeps its settings in the local-machine registry.
inline constexpr std::string_view GradeluxProductKey = "Software\\Quennel Software\\Gradelux 6";
// The name under which this program is listed in the update-information file.
inline constexpr std::string_view GradeluxUpdateProductName = "Gradelux6";
// Used when the registry value "UpdateInfoLocation" is missing or empty.
inline constexpr std::string_view DefaultUpdateInfoLocation =
    "https://updates.quennel-software.de/gradelux6/Gradelux6.updateinfo";
// The message of every failed check for updates.
inline constexpr std::string_view NoUpdateInformationMessage =
    "Keine Update-Informationen verfügbar!";

// Reads the installed version ("ProductVersion" of GradeluxProductKey in the
// local-machine registry; "" when missing) and keeps it for the run. The
// start-up calls it once; InstalledGradeluxVersion reads it on first use
// otherwise.
void LoadInstalledVersion();
const std::string& InstalledGradeluxVersion();
// Replaces the kept version (tests).
void SetInstalledGradeluxVersion(std::string version);

// "UpdateInfoLocation" of GradeluxProductKey in the local-machine registry,
// else DefaultUpdateInfoLocation; read at every call.
std::string ConfiguredUpdateInfoLocation();
// "UpdateSignatureKey" of GradeluxProductKey in the local-machine registry:
// base64 of the 32 bytes of the Ed25519 public key that signs update
// information fetched over http or ftp; "" when not set. Read at every call.
std::string ConfiguredUpdateSignatureKey();

// How the update information that was read can be trusted.
enum class TUpdateInfoTrust : uint8_t {
  Untrusted,  // http or ftp without a valid signature
  Local,      // a path the administrator configured
  Https,      // https, the server's certificate checked
  Signed,     // its signature matches UpdateSignatureKey
};

// One read of an update-information file: the attributes of its last
// "UpdatePackage" element.
class TVelquinUpdateInfo {
 public:
  // Larger files are refused rather than read into memory.
  static constexpr int64_t MaxFileSize = 1 << 20;

  std::string Product;
  std::string SetupFileName;
  std::string ProductVersion;
  std::string SetupURL;
  // 0 when the attribute is missing or not a decimal number.
  int32_t SetupSize = -1;
  // Hexadecimal SHA-256 of the setup program; empty when not announced.
  std::string SetupSHA256;

  // Raise EVelquinUpdateError for a file that is too large or not XML, and
  // the file system's errors for one that cannot be opened or read.
  void LoadFromFile(const std::string& path);
  // Reads from the stream's position to its end.
  void LoadFromStream(TVelquinStream& stream);
  // Reads a whole file's bytes.
  void LoadFromBytes(const std::vector<char>& bytes);
};

class TVelquinUpdateManager;

// Progress of the setup download; setting cancel stops it.
using TUpdateProgressEvent = std::function<void(TVelquinUpdateManager& sender, bool& cancel,
                                                int64_t position, int64_t total)>;

class TVelquinUpdateManager {
 public:
  explicit TVelquinUpdateManager(std::string productName) : ProductName(std::move(productName)) {}
  // Removes the private download folder unless its setup was started.
  ~TVelquinUpdateManager();
  TVelquinUpdateManager(const TVelquinUpdateManager&) = delete;
  TVelquinUpdateManager& operator=(const TVelquinUpdateManager&) = delete;

  std::string ProductName;
  // Set by the user of the manager.
  std::string InstalledVersion;
  // ftp, http or https URL, or local path, of the update-information file.
  std::string UpdateInfoLocation;
  TUpdateProgressEvent OnProgress;

  // Set by CheckForUpdate when it finds an update.
  std::string NewVersion;
  std::string SetupURL;
  int32_t SetupSize = -1;
  std::string SetupSHA256;
  // The offered file name; empty when it was refused.
  std::string SetupFileName;
  TUpdateInfoTrust InformationTrust = TUpdateInfoTrust::Untrusted;
  // Why the offered setup must not be downloaded and started (German, for
  // the user); empty when it may.
  std::string ManualReason;
  // The folder of UpdateInfoLocation (a web address or a local folder),
  // where the user can fetch the update by hand.
  std::string DownloadPage;
  // Where DownloadUpdate put the setup program: SetupFileName in a private
  // folder of the temporary folder, made by the first download.
  std::string LocalSetupFile;

  // True when the update-information file offers a newer version of
  // ProductName. Raises EVelquinUpdateError (NoUpdateInformationMessage) when
  // the file cannot be fetched, opened or read.
  bool CheckForUpdate();
  // Whether the offered setup may be downloaded and started.
  bool CanInstall() const { return ManualReason.empty(); }
  // Fetches SetupURL (a URL, or a file that is copied when the information
  // is local) to LocalSetupFile and checks it. True when complete and sound,
  // false when the handler cancelled. Raises EVelquinUpdateError
  // (ManualReason) when it may not, EVelquinURLDownloadFailure for a failed
  // transfer and a file whose size or checksum differs from the announced
  // one (the file is then removed), and the file system's error for a
  // failed copy.
  bool DownloadUpdate();
  // Checks LocalSetupFile again and hands it to the desktop; true when it
  // may be installed, was sound and the launcher started.
  bool StartUpdate();
  // Hands DownloadPage to the desktop; true when the launcher started.
  bool OpenDownloadPage() const;

  // Whether the location is fetched over the network: its scheme (the text
  // before the first ":") is ftp, http or https, in any letter case.
  static bool IsRemoteLocation(std::string_view location);

 private:
  // 0 when LocalSetupFile matches SetupSize and SetupSHA256, else the
  // download result code that says why not.
  int32_t VerifySetupFile() const;
  // The bytes of the information file and how far they can be trusted; the
  // reason is set when they cannot.
  std::vector<char> FetchInformation(TUpdateInfoTrust& trust, std::string& reason) const;
  // Copies SetupURL into LocalSetupFile, a file created new for it.
  bool CopySetupFile();

  std::string PrivateFolder_;
  bool Started_ = false;
};

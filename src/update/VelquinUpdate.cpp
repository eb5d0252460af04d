#include "update/VelquinUpdate.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "update/VelquinFileLaunch.h"
#include "update/VelquinURLDownload.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinRegistry.h"
#include "util/VelquinStrUtils.h"
#include "util/VelquinSysInfo.h"

namespace {

namespace Result = VelquinDownloadResult;

std::optional<std::string>& KeptInstalledVersion() {
  static std::optional<std::string> version;
  return version;
}

// A decimal 32-bit number with optional blanks around it, else 0.
int32_t SizeValue(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// The server decides the name; it may only name a file directly in the
// temporary folder, never a path out of it.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

std::optional<std::vector<uint8_t>> HexDigest(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    uint8_t value = 0;
    auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    bytes.push_back(value);
  }
  return bytes;
}

struct TDigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

}  // namespace

void LoadInstalledVersion() {
  KeptInstalledVersion() = TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine,
                                                              GradeluxProductKey, "ProductVersion");
}

const std::string& InstalledGradeluxVersion() {
  if (!KeptInstalledVersion()) LoadInstalledVersion();
  return *KeptInstalledVersion();
}

void SetInstalledGradeluxVersion(std::string version) {
  KeptInstalledVersion() = std::move(version);
}

std::string ConfiguredUpdateInfoLocation() {
  std::string location = TVelquinRegistryKey::ReadKeyString(
      TRegistryRoot::LocalMachine, GradeluxProductKey, "UpdateInfoLocation");
  return location.empty() ? std::string(DefaultUpdateInfoLocation) : location;
}

// ---------------------------------------------------------------------------
// TVelquinUpdateInfo

void TVelquinUpdateInfo::LoadFromFile(const std::string& path) {
  TVelquinFileStream stream(path, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
  LoadFromStream(stream);
}

void TVelquinUpdateInfo::LoadFromStream(TVelquinStream& stream) {
  int64_t size = stream.GetSize() - stream.Position();
  if (size > MaxFileSize) throw EVelquinUpdateError("Die Update-Informationen sind zu groß.");
  std::vector<char> buffer(static_cast<size_t>(std::max<int64_t>(size, 0)));
  int64_t read = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  buffer.resize(static_cast<size_t>(read));

  pugi::xml_document document;
  // The default options resolve character and entity references and
  // normalise white space in attribute values, as XML defines it.
  pugi::xml_parse_result parsed = document.load_buffer(buffer.data(), buffer.size());
  if (!parsed) {
    throw EVelquinUpdateError(
        VelquinFormat("Die Update-Informationen sind fehlerhaft (Position %d).",
                      {std::to_string(parsed.offset)}));
  }
  for (pugi::xml_node package : document.document_element().children()) {
    if (package.type() != pugi::node_element || !SameTextAscii(package.name(), "UpdatePackage"))
      continue;
    Product = package.attribute("Product").value();
    ProductVersion = package.attribute("ProductVersion").value();
    SetupFileName = package.attribute("SetupFileName").value();
    SetupSize = SizeValue(package.attribute("SetupSize").value());
    SetupURL = package.attribute("SetupURL").value();
    SetupSHA256 = package.attribute("SetupSHA256").value();
  }
}

// ---------------------------------------------------------------------------
// TVelquinUpdateManager

bool TVelquinUpdateManager::IsRemoteLocation(std::string_view location) {
  std::string_view scheme = location.substr(0, location.find(':'));
  return SameTextAscii(scheme, "ftp") || SameTextAscii(scheme, "http") ||
         SameTextAscii(scheme, "https");
}

bool TVelquinUpdateManager::CheckForUpdate() {
  try {
    TVelquinUpdateInfo info;
    if (IsRemoteLocation(UpdateInfoLocation)) {
      TVelquinURLDownload download;
      download.URL = UpdateInfoLocation;
      download.ClearCache();
      std::string cached;
      if (!download.DownloadToCache(cached))
        throw EVelquinUpdateError(std::string(NoUpdateInformationMessage));
      TVelquinFileStream stream(cached, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
      info.LoadFromStream(stream);
    } else {
      info.LoadFromFile(UpdateInfoLocation);
    }
    if (!SameTextAscii(info.Product, ProductName) ||
        CompareVersions(info.ProductVersion, InstalledVersion) <= 0)
      return false;
    LocalSetupFile =
        IsPlainFileName(info.SetupFileName)
            ? TVelquinFilePath::Combine(VelquinSystemInfo().TempFolder(), info.SetupFileName)
            : std::string();
    SetupSize = info.SetupSize;
    SetupURL = info.SetupURL;
    NewVersion = info.ProductVersion;
    SetupSHA256 = info.SetupSHA256;
    return true;
  } catch (...) {
    // The user learns only that there is nothing to install; the reason
    // (network, server, file) would not help them.
    throw EVelquinUpdateError(std::string(NoUpdateInformationMessage));
  }
}

bool TVelquinUpdateManager::DownloadUpdate() {
  if (LocalSetupFile.empty()) throw EVelquinURLDownloadFailure(Result::InvalidFileName);
  bool complete;
  if (IsRemoteLocation(SetupURL)) {
    TVelquinURLDownload download;
    download.URL = SetupURL;
    if (OnProgress) {
      download.OnProgress = [this](TVelquinURLDownload&, uint32_t position, bool& cancel,
                                   TDownloadPhase,
                                   uint32_t total) { OnProgress(*this, cancel, position, total); };
    }
    download.ClearCache();
    complete = download.DownloadToFile(LocalSetupFile);
  } else {
    TVelquinCopyProgress progress;
    if (OnProgress) {
      progress = [this](void*, bool& cancel, int64_t position, int64_t total) {
        OnProgress(*this, cancel, position, total);
      };
    }
    complete = TVelquinFileSystem::CopyFile(SetupURL, LocalSetupFile, true, progress);
  }
  if (!complete) return false;
  if (int32_t result = VerifySetupFile(); result != Result::Success) {
    // A file that failed its check must not be found and started later.
    ::unlink(LocalSetupFile.c_str());
    throw EVelquinURLDownloadFailure(result);
  }
  return true;
}

bool TVelquinUpdateManager::StartUpdate() {
  // Checked again: the file may have changed since the download.
  if (LocalSetupFile.empty() || VerifySetupFile() != Result::Success) return false;
  return TVelquinFileLauncher(LocalSetupFile).Execute();
}

int32_t TVelquinUpdateManager::VerifySetupFile() const {
  TFd file{::open(LocalSetupFile.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status;
  if (file.Fd < 0 || ::fstat(file.Fd, &status) != 0)
    return static_cast<int32_t>(Result::FileErrorBase + (errno & 0xFFFF));
  if (!S_ISREG(status.st_mode)) return Result::SizeMismatch;
  if (SetupSize > 0 && status.st_size != SetupSize) return Result::SizeMismatch;
  if (SetupSHA256.empty()) return Result::Success;

  // An announced checksum that cannot be read cannot vouch for the file.
  std::optional<std::vector<uint8_t>> expected = HexDigest(SetupSHA256);
  if (!expected) return Result::ChecksumMismatch;
  std::unique_ptr<EVP_MD_CTX, TDigestFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return Result::ChecksumMismatch;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(file.Fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<int32_t>(Result::FileErrorBase + (errno & 0xFFFF));
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  if (length != expected->size() || !std::equal(expected->begin(), expected->end(), digest))
    return Result::ChecksumMismatch;
  return Result::Success;
}

/*
 * Finds, fetches, checks and starts a newer setup program for the installed product.
 * CheckForUpdate reads the update information through FetchInformation, which also decides how far
 * its source can be trusted, and parses it with TVelquinUpdateInfo. It then stores the offered
 * setup's address, size, checksum and name, with a reason whenever the setup may only be shown.
 * DownloadUpdate copies or downloads the setup into a private folder and verifies it, and
 * StartUpdate verifies it again before handing it to the desktop. The installed version is read
 * from the registry once and kept for the process unless it is set explicitly.
 */
#include "update/VelquinUpdate.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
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

// Empty until first asked for or set; InstalledGradeluxVersion loads it from the registry on
// demand.
std::optional<std::string>& KeptInstalledVersion() {
  static std::optional<std::string> version;
  return version;
}

// A decimal 32-bit number with optional blanks around it, else 0.
int32_t SizeValue(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The plus sign is skipped because from_chars rejects it. Example: " 1234 " gives 1234, while
  // "12a", "" and out-of-range numbers give 0. A negative number is returned as it is, and
  // VerifySetupFile checks only sizes above 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// The server decides the name; it may only name a file directly in the
// temporary folder, never a path out of it.
bool IsPlainFileName(std::string_view name) {
  // Rejects "", ".", ".." and any name containing either kind of slash, so combining it with the
  // private folder cannot lead out of that folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// Exactly 64 hex digits, in either letter case, give 32 bytes; any other length or a pair that is
// not hex gives nullopt. Each from_chars call is bounded to two characters and must use both of
// them.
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

// Closes the descriptor at scope exit, unless it was set to -1 after an explicit close.
struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Why an offered update is only shown, not installed. Each names the true
// reason, since an administrator has to act on it.
constexpr const char* UnsignedWithoutKeyReason =
    "Die Update-Informationen kommen über eine ungesicherte Verbindung (http oder ftp), und auf "
    "diesem Rechner ist kein Schlüssel hinterlegt, mit dem sich ihre Signatur prüfen ließe.";
constexpr const char* InvalidKeyReason =
    "Der auf diesem Rechner hinterlegte Schlüssel für die Signatur der Update-Informationen "
    "(UpdateSignatureKey) ist ungültig: Erwartet wird ein Ed25519-Schlüssel aus 32 Bytes in "
    "Base64.";
constexpr const char* UnsignedReason =
    "Die Update-Informationen kommen über eine ungesicherte Verbindung (http oder ftp) und sind "
    "nicht signiert.";
constexpr const char* WrongSignatureReason =
    "Die Signatur der Update-Informationen passt nicht zum hinterlegten Schlüssel. Die "
    "Informationen könnten unterwegs verändert worden sein.";
constexpr const char* RemoteNamesLocalReason =
    "Die Update-Informationen aus dem Netz nennen eine Datei dieses Rechners als Setup-Programm. "
    "Das ist nur bei Update-Informationen aus einem lokalen Ordner erlaubt.";
constexpr const char* NoChecksumReason =
    "Die Update-Informationen nennen keine SHA-256-Prüfsumme des Setup-Programms. Ohne sie lässt "
    "sich nicht prüfen, ob die Datei unverändert ist.";
constexpr const char* InvalidChecksumReason =
    "Die SHA-256-Prüfsumme in den Update-Informationen ist ungültig: Erwartet werden 64 "
    "Hexadezimalziffern.";
constexpr const char* InvalidFileNameReason = "Der Dateiname des Updates ist ungültig.";

// A signature file is 64 bytes; anything much larger is not one.
constexpr int64_t MaxSignatureSize = 1024;

// Unlike IsRemoteLocation, this requires a colon after the scheme.
bool IsHttpsLocation(std::string_view location) {
  size_t colon = location.find(':');
  return colon != std::string_view::npos && SameTextAscii(location.substr(0, colon), "https");
}

// Reads what remains from the current position in a single call. More than limit throws, a
// negative remaining size gives an empty buffer, and the buffer shrinks to the count Read
// returned.
std::vector<char> ReadAllBytes(TVelquinStream& stream, int64_t limit) {
  int64_t size = stream.GetSize() - stream.Position();
  if (size > limit) throw EVelquinUpdateError("Die Update-Informationen sind zu groß.");
  std::vector<char> buffer(static_cast<size_t>(std::max<int64_t>(size, 0)));
  int64_t read = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  buffer.resize(static_cast<size_t>(std::max<int64_t>(read, 0)));
  return buffer;
}

// A fresh copy of a remote file (never an earlier cached one).
std::vector<char> FetchRemote(const std::string& url, int64_t limit) {
  // A failed transfer propagates as EVelquinURLDownloadFailure; only a false result from
  // DownloadToCache becomes the no-information error.
  TVelquinURLDownload download;
  download.URL = url;
  download.ClearCache();
  std::string cached;
  if (!download.DownloadToCache(cached))
    throw EVelquinUpdateError(std::string(NoUpdateInformationMessage));
  // The cached file stays on disk after its bytes have been read.
  TVelquinFileStream stream(cached, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
  return ReadAllBytes(stream, limit);
}

std::optional<std::vector<uint8_t>> Ed25519Key(const std::string& base64) {
  // Blanks and line breaks around the stored text are trimmed. Any invalid Base64 character, or a
  // decoded length other than 32 bytes, rejects the key.
  QByteArray text = QByteArray::fromStdString(base64).trimmed();
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
  return std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

bool SignatureMatches(const std::vector<uint8_t>& key, const std::vector<char>& data,
                      const std::vector<char>& signature) {
  // An Ed25519 signature is always 64 bytes, so any other size fails before OpenSSL is called;
  // every OpenSSL failure also counts as a mismatch.
  if (signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, TKeyFree> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, TDigestFree> context(EVP_MD_CTX_new());
  if (!publicKey || !context) return false;
  // Ed25519 signs the message itself, so there is no separate digest.
  return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

// The folder the information file lies in: for an address everything up to
// its last "/" (without query), for a path its folder.
std::string DownloadPageOf(const std::string& location) {
  if (!TVelquinUpdateManager::IsRemoteLocation(location)) {
    return location.empty() ? std::string() : TVelquinFilePath::ExtractDirectory(location);
  }
  std::string url = location.substr(0, location.find_first_of("?#"));
  size_t authority = url.find("://");
  size_t pathStart = authority == std::string::npos ? url.find(':') + 1 : authority + 3;
  size_t slash = url.rfind('/');
  if (slash == std::string::npos || slash < pathStart) return url + "/";
  return url.substr(0, slash + 1);
}

// Builds the same FileErrorBase + low-16-bits-of-errno code that the download uses for its file
// errors.
[[noreturn]] void RaiseLocalFileError(int error) {
  throw EVelquinURLDownloadFailure(
      static_cast<int32_t>(Result::FileErrorBase + static_cast<uint32_t>(error & 0xFFFF)));
}

}  // namespace

// Replaces any version set before with the value from the registry.
void LoadInstalledVersion() {
  KeptInstalledVersion() = TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine,
                                                              GradeluxProductKey, "ProductVersion");
}

// The reference stays valid because the optional is static; a later set or load changes what it
// refers to.
const std::string& InstalledGradeluxVersion() {
  if (!KeptInstalledVersion()) LoadInstalledVersion();
  return *KeptInstalledVersion();
}

void SetInstalledGradeluxVersion(std::string version) {
  KeptInstalledVersion() = std::move(version);
}

// An empty result falls back to DefaultUpdateInfoLocation.
std::string ConfiguredUpdateInfoLocation() {
  std::string location = TVelquinRegistryKey::ReadKeyString(
      TRegistryRoot::LocalMachine, GradeluxProductKey, "UpdateInfoLocation");
  return location.empty() ? std::string(DefaultUpdateInfoLocation) : location;
}

// Read afresh at every check, so a changed key applies from the next CheckForUpdate.
std::string ConfiguredUpdateSignatureKey() {
  return TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, GradeluxProductKey,
                                            "UpdateSignatureKey");
}

// ---------------------------------------------------------------------------
// TVelquinUpdateInfo

void TVelquinUpdateInfo::LoadFromFile(const std::string& path) {
  // Opens for reading and lets others read too; a failure to open propagates from the stream.
  TVelquinFileStream stream(path, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
  LoadFromStream(stream);
}

void TVelquinUpdateInfo::LoadFromStream(TVelquinStream& stream) {
  LoadFromBytes(ReadAllBytes(stream, MaxFileSize));
}

// Checked again because callers can pass bytes directly; FetchInformation has already capped its
// own reads.
void TVelquinUpdateInfo::LoadFromBytes(const std::vector<char>& buffer) {
  if (static_cast<int64_t>(buffer.size()) > MaxFileSize)
    throw EVelquinUpdateError("Die Update-Informationen sind zu groß.");
  pugi::xml_document document;
  // The default options resolve character and entity references and
  // normalise white space in attribute values, as XML defines it.
  pugi::xml_parse_result parsed = document.load_buffer(buffer.data(), buffer.size());
  // The message names the byte offset where parsing stopped.
  if (!parsed) {
    throw EVelquinUpdateError(
        VelquinFormat("Die Update-Informationen sind fehlerhaft (Position %d).",
                      {std::to_string(parsed.offset)}));
  }
  // Every UpdatePackage child of the root, matched in any case, overwrites all six fields, so the
  // last one wins. With none, the fields keep their earlier values. A missing attribute reads as
  // the empty string.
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

TVelquinUpdateManager::~TVelquinUpdateManager() {
  // A started setup still needs its file; the desktop opens it later.
  if (PrivateFolder_.empty() || Started_) return;
  // remove_all with an error_code does not throw, so the destructor cannot throw from here.
  std::error_code ignored;
  std::filesystem::remove_all(PrivateFolder_, ignored);
}

// Compares the text before the first colon; with no colon, the whole text is compared.
bool TVelquinUpdateManager::IsRemoteLocation(std::string_view location) {
  std::string_view scheme = location.substr(0, location.find(':'));
  return SameTextAscii(scheme, "ftp") || SameTextAscii(scheme, "http") ||
         SameTextAscii(scheme, "https");
}

std::vector<char> TVelquinUpdateManager::FetchInformation(TUpdateInfoTrust& trust,
                                                          std::string& reason) const {
  // reason stays empty when the information may drive an installation and names the problem
  // otherwise; every path that returns sets trust.
  reason.clear();
  if (!IsRemoteLocation(UpdateInfoLocation)) {
    // The administrator chose this path; whoever can change the file there
    // could change the program as well.
    trust = TUpdateInfoTrust::Local;
    TVelquinFileStream stream(UpdateInfoLocation, VelquinShareMode::OthersRead,
                              VelquinOpenMode::Read);
    return ReadAllBytes(stream, TVelquinUpdateInfo::MaxFileSize);
  }
  // A failed fetch throws here and reaches the catch in CheckForUpdate.
  std::vector<char> bytes = FetchRemote(UpdateInfoLocation, TVelquinUpdateInfo::MaxFileSize);
  if (IsHttpsLocation(UpdateInfoLocation)) {
    trust = TUpdateInfoTrust::Https;
    return bytes;
  }
  // From here on the bytes came over http or ftp. Each failed check below still returns them, so
  // the offer can be shown, with reason explaining why it cannot be installed.
  trust = TUpdateInfoTrust::Untrusted;
  const std::string configured = ConfiguredUpdateSignatureKey();
  if (configured.empty()) {
    reason = UnsignedWithoutKeyReason;
    return bytes;
  }
  std::optional<std::vector<uint8_t>> key = Ed25519Key(configured);
  if (!key) {
    reason = InvalidKeyReason;
    return bytes;
  }
  std::vector<char> signature;
  try {
    // The signature is fetched from the information's own address with ".sig" appended; any
    // failure to fetch it counts as unsigned.
    signature = FetchRemote(UpdateInfoLocation + ".sig", MaxSignatureSize);
  } catch (const std::exception&) {
    reason = UnsignedReason;
    return bytes;
  }
  // The signature is checked against the exact bytes received, before any parsing.
  if (!SignatureMatches(*key, bytes, signature)) {
    reason = WrongSignatureReason;
    return bytes;
  }
  trust = TUpdateInfoTrust::Signed;
  return bytes;
}

// True when the information names this product with a version newer than InstalledVersion. The
// offer is then stored even when ManualReason says it may only be shown.
bool TVelquinUpdateManager::CheckForUpdate() {
  TVelquinUpdateInfo info;
  TUpdateInfoTrust trust = TUpdateInfoTrust::Untrusted;
  std::string reason;
  try {
    info.LoadFromBytes(FetchInformation(trust, reason));
  } catch (...) {
    // The user learns only that there is nothing to install; the reason
    // (network, server, file) would not help them.
    throw EVelquinUpdateError(std::string(NoUpdateInformationMessage));
  }
  // A different product name, compared without case, or a CompareVersions result of 0 or less
  // (offered version not newer) ends the check with false and leaves the stored offer unchanged.
  if (!SameTextAscii(info.Product, ProductName) ||
      CompareVersions(info.ProductVersion, InstalledVersion) <= 0)
    return false;
  NewVersion = info.ProductVersion;
  SetupURL = info.SetupURL;
  SetupSize = info.SetupSize;
  SetupSHA256 = info.SetupSHA256;
  // A name that could lead out of the private folder is dropped here and reported later through
  // InvalidFileNameReason.
  SetupFileName = IsPlainFileName(info.SetupFileName) ? info.SetupFileName : std::string();
  InformationTrust = trust;
  DownloadPage = DownloadPageOf(UpdateInfoLocation);
  // Forgets any setup file from an earlier check, so StartUpdate cannot start it for the new
  // offer.
  LocalSetupFile.clear();
  // The first reason that applies; an untrusted file's own claims count
  // for nothing.
  if (reason.empty() && trust != TUpdateInfoTrust::Local && !IsRemoteLocation(SetupURL))
    reason = RemoteNamesLocalReason;
  // A checksum is required even for https or local information, since VerifySetupFile cannot
  // succeed without one.
  if (reason.empty() && SetupSHA256.empty()) reason = NoChecksumReason;
  if (reason.empty() && !HexDigest(SetupSHA256)) reason = InvalidChecksumReason;
  if (reason.empty() && SetupFileName.empty()) reason = InvalidFileNameReason;
  // Keeps the first failed check, which DownloadUpdate uses as its refusal message.
  ManualReason = reason;
  return true;
}

bool TVelquinUpdateManager::DownloadUpdate() {
  // The message is the reason CheckForUpdate stored.
  if (!CanInstall()) throw EVelquinUpdateError(ManualReason);
  // The folder is made once per manager and reused by later attempts; the destructor removes it
  // unless a setup was started.
  if (PrivateFolder_.empty()) {
    // Only this user can enter the folder, so no one can plant or swap the
    // setup program between its check and its start.
    const std::string temp = VelquinSystemInfo().TempFolder();
    if (temp.empty()) RaiseLocalFileError(ENOENT);
    std::string pattern = temp + "gradelux-update-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder with access for its owner only;
    // on failure, errno becomes a local file error.
    if (!::mkdtemp(pattern.data())) RaiseLocalFileError(errno);
    PrivateFolder_ = pattern;
  }
  LocalSetupFile = TVelquinFilePath::Combine(PrivateFolder_, SetupFileName);
  // What an earlier attempt left there.
  ::unlink(LocalSetupFile.c_str());
  // complete is false only when the progress handler cancelled; failures throw.
  bool complete;
  if (IsRemoteLocation(SetupURL)) {
    TVelquinURLDownload download;
    download.URL = SetupURL;
    if (OnProgress) {
      // Adapts the download's event to the manager's: the phase is dropped, and cancel comes
      // before position and total.
      download.OnProgress = [this](TVelquinURLDownload&, uint32_t position, bool& cancel,
                                   TDownloadPhase,
                                   uint32_t total) { OnProgress(*this, cancel, position, total); };
    }
    // Removes any cached copy of this address; DownloadToFile writes into LocalSetupFile, not into
    // the cache.
    download.ClearCache();
    complete = download.DownloadToFile(LocalSetupFile);
  } else {
    // A SetupURL without a remote scheme is a local path, so it is copied rather than downloaded.
    complete = CopySetupFile();
  }
  if (!complete) return false;
  // Verification reads the file back from disk, so size and checksum are checked against what was
  // actually stored.
  if (int32_t result = VerifySetupFile(); result != Result::Success) {
    // A file that failed its check must not be found and started later.
    ::unlink(LocalSetupFile.c_str());
    throw EVelquinURLDownloadFailure(result);
  }
  return true;
}

bool TVelquinUpdateManager::CopySetupFile() {
  // Copies the local setup into LocalSetupFile and reports progress before the first read and
  // after every 64 KiB chunk. It returns false when the handler cancels and throws
  // EVelquinFileSystemError on any file failure; on each of these paths the partial copy is
  // removed.
  TFd in{::open(SetupURL.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status;
  // A directory opens for reading without error, so it is refused explicitly after fstat.
  if (in.Fd < 0 || ::fstat(in.Fd, &status) != 0) throw EVelquinFileSystemError(errno);
  if (S_ISDIR(status.st_mode)) throw EVelquinFileSystemError(EISDIR);
  // Created new: never through a link or into a file someone placed there.
  TFd out{
      ::open(LocalSetupFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.Fd < 0) throw EVelquinFileSystemError(errno);
  // Sets the descriptor to -1 so that TFd does not close it a second time.
  auto abandon = [&] {
    ::close(out.Fd);
    out.Fd = -1;
    ::unlink(LocalSetupFile.c_str());
  };
  // The size seen at open; if the file grows during the copy, position can pass it.
  const int64_t total = status.st_size;
  int64_t position = 0;
  auto cancelled = [&] {
    if (!OnProgress) return false;
    bool cancel = false;
    try {
      // position starts at 0, so the first report comes before any data is copied.
      OnProgress(*this, cancel, position, total);
    } catch (...) {
      abandon();
      throw;
    }
    return cancel;
  };
  if (cancelled()) {
    abandon();
    return false;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    // EINTR retries the read. For any other error, errno is saved before abandon's close and
    // unlink can change it.
    ssize_t n = ::read(in.Fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      abandon();
      throw EVelquinFileSystemError(error);
    }
    if (n == 0) break;
    // write may store fewer bytes than asked, so the inner loop writes the rest.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.Fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int error = errno;
        abandon();
        throw EVelquinFileSystemError(error);
      }
      done += w;
    }
    position += n;
    if (cancelled()) {
      abandon();
      return false;
    }
  }
  // Flushes the copy to disk before it counts as complete; on failure, errno is saved first and
  // the partial copy is removed.
  if (::fsync(out.Fd) != 0 || ::close(out.Fd) != 0) {
    const int error = errno;
    out.Fd = -1;
    ::unlink(LocalSetupFile.c_str());
    throw EVelquinFileSystemError(error);
  }
  // Already closed above; setting -1 keeps TFd from closing it again.
  out.Fd = -1;
  return true;
}

// False when no setup was fetched, CanInstall refuses, the file fails verification (it is then
// removed), or the desktop did not take it.
bool TVelquinUpdateManager::StartUpdate() {
  // Checked again: the file may have changed since the download.
  if (!CanInstall() || LocalSetupFile.empty()) return false;
  if (VerifySetupFile() != Result::Success) {
    ::unlink(LocalSetupFile.c_str());
    return false;
  }
  // Started_ keeps the destructor from removing the private folder while the desktop may still be
  // opening the setup.
  Started_ = TVelquinFileLauncher(LocalSetupFile).Execute();
  return Started_;
}

// For local information the page is a folder, which the launcher hands on only if it exists.
bool TVelquinUpdateManager::OpenDownloadPage() const {
  return !DownloadPage.empty() && TVelquinFileLauncher(DownloadPage).Execute();
}

int32_t TVelquinUpdateManager::VerifySetupFile() const {
  // O_NOFOLLOW refuses a symbolic link in place of the setup, so every check below applies to the
  // file opened here.
  TFd file{::open(LocalSetupFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat status;
  if (file.Fd < 0 || ::fstat(file.Fd, &status) != 0)
    return static_cast<int32_t>(Result::FileErrorBase + (errno & 0xFFFF));
  // Anything other than a regular file, such as a device or a FIFO, is reported as a size
  // mismatch.
  if (!S_ISREG(status.st_mode)) return Result::SizeMismatch;
  // A SetupSize of 0 or less skips the size check; the checksum check still applies.
  if (SetupSize > 0 && status.st_size != SetupSize) return Result::SizeMismatch;

  // Without a readable announced checksum nothing vouches for the file.
  std::optional<std::vector<uint8_t>> expected = HexDigest(SetupSHA256);
  if (!expected) return Result::ChecksumMismatch;
  std::unique_ptr<EVP_MD_CTX, TDigestFree> context(EVP_MD_CTX_new());
  // A failure to set up hashing counts as a mismatch, so a file is never accepted unverified.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return Result::ChecksumMismatch;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(file.Fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<int32_t>(Result::FileErrorBase + (errno & 0xFFFF));
    if (n == 0) break;
    // Hashes through the same descriptor whose type and size were checked above.
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  // Success only when the digest length and every byte match the announced checksum.
  if (length != expected->size() || !std::equal(expected->begin(), expected->end(), digest))
    return Result::ChecksumMismatch;
  return Result::Success;
}

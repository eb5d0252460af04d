/*
 * Downloads one address per call through libcurl on the calling thread and reports progress to the
 * caller's handler. Transfer configures an easy handle, and Perform drives it through a multi
 * handle in short polling slices. The write and progress callbacks reach the open TPartFile and
 * the handler through a shared TTransfer record. ResultOf turns libcurl's outcome into a result
 * code, and only a complete, uncancelled transfer commits the part file onto its target. The
 * trusted-certificate path is process-wide state that every transfer reads, and libcurl's global
 * setup runs once before the first transfer.
 */
#include "update/VelquinURLDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "util/VelquinFileSystem.h"
#include "util/VelquinStrUtils.h"

namespace {

namespace Result = VelquinDownloadResult;

// Only these ever leave the program, for the request and for redirects.
constexpr const char* AllowedProtocols = "http,https,ftp";
// What came over https must not have been fetched in the clear on the way.
constexpr const char* SecureProtocols = "https";
// Limits only the connection phase; once connected, the stall limits below apply.
constexpr long ConnectTimeoutSeconds = 30;
// A server that sends nothing for this long is given up, so a transfer
// without a handler cannot hang for ever.
constexpr long StallSeconds = 60;
// Redirects followed per transfer; one more ends it with libcurl's too-many-redirects code, which
// ResultOf maps into the TransferErrorBase range.
constexpr long MaxRedirects = 10;
// Longest wait for the network between two progress reports.
constexpr int PollMilliseconds = 100;

// Adds the low 16 bits of value to a range base, so codes from different ranges stay apart; for
// example HTTP status 503 gives HttpStatusBase + 503, and a value of -1 adds 0xFFFF.
int32_t Code(uint32_t base, long value) {
  return static_cast<int32_t>(base + static_cast<uint32_t>(value & 0xFFFF));
}

[[noreturn]] void RaiseFileError(int error) {
  throw EVelquinURLDownloadFailure(Code(Result::FileErrorBase, error));
}

// Process-wide PEM path set by SetTrustedCertificates; empty means libcurl's default store. Each
// Transfer reads it while setting up, so a change affects only later transfers.
std::string& TrustedCertificatesFile() {
  static std::string file;
  return file;
}

// True only when a colon exists and the text before it is "https" in any case; "https" with no
// colon gives false.
bool IsHttps(const std::string& url) {
  std::string_view scheme = std::string_view(url).substr(0, url.find(':'));
  return scheme.size() < url.size() && SameTextAscii(scheme, "https");
}

// curl_global_init must run before any handle is made and is not thread-safe; call_once runs it
// once per process, however many transfers start.
void InitializeCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lowercase hex of the SHA-256 of text: the 32 digest bytes give 64 digits, high nibble first.
std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(digits[digest[i] >> 4]);
    hex.push_back(digits[digest[i] & 15]);
  }
  return hex;
}

// Zero and negative values (libcurl gives such values for unknown sizes) become 0; anything above
// 0xFFFFFFFF stops there, as the progress event promises.
uint32_t Clamp32(curl_off_t value) {
  if (value <= 0) return 0;
  return static_cast<uint32_t>(std::min<curl_off_t>(value, std::numeric_limits<uint32_t>::max()));
}

// The temporary file a transfer writes; removed unless it was moved onto the
// target.
class TPartFile {
 public:
  // For target "/d/setup.run" the pattern is "/d/.setup.run.part-XXXXXX". mkostemp replaces the
  // six X with a unique suffix and creates and opens the file, close-on-exec. A bare name without
  // a folder puts the part file in the current folder. Failure raises FileErrorBase + errno.
  explicit TPartFile(const std::string& target) : Target(target) {
    std::string folder = TVelquinFilePath::ExtractDirectory(target);
    std::string name = TVelquinFilePath::ExtractFileName(target);
    // A hidden name beside the target keeps the rename on one file system.
    std::string pattern =
        folder.empty() ? std::string() : TVelquinFilePath::IncludeTrailingDelimiter(folder);
    pattern += "." + name + ".part-XXXXXX";
    // mkostemp rewrites the pattern in place, so it needs a writable, terminated buffer rather
    // than the string's own contents.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (Fd < 0) RaiseFileError(errno);
    Path.assign(buffer.data());
  }
  // Removes the part file on every exit that did not reach Commit, including exceptions thrown
  // while the transfer runs.
  ~TPartFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Path.empty()) ::unlink(Path.c_str());
  }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  // Called by libcurl; a short count tells it that writing failed.
  size_t Write(const char* data, size_t size) {
    // write may accept fewer bytes than asked, so the loop retries the rest and restarts after
    // EINTR. On any other error the errno is kept for ResultOf, and the short count makes libcurl
    // end with CURLE_WRITE_ERROR.
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(Fd, data + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        WriteError = errno;
        return done;
      }
      done += static_cast<size_t>(n);
    }
    // Counts only chunks that were stored in full; it becomes the position of the final
    // dpEndDownload report.
    Written += size;
    return size;
  }

  // fsync runs before rename, so the content is on disk before the target name points at it.
  // rename replaces an existing target in one step, so a reader sees the old file or the new one,
  // never a partial one. Clearing Path afterwards keeps the destructor from unlinking the moved
  // file.
  void Commit() {
    if (::fsync(Fd) != 0 || ::close(Fd) != 0) {
      Fd = -1;
      RaiseFileError(errno);
    }
    Fd = -1;
    if (::rename(Path.c_str(), Target.c_str()) != 0) RaiseFileError(errno);
    Path.clear();
  }

  int WriteError = 0;
  uint64_t Written = 0;

 private:
  std::string Target;
  std::string Path;
  int Fd = -1;
};

// Shared by the write and progress callbacks through their context pointer; it lives on Transfer's
// stack for the whole Perform call. DataSeen makes only the first data report dpBeginDownload, and
// HandlerError holds a handler's exception until libcurl has returned.
struct TTransfer {
  TVelquinURLDownload* Sender = nullptr;
  CURL* Easy = nullptr;
  TPartFile* File = nullptr;
  bool DataSeen = false;
  std::exception_ptr HandlerError;
};

// libcurl hands over size * count bytes; returning any smaller count aborts the transfer as a
// write error.
size_t WriteCallback(char* data, size_t size, size_t count, void* context) {
  return static_cast<TTransfer*>(context)->File->Write(data, size * count);
}

// Example: a report with received 0 before the name lookup has finished gives dpFindingResource,
// and one after it gives dpConnecting. The first report with received > 0 gives dpBeginDownload,
// and every later one gives dpDownloading.
TDownloadPhase PhaseOf(TTransfer& transfer, curl_off_t received) {
  if (received > 0) {
    bool first = !transfer.DataSeen;
    transfer.DataSeen = true;
    return first ? TDownloadPhase::dpBeginDownload : TDownloadPhase::dpDownloading;
  }
  curl_off_t lookup = 0;
  curl_easy_getinfo(transfer.Easy, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
  return lookup == 0 ? TDownloadPhase::dpFindingResource : TDownloadPhase::dpConnecting;
}

// Exceptions must not cross libcurl's C frames: a throwing handler is kept
// and raised again once the transfer has been torn down.
bool Report(TTransfer& transfer, uint32_t position, TDownloadPhase phase, uint32_t total) {
  try {
    bool cancel = false;
    // A true result makes ProgressCallback return nonzero, which libcurl turns into
    // CURLE_ABORTED_BY_CALLBACK. A caught exception ends the transfer the same way.
    transfer.Sender->OnProgress(*transfer.Sender, position, cancel, phase, total);
    return cancel;
  } catch (...) {
    transfer.HandlerError = std::current_exception();
    return true;
  }
}

// Upload counts are ignored; the handler sees only the clamped download position and total.
int ProgressCallback(void* context, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
                     curl_off_t) {
  auto& transfer = *static_cast<TTransfer*>(context);
  TDownloadPhase phase = PhaseOf(transfer, downloaded);
  return Report(transfer, Clamp32(downloaded), phase, Clamp32(downloadTotal)) ? 1 : 0;
}

// Compares both letter cases, since the scheme libcurl reports may be in upper case.
bool IsFtp(CURL* easy) {
  const char* scheme = nullptr;
  // The scheme of the last request, which may be a redirect's.
  if (curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return false;
  return std::string_view(scheme) == "FTP" || std::string_view(scheme) == "ftp";
}

// Because of FAILONERROR, HTTP statuses from 400 up arrive as CURLE_HTTP_RETURNED_ERROR: 404 and
// 410 count as FileNotFound, and any other status becomes HttpStatusBase + status. A write error
// with a stored errno becomes a local file error; one without falls through to the generic code.
int32_t ResultOf(CURL* easy, CURLcode code, const TPartFile& file) {
  long response = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
  switch (code) {
    case CURLE_OK:
      return Result::Success;
    case CURLE_ABORTED_BY_CALLBACK:
      return Result::Aborted;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Result::HostNotFound;
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return Result::FileNotFound;
    case CURLE_HTTP_RETURNED_ERROR:
      if (response == 404 || response == 410) return Result::FileNotFound;
      return Code(Result::HttpStatusBase, response);
    case CURLE_WRITE_ERROR:
      if (file.WriteError != 0) return Code(Result::FileErrorBase, file.WriteError);
      break;
    default:
      break;
  }
  // FTP answers 550 both for a missing file and for a missing folder on the
  // way to it; libcurl reports the latter as access denied.
  if (response == 550 && IsFtp(easy)) return Result::FileNotFound;
  // Everything else, including the CURLE_OUT_OF_MEMORY that Perform reports for a failing multi
  // call, becomes TransferErrorBase + the CURLcode.
  return Code(Result::TransferErrorBase, code);
}

// CURL and CURLM are both void, so each needs a deleter of its own.
struct TEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer on this thread: the multi interface waits for the
// network in short slices, and each slice ends with a progress report.
CURLcode Perform(CURLM* multi, CURL* easy) {
  // Alternates curl_multi_perform with a poll of at most PollMilliseconds; the write and progress
  // callbacks run from inside curl_multi_perform. A failing multi call has no result from the easy
  // handle, so it is reported as CURLE_OUT_OF_MEMORY.
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  int running = 1;
  for (;;) {
    CURLMcode state = curl_multi_perform(multi, &running);
    if (state != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (!running) {
      int left = 0;
      // Drains every pending message; only the DONE message of this handle carries the transfer's
      // result.
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
          result = message->data.result;
      }
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, PollMilliseconds, nullptr) != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

// Transfers sender.URL into target; true when complete, false when
// cancelled.
bool Transfer(TVelquinURLDownload& sender, const std::string& target) {
  InitializeCurl();
  std::unique_ptr<CURL, TEasyCleanup> easy(curl_easy_init());
  std::unique_ptr<CURLM, TMultiCleanup> multi(curl_multi_init());
  if (!easy || !multi)
    throw EVelquinURLDownloadFailure(Code(Result::TransferErrorBase, CURLE_FAILED_INIT));

  // Created before any option is set, so an unwritable target folder fails here, before any
  // network traffic.
  TPartFile file(target);
  TTransfer transfer;
  transfer.Sender = &sender;
  transfer.Easy = easy.get();
  transfer.File = &file;

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, sender.URL.c_str());
  // Starting at https limits both the request and its redirects to https; any other start allows
  // all three schemes for both.
  const bool secure = IsHttps(sender.URL);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, secure ? SecureProtocols : AllowedProtocols);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? SecureProtocols : AllowedProtocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, MaxRedirects);
  // Peer and host-name verification are always on; only the set of trusted certificates can be
  // configured.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!TrustedCertificatesFile().empty())
    curl_easy_setopt(e, CURLOPT_CAINFO, TrustedCertificatesFile().c_str());
  // Makes HTTP statuses from 400 up fail the transfer, so an error page never lands in the target.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which matters in a process with other
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
  // A rate below 1 byte per second for StallSeconds ends the transfer. The response timeout covers
  // a server that takes the request but then stays silent.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, StallSeconds);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, StallSeconds);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Gradelux/6");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  // Without a handler libcurl never calls ProgressCallback, so the transfer cannot be cancelled.
  if (sender.OnProgress) {
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  } else {
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 1L);
  }

  // ResultOf runs while the handle is still alive, so it can read the response code and scheme. A
  // kept handler exception then takes precedence over the Aborted result it caused.
  int32_t result = ResultOf(e, Perform(multi.get(), e), file);
  if (transfer.HandlerError) std::rethrow_exception(transfer.HandlerError);
  if (result == Result::Aborted) return false;
  if (result != Result::Success) throw EVelquinURLDownloadFailure(result);

  // When the server gave no length, total equals the written bytes, so the last report shows a
  // full count. Cancelling even at this point discards the complete file.
  if (sender.OnProgress) {
    curl_off_t total = 0;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    uint32_t position = Clamp32(static_cast<curl_off_t>(file.Written));
    bool cancel = Report(transfer, position, TDownloadPhase::dpEndDownload,
                         total > 0 ? Clamp32(total) : position);
    if (transfer.HandlerError) std::rethrow_exception(transfer.HandlerError);
    if (cancel) return false;
  }
  // Only here does the target change; every earlier return or throw leaves the part file to
  // TPartFile's destructor, which removes it.
  file.Commit();
  return true;
}

}  // namespace

// Codes without a text of their own, which includes every range code, are shown as signed
// decimals.
std::string URLDownloadReasonText(int32_t resultCode) {
  switch (resultCode) {
    case Result::Success:
      return {};
    case Result::Aborted:
      return "Vorzeitiger Abbruch durch Benutzer.";
    case Result::HostNotFound:
      return "Domäne wurde nicht gefunden.";
    case Result::FileNotFound:
      return "Datei wurde nicht gefunden.";
    case Result::SizeMismatch:
      return "Die heruntergeladene Datei hat nicht die angekündigte Größe; sie wurde gelöscht.";
    case Result::ChecksumMismatch:
      return "Die Prüfsumme der heruntergeladenen Datei stimmt nicht überein; sie wurde gelöscht.";
    case Result::InvalidFileName:
      return "Der Dateiname des Updates ist ungültig.";
    default:
      return "Unbekannter Fehler (" + std::to_string(resultCode) + ").";
  }
}

// The reason text is built twice: once for the message and once to keep for ReasonText.
EVelquinURLDownloadFailure::EVelquinURLDownloadFailure(int32_t resultCode)
    : EVelquinURLDownloadError(
          VelquinFormat("Download-Fehler: %s", {URLDownloadReasonText(resultCode)})),
      ResultCode_(resultCode),
      ReasonText_(URLDownloadReasonText(resultCode)) {}

void TVelquinURLDownload::SetTrustedCertificates(std::string file) {
  TrustedCertificatesFile() = std::move(file);
}

// A relative or empty XDG_CACHE_HOME is ignored, and .cache in the home folder is used instead.
std::string TVelquinURLDownload::CacheFolder() {
  std::string base;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') {
    base = cache;
  } else {
    base = TVelquinFilePath::Combine(QDir::homePath().toStdString(), ".cache");
  }
  return TVelquinFilePath::Combine(base, "Quennel Software/Gradelux 6/Downloads");
}

// The same URL always maps to the same file name, so ClearCache and DownloadToCache agree on the
// file.
std::string TVelquinURLDownload::CacheFileName() const {
  return TVelquinFilePath::Combine(CacheFolder(), Sha256Hex(URL));
}

void TVelquinURLDownload::ClearCache() const {
  std::error_code ignored;
  // The error_code overload keeps a missing file or a failed removal from throwing.
  std::filesystem::remove(CacheFileName(), ignored);
}

bool TVelquinURLDownload::DownloadToFile(const std::string& fileName) {
  return Transfer(*this, fileName);
}

bool TVelquinURLDownload::DownloadToCache(std::string& fileName) {
  fileName.clear();
  std::error_code error;
  // A folder that already exists is no error; any other failure becomes a local file error
  // carrying its errno.
  std::filesystem::create_directories(CacheFolder(), error);
  if (error) RaiseFileError(error.value());
  std::string cached = CacheFileName();
  // fileName stays empty on a false result, since it was cleared on entry.
  if (!Transfer(*this, cached)) return false;
  fileName = cached;
  return true;
}

#pragma once

// Transfers of http, https and ftp resources through libcurl, either into a
// file of the caller's choice or into the program's download cache, with
// progress reports and a cancel flag that the caller's handler sets.
//
// Transfers are synchronous: the handler runs on the calling thread, and the
// transfer waits for the network at most a tenth of a second between two
// reports, so a GUI handler can process its pending events and let the user
// cancel. A transfer writes into a temporary file beside the target and
// renames it only when everything arrived: a cancelled or failed transfer
// leaves the target as it was.
//
// HTTPS certificates are always verified, and an https address is never
// redirected to http or ftp. Other schemes (file, scp, ...) are refused, for
// the first request and for every redirect.

#include <cstdint>
#include <functional>
#include <string>

#include "util/VelquinExceptions.h"

// What the transfer is doing when it reports.
enum class TDownloadPhase : uint8_t {
  dpOther = 0,
  dpFindingResource = 1,  // resolving the host name
  dpConnecting = 2,       // connecting, request sent, no data yet
  dpBeginDownload = 3,    // the first data arrived
  dpDownloading = 4,      // further data
  dpEndDownload = 5,      // complete; reported once, after the last data
};

class TVelquinURLDownload;

// Position and total are byte counts (total 0 while the server has not told
// the size); both stop at 0xFFFFFFFF. Setting cancel ends the transfer.
using TDownloadProgressEvent =
    std::function<void(TVelquinURLDownload& sender, uint32_t position, bool& cancel,
                       TDownloadPhase phase, uint32_t total)>;

// Result codes of a transfer. The first three are the ones the user-facing
// texts name; every other outcome gets a stable code from one of the ranges
// below, so that a support call can tell what happened.
namespace VelquinDownloadResult {
inline constexpr int32_t Success = 0;
inline constexpr int32_t Aborted = static_cast<int32_t>(0x80004004u);
inline constexpr int32_t HostNotFound = static_cast<int32_t>(0x800C0005u);
inline constexpr int32_t FileNotFound = static_cast<int32_t>(0x800C0006u);
// + libcurl's CURLcode of any other transfer failure.
inline constexpr uint32_t TransferErrorBase = 0x80CC0000u;
// + the HTTP status of any other refused request (e.g. 500, 403).
inline constexpr uint32_t HttpStatusBase = 0x80CD0000u;
// + errno of a failure of the local file (cannot create, disk full, ...).
inline constexpr uint32_t FileErrorBase = 0x80070000u;
// The checks the update manager makes on a downloaded setup program.
inline constexpr int32_t SizeMismatch = static_cast<int32_t>(0x80CE0001u);
inline constexpr int32_t ChecksumMismatch = static_cast<int32_t>(0x80CE0002u);
inline constexpr int32_t InvalidFileName = static_cast<int32_t>(0x80CE0003u);
}  // namespace VelquinDownloadResult

// The German reason text of a result code ("" for Success, "Unbekannter
// Fehler (<code as signed decimal>)." for codes without a text of their own).
std::string URLDownloadReasonText(int32_t resultCode);

// The error of a transfer, with the message "Download-Fehler: <reason>".
// Callers that only need the message catch EVelquinURLDownloadError.
class EVelquinURLDownloadFailure : public EVelquinURLDownloadError {
 public:
  explicit EVelquinURLDownloadFailure(int32_t resultCode);
  int32_t ResultCode() const noexcept { return ResultCode_; }
  const std::string& ReasonText() const noexcept { return ReasonText_; }

 private:
  int32_t ResultCode_;
  std::string ReasonText_;
};

class TVelquinURLDownload {
 public:
  // http, https or ftp address of the resource; set before any transfer.
  std::string URL;
  // Empty: the transfer runs to its end without reports and cannot be
  // cancelled. A handler that throws cancels the transfer; its exception is
  // then raised again by the transfer call.
  TDownloadProgressEvent OnProgress;

  // Removes the cached copy of URL, if any; never raises.
  void ClearCache() const;
  // Transfers URL into fileName (replaced when complete; its folder must
  // exist). True when complete, false when the handler cancelled; raises
  // EVelquinURLDownloadFailure for every other failure.
  bool DownloadToFile(const std::string& fileName);
  // Transfers URL into the download cache and gives back the full path of
  // the cached file (emptied first; set only when the result is true).
  bool DownloadToCache(std::string& fileName);

  // The certificates https servers are checked against: the system's store
  // when empty (always in the program), else only those of this PEM file
  // (tests trust their local server's own certificate this way). There is
  // deliberately no way to switch the check off.
  static void SetTrustedCertificates(std::string file);

  // $XDG_CACHE_HOME (else $HOME/.cache) + "/Quennel Software/Gradelux 6/Downloads";
  // read at every call. Created by the first DownloadToCache.
  static std::string CacheFolder();
  // Where the cached copy of URL lies: the folder above and the SHA-256 of
  // the address in hexadecimal, so that no part of the address reaches the
  // file system.
  std::string CacheFileName() const;
};

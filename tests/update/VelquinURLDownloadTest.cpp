/*
 * Exercises TVelquinURLDownload against local HTTP, HTTPS and FTP test servers: successful
 * transfers and their progress reports, cancelling, the mapping of failures to result codes, local
 * file errors, handler exceptions and the download cache. One HTTP and one FTP server serve a
 * shared folder for the whole suite. Each test gets its own empty output folder, so Entries can
 * prove that nothing but the intended target remains. FailureOf catches the download failure,
 * returns its code and checks that the message is the fixed prefix plus the reason text.
 */
#include "update/VelquinURLDownload.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "update/LoopbackServer.h"

namespace fs = std::filesystem;
namespace Result = VelquinDownloadResult;

namespace {

// Bytes depend on their position, so a misplaced or repeated chunk changes the content; for
// example i=1 gives 31, and i=253 gives (7843+1) mod 256 = 164.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 253);
  return bytes;
}

// Adds in unsigned arithmetic and casts back, so a large base plus a small value can give a
// negative code, matching the signed numbers in the reason texts.
int32_t Code(uint32_t base, long value) { return static_cast<int32_t>(base + value); }

// One progress callback as recorded: the position, phase and total it was passed.
struct TReport {
  uint32_t Position;
  TDownloadPhase Phase;
  uint32_t Total;
};

// The result code of a transfer that must fail.
template <typename F>
int32_t FailureOf(F&& transfer) {
  // Only EVelquinURLDownloadFailure is caught; any other exception passes through. A transfer that
  // returns normally counts as a test failure and yields 0.
  try {
    transfer();
  } catch (const EVelquinURLDownloadFailure& e) {
    EXPECT_EQ(std::string(e.what()), "Download-Fehler: " + e.ReasonText());
    return e.ResultCode();
  }
  ADD_FAILURE() << "no download error";
  return 0;
}

// Everything in the folder: a failed or cancelled transfer must leave no
// temporary file behind.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// One HTTP and one FTP server over the same folder for the whole suite.
class URLDownloadTest : public ::testing::Test {
 protected:
  // Runs once for the suite. Both servers serve Root, so the same relative paths work with either
  // scheme; the payload is 300 * 1024 = 307200 bytes.
  static void SetUpTestSuite() {
    Root = std::make_unique<TempDir>();
    Payload = Pattern(300 * 1024);
    WriteAll(Root->file("setup.bin"), Payload);
    fs::create_directory(Root->path() / "sub");
    WriteAll(Root->file("sub/small.txt"), {'h', 'i'});
    Http = std::make_unique<TLoopbackServer>("http", Root->path().string());
    Ftp = std::make_unique<TLoopbackServer>("ftp", Root->path().string());
  }
  // The servers stop before the folder they serve is removed.
  static void TearDownTestSuite() {
    Http.reset();
    Ftp.reset();
    Root.reset();
  }

  // Out is created anew for each test, so the target always starts out absent.
  std::string Target() const { return Out.file("target.bin"); }

  static std::unique_ptr<TempDir> Root;
  static std::vector<uint8_t> Payload;
  static std::unique_ptr<TLoopbackServer> Http;
  static std::unique_ptr<TLoopbackServer> Ftp;
  TempDir Out;
};

std::unique_ptr<TempDir> URLDownloadTest::Root;
std::vector<uint8_t> URLDownloadTest::Payload;
std::unique_ptr<TLoopbackServer> URLDownloadTest::Http;
std::unique_ptr<TLoopbackServer> URLDownloadTest::Ftp;

}  // namespace

// Code 0 has an empty reason, known codes have their own texts, and any other code falls back to
// the unknown-error text with the code as a signed decimal: 0x800C0007 prints as -2146697209.
TEST(URLDownloadReason, TextsAndMessages) {
  struct Case {
    int32_t Code;
    std::string Reason;
  };
  const Case cases[] = {
      {0, ""},
      {Result::Aborted, "Vorzeitiger Abbruch durch Benutzer."},
      {Result::HostNotFound, "Domäne wurde nicht gefunden."},
      {Result::FileNotFound, "Datei wurde nicht gefunden."},
      {static_cast<int32_t>(0x800C0007u), "Unbekannter Fehler (-2146697209)."},
      {Code(Result::TransferErrorBase, CURLE_COULDNT_CONNECT), "Unbekannter Fehler (-2134114297)."},
      {Result::SizeMismatch,
       "Die heruntergeladene Datei hat nicht die angekündigte Größe; sie wurde gelöscht."},
      {Result::ChecksumMismatch,
       "Die Prüfsumme der heruntergeladenen Datei stimmt nicht überein; sie wurde gelöscht."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(URLDownloadReasonText(c.Code), c.Reason);
    // The exception built from a code must carry the same code and text as the free function
    // returns for it.
    EVelquinURLDownloadFailure error(c.Code);
    EXPECT_EQ(error.ResultCode(), c.Code);
    EXPECT_EQ(error.ReasonText(), c.Reason);
    EXPECT_EQ(std::string(error.what()), "Download-Fehler: " + c.Reason);
    // Callers that only show the message catch the general class.
    EXPECT_NE(dynamic_cast<const EVelquinURLDownloadError*>(&error), nullptr);
  }
}

TEST_F(URLDownloadTest, HttpAndFtpTransferWithOrderedProgress) {
  // Both schemes deliver the same payload from the shared folder, so one set of checks covers
  // both.
  for (const std::string& url : {Http->Url("/slow/setup.bin"), Ftp->Url("/setup.bin")}) {
    SCOPED_TRACE(url);
    std::vector<TReport> reports;
    TVelquinURLDownload download;
    download.URL = url;
    download.OnProgress = [&](TVelquinURLDownload& sender, uint32_t position, bool& cancel,
                              TDownloadPhase phase, uint32_t total) {
      EXPECT_EQ(&sender, &download);
      EXPECT_FALSE(cancel);
      reports.push_back({position, phase, total});
    };
    ASSERT_TRUE(download.DownloadToFile(Target()));
    EXPECT_EQ(ReadAll(Target()), Payload);
    // The target must be the only entry afterwards, so no temporary file remains beside it.
    EXPECT_EQ(Entries(Out.path()), std::vector<std::string>{"target.bin"});

    ASSERT_GE(reports.size(), 3u);
    // Phases never go back, data begins exactly once, the end comes last
    // with the whole size.
    int begins = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
      if (i > 0) {
        EXPECT_GE(reports[i].Phase, reports[i - 1].Phase);
        EXPECT_GE(reports[i].Position, reports[i - 1].Position);
      }
      if (reports[i].Phase == TDownloadPhase::dpBeginDownload) ++begins;
      // From the data phase on, every report carries a nonzero position.
      if (reports[i].Phase >= TDownloadPhase::dpBeginDownload) {
        EXPECT_GT(reports[i].Position, 0u);
      }
    }
    EXPECT_EQ(begins, 1);
    // The first report may come before the data phase but never after its start.
    EXPECT_LE(reports.front().Phase, TDownloadPhase::dpBeginDownload);
    EXPECT_EQ(reports.back().Phase, TDownloadPhase::dpEndDownload);
    // The final report gives both position and total as the full 307200 bytes.
    EXPECT_EQ(reports.back().Position, Payload.size());
    EXPECT_EQ(reports.back().Total, Payload.size());
  }
}

TEST_F(URLDownloadTest, WithoutHandlerRunsToTheEnd) {
  TVelquinURLDownload download;
  download.URL = Ftp->Url("/sub/small.txt");
  ASSERT_TRUE(download.DownloadToFile(Target()));
  EXPECT_EQ(ReadAll(Target()), (std::vector<uint8_t>{'h', 'i'}));
}

// A cancel must make the download return false, stop every further report and keep the old content
// of the target.
TEST_F(URLDownloadTest, CancelLeavesTheTargetAsItWas) {
  struct Case {
    std::string Url;
    bool CancelOnData;  // else on the very first report
  };
  const Case cases[] = {
      {Http->Url("/slow/setup.bin"), false},
      {Ftp->Url("/setup.bin"), false},
      {Http->Url("/slow/setup.bin"), true},
      {Ftp->Url("/setup.bin"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url + (c.CancelOnData ? " on data" : " on first report"));
    // A target with known content shows that a cancelled transfer neither overwrites nor deletes
    // it.
    WriteAll(Target(), {'o', 'l', 'd'});
    int reports = 0;
    int afterCancel = 0;
    bool cancelled = false;
    TVelquinURLDownload download;
    download.URL = c.Url;
    download.OnProgress = [&](TVelquinURLDownload&, uint32_t position, bool& cancel, TDownloadPhase,
                              uint32_t) {
      ++reports;
      if (cancelled) ++afterCancel;
      // In the first-report cases this cancels at once; in the data cases it waits for the first
      // report with a nonzero position.
      if (!c.CancelOnData || position > 0) cancel = cancelled = true;
    };
    EXPECT_FALSE(download.DownloadToFile(Target()));
    EXPECT_TRUE(cancelled);
    // Once cancel is set, no report may follow.
    EXPECT_EQ(afterCancel, 0);
    if (!c.CancelOnData) {
      // Cancelling on the first report must leave exactly that one report.
      EXPECT_EQ(reports, 1);
    }
    EXPECT_EQ(ReadAll(Target()), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Entries(Out.path()), std::vector<std::string>{"target.bin"});
  }
}

// Each failure maps to one result code and leaves the Out folder empty, with no partial target.
TEST_F(URLDownloadTest, FailuresMapToResultCodesAndLeaveNothing) {
  struct Case {
    std::string Url;
    int32_t Code;
  };
  const Case cases[] = {
      {Http->Url("/missing.bin"), Result::FileNotFound},
      {Ftp->Url("/missing.bin"), Result::FileNotFound},
      // FTP answers 550 for a missing folder as well.
      {Ftp->Url("/nofolder/setup.bin"), Result::FileNotFound},
      {Http->Url("/status/410"), Result::FileNotFound},
      {"http://gradelux-update.invalid/setup.bin", Result::HostNotFound},
      {"ftp://gradelux-update.invalid/setup.bin", Result::HostNotFound},
      {Http->Url("/status/500"), Code(Result::HttpStatusBase, 500)},
      {Http->Url("/status/403"), Code(Result::HttpStatusBase, 403)},
      {Http->Url("/truncated"), Code(Result::TransferErrorBase, CURLE_PARTIAL_FILE)},
      {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x",
       Code(Result::TransferErrorBase, CURLE_COULDNT_CONNECT)},
      // Only http, https and ftp leave the program, also through a redirect.
      {"file://" + Root->file("setup.bin"),
       Code(Result::TransferErrorBase, CURLE_UNSUPPORTED_PROTOCOL)},
      {Http->Url("/redirect?to=file://" + Root->file("setup.bin")),
       Code(Result::TransferErrorBase, CURLE_UNSUPPORTED_PROTOCOL)},
      {"", Code(Result::TransferErrorBase, CURLE_URL_MALFORMAT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    TVelquinURLDownload download;
    download.URL = c.Url;
    // The empty URL must fail too, with the malformed-address code rather than any transfer.
    EXPECT_EQ(FailureOf([&] { download.DownloadToFile(Target()); }), c.Code);
    EXPECT_TRUE(Entries(Out.path()).empty());
  }
}

// Callers that catch only the general error class still get the full German message.
TEST_F(URLDownloadTest, MessagesOfMissingFileAndUnknownHost) {
  TVelquinURLDownload download;
  download.URL = Http->Url("/missing.bin");
  try {
    download.DownloadToFile(Target());
    FAIL();
  } catch (const EVelquinURLDownloadError& e) {
    EXPECT_STREQ(e.what(), "Download-Fehler: Datei wurde nicht gefunden.");
  }
  download.URL = "http://gradelux-update.invalid/setup.bin";
  try {
    download.DownloadToFile(Target());
    FAIL();
  } catch (const EVelquinURLDownloadError& e) {
    EXPECT_STREQ(e.what(), "Download-Fehler: Domäne wurde nicht gefunden.");
  }
}

TEST_F(URLDownloadTest, RedirectWithinTheAllowedSchemes) {
  TVelquinURLDownload download;
  download.URL = Http->Url("/redirect?to=" + Ftp->Url("/sub/small.txt"));
  ASSERT_TRUE(download.DownloadToFile(Target()));
  EXPECT_EQ(ReadAll(Target()), (std::vector<uint8_t>{'h', 'i'}));
}

// Local errors map to the file error base plus errno: a missing parent folder gives ENOENT and a
// folder at the target path gives EISDIR.
TEST_F(URLDownloadTest, LocalFileErrors) {
  TVelquinURLDownload download;
  download.URL = Ftp->Url("/sub/small.txt");
  EXPECT_EQ(FailureOf([&] { download.DownloadToFile(Out.file("no/such/folder/x")); }),
            Code(Result::FileErrorBase, ENOENT));
  // A folder in the way of the target.
  fs::create_directory(Out.path() / "taken");
  WriteAll(Out.file("taken/inside"), {'x'});
  EXPECT_EQ(FailureOf([&] { download.DownloadToFile(Out.file("taken")); }),
            Code(Result::FileErrorBase, EISDIR));
  // Only the blocking folder remains; the failed attempt left nothing beside it.
  EXPECT_EQ(Entries(Out.path()), std::vector<std::string>{"taken"});
}

// An exception thrown by the handler leaves DownloadToFile unchanged, and the output folder is
// still left empty.
TEST_F(URLDownloadTest, HandlerExceptionStopsTheTransfer) {
  TVelquinURLDownload download;
  download.URL = Http->Url("/slow/setup.bin");
  download.OnProgress = [](TVelquinURLDownload&, uint32_t, bool&, TDownloadPhase, uint32_t) {
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(download.DownloadToFile(Target()), std::runtime_error);
  EXPECT_TRUE(Entries(Out.path()).empty());
}

// The cache folder lies under XDG_CACHE_HOME. The cache file name is 64 lowercase hex digits taken
// from the address, so a different query string gives a different file.
TEST_F(URLDownloadTest, CacheHoldsOneFilePerAddress) {
  TVelquinURLDownload download;
  download.URL = Http->Url("/sub/small.txt");
  // The expected folder depends on XDG_CACHE_HOME being set for the test run.
  const std::string cacheHome = std::getenv("XDG_CACHE_HOME");
  EXPECT_EQ(TVelquinURLDownload::CacheFolder(),
            cacheHome + "/Quennel Software/Gradelux 6/Downloads");

  std::string cached = "stale";
  ASSERT_TRUE(download.DownloadToCache(cached));
  EXPECT_EQ(cached, download.CacheFileName());
  EXPECT_EQ(fs::path(cached).parent_path(), fs::path(TVelquinURLDownload::CacheFolder()));
  // No part of the address reaches the file name.
  EXPECT_EQ(fs::path(cached).filename().string().find_first_not_of("0123456789abcdef"),
            std::string::npos);
  EXPECT_EQ(fs::path(cached).filename().string().size(), 64u);
  EXPECT_EQ(ReadAll(cached), (std::vector<uint8_t>{'h', 'i'}));

  TVelquinURLDownload other;
  other.URL = Http->Url("/sub/small.txt?v=2");
  EXPECT_NE(other.CacheFileName(), cached);

  download.ClearCache();
  EXPECT_FALSE(fs::exists(cached));
  download.ClearCache();  // nothing left to remove: no error

  // The out value is emptied also when the transfer fails.
  download.URL = Http->Url("/missing.bin");
  cached = "stale";
  EXPECT_EQ(FailureOf([&] { download.DownloadToCache(cached); }), Result::FileNotFound);
  EXPECT_EQ(cached, "");
  // The failed transfer leaves no cache file for its address.
  EXPECT_FALSE(fs::exists(download.CacheFileName()));
}

// A self-signed certificate made for this run alone is not trusted, so curl refuses the peer and
// no output file appears.
TEST(URLDownloadHttps, UntrustedCertificateIsRefused) {
  TempDir dir;
  WriteAll(dir.file("setup.bin"), {'x'});
  std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      dir.file("key.pem") + "' -out '" + dir.file("cert.pem") + "' >/dev/null 2>&1";
  // The certificate comes from the openssl command line tool; without it the test stops here.
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl is missing";
  TLoopbackServer server("https", dir.path().string(), {dir.file("cert.pem"), dir.file("key.pem")});

  TVelquinURLDownload download;
  download.URL = server.Url("/setup.bin");
  EXPECT_EQ(FailureOf([&] { download.DownloadToFile(dir.file("out.bin")); }),
            Code(Result::TransferErrorBase, CURLE_PEER_FAILED_VERIFICATION));
  EXPECT_FALSE(fs::exists(dir.file("out.bin")));
}

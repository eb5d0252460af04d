// gradelux-tool: the data file from the command line, for administrators and
// tests. Failures print the program's German message and exit 1; usage
// errors exit 2.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/CoreModules.h"
#include "datafile/DataFileJson.h"
#include "datafile/DataFileOpen.h"
#include "datafile/DataFileSummary.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinExceptions.h"
#include "util/VelquinFileStreams.h"

namespace {

constexpr const char* Usage =
    "Aufruf:\n"
    "  gradelux-tool dump [KENNWORT-ANGABE] DATEI.mym   Datendatei als JSON ausgeben\n"
    "  gradelux-tool pack [--any-version] EINGABE.json AUSGABE.mym\n"
    "                                                   Datendatei aus JSON schreiben\n"
    "  gradelux-tool info [KENNWORT-ANGABE] DATEI.mym   Zusammenfassung ausgeben\n"
    "  gradelux-tool --version                          Version ausgeben\n"
    "\n"
    "Das Kennwort einer geschützten Datei:\n"
    "  --password-file DATEI   aus der ersten Zeile der Datei\n"
    "  --password -            von der Standardeingabe (am Terminal ohne Anzeige)\n"
    "  GRADELUX_PASSWORD       aus dieser Umgebungsvariablen, wenn keine Option es nennt\n"
    "  --password KENNWORT     nicht empfohlen: Die Befehlszeile kann jeder Benutzer des\n"
    "                          Rechners lesen (etwa mit ps), solange das Programm läuft.\n";

// JSON of a whole school is a few tens of megabytes.
constexpr int64_t MaxJsonSize = int64_t{512} << 20;

int UsageError(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  std::fputs(Usage, stderr);
  return 2;
}

// The program's messages break lines with "\r\n" or "\n\r". A pipe gets
// them byte for byte; a terminal gets plain line feeds, since a carriage
// return there would move the cursor instead.
int Fail(std::string message) {
  if (isatty(STDERR_FILENO)) {
    for (size_t pos; (pos = message.find("\n\r")) != std::string::npos;) message.erase(pos + 1, 1);
    std::erase(message, '\r');
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// What went wrong, in German and without the libraries' own wording.
std::string Explain(const std::exception& error, TVelquinFileAccess access) {
  std::string reason = VelquinFileErrorReason(error, access);
  if (!reason.empty()) return reason;
  if (dynamic_cast<const EVelquinException*>(&error)) return error.what();
  return "Ein unerwarteter Fehler ist aufgetreten.";
}

// Writes to standard output's descriptor; false when the output could not
// take it all (a full disk, a closed pipe). Not through stdio, which would
// only copy the dump's large blocks once more.
bool Print(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int OutputFailed() { return Fail("Die Ausgabe konnte nicht vollständig geschrieben werden."); }

struct TOpenArgs {
  std::optional<std::string> Password;
  // "-" for standard input.
  std::optional<std::string> PasswordFile;
  std::string Path;
};

std::optional<TOpenArgs> ParseOpenArgs(const std::vector<std::string>& args) {
  TOpenArgs parsed;
  bool havePath = false;
  auto given = [&parsed] { return parsed.Password || parsed.PasswordFile; };
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--password" || args[i] == "--password-file") {
      if (i + 1 >= args.size() || given()) return std::nullopt;
      const std::string& value = args[++i];
      if (args[i - 1] == "--password-file" || value == "-") {
        parsed.PasswordFile = value;
      } else {
        parsed.Password = value;
      }
    } else if (args[i].rfind("--password=", 0) == 0 && !given()) {
      std::string value = args[i].substr(11);
      if (value == "-") {
        parsed.PasswordFile = value;
      } else {
        parsed.Password = value;
      }
    } else if (args[i].rfind("--password-file=", 0) == 0 && !given()) {
      parsed.PasswordFile = args[i].substr(16);
    } else if (!havePath && (args[i].empty() || args[i][0] != '-' || args[i] == "-")) {
      parsed.Path = args[i];
      havePath = true;
    } else {
      return std::nullopt;
    }
  }
  if (!havePath || parsed.Path.empty()) return std::nullopt;
  if (parsed.PasswordFile && parsed.PasswordFile->empty()) return std::nullopt;
  return parsed;
}

// The first line of fd (without its line end); at most MaxPasswordLine bytes
// are looked at. False when reading failed.
constexpr size_t MaxPasswordLine = 4096;

bool ReadFirstLine(int fd, std::string& line) {
  line.clear();
  char c;
  while (line.size() < MaxPasswordLine) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0 || c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Standard input, without echo when it is a terminal (the prompt goes to the
// terminal's error output, so that a dump on standard output stays clean).
bool ReadPasswordFromInput(std::string& password) {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    // Echo goes off before the prompt invites typing.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs("Kennwort: ", stderr);
    std::fflush(stderr);
  }
  const bool read = ReadFirstLine(STDIN_FILENO, password);
  const int error = errno;
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  errno = error;
  return read;
}

// Takes the pass word from where the arguments or the environment say; on
// failure prints why (never the pass word) and returns false.
bool ResolvePassword(TOpenArgs& args, int& status) {
  if (!args.Password && !args.PasswordFile) {
    if (const char* fromEnvironment = std::getenv("GRADELUX_PASSWORD"))
      args.Password = fromEnvironment;
    return true;
  }
  if (!args.PasswordFile) return true;
  std::string password;
  if (*args.PasswordFile == "-") {
    if (!ReadPasswordFromInput(password)) {
      const EVelquinFileHandleError error(errno);
      status = Fail("Das Kennwort konnte nicht von der Standardeingabe gelesen werden.\n" +
                    Explain(error, TVelquinFileAccess::Read));
      return false;
    }
  } else {
    const std::string& file = *args.PasswordFile;
    try {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) throw EVelquinFileHandleError();
      struct stat st {};
      const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
      const bool read = !directory && ReadFirstLine(fd, password);
      const int error = directory ? EISDIR : errno;
      ::close(fd);
      if (!read) throw EVelquinFileHandleError(error);
    } catch (const EVelquinFileHandleError& e) {
      status = Fail("Die Kennwortdatei \"" + file + "\" kann nicht gelesen werden.\n" +
                    Explain(e, TVelquinFileAccess::Read));
      return false;
    }
  }
  args.Password = std::move(password);
  return true;
}

// Opens the file as the program's open flow does; on refusal prints its
// message and returns false.
bool Open(TOpenArgs& args, int& status) {
  if (!ResolvePassword(args, status)) return false;
  CreateCurrentFile();
  TOpenResult result = OpenDataFile(args.Path, [&]() -> std::string {
    if (!args.Password) return {};
    // A password the code page cannot hold cannot match the stored one.
    return Utf8ToCp1252(*args.Password).value_or(std::string("\x01\x02\x03", 3));
  });
  if (result.Outcome != TOpenOutcome::Opened) {
    status = Fail(result.Message);
    return false;
  }
  return true;
}

int Dump(const std::vector<std::string>& args) {
  auto parsed = ParseOpenArgs(args);
  if (!parsed) return UsageError("dump erwartet eine Datendatei.");
  int status = 0;
  if (!Open(*parsed, status)) return status;
  CurrentFile->DataModified = CurrentFile->DataModifiedAsStored;
  // Piece by piece: a whole school's JSON is ten times the data file.
  bool written = true;
  WriteDataFileJson(*CurrentFile,
                    [&written](std::string_view piece) { written = written && Print(piece); });
  if (!written) return OutputFailed();
  return 0;
}

int Info(const std::vector<std::string>& args) {
  auto parsed = ParseOpenArgs(args);
  if (!parsed) return UsageError("info erwartet eine Datendatei.");
  parsed->Path = std::filesystem::absolute(parsed->Path).lexically_normal().string();  // folder
  int status = 0;
  if (!Open(*parsed, status)) return status;
  TFileSummary s = BuildFileSummary(*CurrentFile);
  std::string out = s.Heading + "\n";
  for (const std::string* line : {&s.Dateiname, &s.Ort, &s.Erstellt, &s.Geaendert, &s.Signatur,
                                  &s.Zeitraum, &s.Mandant, &s.Schueler}) {
    out += *line + "\n";
  }
  out += "Bemerkung:\n";
  std::string remark = s.Bemerkung;
  for (size_t pos; (pos = remark.find("\r\n")) != std::string::npos;) remark.erase(pos, 1);
  out += remark;
  if (!remark.empty() && remark.back() != '\n') out += "\n";
  if (!Print(out)) return OutputFailed();
  return 0;
}

// The JSON input: a regular file or a pipe, never more than MaxJsonSize
// bytes (a regular file's size is checked before anything is read). Read
// piece by piece while it is parsed, so that the document never sits in
// memory whole.
class TJsonInput {
 public:
  explicit TJsonInput(const std::string& path)
      : Fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
    if (Fd_ < 0) throw EVelquinFileHandleError();
    struct stat st {};
    if (::fstat(Fd_, &st) != 0) Refuse(errno);
    if (S_ISDIR(st.st_mode)) Refuse(EISDIR);
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) Refuse(VelquinNotARegularFile);
    if (S_ISREG(st.st_mode) && st.st_size > MaxJsonSize) Refuse(EFBIG);
  }
  ~TJsonInput() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TJsonInput(const TJsonInput&) = delete;
  TJsonInput& operator=(const TJsonInput&) = delete;

  size_t Read(char* buffer, size_t capacity) {
    for (;;) {
      const ssize_t n = ::read(Fd_, buffer, capacity);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EVelquinFileHandleError();
      }
      Used_ += n;
      // A pipe, or a file that grew since it was looked at.
      if (Used_ > MaxJsonSize) throw EVelquinFileHandleError(EFBIG);
      return static_cast<size_t>(n);
    }
  }

 private:
  [[noreturn]] void Refuse(int code) {
    ::close(Fd_);
    Fd_ = -1;
    throw EVelquinFileHandleError(code);
  }
  int Fd_;
  int64_t Used_ = 0;
};

int Pack(std::vector<std::string> args) {
  bool anyVersion = false;
  if (!args.empty() && args[0] == "--any-version") {
    anyVersion = true;
    args.erase(args.begin());
  }
  if (args.size() != 2 || args[0].empty() || args[1].empty()) {
    return UsageError("pack erwartet eine JSON-Datei und eine Datendatei.");
  }
  auto cannotRead = [&args](const EVelquinFileHandleError& e) {
    std::string reason = Explain(e, TVelquinFileAccess::Read);
    if (e.ErrorCode() == EFBIG) reason = "Die Datei ist größer als 512 MiB.";
    return Fail("Die Datei \"" + args[0] + "\" kann nicht gelesen werden.\n" + reason);
  };
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  try {
    TJsonInput input(args[0]);
    JsonToDataFile([&input](char* buffer, size_t capacity) { return input.Read(buffer, capacity); },
                   *file);
  } catch (const EVelquinFileHandleError& e) {
    return cannotRead(e);
  }
  if (file->Version != DataStructureVersion && !anyVersion) {
    return Fail(VelquinFormat(
        "Die JSON-Daten haben die Version %d; Gradelux öffnet nur Dateien der Version %d.\n"
        "Mit --any-version wird die Datei trotzdem geschrieben.",
        {std::to_string(file->Version), std::to_string(DataStructureVersion)}));
  }
  try {
    file->SaveToFile(args[1]);
  } catch (const std::exception& e) {
    return Fail("Die Datei \"" + args[1] + "\" konnte nicht gespeichert werden.\n" +
                Explain(e, TVelquinFileAccess::Write));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (args[0] == "--version" || args[0] == "-v") {
    std::fputs("gradelux-tool " GRADELUX_VERSION "\n", stdout);
    return 0;
  }
  std::string command = args[0];
  InitializeCoreModules();
  // Files are enciphered as the program on this machine does it.
  ApplyFileCipherPassphraseSetting();
  args.erase(args.begin());
  try {
    if (command == "dump") return Dump(args);
    if (command == "info") return Info(args);
    if (command == "pack") return Pack(args);
  } catch (const std::exception& e) {
    return Fail(Explain(e, TVelquinFileAccess::Read));
  }
  return UsageError("Unbekannter Befehl: " + command);
}

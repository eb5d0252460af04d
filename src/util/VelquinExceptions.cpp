/*
 * Builds the library's exception messages: a small placeholder formatter, the text for an errno
 * value, system and socket error constructors that combine the two, and a mapping from a caught
 * exception to a German sentence about a failed file read or write. Without an explicit code, the
 * constructors read errno, fetch its text and format their pattern with both.
 */
#include "util/VelquinExceptions.h"

#include <cerrno>
#include <cstring>
#include <new>

// Placeholders are filled left to right; once args run out further %s or %d stay as written, and a
// % before any other character is copied, e.g. "%d von %s" with {"3"} gives "3 von %s".
std::string VelquinFormat(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

namespace {
std::string SystemText(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  // An empty text when none came back keeps the message from being built on a null pointer.
  return text ? text : "";
}
}  // namespace

// errno is read here, so this must be made before any other call can change it.
EVelquinWin32Error::EVelquinWin32Error() : EVelquinWin32Error(errno) {}

EVelquinWin32Error::EVelquinWin32Error(int errorCode)
    : EVelquinWin32Error("Systemfehler (Fehlercode: %d).\r\n%s", errorCode) {}

// The base gets an empty message because ErrorText_ is only set after the base; the body fills the
// message once both code and text exist.
EVelquinWin32Error::EVelquinWin32Error(std::string_view pattern, int errorCode)
    : EVelquinException(""), ErrorCode_(errorCode), ErrorText_(SystemText(errorCode)) {
  Message = VelquinFormat(pattern, {std::to_string(errorCode), ErrorText_});
}

EVelquinSocketError::EVelquinSocketError() : EVelquinSocketError(errno) {}

EVelquinSocketError::EVelquinSocketError(int errorCode)
    : EVelquinException(""), ErrorCode_(errorCode), ErrorText_(SystemText(errorCode)) {
  Message = VelquinFormat("Socketfehler (Fehlercode: %d).\r\n%s",
                          {std::to_string(errorCode), ErrorText_});
}

std::string VelquinFileErrorReason(const std::exception& error, TVelquinFileAccess access) {
  const bool reading = access == TVelquinFileAccess::Read;
  // Checked before the system error cases: a read-only error is a file handle error with EACCES
  // and would otherwise get the permission sentence.
  if (dynamic_cast<const EVelquinReadOnlyFileError*>(&error)) {
    return "Die Datei ist schreibgeschützt.";
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    return "Es ist nicht genügend Arbeitsspeicher frei.";
  }
  const auto* system = dynamic_cast<const EVelquinWin32Error*>(&error);
  // Any exception that is no system error, e.g. a stream reader error, gives an empty reason.
  if (!system) return {};
  switch (system->ErrorCode()) {
    case EWOULDBLOCK:
      return "Die Datei wird bereits von einem anderen Programm verwendet.";
    case EACCES:
    case EPERM:
      return reading ? "Sie haben keine Berechtigung, die Datei zu lesen."
                     : "Sie haben keine Berechtigung, in diese Datei oder ihren Ordner zu "
                       "schreiben.";
    case EROFS:
      return "Der Datenträger ist schreibgeschützt.";
    case ENOSPC:
    case EDQUOT:
      return "Auf dem Datenträger ist nicht genug Platz.";
    case EFBIG:
      return reading ? "Die Datei ist zu groß." : "Die Datei ist zu groß für den Datenträger.";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang.";
    case VelquinNotARegularFile:
      return "Der Name bezeichnet keine gewöhnliche Datei, sondern zum Beispiel ein Gerät oder "
             "eine Pipe.";
    case EISDIR:
      return "Der Name bezeichnet einen Ordner, keine Datei.";
    case ENOENT:
      return reading ? "Die Datei existiert nicht." : "Der Ordner existiert nicht.";
    case ENOTDIR:
      return "Ein Teil des Pfades ist kein Ordner.";
    case ELOOP:
      return "Der Pfad enthält zu viele Verknüpfungen.";
    case EIO:
      return reading ? "Der Datenträger meldet einen Lesefehler."
                     : "Der Datenträger meldet einen Schreibfehler.";
    case EMFILE:
    case ENFILE:
      return "Es sind zu viele Dateien geöffnet.";
    default:
      return VelquinFormat("Systemfehler (Fehlercode: %d).", {std::to_string(system->ErrorCode())});
  }
}

#pragma once

// Error classes of the class library. Every message is German UTF-8 text;
// values taken from data files (Windows-1252) are converted before they are
// placed into a message.

#include <cerrno>
#include <exception>
#include <string>
#include <string_view>

// The base of the library's exceptions: carries the message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  const std::string& message() const noexcept { return Message; }

 protected:
  std::string Message;
};

// Replaces each "%s" or "%d" of a pattern, in order, by the next argument.
std::string VelquinFormat(std::string_view pattern, std::initializer_list<std::string_view> args);

#define VELQUIN_EXCEPTION(Name, Base) \
  class Name : public Base {          \
   public:                            \
    using Base::Base;                 \
  };

VELQUIN_EXCEPTION(EVelquinException, Exception)

// A system error: errno and its text, in the form
// "Systemfehler (Fehlercode: %d).\r\n%s".
class EVelquinWin32Error : public EVelquinException {
 public:
  // Takes the calling thread's errno.
  EVelquinWin32Error();
  explicit EVelquinWin32Error(int errorCode);
  int ErrorCode() const noexcept { return ErrorCode_; }
  const std::string& ErrorText() const noexcept { return ErrorText_; }

 protected:
  EVelquinWin32Error(std::string_view pattern, int errorCode);

 private:
  int ErrorCode_;
  std::string ErrorText_;
};

#define VELQUIN_SYSTEM_EXCEPTION(Name)                              \
  class Name : public EVelquinWin32Error {                          \
   public:                                                          \
    Name() : EVelquinWin32Error() {}                                \
    explicit Name(int errorCode) : EVelquinWin32Error(errorCode) {} \
  };

VELQUIN_SYSTEM_EXCEPTION(EVelquinFileHandleError)
VELQUIN_SYSTEM_EXCEPTION(EVelquinFileSystemError)

// A file marked read-only (no write permission for anyone): saving over it
// is refused, also for root.
class EVelquinReadOnlyFileError : public EVelquinFileHandleError {
 public:
  EVelquinReadOnlyFileError() : EVelquinFileHandleError(EACCES) {}
};

// The error code with which anything but a regular file is refused (a
// folder gives EISDIR): open(2) itself answers ENXIO for special files it
// cannot use, and no error code says "not a regular file".
inline constexpr int VelquinNotARegularFile = ENXIO;

// Why reading or writing a file failed, as one German sentence a user can
// act on; empty when the error says nothing about the file (a damaged
// content, for instance).
enum class TVelquinFileAccess { Read, Write };
std::string VelquinFileErrorReason(const std::exception& error, TVelquinFileAccess access);

// Socket errors: "Socketfehler (Fehlercode: %d).\r\n%s".
class EVelquinSocketError : public EVelquinException {
 public:
  EVelquinSocketError();
  explicit EVelquinSocketError(int errorCode);
  int ErrorCode() const noexcept { return ErrorCode_; }
  const std::string& ErrorText() const noexcept { return ErrorText_; }

 private:
  int ErrorCode_;
  std::string ErrorText_;
};

VELQUIN_EXCEPTION(EVelquinAssignError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinPersistentError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinStreamWriterError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinStreamReaderError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinRTTIError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinSingletonError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinCollectionError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinMapError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinCSVReaderError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinIntegerArrayError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinStringArrayError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinURLDownloadError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinUpdateError, EVelquinException)
VELQUIN_EXCEPTION(EVelquinDataObjectReaderError, EVelquinException)

// Property errors of the run-time type access; not part of the Velquin tree.
VELQUIN_EXCEPTION(EPropertyError, Exception)
VELQUIN_EXCEPTION(EPropertyConvertError, Exception)

// Messages shared by several units.
namespace VelquinMessages {
inline constexpr std::string_view NotAllDataRead = "Es konnten nicht alle Daten gelesen werden.";
inline constexpr std::string_view NotAllDataWritten =
    "Es konnten nicht alle Daten geschrieben werden.";
inline constexpr std::string_view InvalidPropertyElement = "Ungültiges Eigenschaftselement: %s";
inline constexpr std::string_view ListIndexError = "Listenindex überschreitet das Maximum (%d)";
}  // namespace VelquinMessages

#pragma once

// The open flow's checks, shared by the main window and the command-line tool:
// existence, loading, data structure version and password. The caller shows
// the result's message (if any) and refreshes its file information.

#include <exception>
#include <functional>
#include <string>

enum class TOpenOutcome { Opened, NotFound, LoadFailed, OlderVersion, OtherEdition, WrongPassword };

struct TOpenResult {
  TOpenOutcome Outcome = TOpenOutcome::Opened;
  std::string Caption;   // "Hinweis" or "Fehler"
  std::string Message;   // what the user must be told; empty when opened for writing
  bool IsError = false;  // error icon rather than information icon
  // Opened, but for reading only: the message says so once.
  bool ReadOnly = false;
};

// Asks for the password of a protected file: the text typed, or the empty text
// when the user cancelled. Texts are Windows-1252.
using TPasswordPrompt = std::function<std::string()>;

// Loads the file into CurrentFile. Whenever the file is refused, CurrentFile is
// replaced by a fresh data file, so nothing of a refused file stays visible.
TOpenResult OpenDataFile(const std::string& path, const TPasswordPrompt& askPassword);

// The message of a failed load, for a path: the reason when one is known,
// else the guess that the file is no data file of the current structure.
std::string LoadErrorMessage(const std::string& path, const std::string& reason = {});

// Why saving failed, as a German sentence to show after the program's
// message; empty when nothing more can be said.
std::string SaveFailureReason(const std::exception& error);

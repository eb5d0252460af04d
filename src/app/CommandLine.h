#pragma once

// The program's command line: "--help" and "--version" answer on the
// terminal without a window, an unknown option is a usage error, and what
// remains are the parameters the main window gets (a file to open, the
// environment's "/Debug" switch), as bytes, since file names need not be
// valid UTF-8.

#include <string>
#include <vector>

struct TCommandLine {
  enum class TAction { Run, Help, Version, UsageError };
  TAction Action = TAction::Run;
  // Help, version or the error with its hint, ready to print.
  std::string Text;
  // The parameters for the main window, the program name left out.
  std::vector<std::string> Parameters;
  // Exit code for everything but Run.
  int ExitCode() const { return Action == TAction::UsageError ? 2 : 0; }
};

TCommandLine ParseCommandLine(int argc, const char* const* argv);

// "Gradelux 6.0.0" and so on, the version this program was built as.
const char* ProgramVersion();

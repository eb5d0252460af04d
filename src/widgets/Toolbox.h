#pragma once

// Small shell helpers the main window and the views share: the program
// folder, one registry string, handing a document to the desktop, the
// information box and the nested wait cursor.

#include <QString>

#include "util/VelquinRegistry.h"
#include "util/VelquinShowMode.h"

using TShowMode = TVelquinShowMode;

// Folder of the running executable, ending with "/".
QString ProgramFolder();

// One string value of a registry key (UTF-8); "" when the key or the value
// is missing or the store cannot be read. Never creates anything.
QString ReadRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name);

// Hands the file to the desktop's default program (xdg-open). A relative file
// name is taken relative to folder, which plays the working directory.
// Desktop launchers take no command-line parameters and no show mode, so
// those are accepted and not passed on. Returns whether the desktop took the
// file (false when no launcher could be started); callers may ignore it.
bool ShellOpen(const QString& file, const QString& parameters = {}, const QString& folder = {},
               TShowMode showMode = TShowMode::smNormal);

// Modal box with the information icon and an OK button, owned by the
// application window.
void ShowInfoBox(const QString& caption, const QString& text);

// Nested hourglass: the first Begin sets the wait cursor, the matching last
// End restores the cursor that was active before; an End without a Begin
// does nothing.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorDepth();

// Pairs Begin and End for a scope, so an exception does not leave the
// hourglass behind.
class TWaitCursor {
 public:
  TWaitCursor() { BeginWaitCursor(); }
  ~TWaitCursor() { EndWaitCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

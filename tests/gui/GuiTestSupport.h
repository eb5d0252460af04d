#pragma once

// Shared helpers of the GUI tests: a private registry and data folders per
// test program, and the scripted dialog seam.

#include <QString>
#include <QTemporaryDir>

class QAction;
class QWidget;

// Points both registry roots at fresh folders below a temporary directory and
// XDG_DATA_HOME/XDG_CONFIG_HOME at folders beside them; restores the registry
// roots (to their XDG defaults) when it goes. Make one in initTestCase (or per
// test for a clean store).
class TGuiTestHome {
 public:
  TGuiTestHome();
  ~TGuiTestHome();
  TGuiTestHome(const TGuiTestHome&) = delete;
  TGuiTestHome& operator=(const TGuiTestHome&) = delete;

  bool IsValid() const { return Dir_.isValid(); }
  // Folder for the test's own files.
  QString Path() const { return Dir_.path(); }
  QString FilePath(const QString& name) const { return Dir_.filePath(name); }
  // The INI file of the current-user / local-machine registry.
  QString CurrentUserIni() const;
  QString LocalMachineIni() const;

 private:
  QTemporaryDir Dir_;
};

// Scripted seam for one test: no real box or dialog appears, every answer is
// queued by the test. Construct at the start of a test function; the
// destructor clears the queues and records again.
class TScriptedSeams {
 public:
  TScriptedSeams();
  ~TScriptedSeams();
  TScriptedSeams(const TScriptedSeams&) = delete;
  TScriptedSeams& operator=(const TScriptedSeams&) = delete;

  // True when every queued box answer, file name and dialog handler was used;
  // tests check it to prove the expected boxes really came.
  static bool AllAnswersUsed();
  // The captions and texts of the boxes shown so far, one "caption: text" per
  // entry, for readable failure messages.
  static QString ShownBoxesText();
};

// Loads Qt's German translation (qtbase_de.qm) into the application, as the
// program does at start; false when the file is missing.
bool InstallQtGermanTranslation();

// The action of that object name anywhere below root, or nullptr.
QAction* FindAction(QWidget* root, const QString& objectName);

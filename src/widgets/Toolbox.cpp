/*
 * Implements the shell helpers over the Qt application and the dialog seams. The wait cursor keeps
 * a file-wide nesting count, so only the outermost Begin and End touch Qt's override cursor.
 */
#include "widgets/Toolbox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "widgets/DialogSeams.h"

namespace {
// Begin calls not yet matched by End; it never goes below zero because End stops there.
int WaitDepth = 0;
}

QString ProgramFolder() {
  QString folder = QCoreApplication::applicationDirPath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString ReadRegistryString(TRegistryRoot root, const QString& keyPath, const QString& name) {
  // Only exceptions derived from std::exception are caught here; others propagate.
  try {
    return QString::fromStdString(
        TVelquinRegistryKey::ReadKeyString(root, keyPath.toStdString(), name.toStdString()));
  } catch (const std::exception& error) {
    // A store that cannot be read counts as a missing key; the warning keeps
    // the reason.
    qWarning("ReadRegistryString: %s", error.what());
    return {};
  }
}

bool ShellOpen(const QString& file, const QString& parameters, const QString& folder,
               TShowMode showMode) {
  Q_UNUSED(parameters);
  Q_UNUSED(showMode);
  QString target = file;
  // Only a relative name without "://" is joined to the folder: "doc.pdf" with "/data" becomes
  // "/data/doc.pdf", and absolute paths pass unchanged.
  if (!folder.isEmpty() && QFileInfo(file).isRelative() && !file.contains(QLatin1String("://")))
    target = QDir(folder).absoluteFilePath(file);
  return Seams::OpenWithDesktop(target);
}

void ShowInfoBox(const QString& caption, const QString& text) {
  Seams::ShowMessageBox(Seams::ApplicationWindow(), caption, text, QMessageBox::Information,
                        QMessageBox::Ok, QMessageBox::Ok);
}

void BeginWaitCursor() {
  // Only the outermost call pushes a cursor, so exactly one restore balances it.
  if (WaitDepth == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  ++WaitDepth;
}

void EndWaitCursor() {
  if (WaitDepth <= 0) return;
  if (--WaitDepth == 0) QApplication::restoreOverrideCursor();
}

int WaitCursorDepth() { return WaitDepth; }

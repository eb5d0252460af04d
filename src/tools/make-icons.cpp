// Writes the program's own icon in the sizes of the hicolor icon theme, as
// the installation puts them below share/icons, from the same painter that
// draws the window's icon:
//
//   make-icons OUTPUT-FOLDER      (OUTPUT-FOLDER/hicolor/NxN/apps/gradelux.png)
//
// Runs at build time without a display.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

#include "app/AppGraphics.h"

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Builds often run without a session; a private runtime folder keeps Qt
  // from warning about the missing one.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icons OUTPUT-FOLDER\n");
    return 2;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(argv[1]).arg(size);
    const QString file = folder + QStringLiteral("/gradelux.png");
    if (!QDir().mkpath(folder) || !ApplicationIconPixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "make-icons: %s could not be written\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}

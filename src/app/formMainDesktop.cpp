// The main window's part in the desktop: the recently opened files (menu,
// welcome page, the desktop's shared list), files dropped on the window or
// handed over by a later start, and the size of the very first start.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cerrno>

#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "util/DesktopRecentFiles.h"
#include "widgets/moduleStorage.h"

namespace {
const QString RecentSection = QStringLiteral("ZuletztGeoeffnet");
const char* const MimeType = "application/x-gradelux";

QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The local file a drag carries when it is exactly one ".mym" file; else "".
std::string DroppedDataFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  // The name's own bytes: a name that is not UTF-8 stays the same file.
  const QByteArray path =
      QByteArray::fromPercentEncoding(urls.front().path(QUrl::FullyEncoded).toLatin1());
  if (!path.toLower().endsWith(".mym")) return {};
  return path.toStdString();
}
}  // namespace

void TMainForm::CreateDesktopCommands() {
  cmdDateiZuletzt = new QMenu(QStringLiteral("&Zuletzt geöffnet"), this);
  cmdDateiZuletzt->setObjectName("cmdDateiZuletzt");
  cmdDateiZuletzt->menuAction()->setObjectName("cmdDateiZuletzt");
  cmdDateiListeLeeren = new QAction(QStringLiteral("Liste &leeren"), this);
  cmdDateiListeLeeren->setObjectName("cmdDateiListeLeeren");
  connect(cmdDateiListeLeeren, &QAction::triggered, this, [this] {
    RecentFiles_.clear();
    SaveRecentFiles();
    if (CurrentWelcomeView) CurrentWelcomeView->RefreshSummary();
  });
  connect(cmdDateiZuletzt, &QMenu::aboutToShow, this, &TMainForm::FillRecentMenu);
  // Right after "Öffnen...".
  const QList<QAction*> file = cmdUmgebung->actions();
  cmdUmgebung->insertMenu(file.value(file.indexOf(cmdDateiOeffnen) + 1), cmdDateiZuletzt);
  // Alt+D and a digit open a file without going into the sub-menu.
  cmdUmgebung->installEventFilter(this);

  TStorageModule& storage = StorageModule();
  for (size_t i = 1; i <= MaxRecentFiles; ++i) {
    const QByteArray path = storage.ReadBytes(RecentSection, QStringLiteral("Datei%1").arg(i));
    if (!path.isEmpty()) RecentFiles_.push_back(path.toStdString());
  }
  FillRecentMenu();

  // A ".mym" dropped anywhere on the window opens; everything else goes
  // where it would go without this (text into an editor), or nowhere.
  setAcceptDrops(true);
  qApp->installEventFilter(this);
}

QString TMainForm::RecentFileProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QStringLiteral("nicht mehr vorhanden");
    if (errno == EACCES) return QStringLiteral("kein Zugriff auf den Ordner");
    return QString::fromLocal8Bit(strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return QStringLiteral("ist jetzt ein Ordner");
  if (!S_ISREG(info.st_mode)) return QStringLiteral("ist keine gewöhnliche Datei");
  if (access(path.c_str(), R_OK) != 0) return QStringLiteral("kein Lesezugriff");
  return {};
}

void TMainForm::FillRecentMenu() {
  cmdDateiZuletzt->clear();
  for (size_t i = 0; i < RecentFiles_.size(); ++i) {
    const QString shown = FromPath(RecentFiles_[i]).replace(u'&', QStringLiteral("&&"));
    const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
    const QString problem = RecentFileProblem(RecentFiles_[i]);
    QAction* entry = cmdDateiZuletzt->addAction(
        problem.isEmpty() ? QStringLiteral("%1  %2").arg(number, shown)
                          : QStringLiteral("%1  %2 – %3").arg(number, shown, problem));
    entry->setObjectName(QStringLiteral("cmdDateiZuletzt%1").arg(i + 1));
    entry->setEnabled(problem.isEmpty());
    connect(entry, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
  }
  if (RecentFiles_.empty()) {
    QAction* none = cmdDateiZuletzt->addAction(QStringLiteral("(keine Dateien)"));
    none->setEnabled(false);
  }
  cmdDateiZuletzt->addSeparator();
  cmdDateiZuletzt->addAction(cmdDateiListeLeeren);
  cmdDateiListeLeeren->setEnabled(!RecentFiles_.empty());
}

void TMainForm::SaveRecentFiles() {
  TStorageModule& storage = StorageModule();
  try {
    TStorageBatch batch;
    for (size_t i = 0; i < MaxRecentFiles; ++i) {
      storage.WriteBytes(
          RecentSection, QStringLiteral("Datei%1").arg(i + 1),
          i < RecentFiles_.size() ? QByteArray::fromStdString(RecentFiles_[i]) : QByteArray());
    }
  } catch (const std::exception& e) {
    // The list is a convenience; a store that cannot be written keeps it for
    // this run only.
    qWarning("%s", e.what());
  }
  FillRecentMenu();
}

void TMainForm::RememberRecentFile(const std::string& path) {
  if (path.empty()) return;
  RecentFiles_ = PushRecentFile(std::move(RecentFiles_), path, MaxRecentFiles);
  SaveRecentFiles();
  std::string why;
  if (!AddToDesktopRecentFiles(path, MimeType, {"Gradelux", "'gradelux' %u"}, &why))
    qWarning("%s", why.c_str());
}

void TMainForm::OpenRecentFile(size_t index) {
  if (index >= RecentFiles_.size()) return;
  const std::string path = RecentFiles_[index];
  if (!QuerySaveChanges()) return;
  OpenDataFileAt(path);
  RefreshFileInfo();
}

void TMainForm::OpenHandedFile(const std::string& path) {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  if (path.empty()) return;
  HandedFiles_.push_back(path);
  OpenHandedFilesNow();
}

void TMainForm::OpenHandedFilesNow() {
  // A question or dialog that is open keeps its place; the file waits until
  // the teacher has answered it.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
    QTimer::singleShot(300, this, [this] { OpenHandedFilesNow(); });
    return;
  }
  while (!HandedFiles_.empty()) {
    const std::string path = HandedFiles_.front();
    HandedFiles_.erase(HandedFiles_.begin());
    if (!QuerySaveChanges()) continue;
    OpenDataFileAt(path);
    RefreshFileInfo();
  }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == cmdUmgebung) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int digit = key->key() - Qt::Key_0;
        if (key->modifiers() == Qt::NoModifier && digit >= 0 && digit <= 9) {
          const size_t index = digit == 0 ? 9 : size_t(digit - 1);
          if (index < RecentFiles_.size() && RecentFileProblem(RecentFiles_[index]).isEmpty()) {
            cmdUmgebung->close();
            QTimer::singleShot(0, this, [this, index] { OpenRecentFile(index); });
          }
          return true;
        }
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || widget->window() != this) break;
      auto* drop = static_cast<QDropEvent*>(event);
      const std::string path = DroppedDataFile(drop->mimeData());
      if (path.empty()) break;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      if (event->type() == QEvent::Drop) {
        // After the drop has ended: the source waits for its answer, and
        // the save question must not hold it.
        QTimer::singleShot(0, this, [this, path] { OpenHandedFile(path); });
      }
      return true;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FitFirstStart() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Room for the student view's whole panel with its grade list: the largest
  // of the views. Beyond the designed least size, never beyond the screen.
  const QSize wanted = QSize(1100, 760).expandedTo(minimumSize());
  const QRect bounds = FitOnScreen(this, QRect(QPoint(0, 0), wanted.boundedTo(area.size())));
  resize(bounds.size());
  move(area.center() - rect().center());
}

void TMainForm::KeepFrameOnScreen() {
  // Only now does the window manager's frame have its size: the restored
  // bounds left room for a title bar, and this makes sure of the rest.
  if (isMaximized() || isFullScreen() || !screen()) return;
  const QRect area = screen()->availableGeometry();
  const QRect frame = frameGeometry();
  if (area.contains(frame)) return;
  const QSize margins = frame.size() - size();
  const QSize room = area.size() - margins;
  setMinimumSize(minimumSize().boundedTo(room));
  resize(size().boundedTo(room));
  QRect placed(frame.topLeft(), size() + margins);
  if (placed.right() > area.right()) placed.moveRight(area.right());
  if (placed.bottom() > area.bottom()) placed.moveBottom(area.bottom());
  if (placed.left() < area.left()) placed.moveLeft(area.left());
  if (placed.top() < area.top()) placed.moveTop(area.top());
  move(placed.topLeft());
}

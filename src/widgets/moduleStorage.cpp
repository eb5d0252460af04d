/*
 * Keeps the properties of forms and frames as text values under one current-user registry key per
 * section, and caches each section's values until the registry file's size or time changes, or
 * until the store itself writes or erases. Typed reads (integer, bool, base64 bytes) all go
 * through the cached text map and fall back to their defaults. Every write goes through
 * WriteString, which opens or creates the key and then drops the whole cache. Window bounds skip
 * the cache: LoadFormBounds reads the key directly, fits the rectangle with FitOnScreen and only
 * then maximises. TPlacementKeeper ties that load to a dialog's first show and SaveFormBounds to
 * each hide.
 */
#include "widgets/moduleStorage.h"

#include <memory>
#include <optional>

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "util/VelquinRegistry.h"

namespace {

// When the key cannot be opened, the error is only warned about and the result is nullptr, so
// callers treat the section as missing.
std::unique_ptr<TVelquinRegistryKey> OpenSection(const QString& section) {
  try {
    return TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser,
                                             TStorageModule::SectionPath(section).toStdString());
  } catch (const std::exception& error) {
    qWarning("StorageModule: %s", error.what());
    return nullptr;
  }
}

// Reads straight from an open key, past the cache. Gives nullopt when the value is absent or is
// not a whole integer after trimming: " 640 " gives 640, "640px" gives nullopt.
std::optional<int> ReadOptionalInteger(const TVelquinRegistryKey& key, const char* name) {
  if (!key.ValueExists(name)) return std::nullopt;
  bool ok = false;
  const int value = QString::fromStdString(key.ReadString(name)).trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// Example: available area (0,0,1920,1040), title bar 30, bounds (1800,100,400,300). The area
// becomes (0,30,1920,1010) and the size stays. Right is 2199 > 1919, so the rect moves to left
// 1520, giving (1520,100,400,300).
QRect FitOnScreen(QWidget* window, QRect bounds) {
  // The screen that shows most of it; none: the primary one.
  QScreen* target = nullptr;
  // Only screens with a non-empty overlap count. The largest overlap wins, and on a tie the first
  // screen found stays.
  qint64 best = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect shown = screen->availableGeometry().intersected(bounds);
    const qint64 area = qint64(shown.width()) * shown.height();
    if (!shown.isEmpty() && area > best) {
      best = area;
      target = screen;
    }
  }
  const bool lost = target == nullptr;
  if (lost) target = QGuiApplication::primaryScreen();
  // With no screen at all, the bounds come back unchanged and the window's minimum size is not
  // touched.
  if (!target) return bounds;
  // The title bar above the client area must stay on the screen too.
  const int titleBar = window->isWindow() && !window->isVisible()
                           ? window->style()->pixelMetric(QStyle::PM_TitleBarHeight)
                           : 0;
  // The title bar counts only for a top-level window not yet shown. The area loses that height at
  // its top, so the frame stays visible too.
  const QRect area = target->availableGeometry().adjusted(0, titleBar, 0, 0);
  // A screen smaller than the designed least size: the window takes the
  // screen, and the workspace scrolls.
  window->setMinimumSize(window->minimumSize().boundedTo(area.size()));
  // The size first grows to the possibly lowered minimum, then shrinks to the area, so it never
  // exceeds the area.
  bounds.setSize(bounds.size().expandedTo(window->minimumSize()).boundedTo(area.size()));
  if (lost) {
    bounds.moveCenter(area.center());
    return bounds;
  }
  // The size now fits the area, so moving in by right and bottom, then by left and top, leaves the
  // rect wholly inside. At most one of each pair moves it.
  if (bounds.right() > area.right()) bounds.moveRight(area.right());
  if (bounds.bottom() > area.bottom()) bounds.moveBottom(area.bottom());
  if (bounds.left() < area.left()) bounds.moveLeft(area.left());
  if (bounds.top() < area.top()) bounds.moveTop(area.top());
  return bounds;
}

QString TStorageModule::SectionPath(const QString& section) {
  return QString::fromLatin1(RootPath) + QLatin1Char('\\') + section;
}

const TStorageModule::TSection& TStorageModule::Section(const QString& section) const {
  // A missing file gives {-1,-1}, which equals the initial Stamp_, so a fresh store without a file
  // keeps what it has cached.
  const QFileInfo file(QString::fromStdString(RegistryFileName(TRegistryRoot::CurrentUser)));
  const std::pair<qint64, qint64> stamp{
      file.exists() ? file.size() : -1,
      file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1};
  // A change of size or time by any writer clears every cached section, not just the one asked
  // for.
  if (stamp != Stamp_) {
    Sections_.clear();
    Stamp_ = stamp;
  }
  auto found = Sections_.constFind(section);
  if (found != Sections_.constEnd()) return *found;
  TSection read;
  // Exists is set only when the key opens. If listing the values fails, the values read before the
  // failure stay.
  if (auto key = OpenSection(section)) {
    read.Exists = true;
    try {
      for (auto& [name, value] : key->Values())
        read.Values.insert(QString::fromStdString(name), QString::fromStdString(value));
    } catch (const std::exception& error) {
      qWarning("StorageModule: %s", error.what());
    }
  }
  // The reference points into Sections_ and holds only until the next clear: a stamp change, a
  // write or an erase.
  return *Sections_.insert(section, std::move(read));
}

bool TStorageModule::ValueExists(const QString& section, const QString& name) const {
  return Section(section).Values.contains(name);
}

QString TStorageModule::ReadString(const QString& section, const QString& name,
                                   const QString& defaultValue) const {
  return Section(section).Values.value(name, defaultValue);
}

void TStorageModule::WriteString(const QString& section, const QString& name,
                                 const QString& value) {
  auto key = TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser,
                                               SectionPath(section).toStdString());
  // If opening or writing raises, Forget is skipped and the cache stays as it was.
  key->WriteString(name.toStdString(), value.toStdString());
  // Read again from now on (a batch's store answers with what it holds
  // back), whatever the file's stamp says.
  Forget();
}

void TStorageModule::Forget() const {
  Sections_.clear();
  // {-2,-2} matches no real stamp, since a size is -1 or at least 0. The next Section call
  // therefore always clears and reads again.
  Stamp_ = {-2, -2};
}

int TStorageModule::ReadInteger(const QString& section, const QString& name,
                                int defaultValue) const {
  const auto found = Section(section).Values.constFind(name);
  if (found == Section(section).Values.constEnd()) return defaultValue;
  // As the registry reads a number: blanks around it and a plus sign allowed.
  QString text = found->trimmed();
  // " +42 " becomes "42" and gives 42. "4 2", "0x2A" or a number outside int's range gives the
  // default.
  if (text.startsWith(QLatin1Char('+'))) text.remove(0, 1);
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : defaultValue;
}

void TStorageModule::WriteInteger(const QString& section, const QString& name, int value) {
  WriteString(section, name, QString::number(value));
}

bool TStorageModule::ReadBool(const QString& section, const QString& name,
                              bool defaultValue) const {
  // A missing value reads as empty text, which matches none of the four words, so the default is
  // returned. " TRUE " reads as true.
  const QString text = ReadString(section, name).trimmed().toLower();
  if (text == QLatin1String("1") || text == QLatin1String("true")) return true;
  if (text == QLatin1String("0") || text == QLatin1String("false")) return false;
  return defaultValue;
}

void TStorageModule::WriteBool(const QString& section, const QString& name, bool value) {
  WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray TStorageModule::ReadBytes(const QString& section, const QString& name) const {
  // Decoding aborts on any non-base64 character, so damaged text gives an empty array, not partial
  // bytes. A missing value decodes from empty text to an empty array.
  const auto decoded = QByteArray::fromBase64Encoding(ReadString(section, name).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

void TStorageModule::WriteBytes(const QString& section, const QString& name,
                                const QByteArray& value) {
  WriteString(section, name, QString::fromLatin1(value.toBase64()));
}

void TStorageModule::EraseSection(const QString& section) {
  TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser, SectionPath(section).toStdString());
  // Without this, later reads would still answer with the erased section's cached values.
  Forget();
}

bool TStorageModule::LoadFormBounds(QWidget* window, const QString& section) const {
  // All four numbers must be present and valid. Otherwise the window keeps its geometry and
  // nothing is maximised.
  auto key = OpenSection(section);
  if (!key) return false;
  const auto left = ReadOptionalInteger(*key, "Left");
  const auto top = ReadOptionalInteger(*key, "Top");
  const auto width = ReadOptionalInteger(*key, "Width");
  const auto height = ReadOptionalInteger(*key, "Height");
  if (!left || !top || !width || !height) return false;

  const QRect bounds = FitOnScreen(window, QRect(*left, *top, *width, *height));
  window->setGeometry(bounds);
  // Maximising after setGeometry keeps the stored bounds as the normal geometry the window returns
  // to.
  if (ReadOptionalInteger(*key, "WindowState").value_or(0) == 2)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
  return true;
}

void TStorageModule::SaveFormBounds(const QWidget* window, const QString& section) {
  const bool maximized = window->isMaximized();
  // A maximised window saves its normal geometry, so loading gives back the size it had before it
  // was maximised.
  const QRect bounds = maximized ? window->normalGeometry() : window->geometry();
  try {
    WriteInteger(section, QStringLiteral("Left"), bounds.left());
    WriteInteger(section, QStringLiteral("Top"), bounds.top());
    WriteInteger(section, QStringLiteral("Width"), bounds.width());
    WriteInteger(section, QStringLiteral("Height"), bounds.height());
    // Each WriteInteger opens the key and empties the cache on its own, five times per save.
    WriteInteger(section, QStringLiteral("WindowState"), maximized ? 2 : 0);
  } catch (const std::exception& error) {
    // Losing a window position must not keep the program from closing.
    qWarning("StorageModule: window bounds not saved: %s", error.what());
  }
}

TStorageModule& StorageModule() {
  // Built on the first call and destroyed at program exit. C++ makes that first construction
  // thread-safe.
  static TStorageModule module;
  return module;
}

namespace {
// Restores on the first showing, saves whenever the dialog is hidden (OK,
// Cancel, the close box, Escape all hide it).
class TPlacementKeeper : public QObject {
 public:
  // With the dialog as parent, the keeper is deleted together with the dialog.
  TPlacementKeeper(QWidget* dialog, const QString& section)
      : QObject(dialog), Dialog_(dialog), Section_(section) {
    dialog->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Dialog_) {
      // Spontaneous events come from the window system, such as minimising or restoring, and do
      // not count. Restored_ is set before loading, so the load runs once even when no bounds were
      // found.
      if (event->type() == QEvent::Show && !Restored_ && !event->spontaneous()) {
        Restored_ = true;
        StorageModule().LoadFormBounds(Dialog_, Section_);
      } else if (event->type() == QEvent::Hide && Restored_ && !event->spontaneous()) {
        StorageModule().SaveFormBounds(Dialog_, Section_);
      }
    }
    // Returning false lets the dialog still handle every event itself.
    return false;
  }

 private:
  QWidget* Dialog_;
  QString Section_;
  bool Restored_ = false;
};
}  // namespace

void KeepPlacement(QWidget* dialog, const QString& section) {
  // The pointer is not kept; the dialog, as QObject parent, owns the keeper and deletes it.
  new TPlacementKeeper(dialog, section);
}

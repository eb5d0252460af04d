/*
 * Keeps registry-style keys and string values in one INI file per root through QSettings, turning
 * backslash key paths into slash-separated QSettings groups. Every operation gets its store from
 * TStore. TStore borrows the thread's open TRegistryBatch store for that root, or else makes a
 * QSettings for this one call. A write syncs at once unless batched; then the outermost batch
 * syncs once when it commits. Root folder overrides sit behind a mutex and are shared by all
 * threads, while batch stores are per thread.
 */
#include "util/VelquinRegistry.h"

#include <QSettings>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

constexpr const char* Organization = "Quennel Software";
constexpr const char* StoreName = "registry";

// Guards RootOverrides, which any thread may read or set.
std::mutex OverrideMutex;
// Index 0 holds the CurrentUser override and 1 LocalMachine; an empty string means no override.
std::array<std::string, 2> RootOverrides;

std::string& OverrideOf(TRegistryRoot root) {
  return RootOverrides[root == TRegistryRoot::CurrentUser ? 0 : 1];
}

// The XDG rules: unset, empty and relative values are ignored.
std::string AbsoluteEnv(const char* name) {
  // getenv may return null; only values starting with "/" are kept, so "" or "config" fall back to
  // the default.
  const char* value = std::getenv(name);
  if (value && value[0] == '/') return value;
  return {};
}

std::string DefaultFolder(TRegistryRoot root) {
  if (root == TRegistryRoot::CurrentUser) {
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!folder.empty()) return folder;
    std::string home = AbsoluteEnv("HOME");
    // With neither variable usable, the folder is empty.
    return home.empty() ? std::string() : home + "/.config";
  }
  // Takes the first absolute entry of the colon-separated list: "rel::/opt/xdg:/etc/xdg" gives
  // "/opt/xdg"; with none, "/etc/xdg".
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    std::string_view rest = dirs;
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/') return std::string(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return "/etc/xdg";
}

QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// "\a\\b\" becomes "a/b"; nothing when a part holds "/", which QSettings would
// take for a further level.
std::optional<std::string> GroupOf(std::string_view path) {
  std::string group;
  size_t start = 0;
  // The <= lets a part at the very end be handled; "\a\\b\" splits into "", "a", "", "b", "", and
  // the empty parts are skipped, giving "a/b". A path of only backslashes gives "", the root.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      if (part.find('/') != std::string_view::npos) return std::nullopt;
      if (!group.empty()) group += '/';
      group += part;
    }
    start = end + 1;
  }
  return group;
}

bool ValidValueName(std::string_view name) {
  // The marker's own name is refused so callers can neither read, overwrite nor test the hidden
  // value.
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name != TVelquinRegistryKey::MarkerValueName;
}

QString FullKey(const std::string& group, std::string_view name) {
  // Values of the root key live at top level, without a group prefix.
  return group.empty() ? ToQt(name) : ToQt(group) + u'/' + ToQt(name);
}

// A fixed file name in INI format, so the location follows RegistryFileName rather than the
// QSettings scope paths.
std::unique_ptr<QSettings> NewStore(TRegistryRoot root) {
  return std::make_unique<QSettings>(QString::fromStdString(RegistryFileName(root)),
                                     QSettings::IniFormat);
}

// The open batch of each root on this thread; its store holds the pending
// writes.
thread_local std::array<std::unique_ptr<QSettings>, 2> BatchStores;

std::unique_ptr<QSettings>& BatchStore(TRegistryRoot root) {
  return BatchStores[root == TRegistryRoot::CurrentUser ? 0 : 1];
}

// The store of one operation: the batch's when one is open, else a fresh
// QSettings, which re-reads the file when another process has changed it, and
// whose state does not outlive the call.
class TStore {
 public:
  // Own_ is made only when no batch is open; a batch store is borrowed, not owned, so the batch
  // must outlive this TStore.
  explicit TStore(TRegistryRoot root) : Batch_(BatchStore(root).get()) {
    if (!Batch_) Own_ = NewStore(root);
  }
  QSettings* operator->() const { return Batch_ ? Batch_ : Own_.get(); }
  QSettings& operator*() const { return *operator->(); }
  bool Batched() const { return Batch_ != nullptr; }

 private:
  QSettings* Batch_;
  std::unique_ptr<QSettings> Own_;
};

TStore OpenStore(TRegistryRoot root) { return TStore(root); }

// VelquinFormat fills the pattern's %s with arg.
[[noreturn]] void Fail(std::string_view pattern, std::string_view arg) {
  throw EVelquinRegistryError(VelquinFormat(pattern, {arg}));
}

void SyncOrFail(TRegistryRoot root, QSettings& store) {
  store.sync();
  // Only AccessError raises; other statuses pass.
  if (store.status() == QSettings::AccessError) {
    Fail("Die Registrierungsdatei \"%s\" kann nicht geschrieben werden.", RegistryFileName(root));
  }
}

// A batch writes once, when it ends.
void SyncOrFail(TRegistryRoot root, const TStore& store) {
  if (!store.Batched()) SyncOrFail(root, *store);
}

void CheckWritable(TRegistryRoot root, QSettings& store) {
  // Checked before a change, so a read-only file raises before anything is set in memory.
  if (!store.isWritable()) {
    Fail("Die Registrierungsdatei \"%s\" kann nicht geschrieben werden.", RegistryFileName(root));
  }
}

bool GroupExists(QSettings& store, const std::string& group) {
  if (group.empty()) return true;  // the root always exists
  store.beginGroup(ToQt(group));
  // A group exists only if it holds a key or a subgroup, which is why empty keys need the marker
  // value.
  bool exists = !store.childKeys().isEmpty() || !store.childGroups().isEmpty();
  store.endGroup();
  return exists;
}

std::string ValueText(const QVariant& value) {
  // An unquoted comma in a hand-edited file makes QSettings read a list.
  if (value.typeId() == QMetaType::QStringList) return FromQt(value.toStringList().join(u','));
  return FromQt(value.toString());
}

}  // namespace

TRegistryBatch::TRegistryBatch(TRegistryRoot root)
    : Root_(root), Outermost_(BatchStore(root) == nullptr) {
  // Only the batch that finds the thread's slot empty makes the store and becomes outermost;
  // nested batches leave the slot alone and do nothing on Commit.
  if (Outermost_) BatchStore(root) = NewStore(root);
}

TRegistryBatch::~TRegistryBatch() {
  try {
    // The destructor catches std::exception and only logs it, since a throw from a destructor
    // would terminate.
    Commit();
  } catch (const std::exception& error) {
    qWarning("Registry: %s", error.what());
  }
}

void TRegistryBatch::Commit() {
  // Done_ makes a second Commit, or the destructor after an explicit Commit, do nothing.
  if (!Outermost_ || Done_) return;
  Done_ = true;
  // The store leaves the thread's slot first: what follows reads the file.
  std::unique_ptr<QSettings> store = std::move(BatchStore(Root_));
  // If the sync raises, the batch has still ended: the slot is empty and Done_ is set, so later
  // stores open the file afresh.
  SyncOrFail(Root_, *store);
}

void SetRegistryRootFolder(TRegistryRoot root, const std::string& folder) {
  {
    std::lock_guard lock(OverrideMutex);
    // An empty folder clears the override, returning to the default.
    OverrideOf(root) = folder;
  }
  // Code that names the store by scope instead of by file finds the same file.
  QSettings::setPath(
      QSettings::IniFormat,
      root == TRegistryRoot::CurrentUser ? QSettings::UserScope : QSettings::SystemScope,
      QString::fromStdString(RegistryRootFolder(root)));
}

std::string RegistryRootFolder(TRegistryRoot root) {
  {
    std::lock_guard lock(OverrideMutex);
    const std::string& folder = OverrideOf(root);
    if (!folder.empty()) return folder;
  }
  return DefaultFolder(root);
}

std::string RegistryFileName(TRegistryRoot root) {
  // With a folder "/home/u/.cfg", the CurrentUser file is "/home/u/.cfg/" plus the organization
  // folder and "/registry.ini".
  return RegistryRootFolder(root) + "/" + Organization + "/" + StoreName + ".ini";
}

std::unique_ptr<TVelquinRegistryKey> TVelquinRegistryKey::OpenReadOnly(TRegistryRoot root,
                                                                       std::string_view path) {
  std::optional<std::string> group = GroupOf(path);
  // An invalid path yields nullptr rather than an error, unlike OpenOrCreate.
  if (!group) return nullptr;
  auto store = OpenStore(root);
  if (!GroupExists(*store, *group)) return nullptr;
  // Made with new because the constructor is private and make_unique cannot reach it.
  return std::unique_ptr<TVelquinRegistryKey>(new TVelquinRegistryKey(root, *group, true));
}

std::unique_ptr<TVelquinRegistryKey> TVelquinRegistryKey::OpenOrCreate(TRegistryRoot root,
                                                                       std::string_view path) {
  std::optional<std::string> group = GroupOf(path);
  if (!group) Fail("Ungültiger Registrierungsschlüssel \"%s\".", path);
  auto store = OpenStore(root);
  if (!GroupExists(*store, *group)) {
    CheckWritable(root, *store);
    // An empty string under the marker name makes the group and all its parent groups exist; an
    // existing key gets no marker.
    store->setValue(FullKey(*group, MarkerValueName), QString());
    // Within a batch the marker stays in memory until the batch commits.
    SyncOrFail(root, store);
  }
  return std::unique_ptr<TVelquinRegistryKey>(new TVelquinRegistryKey(root, *group, false));
}

bool TVelquinRegistryKey::KeyExists(TRegistryRoot root, std::string_view path) {
  std::optional<std::string> group = GroupOf(path);
  if (!group) return false;
  auto store = OpenStore(root);
  return GroupExists(*store, *group);
}

void TVelquinRegistryKey::EraseKey(TRegistryRoot root, std::string_view path) {
  std::optional<std::string> group = GroupOf(path);
  // An empty group is the root, which is never erased.
  if (!group || group->empty()) return;
  auto store = OpenStore(root);
  store->beginGroup(ToQt(*group));
  // allKeys inside the group lists every key of the group and its subgroups, relative to the
  // group.
  const QStringList keys = store->allKeys();
  store->endGroup();
  // Nothing listed means the key does not exist, so no write check or sync happens.
  if (keys.isEmpty()) return;
  CheckWritable(root, *store);
  // Key by key: QSettings::remove on the group would also drop a value of the
  // parent key that happens to share the key's name.
  const QString prefix = ToQt(*group) + u'/';
  for (const QString& key : keys) store->remove(prefix + key);
  SyncOrFail(root, store);
}

std::string TVelquinRegistryKey::ReadKeyString(TRegistryRoot root, std::string_view path,
                                               std::string_view name,
                                               std::string_view defaultValue) {
  auto key = OpenReadOnly(root, path);
  return key ? key->ReadString(name, defaultValue) : std::string(defaultValue);
}

// Group_ has no leading or doubled separators, so the result has none either.
std::string TVelquinRegistryKey::Path() const {
  std::string path = Group_;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool TVelquinRegistryKey::ValueExists(std::string_view name) const {
  if (!ValidValueName(name)) return false;
  return OpenStore(Root_)->contains(FullKey(Group_, name));
}

std::string TVelquinRegistryKey::ReadString(std::string_view name,
                                            std::string_view defaultValue) const {
  if (!ValidValueName(name)) return std::string(defaultValue);
  // An invalid QVariant means the value is absent, unlike an empty string.
  QVariant value = OpenStore(Root_)->value(FullKey(Group_, name));
  if (!value.isValid()) return std::string(defaultValue);
  return ValueText(value);
}

int32_t TVelquinRegistryKey::ReadInteger(std::string_view name, int32_t defaultValue) const {
  if (!ValueExists(name)) return defaultValue;
  std::string text = ReadString(name);
  // Only spaces and tabs are trimmed; an all-blank value gives the default.
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return defaultValue;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  int32_t result = 0;
  // The whole trimmed text must parse, and out-of-range values fail: " +42 " gives 42, while "42x"
  // or "4294967296" give the default.
  auto [ptr, ec] = std::from_chars(begin, end, result);
  if (ec != std::errc() || ptr != end) return defaultValue;
  return result;
}

void TVelquinRegistryKey::WriteString(std::string_view name, std::string_view value) {
  if (ReadOnly_) Fail("Der Registrierungsschlüssel \"%s\" ist nur zum Lesen geöffnet.", Path());
  if (!ValidValueName(name)) Fail("Ungültiger Name eines Registrierungswerts: \"%s\".", name);
  // The whole value is decoded in one call without carried state, so hasError covers every byte.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(QByteArrayView(value.data(), static_cast<qsizetype>(value.size())));
  // Stored as it is, a byte that is no UTF-8 would turn into U+FFFD unnoticed.
  if (decoder.hasError()) Fail("Der Registrierungswert \"%s\" ist kein UTF-8-Text.", name);
  auto store = OpenStore(Root_);
  CheckWritable(Root_, *store);
  // Within a batch this changes only memory; the file is written at commit.
  store->setValue(FullKey(Group_, name), text);
  SyncOrFail(Root_, store);
}

std::vector<std::string> TVelquinRegistryKey::ValueNames() const {
  auto store = OpenStore(Root_);
  if (!Group_.empty()) store->beginGroup(ToQt(Group_));
  std::vector<std::string> names;
  // childKeys lists only direct values, not those of subkeys.
  for (const QString& key : store->childKeys()) {
    std::string name = FromQt(key);
    if (name != MarkerValueName) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> TVelquinRegistryKey::Values() const {
  auto store = OpenStore(Root_);
  if (!Group_.empty()) store->beginGroup(ToQt(Group_));
  std::vector<std::pair<std::string, std::string>> values;
  for (const QString& key : store->childKeys()) {
    std::string name = FromQt(key);
    // key is read while still inside the group, so it stays relative.
    if (name != MarkerValueName) values.emplace_back(std::move(name), ValueText(store->value(key)));
  }
  return values;
}

std::vector<std::string> TVelquinRegistryKey::SubKeyNames() const {
  auto store = OpenStore(Root_);
  if (!Group_.empty()) store->beginGroup(ToQt(Group_));
  std::vector<std::string> names;
  // Lists direct subkeys only, including one kept alive by nothing but its marker.
  for (const QString& group : store->childGroups()) names.push_back(FromQt(group));
  return names;
}

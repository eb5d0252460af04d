/*
 * Checks the registry emulation, which keeps Windows-style keys as INI files, one store per root,
 * in the places QSettings looks for its user and system scopes. The fixture points both roots and
 * the XDG config and data variables into a fresh temporary folder, so each test starts with two
 * empty stores and never touches the real machine. TearDown hands both roots back to their
 * computed defaults. The tests cover reads that create nothing, path normalization, value
 * escaping, hand-edited files, subtree erasure, integer parsing, refused writes, unwritable
 * stores, batched writes and the default XDG folders.
 */
#include "util/VelquinRegistry.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Backslash-separated key path used by most tests. The ProductVersion test shows it stored as the
// slash-separated QSettings group "Software/…/Gradelux 6".
constexpr const char* ProductKey = "Software\\Quennel Software\\Gradelux 6";

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // Old_ stays empty when the variable is unset, so the destructor can unset it again instead of
  // leaving it set to an empty string.
  explicit EnvGuard(const char* name) : Name_(name) {
    if (const char* v = std::getenv(name)) Old_ = v;
  }
  ~EnvGuard() {
    if (Old_)
      setenv(Name_, Old_->c_str(), 1);
    else
      unsetenv(Name_);
  }

 private:
  // Not owned: the name must outlive the guard, which string literals do.
  const char* Name_;
  std::optional<std::string> Old_;
};

// The guards are members, so they capture the variables before SetUp changes them and restore them
// after TearDown. Dir is destroyed first, removing the temporary stores.
class VelquinRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // These subfolders are never created, so no system-wide configuration or data from the host
    // can be found during a test.
    setenv("XDG_CONFIG_DIRS", Dir.file("xdg-config-dirs").c_str(), 1);
    setenv("XDG_DATA_DIRS", Dir.file("xdg-data-dirs").c_str(), 1);
    // Each root gets its own folder, so a mix-up between user and machine stores shows as a wrong
    // or missing file.
    SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("user"));
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, Dir.file("machine"));
  }
  void TearDown() override {
    // An empty folder returns the root to its computed default (see DefaultFoldersFollowXdg).
    SetRegistryRootFolder(TRegistryRoot::CurrentUser, "");
    SetRegistryRootFolder(TRegistryRoot::LocalMachine, "");
  }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
  // returning void, so a failed open still hands back the null key.
  static std::unique_ptr<TVelquinRegistryKey> Create(
      std::string_view path, TRegistryRoot root = TRegistryRoot::CurrentUser) {
    auto key = TVelquinRegistryKey::OpenOrCreate(root, path);
    EXPECT_TRUE(key);
    return key;
  }

  EnvGuard ConfigDirs{"XDG_CONFIG_DIRS"};
  EnvGuard DataDirs{"XDG_DATA_DIRS"};
  TempDir Dir;
};

// Every read-side call on a missing key, and erasing it, must leave the store untouched.
// OpenReadOnly gives nullptr, ReadKeyString falls back to its default, and EraseKey does nothing.
TEST_F(VelquinRegistry, ReadingAMissingKeyCreatesNothing) {
  EXPECT_EQ(TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::LocalMachine, ProductKey), nullptr);
  EXPECT_FALSE(TVelquinRegistryKey::KeyExists(TRegistryRoot::CurrentUser, ProductKey));
  EXPECT_EQ(TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, ProductKey,
                                               "ProductVersion", "none"),
            "none");
  TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser, ProductKey);
  // An empty temporary folder proves that not even the organization folder or the INI file was
  // created.
  EXPECT_TRUE(fs::is_empty(Dir.path()));
}

// A write to each root must land in that root's own file, under the organization folder as
// "registry.ini".
TEST_F(VelquinRegistry, ValuesLandInTheIniFileUnderTheSlashKey) {
  Create(ProductKey, TRegistryRoot::LocalMachine)->WriteString("ProductVersion", "6.2.0");
  Create(ProductKey)->WriteString("ProductVersion", "user");

  EXPECT_EQ(RegistryFileName(TRegistryRoot::LocalMachine),
            Dir.file("machine") + "/Quennel Software/registry.ini");
  EXPECT_TRUE(fs::exists(RegistryFileName(TRegistryRoot::CurrentUser)));
  // The store is what QSettings itself finds by scope, so other tools agree.
  QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "Quennel Software", "registry");
  EXPECT_EQ(machine.value("Software/Quennel Software/Gradelux 6/ProductVersion").toString(),
            "6.2.0");
  QSettings user(QSettings::IniFormat, QSettings::UserScope, "Quennel Software", "registry");
  EXPECT_EQ(user.value("Software/Quennel Software/Gradelux 6/ProductVersion").toString(), "user");

  // The API reads back the machine value even though the user store holds a different value under
  // the same name, so roots are never merged.
  EXPECT_EQ(
      TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, ProductKey, "ProductVersion"),
      "6.2.0");
}

// Each value contains something the INI format quotes, escapes or treats as a list or comment:
// commas, semicolons, padding, a leading "@", backslashes, quotes, a newline and a percent sign.
// All must come back byte for byte.
TEST_F(VelquinRegistry, StringsRoundTrip) {
  auto key = Create(ProductKey);
  const std::string values[] = {
      "",      "Müller-Lüdenscheidt", "a,b",   "x=y;z",      "  padded  ",
      "@Data", "C:\\Program Files",   "\"q\"", "line\nfeed", "%41",
  };
  for (size_t i = 0; i < std::size(values); ++i) {
    key->WriteString("V" + std::to_string(i), values[i]);
  }
  auto reader = TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, ProductKey);
  ASSERT_TRUE(reader);
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    EXPECT_TRUE(reader->ValueExists("V" + std::to_string(i)));
    // The empty string must read back as itself, not as the default, and ValueExists must report
    // it as present.
    EXPECT_EQ(reader->ReadString("V" + std::to_string(i), "default"), values[i]);
  }
  EXPECT_FALSE(reader->ValueExists("Missing"));
  EXPECT_EQ(reader->ReadString("Missing", "default"), "default");
}

// A file written by hand, not by QSettings, must still be understood.
TEST_F(VelquinRegistry, HandEditedFileIsRead) {
  // An administrator writes the machine store by hand, commas unquoted.
  fs::create_directories(Dir.path() / "machine" / "Quennel Software");
  // Uses the INI layout QSettings itself writes: the first path segment is the section, and the
  // rest of the path becomes the key, with "%20" for spaces and backslashes between segments. The
  // unquoted comma would make QSettings read a list, and ReadKeyString must still return the
  // original text.
  std::string text =
      "[Software]\nQuennel%20Software\\Gradelux%206\\UpdateInfoLocation=https://a.example/x,y\n";
  WriteAll(RegistryFileName(TRegistryRoot::LocalMachine),
           std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, ProductKey,
                                               "UpdateInfoLocation"),
            "https://a.example/x,y");
}

TEST_F(VelquinRegistry, CreatedKeysExistEvenWhenEmpty) {
  // Leading and trailing backslashes are dropped, so Path() shows the normalized form.
  auto key = Create("\\Software\\Quennel Software\\Tavoran 6\\");
  EXPECT_EQ(key->Path(), "Software\\Quennel Software\\Tavoran 6");
  EXPECT_FALSE(key->ReadOnly());
  // A doubled backslash is collapsed when the path is looked up, so both spellings name the same
  // key.
  EXPECT_TRUE(TVelquinRegistryKey::KeyExists(TRegistryRoot::CurrentUser,
                                             "Software\\\\Quennel Software\\Tavoran 6"));
  // The key counts as existing with no visible values or subkeys. Its existence is therefore
  // recorded in a way that ValueNames does not list.
  EXPECT_TRUE(key->ValueNames().empty());
  EXPECT_TRUE(key->SubKeyNames().empty());
  // Opening again neither fails nor loses values.
  key->WriteString("A", "1");
  // A second OpenOrCreate of an existing key opens it rather than resetting it.
  EXPECT_EQ(Create("Software\\Quennel Software\\Tavoran 6")->ReadString("A"), "1");

  // Creating a deep key makes its intermediate "Gradelux 6" key appear as a child of the parent.
  Create("Software\\Quennel Software\\Gradelux 6\\FachLeistungen");
  auto parent =
      TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, "Software\\Quennel Software");
  ASSERT_TRUE(parent);
  // Only direct children are listed, not the deeper "FachLeistungen". They come in name order, not
  // creation order, since "Tavoran 6" was created first.
  EXPECT_EQ(parent->SubKeyNames(), (std::vector<std::string>{"Gradelux 6", "Tavoran 6"}));
  EXPECT_EQ(key->ValueNames(), (std::vector<std::string>{"A"}));

  // The root always exists and lists the top keys.
  auto root = TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, "");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->SubKeyNames(), (std::vector<std::string>{"Software"}));
}

// Erasing a key must remove it and all keys below it, but not a same-named value in its parent or
// a sibling key.
TEST_F(VelquinRegistry, EraseKeyRemovesTheWholeSubtreeOnly) {
  auto product = Create("Software\\Quennel Software\\Tavoran 6");
  product->WriteString("Schulverwaltung", "a value named like the section");
  auto section = Create("Software\\Quennel Software\\Tavoran 6\\Schulverwaltung");
  section->WriteString("RegVer", "1");
  Create("Software\\Quennel Software\\Tavoran 6\\Schulverwaltung\\Deep\\Deeper")
      ->WriteString("X", "y");
  Create("Software\\Quennel Software\\Tavoran 6\\Administration")->WriteString("RegVer", "1");

  TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser,
                                "Software\\Quennel Software\\Tavoran 6\\Schulverwaltung");

  EXPECT_FALSE(TVelquinRegistryKey::KeyExists(
      TRegistryRoot::CurrentUser, "Software\\Quennel Software\\Tavoran 6\\Schulverwaltung"));
  EXPECT_FALSE(TVelquinRegistryKey::KeyExists(
      TRegistryRoot::CurrentUser,
      "Software\\Quennel Software\\Tavoran 6\\Schulverwaltung\\Deep\\Deeper"));
  // The handle to the erased key stays usable, and reads through it see the erased state, so
  // handles do not cache values.
  EXPECT_FALSE(section->ValueExists("RegVer"));
  EXPECT_EQ(product->ReadString("Schulverwaltung"), "a value named like the section");
  EXPECT_EQ(product->SubKeyNames(), (std::vector<std::string>{"Administration"}));

  // The root is never erased.
  TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser, "\\");
  EXPECT_TRUE(TVelquinRegistryKey::KeyExists(TRegistryRoot::CurrentUser,
                                             "Software\\Quennel Software\\Tavoran 6"));
}

// Surrounding spaces and a sign are accepted. Anything else returns the default -1: letters,
// trailing text, hex notation, empty text, values outside int32 and a missing value.
TEST_F(VelquinRegistry, ReadInteger) {
  auto key = Create("Software\\Quennel Software\\Tavoran 6\\Schulverwaltung");
  struct Case {
    std::optional<std::string> Stored;
    int32_t Expected;
  };
  const Case cases[] = {
      {"2", 2}, {" 7 ", 7}, {"-3", -3},          {"+4", 4},    {"x", -1},
      {"", -1}, {"2x", -1}, {"99999999999", -1}, {"0x10", -1}, {std::nullopt, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored.value_or("<missing>"));
    // The key is erased before each case, so the missing-value case cannot see the previous case's
    // value. The following WriteString shows that a write through an old handle recreates the key.
    TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser,
                                  "Software\\Quennel Software\\Tavoran 6\\Schulverwaltung");
    if (c.Stored) key->WriteString("RegVer", *c.Stored);
    EXPECT_EQ(key->ReadInteger("RegVer", -1), c.Expected);
  }
}

// Each refused write must throw EVelquinRegistryError and leave the store exactly as it was.
TEST_F(VelquinRegistry, RefusedWrites) {
  Create(ProductKey)->WriteString("BinFolder", "/opt/gradelux");
  auto readOnly = TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, ProductKey);
  ASSERT_TRUE(readOnly);
  EXPECT_TRUE(readOnly->ReadOnly());
  EXPECT_THROW(readOnly->WriteString("BinFolder", "/elsewhere"), EVelquinRegistryError);
  EXPECT_EQ(readOnly->ReadString("BinFolder"), "/opt/gradelux");

  auto key = Create(ProductKey);
  // The empty name, names holding either path separator, and the reserved marker name are
  // rejected. A separator would make the value's name address a different key.
  for (std::string_view name : {std::string_view(), std::string_view("a/b"),
                                std::string_view("a\\b"), TVelquinRegistryKey::MarkerValueName}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_THROW(key->WriteString(name, "v"), EVelquinRegistryError);
    EXPECT_FALSE(key->ValueExists(name));
  }
  // Windows-1252 bytes must be converted first, not silently mangled.
  EXPECT_THROW(key->WriteString("Name", "M\xFCller"), EVelquinRegistryError);
  // The rejected non-UTF-8 text leaves no value behind.
  EXPECT_FALSE(key->ValueExists("Name"));

  // A "/" inside a key name would silently address a different key.
  EXPECT_EQ(TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, "Software/Quennel"),
            nullptr);
  // Opening for reading reports a bad path as nullptr, while OpenOrCreate throws.
  EXPECT_THROW(TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser, "a\\b/c"),
               EVelquinRegistryError);
}

// Where a regular file stands in place of the root folder, the store's subfolder cannot be
// created, whatever the permissions.
TEST_F(VelquinRegistry, UnwritableStoreReportsFailure) {
  // A file where the store's folder should be: no one, not even root, can
  // create the store below it.
  WriteAll(Dir.file("blocker"), {});
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("blocker"));
  EXPECT_THROW(TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser, ProductKey),
               EVelquinRegistryError);
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("user"));
  auto key = Create(ProductKey);
  // Redirecting the root after the key was opened makes its next write fail. The store's location
  // is therefore looked up at write time, not fixed when the key is opened.
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("blocker"));
  EXPECT_THROW(key->WriteString("After", "2"), EVelquinRegistryError);
}

// The outer batch is never committed explicitly, yet the file appears once it goes out of scope.
// Batching changes only when the file is written, not its bytes.
TEST_F(VelquinRegistry, BatchStoresWhatSingleWritesStoreInOneWrite) {
  // The same writes, one by one and in a batch, into a fresh and into an
  // existing key: the files come out alike.
  const auto writeAll = [] {
    Create(ProductKey)->WriteString("Old", "1");
    auto fresh = Create(std::string(ProductKey) + "\\FachLeistungen");
    // Twenty values in a newly created subkey, plus a value holding "/", "+" and "=", give the INI
    // writer escaping and ordering to get right.
    for (int i = 0; i < 20; ++i) fresh->WriteString("Spalte" + std::to_string(i) + ".Width", "64");
    fresh->WriteString("Layout", "AAAA/+==");
    // Rewriting a value already in the store covers the case of an existing key as well as a new
    // one.
    Create(ProductKey)->WriteString("Old", "2");
  };
  writeAll();
  const std::vector<uint8_t> single = ReadAll(RegistryFileName(TRegistryRoot::CurrentUser));

  // The batched run writes to a second folder, so the file from the single writes stays available
  // for comparison.
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, Dir.file("batched"));
  {
    TRegistryBatch outer(TRegistryRoot::CurrentUser);
    {
      TRegistryBatch inner(TRegistryRoot::CurrentUser);
      writeAll();
      inner.Commit();  // joins the outer batch: nothing written yet
    }
    // Until the outermost batch ends, nothing reaches the disk.
    EXPECT_FALSE(fs::exists(RegistryFileName(TRegistryRoot::CurrentUser)));
    // Reads inside the batch see its writes.
    EXPECT_EQ(TVelquinRegistryKey::ReadKeyString(TRegistryRoot::CurrentUser, ProductKey, "Old"),
              "2");
  }
  EXPECT_EQ(ReadAll(RegistryFileName(TRegistryRoot::CurrentUser)), single);
}

// Errors found while a batch is pending must surface as exceptions from Commit, while errors in
// OpenOrCreate are still raised at once.
TEST_F(VelquinRegistry, BatchThatCannotBeWrittenFailsOnCommit) {
  const std::string folder = Dir.file("user") + "/Quennel Software";
  {
    TRegistryBatch batch(TRegistryRoot::CurrentUser);
    Create(ProductKey)->WriteString("A", "1");
    // The store's folder turns into a file before the batch writes.
    fs::remove_all(folder);
    WriteAll(folder, {});
    EXPECT_THROW(batch.Commit(), EVelquinRegistryError);
  }
  {
    // The folder is still a file, so the store cannot be created even while a batch is open.
    TRegistryBatch batch(TRegistryRoot::CurrentUser);
    // Refused at once, as without a batch.
    EXPECT_THROW(Create(ProductKey), EVelquinRegistryError);
    // The destructor never raises.
  }
}

// With the overrides cleared, the user root is XDG_CONFIG_HOME when it is absolute, otherwise HOME
// plus "/.config". The machine root is the first absolute entry of XDG_CONFIG_DIRS, otherwise
// "/etc/xdg". Relative and empty values count as unset, and "::" holds only empty entries.
TEST_F(VelquinRegistry, DefaultFoldersFollowXdg) {
  EnvGuard configHome("XDG_CONFIG_HOME");
  EnvGuard home("HOME");
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, "");
  SetRegistryRootFolder(TRegistryRoot::LocalMachine, "");
  struct Case {
    const char* ConfigHome;  // nullptr: unset
    const char* ConfigDirs;
    std::string User, Machine;
  };
  const Case cases[] = {
      {"/x/config", "/x/etc-a:/x/etc-b", "/x/config", "/x/etc-a"},
      {nullptr, nullptr, "/x/home/.config", "/etc/xdg"},
      {"", "", "/x/home/.config", "/etc/xdg"},
      {"relative", "relative:/x/etc-b", "/x/home/.config", "/x/etc-b"},
      {"/x/config", "::", "/x/config", "/etc/xdg"},
  };
  // HOME is fixed, and restored by its guard, so the fallback folder is predictable.
  setenv("HOME", "/x/home", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ConfigHome ? c.ConfigHome : "<unset>") + " | " +
                 (c.ConfigDirs ? c.ConfigDirs : "<unset>"));
    c.ConfigHome ? setenv("XDG_CONFIG_HOME", c.ConfigHome, 1) : unsetenv("XDG_CONFIG_HOME");
    c.ConfigDirs ? setenv("XDG_CONFIG_DIRS", c.ConfigDirs, 1) : unsetenv("XDG_CONFIG_DIRS");
    // The cases change the environment between calls without resetting anything, so the folders
    // must be computed afresh on each call.
    EXPECT_EQ(RegistryRootFolder(TRegistryRoot::CurrentUser), c.User);
    EXPECT_EQ(RegistryRootFolder(TRegistryRoot::LocalMachine), c.Machine);
  }
  // Only the folders were computed; nothing was read or written there.
}

}  // namespace

/*
 * Checks the options file's binary layout, built byte by byte with the helpers below, along with
 * installation paths, dictionary lookup and the cipher pass phrase. Loading reads tagged
 * name/value entries until the first one it cannot take, and keeps every value read before that.
 * Saving always writes all eight flags after a "6.0" version entry, and it replaces the file
 * whole. The fixture sets up the installation paths before each test and tears them down after it,
 * so paths such as OptFileName() are only valid inside a test body.
 */
#include "options/unitOptions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "datafile/VelquinCrypt.h"
#include "environment/ModuleFixture.h"
#include "options/unitGradelux.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Pieces of an options file, built by hand from the file's table.
Bytes Name(const std::string& name) {
  // A single length byte precedes the characters, so a name must stay under 256 bytes.
  Bytes b{static_cast<uint8_t>(name.size())};
  b.insert(b.end(), name.begin(), name.end());
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Bool(const std::string& name, bool value) {
  // A boolean is the name followed by a one-byte value tag with no payload: 0x09 for true, 0x08
  // for false.
  return Cat({Name(name), {static_cast<uint8_t>(value ? 0x09 : 0x08)}});
}
// Every file opens with the byte 0x01 and closes with 0x00.
const Bytes Start{0x01};
const Bytes End{0x00};
// The version value is a short string: tag 0x06, a length byte of 3, then the text.
const Bytes Version60 = Cat({Name("OptFileVersion"), {0x06, 0x03, '6', '.', '0'}});

// The eight options in published order.
using Flags = std::array<bool, 8>;
// All flags are on by default except the last, RechtschreibungWiederholt.
const Flags Defaults{true, true, true, true, true, true, true, false};
// The order must match FlagsOf and Defaults, since AllFlags pairs them by index.
const char* const FlagNames[8] = {"RechtschreibungAktiv",       "RechtschreibungEingabe",
                                  "RechtschreibungGross",       "RechtschreibungZahl",
                                  "RechtschreibungEmail",       "RechtschreibungURL",
                                  "RechtschreibungMischfaelle", "RechtschreibungWiederholt"};

Flags FlagsOf(const TGradeluxOptions& o) {
  return {o.RechtschreibungAktiv,       o.RechtschreibungEingabe,   o.RechtschreibungGross,
          o.RechtschreibungZahl,        o.RechtschreibungEmail,     o.RechtschreibungURL,
          o.RechtschreibungMischfaelle, o.RechtschreibungWiederholt};
}

Bytes AllFlags(const Flags& f) {
  Bytes out;
  for (int i = 0; i < 8; ++i) {
    Bytes entry = Bool(FlagNames[i], f[i]);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

class Options : public TModuleFixture {
 protected:
  // The module fixture comes first, then the installation paths that DataFolder() relies on, and
  // then the folder is created so Save has somewhere to write.
  void SetUp() override {
    TModuleFixture::SetUp();
    InitializeInstallationPaths();
    fs::create_directories(DataFolder());
  }
  void TearDown() override {
    FinalizeInstallationPaths();
    TModuleFixture::TearDown();
  }
};

TEST_F(Options, DefaultsWriteExactlyTheTwoHundredEightBytesOfTheTable) {
  TGradeluxOptions options;
  EXPECT_EQ(FlagsOf(options), Defaults);
  EXPECT_FALSE(options.OptFileVersion.has_value());
  options.Save();

  // The total is 1 start byte, 20 bytes for the version entry (15 for the name and 5 for the
  // value), 186 bytes for the eight flags (170 name characters plus 2 bytes each), and 1 end byte:
  // 208.
  const Bytes expected = Cat({Start, Version60, AllFlags(Defaults), End});
  ASSERT_EQ(expected.size(), 208u);
  // Comparing in hex makes a mismatch readable byte by byte.
  EXPECT_EQ(ToHex(ReadAll(OptFileName())), ToHex(expected));
  // Save also records the version it wrote in the object.
  EXPECT_EQ(options.OptFileVersion, "6.0");
}

TEST_F(Options, PathsLieInTheUsersDataFolder) {
  SetMachineValue("Software\\Quennel Software\\Gradelux6", "BinFolder", "/opt/gradelux/bin");
  // The key with the blank is another key: it does not give the program folder.
  SetMachineValue("Software\\Quennel Software\\Gradelux 6", "BinFolder", "/falsch");
  // Paths are read when InitializeInstallationPaths runs, so the values must be set before it.
  InitializeInstallationPaths();
  const std::string data = UserDataFile("Quennel Software/Gradelux 6");
  EXPECT_EQ(BinFolder(), "/opt/gradelux/bin");
  EXPECT_EQ(DataFolder(), data);
  EXPECT_EQ(OptFileName(), data + "/Gradelux.opt");
  EXPECT_EQ(SpellUserDictFileName(), data + "/User.dic");

  FinalizeInstallationPaths();
  // After finalizing, the paths are empty again.
  EXPECT_EQ(DataFolder(), "");
}

// Where the German dictionary is taken from: the data folder when an
// administrator put both files there, else the first shared folder whose
// "hunspell/" has both, else the data folder (and it is missing).
TEST_F(Options, GermanDictionaryIsFoundWithoutLinking) {
  struct Case {
    const char* Name;
    std::vector<std::string> Files;  // below the test's folder
    std::string Expected;            // folder of the chosen pair
  };
  const std::string data = "data-home/Quennel Software/Gradelux 6";
  const Case cases[] = {
      {"system's folder",
       {"b/hunspell/de_DE_frami.dic", "b/hunspell/de_DE_frami.aff"},
       "b/hunspell"},
      {"first shared folder wins",
       {"a/hunspell/de_DE_frami.dic", "a/hunspell/de_DE_frami.aff", "b/hunspell/de_DE_frami.dic",
        "b/hunspell/de_DE_frami.aff"},
       "a/hunspell"},
      {"a lone file is no dictionary",
       {"a/hunspell/de_DE_frami.dic", "b/hunspell/de_DE_frami.dic", "b/hunspell/de_DE_frami.aff"},
       "b/hunspell"},
      {"administrator's copy in the data folder",
       {data + "/de_DE_frami.dic", data + "/de_DE_frami.aff", "b/hunspell/de_DE_frami.dic",
        "b/hunspell/de_DE_frami.aff"},
       data},
      {"none anywhere", {}, data},
  };
  // Two shared folders are searched in the order listed, "a" before "b".
  setenv("XDG_DATA_DIRS", (Dir.file("a") + ":" + Dir.file("b")).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from empty folders so that files from the previous case cannot decide the
    // result.
    fs::remove_all(Dir.file("a"));
    fs::remove_all(Dir.file("b"));
    fs::remove_all(Dir.file("data-home"));
    for (const std::string& file : c.Files) {
      fs::create_directories(fs::path(Dir.file(file)).parent_path());
      // Only the presence of a file is checked, so one byte of content is enough.
      WriteAll(Dir.file(file), {'x'});
    }
    // The flag records whether the case itself made the data folder, so the later check proves the
    // lookup created nothing.
    const bool hadDataHome = fs::exists(Dir.file("data-home"));
    InitializeInstallationPaths();
    EXPECT_EQ(SpellDeDeDictFileName(), Dir.file(c.Expected) + "/de_DE_frami.dic");
    EXPECT_EQ(SpellDeDeGramFileName(), Dir.file(c.Expected) + "/de_DE_frami.aff");
    EXPECT_EQ(fs::exists(Dir.file("data-home")), hadDataHome);  // looking makes nothing
  }
}

TEST_F(Options, MissingRegistryKeyGivesAnEmptyProgramFolder) {
  InitializeInstallationPaths();
  // Without the registry value, the program folder is an empty string rather than a guess.
  EXPECT_EQ(BinFolder(), "");
}

// Expected holds the eight flags after loading File, and Version the version text read, or none.
struct LoadCase {
  const char* Name;
  Bytes File;
  Flags Expected;
  std::optional<std::string> Version;
};

class OptionsLoad : public Options, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OptionsLoad, ReadsUntilTheFirstFailureAndKeepsWhatItRead) {
  const LoadCase& c = GetParam();
  WriteAll(OptFileName(), c.File);
  TGradeluxOptions options;
  options.Load();
  EXPECT_EQ(FlagsOf(options), c.Expected);
  EXPECT_EQ(options.OptFileVersion, c.Version);
}

const Flags AllFalse{false, false, false, false, false, false, false, false};
const Flags AllTrue{true, true, true, true, true, true, true, true};

// Names match regardless of case and unknown names are skipped. A missing entry keeps its default,
// and a numeric version is turned into text. The identifiers "false" and "True" count as booleans.
// An integer where a boolean belongs, a wrong first byte, truncation, or a length that claims
// gigabytes each stop the read, and what was read before stays.
INSTANTIATE_TEST_SUITE_P(
    Files, OptionsLoad,
    ::testing::Values(
        LoadCase{"Complete", Cat({Start, Version60, AllFlags(AllFalse), End}), AllFalse, "6.0"},
        LoadCase{"LowerCaseName",
                 Cat({Start, Bool("rechtschreibungaktiv", false), Bool("RECHTSCHREIBUNGURL", false),
                      End}),
                 {false, true, true, true, true, false, true, false},
                 std::nullopt},
        LoadCase{"UnknownNameInTheMiddle",
                 Cat({Start, Version60, Bool("RechtschreibungAktiv", false),
                      Bool("RechtschreibungEingabe", false), Bool("Unbekannt", false),
                      Bool("RechtschreibungGross", false), End}),
                 {false, false, true, true, true, true, true, false},
                 "6.0"},
        LoadCase{"ShorterList",
                 Cat({Start, Bool("RechtschreibungZahl", false),
                      Bool("RechtschreibungWiederholt", true), End}),
                 {true, true, true, false, true, true, true, true},
                 std::nullopt},
        LoadCase{"NumberAsVersion",
                 Cat({Start, Name("OptFileVersion"), {0x02, 0x07}, AllFlags(AllFalse), End}),
                 AllFalse, "7"},
        LoadCase{"IdentifierBooleans",
                 Cat({Start,
                      Name("RechtschreibungAktiv"),
                      {0x07, 5, 'f', 'a', 'l', 's', 'e'},
                      Name("RechtschreibungWiederholt"),
                      {0x07, 4, 'T', 'r', 'u', 'e'},
                      End}),
                 {false, true, true, true, true, true, true, true},
                 std::nullopt},
        LoadCase{"IntegerForABooleanStops",
                 Cat({Start,
                      Bool("RechtschreibungAktiv", false),
                      Name("RechtschreibungEingabe"),
                      {0x02, 0x00},
                      Bool("RechtschreibungGross", false),
                      End}),
                 {false, true, true, true, true, true, true, false},
                 std::nullopt},
        LoadCase{"WrongFirstByte", Cat({{0x02}, Version60, AllFlags(AllFalse), End}), Defaults,
                 std::nullopt},
        LoadCase{"TruncatedInTheMiddle",
                 Cat({Start, Version60, Bool("RechtschreibungAktiv", false), Name("Rechtschr")}),
                 {false, true, true, true, true, true, true, false},
                 "6.0"},
        LoadCase{"NoEndByte", Cat({Start, AllFlags(AllTrue)}), AllTrue, std::nullopt},
        LoadCase{"Empty", {}, Defaults, std::nullopt},
        // Claims four gigabytes of text: refused before anything is allocated.
        LoadCase{"HugeLongText",
                 Cat({Start,
                      Bool("RechtschreibungAktiv", false),
                      Name("OptFileVersion"),
                      {0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}}),
                 {false, true, true, true, true, true, true, false},
                 std::nullopt},
        LoadCase{"HugeWideText",
                 Cat({Start, Name("OptFileVersion"), {0x12, 0x00, 0x00, 0x00, 0x80, 'x', 0}}),
                 Defaults, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Options, MissingFileKeepsTheDefaults) {
  TGradeluxOptions options;
  options.Load();
  EXPECT_EQ(FlagsOf(options), Defaults);
  // A FIFO in its place neither holds up the start nor is read.
  TGradeluxOptions fromFifo;
  std::filesystem::create_directories(std::filesystem::path(OptFileName()).parent_path());
  ASSERT_EQ(mkfifo(OptFileName().c_str(), 0644), 0);
  fromFifo.Load();
  EXPECT_EQ(FlagsOf(fromFifo), Defaults);
  std::filesystem::remove(OptFileName());
}

// Every value form the table allows for the version is read over correctly:
// the option after it is taken.
TEST_F(Options, VersionAcceptsEveryVariantForm) {
  struct Form {
    Bytes Value;
    std::optional<std::string> Text;
  };
  const Form forms[] = {
      {{0x00}, std::nullopt},
      {{0x02, 0xFE}, "-2"},
      {{0x03, 0x34, 0x12}, "4660"},
      {{0x04, 0x78, 0x56, 0x34, 0x12}, "305419896"},
      // 1.5 as 80-bit extended: significand 0xC000..., exponent 0x3FFF.
      {{0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, "1,5"},
      {{0x06, 3, '5', '.', '1'}, "5.1"},
      {{0x08}, "False"},
      {{0x09}, "True"},
      {{0x0C, 2, 0, 0, 0, '6', '1'}, "61"},
      {{0x0D}, std::nullopt},
      {{0x0F, 0x00, 0x00, 0xC0, 0x3F}, "1,5"},               // single 1.5
      {{0x10, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}, "1,5"},         // currency 15000 / 10000
      {{0x11, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1,5"},         // date-time 1.5
      {{0x12, 2, 0, 0, 0, 0xFC, 0x00, 'x', 0x00}, "\xFCx"},  // UTF-16 "üx"
      {{0x13, 1, 0, 0, 0, 0, 0, 0, 0x80}, "-9223372036854775807"},
      {{0x14, 3, 0, 0, 0, 0xC3, 0xBC, 'x'}, "\xFCx"},  // UTF-8 "üx"
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(ToHex(form.Value));
    TGradeluxOptions options;
    // The preset shows that every form overwrites the field, including the two forms that leave it
    // empty.
    options.OptFileVersion = "vorher";
    // Each value tag is followed by its own payload: 0x02 is a signed byte, so 0xFE gives -2; 0x03
    // 0x34 0x12 reads little-endian as 0x1234, or 4660; 0x13 with bytes 01..80 is
    // 0x8000000000000001, or -9223372036854775807. Fractions come out with a comma as the decimal
    // separator.
    options.LoadFromBytes(
        Cat({Start, Name("OptFileVersion"), form.Value, Bool("RechtschreibungAktiv", false), End}));
    EXPECT_FALSE(options.RechtschreibungAktiv);
    EXPECT_EQ(options.OptFileVersion, form.Text);
  }
}

TEST_F(Options, VersionRefusesAnIdentifier) {
  TGradeluxOptions options;
  options.LoadFromBytes(Cat({Start,
                             Name("OptFileVersion"),
                             {0x07, 2, '6', '0'},
                             Bool("RechtschreibungAktiv", false),
                             End}));
  // An identifier (tag 0x07) is refused as the version and stops the read, so RechtschreibungAktiv
  // keeps its default of true.
  EXPECT_TRUE(options.RechtschreibungAktiv);
}

TEST_F(Options, OtherVersionIsReadAndTheNextSaveWritesItsOwn) {
  WriteAll(OptFileName(),
           Cat({Start, Name("OptFileVersion"), {0x06, 3, '5', '.', '2'}, AllFlags(AllFalse), End}));
  TGradeluxOptions options;
  options.Load();
  EXPECT_EQ(options.OptFileVersion, "5.2");
  // Save writes its own "6.0" whatever version was loaded.
  options.Save();
  EXPECT_EQ(ToHex(ReadAll(OptFileName())), ToHex(Cat({Start, Version60, AllFlags(AllFalse), End})));
}

TEST_F(Options, SaveMakesTheMissingDataFolder) {
  fs::remove_all(Dir.file("data-home"));
  TGradeluxOptions options;
  options.Load();
  EXPECT_EQ(FlagsOf(options), Defaults);
  options.RechtschreibungAktiv = false;
  options.Save();
  // Save creates the missing data folder before writing the full 208 bytes.
  EXPECT_EQ(ReadAll(OptFileName()).size(), 208u);
  TGradeluxOptions again;
  again.Load();
  EXPECT_FALSE(again.RechtschreibungAktiv);
}

TEST_F(Options, DataFolderThatCannotBeMadeWritesNothing) {
  fs::remove_all(Dir.file("data-home"));
  WriteAll(Dir.file("data-home"), {'x'});  // a file where the folder would be
  TGradeluxOptions options;
  options.RechtschreibungAktiv = false;
  // The error is swallowed, no folder replaces the file, and the value set in memory remains.
  options.Save();  // swallowed
  EXPECT_FALSE(fs::is_directory(Dir.file("data-home")));
  EXPECT_FALSE(options.RechtschreibungAktiv);
}

TEST_F(Options, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  const Bytes old = Cat({Start, Version60, AllFlags(AllFalse), End});
  WriteAll(OptFileName(), old);
  TGradeluxOptions options;
  {
    // The limit applies only inside this block, so it cannot affect the directory listing below.
    TFileSizeLimit limit(100);  // the new file breaks off after 100 bytes
    options.Save();
  }
  // The old file is untouched because the new content is written elsewhere and only moved into
  // place when complete.
  EXPECT_EQ(ReadAll(OptFileName()), old);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    (void)entry;
    ++files;
  }
  // Only the old file is left, so the broken temporary file was removed.
  EXPECT_EQ(files, 1u);
}

TEST_F(Options, SavedFileIsTheOwnersAlone) {
  // The helper runs Save and checks that the file it wrote is readable and writable by its owner
  // only.
  ExpectWrittenOwnerOnly(OptFileName(), [] { TGradeluxOptions().Save(); });
}

TEST_F(Options, SaveReplacesTheFileThroughALink) {
  const std::string real = Dir.file("real.opt");
  WriteAll(real, {0x01, 0x00});
  // The options path becomes a link to another file.
  fs::create_symlink(real, OptFileName());
  TGradeluxOptions options;
  options.RechtschreibungWiederholt = true;
  options.Save();
  // The link stays a link, and its target receives the new 208 bytes.
  EXPECT_TRUE(fs::is_symlink(OptFileName()));
  EXPECT_EQ(ReadAll(real).size(), 208u);
  TGradeluxOptions again;
  again.Load();
  EXPECT_TRUE(again.RechtschreibungWiederholt);
}

// The cipher's pass phrase comes from the local machine's settings.
TEST_F(Options, CipherPassphraseFromTheMachineSettings) {
  struct Case {
    std::optional<std::string> Stored;
    std::string Expected;
  };
  // No value, or an empty one, falls back to the default pass phrase. A stored UTF-8 "ü" reaches
  // the cipher as the single Windows-1252 byte 0xFC.
  const Case cases[] = {
      {std::nullopt, std::string(DefaultFileCipherPassphrase)},
      {"", std::string(DefaultFileCipherPassphrase)},
      {"Geheim-1", "Geheim-1"},
      {"Sch\xC3\xBC"
       "ssel",
       "Sch\xFCssel"},  // UTF-8 in the store, Windows-1252 for the cipher
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored.value_or("(kein Wert)"));
    // Erasing the key and resetting the pass phrase before each case means only the stored value
    // can change the result.
    TVelquinRegistryKey::EraseKey(TRegistryRoot::LocalMachine, GradeluxSettingsKey);
    if (c.Stored) SetMachineValue(GradeluxSettingsKey, FileCipherPassphraseValue, *c.Stored);
    SetFileCipherPassphrase(std::string(DefaultFileCipherPassphrase));
    ApplyFileCipherPassphraseSetting();
    EXPECT_EQ(FileCipherPassphrase(), c.Expected);
  }
  // Restores the default so later tests encrypt with it.
  SetFileCipherPassphrase(std::string(DefaultFileCipherPassphrase));
}

}  // namespace

/*
 * Exercises the Tavoran environment unit end to end. Each test plants files, registry values or
 * program arguments, calls unitTavoranInitialization, and inspects the loaded state or the
 * recorded debug texts. It then calls unitTavoranFinalization, which is where the environment file
 * is written back. Byte helpers assemble an old-format binary environment file, pugixml parses the
 * XML the unit writes, and ConnectionElements fixes the element order every written connection
 * must show. Within a test body each Start is followed by a finalization before the next Start,
 * and the fixture's TearDown finalizes once more.
 */
#include "environment/unitTavoran.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "environment/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The old format, built by hand from its description.
Bytes Cat(std::initializer_list<Bytes> parts) {
  // Concatenates the parts in the given order; every old-format builder below is composed from it.
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Writes a one-byte length followed by the raw bytes, so only texts up to 255 bytes can be
// expressed; every text in these tests is shorter.
Bytes Name(const std::string& name) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(name.size()));
  for (char c : name) b.push_back(static_cast<uint8_t>(c));
  return b;
}
// A one-byte tag followed by a length-prefixed text, e.g. Counted(0x06, "ab") gives 06 02 'a' 'b'.
Bytes Counted(uint8_t tag, const std::string& text) { return Cat({Bytes(1, tag), Name(text)}); }
// A property is its length-prefixed name followed by the tagged value: strings use tag 0x06 and
// identifiers 0x07, so Str("Alias", "x") yields 05 "Alias" 06 01 "x".
Bytes Str(const std::string& name, const std::string& value) {
  return Cat({Name(name), Counted(0x06, value)});
}
Bytes Ident(const std::string& name, const std::string& value) {
  return Cat({Name(name), Counted(0x07, value)});
}
// Booleans carry no payload; the tag alone holds the value, 0x09 for true and 0x08 for false.
Bytes Bool(const std::string& name, bool value) {
  return Cat({Name(name), {static_cast<uint8_t>(value ? 0x09 : 0x08)}});
}

// Serves both as a stored database password and, in the last test, as text that must not appear in
// any recorded debug text.
const std::string Password = "Geheim!Passwort-4711";

// The first connection sets identifier values for CHIDBMS and Protocol, an OptFileName the
// conversion must override, and a title holding the single byte 0xFC. The second sets only its
// alias and one boolean, so all its other values must come from creation defaults.
Bytes OldFileWithTwoConnections() {
  const Bytes first = Cat({Str("Alias", "Schule"), Ident("CHIDBMS", "mdMySQL"),
                           Str("CHIDBPassword", Password), Ident("Protocol", "mpTCPIP"),
                           Bool("NoUpdate", true), Str("OptFileName", "C:\\alt\\Tavoran.opt"),
                           Str("Server", "db.schule.local"), Str("CHIpage1title", "Sch\xFCler")});
  const Bytes second = Cat({Str("Alias", "Archiv"), Bool("CHIShowSchueler", false)});
  // Both items and both top-level properties must be read from these bytes; if the file no longer
  // reads completely, the unit leaves it untouched instead of converting it, and every check below
  // fails.
  return Cat({{0x01},
              Name("Connections"),
              {0x0E},
              {0x02, 0x00, 0x01},  // item with order number 0
              first,
              {0x00},
              {0x01},  // item without order number
              second,
              {0x00, 0x00},
              Str("DefaultAlias", "Schule"),
              Ident("DefaultReportWriter", "rwAccess"),
              {0x00}});
}

// Gives each test a fresh module environment and ensures the unit is finalized and the recorded
// debug texts are gone before the next test.
class Tavoran : public TModuleFixture {
 protected:
  // With no handler set, debug texts are kept in the record that RecordedDebugInfo returns, which
  // most tests inspect.
  void SetUp() override {
    TModuleFixture::SetUp();
    ClearRecordedDebugInfo();
    SetDebugInfoHandler(nullptr);
  }
  // Finalizes even when a test stopped at a failed ASSERT after Start; tests that already
  // finalized reach this call a second time.
  void TearDown() override {
    unitTavoranFinalization();
    ClearRecordedDebugInfo();
    TModuleFixture::TearDown();
  }

  // The default folder for Tavoran.evm, Tavoran.opt and the spelling files whenever no paths file
  // redirects them.
  std::string DataFolder() const { return ShareFile("Quennel Software/Tavoran 6"); }
  std::string EnvFile() const { return DataFolder() + "/Tavoran.evm"; }

  void WriteEnv(const Bytes& bytes) {
    // The data folder does not exist in a fresh fixture, so it is created before the file is
    // written.
    fs::create_directories(fs::path(EnvFile()).parent_path());
    WriteAll(EnvFile(), bytes);
  }
  // Writes the XML text byte for byte, with no declaration or encoding added.
  void WriteEnv(const std::string& xml) { WriteEnv(Bytes(xml.begin(), xml.end())); }

  // args is taken by value, so the pointer array handed to the unit stays valid for the whole
  // call; argc counts the program name as argument 0.
  static void Start(std::vector<const char*> args = {"gradelux"}) {
    unitTavoranInitialization(static_cast<int>(args.size()), args.data());
  }
  // Finalization is what writes the environment file, so tests that inspect the file on disk use
  // this pair.
  static void RunProgram(std::vector<const char*> args = {"gradelux"}) {
    Start(std::move(args));
    unitTavoranFinalization();
  }

  pugi::xml_document ParseEnv() {
    pugi::xml_document doc;
    const Bytes bytes = ReadAll(EnvFile());
    // EXPECT rather than ASSERT: a parse failure is reported and an empty document returned, so
    // the following checks fail instead of the test aborting.
    EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
    return doc;
  }

  // Joins every recorded text with a trailing bar, so one substring search covers all texts, e.g.
  // texts "a" and "b" give "a|b|".
  static std::string AllDebugText() {
    std::string all;
    for (const std::string& t : RecordedDebugInfo()) all += t + "|";
    return all;
  }
};

// In pugixml a missing child yields an empty node whose children are empty, so a file without
// Connections or Items gives an empty list rather than an error.
std::vector<pugi::xml_node> Items(const pugi::xml_document& doc) {
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node item : doc.document_element().child("Connections").child("Items").children())
    items.push_back(item);
  return items;
}

// The current calendar year plus offset as decimal text, compared against the creation defaults of
// the year limits; Year(-15) is fifteen years before the current year.
std::string Year(int offset) { return std::to_string(QDate::currentDate().year() + offset); }

// Every element of a connection in the order of the product's file.
const std::vector<std::string> ConnectionElements = {"Alias",
                                                     "CHIConfigFolder",
                                                     "CHIDBMS",
                                                     "CHIDBFileName",
                                                     "CHIDBPath",
                                                     "CHIDBPassword",
                                                     "CHIDBProtocol",
                                                     "CHIDBServer",
                                                     "CHIDBUsername",
                                                     "CHIStandalone",
                                                     "CHIShowSchueler",
                                                     "CHISchuelerCompact",
                                                     "CHIShowSorgebe",
                                                     "CHISorgebeCompact",
                                                     "CHIShowAusbildung",
                                                     "CHIAusbildungCompact",
                                                     "CHISitetitle",
                                                     "CHIFormtitle",
                                                     "CHIpage1title",
                                                     "CHIpage2title",
                                                     "CHIpage3title",
                                                     "CHIminGebjahr",
                                                     "CHImaxGebjahr",
                                                     "CHIminZBSAbschlussJahr",
                                                     "CHImaxZBSAbschlussJahr",
                                                     "CHIminDBSAbschlussJahr",
                                                     "CHImaxDBSAbschlussJahr",
                                                     "CHIConfigSavePath",
                                                     "DocumentsFolder",
                                                     "DWHFileName",
                                                     "DWHODBCDataSource",
                                                     "FileName",
                                                     "ODBCDataSource",
                                                     "OptFileName",
                                                     "Protocol",
                                                     "ImportFolder",
                                                     "NoUpdate",
                                                     "ReportsFolder",
                                                     "ScriptFolder",
                                                     "Server",
                                                     "TemplatesFolder",
                                                     "SpellDeDeDictFileName",
                                                     "SpellDeDeGramFileName",
                                                     "SpellUserDictFileName",
                                                     "SpellUserGramFileName"};

// Collects element names in document order, so a comparison with ConnectionElements checks both
// completeness and order.
std::vector<std::string> ChildNames(pugi::xml_node node) {
  std::vector<std::string> names;
  for (pugi::xml_node child : node.children()) names.push_back(child.name());
  return names;
}

TEST_F(Tavoran, OldFormatBecomesXmlWithNewGuidsAndTheOldValues) {
  // The old binary file is converted on this run and written back as XML at finalization.
  WriteEnv(OldFileWithTwoConnections());
  RunProgram();

  pugi::xml_document doc = ParseEnv();
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "Data");
  // The written root carries no Version attribute and exactly three children, in this order.
  EXPECT_FALSE(root.attribute("Version"));
  EXPECT_EQ(ChildNames(root),
            (std::vector<std::string>{"Connections", "DefaultAlias", "DefaultReportWriter"}));
  EXPECT_STREQ(root.child_value("DefaultAlias"), "Schule");
  // Identifier values are written as numbers: rwAccess becomes 0, and below both mdMySQL and
  // mpTCPIP become 1.
  EXPECT_STREQ(root.child_value("DefaultReportWriter"), "0");

  const auto items = Items(doc);
  ASSERT_EQ(items.size(), 2u);
  std::set<std::string> ids;
  for (pugi::xml_node item : items) {
    EXPECT_STREQ(item.name(), "Item");
    EXPECT_STREQ(item.attribute("Class").value(), "TTavoranConnection");
    // Old items had no GUID, so each gets a fresh one; the set proves the two differ, and
    // TextToGuid proves each parses.
    ids.insert(item.attribute("ID").value());
    EXPECT_NO_THROW(TextToGuid(item.attribute("ID").value()));
    EXPECT_EQ(ChildNames(item), ConnectionElements);  // written in full, in order
  }
  EXPECT_EQ(ids.size(), 2u);

  const pugi::xml_node first = items[0];
  EXPECT_STREQ(first.child_value("Alias"), "Schule");
  EXPECT_STREQ(first.child_value("CHIDBMS"), "1");
  EXPECT_EQ(first.child_value("CHIDBPassword"), Password);
  EXPECT_STREQ(first.child_value("Protocol"), "1");
  EXPECT_STREQ(first.child_value("NoUpdate"), "1");
  EXPECT_STREQ(first.child_value("Server"), "db.schule.local");
  // The single old byte 0xFC comes back as the two-byte UTF-8 sequence C3 BC, so old text is read
  // in a single-byte code page and written as UTF-8.
  EXPECT_STREQ(first.child_value("CHIpage1title"), "Sch\xC3\xBCler");
  // The old connection answers the product's own options file, whatever it held.
  EXPECT_EQ(first.child_value("OptFileName"), DataFolder() + "/Tavoran.opt");
  // Values absent from the old file take creation defaults, such as an empty config folder and
  // spelling files in the data folder.
  EXPECT_STREQ(first.child_value("CHIConfigFolder"), "");
  EXPECT_EQ(first.child_value("SpellUserGramFileName"), DataFolder() + "/User.aff");

  const pugi::xml_node second = items[1];
  EXPECT_STREQ(second.child_value("Alias"), "Archiv");
  EXPECT_STREQ(second.child_value("CHIShowSchueler"), "0");
  // Although the second item set only Alias and one boolean, it carries defaults such as localhost
  // and a birth-year minimum fifteen years back.
  EXPECT_STREQ(second.child_value("CHIDBServer"), "localhost");
  EXPECT_EQ(second.child_value("CHIminGebjahr"), Year(-15));
}

// Only alias and password are present, the alias under a lower-case element name. This checks that
// element names match regardless of case and that every other member keeps its creation value
// instead of being cleared.
TEST_F(Tavoran, ConnectionLackingElementsKeepsItsCreationValuesAndIsWrittenInFull) {
  const std::string id = "{11111111-2222-3333-4444-555555555555}";
  WriteEnv(
      "<?xml version=\"1.0\"?><Data><Connections><Items>"
      "<Item Class=\"TTavoranConnection\" ID=\"" +
      id +
      "\">"
      "<alias>Nur Alias</alias><CHIDBPassword>" +
      Password +
      "</CHIDBPassword>"
      "</Item></Items></Connections><DefaultAlias>Nur Alias</DefaultAlias></Data>");
  // Start without finalization keeps the loaded environment available through TavoranEnvironment.
  Start();
  ASSERT_TRUE(TavoranNewFormatLoaded());
  ASSERT_EQ(TavoranEnvironment()->Connections().Count(), 1);
  const TTavoranConnection& c = *TavoranEnvironment()->Connections().Items(0);
  EXPECT_EQ(c.Alias, "Nur Alias");
  EXPECT_EQ(c.CHIDBServer, "localhost");
  EXPECT_EQ(c.CHIpage1title, "Sch\xFCler erfassen");
  EXPECT_EQ(c.CHImaxDBSAbschlussJahr, Year(-5));
  // The file has no DefaultReportWriter, so the creation value rwCrystalReports stays and is later
  // written as 1.
  EXPECT_EQ(TavoranEnvironment()->DefaultReportWriter, rwCrystalReports);
  unitTavoranFinalization();

  pugi::xml_document doc = ParseEnv();
  const auto items = Items(doc);
  ASSERT_EQ(items.size(), 1u);
  // An existing GUID is kept, unlike the fresh ones handed out when converting the old format.
  EXPECT_EQ(items[0].attribute("ID").value(), id);
  EXPECT_EQ(ChildNames(items[0]), ConnectionElements);
  EXPECT_STREQ(items[0].child_value("Alias"), "Nur Alias");
  EXPECT_STREQ(items[0].child_value("CHIShowSorgebe"), "1");
  EXPECT_STREQ(items[0].child_value("DWHODBCDataSource"), "Tavoran-DWH-CR");
  EXPECT_STREQ(items[0].child_value("CHIpage1title"), "Sch\xC3\xBCler erfassen");
  EXPECT_EQ(items[0].child_value("CHIDBPassword"), Password);
  EXPECT_STREQ(doc.document_element().child_value("DefaultReportWriter"), "1");
}

TEST_F(Tavoran, NoEnvironmentFileGivesTheMinimalFileAtTheEnd) {
  // Even without any file, finalization writes one: an empty DefaultAlias and DefaultReportWriter
  // 1, and no Connections element when there are no connections.
  RunProgram();
  pugi::xml_document doc = ParseEnv();
  pugi::xml_node root = doc.document_element();
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"DefaultAlias", "DefaultReportWriter"}));
  EXPECT_STREQ(root.child_value("DefaultAlias"), "");
  EXPECT_STREQ(root.child_value("DefaultReportWriter"), "1");
}

// The connections carry database passwords in clear.
TEST_F(Tavoran, EnvironmentFileIsTheOwnersAlone) {
  // The folder is created in advance, so only the environment file itself is created while the
  // unit runs inside the lambda.
  fs::create_directories(DataFolder());
  ExpectWrittenOwnerOnly(EnvFile(), [] {
    Start();
    unitTavoranFinalization();
  });
}

TEST_F(Tavoran, PathsFileRedirectsTheFolders) {
  struct Case {
    const char* Name;
    std::string PathsXml;
    bool EnvironmentMoved;
    bool OptionsMoved;
  };
  // env and opt are redirect targets that do not exist yet; the environment file appears in env
  // only when the redirect takes effect.
  const std::string env = Dir.file("anderswo");
  const std::string opt = Dir.file("optionen");
  // Entries are found at any depth, with element name and Name attribute matched regardless of
  // case. The first matching entry in document order decides, even when its value is empty. A
  // malformed paths file is ignored as a whole.
  const Case cases[] = {
      {"NestedLowerCaseName",
       "<Paths><Group><Sub><Entry Name=\"tavoranenvironmentfolder\" Value=\"" + env +
           "\"/></Sub></Group></Paths>",
       true, false},
      {"LowerCaseElement",
       "<a><b><entry Name=\"TavoranEnvironmentFolder\" Value=\"" + env +
           "\"/></b><entry Name=\"TAVORANOPTIONSFOLDER\" Value=\"" + opt + "\"/></a>",
       true, true},
      {"FirstInDocumentOrderWins",
       "<a><b><Entry Name=\"TavoranEnvironmentFolder\" Value=\"" + env +
           "\"/></b><Entry Name=\"TavoranEnvironmentFolder\" Value=\"/falsch\"/></a>",
       true, false},
      {"EmptyValueKeepsTheDefault",
       "<a><Entry Name=\"TavoranEnvironmentFolder\" Value=\"\"/><Entry "
       "Name=\"TavoranEnvironmentFolder\" Value=\"/falsch\"/></a>",
       false, false},
      {"MalformedFileIsIgnored", "<a><Entry Name=\"TavoranEnvironmentFolder\" Value=\"/x\">", false,
       false},
  };
  const std::string bin = Dir.file("tavoran-bin");
  fs::create_directories(bin);
  // The paths file is looked up in the program folder taken from the machine-wide BinFolder value,
  // here an absolute folder that exists.
  SetMachineValue(TavoranKey, "BinFolder", bin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(bin + "/Tavoran.paths", Bytes(c.PathsXml.begin(), c.PathsXml.end()));
    Start();
    const TTavoranPaths& p = TavoranPaths();
    EXPECT_EQ(p.ProgramFolder, bin);
    EXPECT_EQ(p.EnvironmentFileName, (c.EnvironmentMoved ? env : DataFolder()) + "/Tavoran.evm");
    EXPECT_EQ(p.OptFileName, (c.OptionsMoved ? opt : DataFolder()) + "/Tavoran.opt");
    // The spelling files stay in the data folder whatever entries the paths file holds.
    EXPECT_EQ(p.SpellDeDeDictFileName, DataFolder() + "/de_DE_frami.dic");
    unitTavoranFinalization();
    // The redirected file only appears on finalization; removing env afterwards lets the next case
    // start without it.
    EXPECT_EQ(fs::exists(env + "/Tavoran.evm"), c.EnvironmentMoved);
    fs::remove_all(env);
  }
}

TEST_F(Tavoran, WithoutInstallationNoPathsFileIsRead) {
  // One planted in the folder the program was started from, and one in a
  // folder a relative program folder would name there, are both ignored.
  const std::string elsewhere = Dir.file("umgeleitet");
  const std::string paths =
      "<a><Entry Name=\"TavoranEnvironmentFolder\" Value=\"" + elsewhere + "\"/></a>";
  const std::string work = Dir.file("arbeitsordner");
  fs::create_directories(work + "/bin");
  for (const std::string& file : {work + "/Tavoran.paths", work + "/bin/Tavoran.paths"})
    WriteAll(file, Bytes(paths.begin(), paths.end()));
  const fs::path oldWorkingFolder = fs::current_path();
  fs::current_path(work);
  // The empty case runs first because it leaves BinFolder unset; once it is set to the relative
  // "bin", nothing here clears it again.
  for (const char* programFolder : {"", "bin"}) {
    SCOPED_TRACE(programFolder);
    if (*programFolder) SetMachineValue(TavoranKey, "BinFolder", programFolder);
    Start();
    // With no BinFolder or only a relative one, no paths file is used, the environment stays in
    // the default data folder and the redirect target is never created.
    EXPECT_EQ(TavoranPaths().PathsFileName, "");
    EXPECT_EQ(TavoranPaths().EnvironmentFileName, EnvFile());
    unitTavoranFinalization();
    EXPECT_FALSE(fs::exists(elsewhere));
  }
  // Only EXPECT checks precede this line, so the working folder is restored for later tests even
  // when a check fails.
  fs::current_path(oldWorkingFolder);
}

TEST_F(Tavoran, DebugModeFromParametersOneFourAndFive) {
  struct Case {
    std::vector<const char*> Args;
    bool Debug;
  };
  // "/Debug" counts as argument 1, 4 or 5 (the program name being 0) but not as 2 or 6.
  // "/DebugAll" at position 5 counts too, while the lower-case and shortened spellings do not.
  const Case cases[] = {
      {{"gradelux"}, false},
      {{"gradelux", "/Debug"}, true},
      {{"gradelux", "datei.mym", "/Debug"}, false},
      {{"gradelux", "a", "b", "c", "/Debug"}, true},
      {{"gradelux", "a", "b", "c", "d", "/DebugAll"}, true},
      {{"gradelux", "a", "b", "c", "d", "e", "/Debug"}, false},
      {{"gradelux", "/debug"}, false},
      {{"gradelux", "/Debu"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.back());
    Start(c.Args);
    EXPECT_EQ(TavoranDebugMode(), c.Debug);
    // Texts are recorded only in debug mode, so the record is empty exactly when debug mode is
    // off.
    EXPECT_EQ(RecordedDebugInfo().empty(), !c.Debug);
    unitTavoranFinalization();
    // Cleared for each case, since the fixture clears only at SetUp and TearDown.
    ClearRecordedDebugInfo();
  }
}

TEST_F(Tavoran, DebugBoxesOfTheLoadingSteps) {
  WriteEnv(
      "<Data><Connections><Items><Item Class=\"TTavoranConnection\" "
      "ID=\"{11111111-2222-3333-4444-555555555555}\"><Alias>Schule</Alias></Item>"
      "</Items></Connections></Data>");
  Start({"gradelux", "/Debug"});
  // The third text lists each connection by index and alias, separated by \n\r pairs, e.g.
  // connection 0 with alias Schule.
  const std::vector<std::string> expected = {
      "Lade EVM-Datei \"" + EnvFile() + "\"", "Lade EVM-Datei vom Stream",
      "After TTavoranEnvironment.Read: \n\rConnection: 0\n\r -Alias: Schule"};
  EXPECT_EQ(RecordedDebugInfo(), expected);
  unitTavoranFinalization();
  ClearRecordedDebugInfo();

  // With the file gone, the unit reports the old format and takes the old-file path, so a missing
  // file is handled like an old-format one.
  fs::remove(EnvFile());
  Start({"gradelux", "/Debug"});
  const std::vector<std::string> noFile = {"Tavoran.EVM liegt noch im alten Format vor",
                                           "Lade alte EVM Datei \"" + EnvFile() + "\""};
  EXPECT_EQ(RecordedDebugInfo(), noFile);

  // The main window's handler gets what was recorded, then every new text.
  std::vector<std::string> shown;
  // Setting a handler flushes everything recorded so far to it, in order, and empties the record.
  SetDebugInfoHandler([&](const std::string& text) { shown.push_back(text); });
  EXPECT_EQ(shown, noFile);
  EXPECT_TRUE(RecordedDebugInfo().empty());
  // Reset so that no handler refers to the captured vector, which lives on this stack frame, after
  // the test.
  SetDebugInfoHandler(nullptr);
}

TEST_F(Tavoran, RegistrySectionsAreBroughtToTheirLayoutVersions) {
  const std::string base = std::string(TavoranKey) + "\\";
  // Opens a section below the product's key under the current user, creating it when missing.
  auto section = [&](const char* name) {
    return TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser, base + name);
  };
  // Schulverwaltung is one layout version behind, Administration is already current, and
  // Medienverwaltung carries a RegVer that is not a number.
  section("Schulverwaltung")->WriteString("RegVer", "1");
  section("Schulverwaltung")->WriteString("Fenster", "alt");
  section("Schulverwaltung\\Raster")->WriteString("Spalten", "alt");
  section("Administration")->WriteString("RegVer", "1");
  section("Administration")->WriteString("Fenster", "bleibt");
  section("Medienverwaltung")->WriteString("RegVer", "keine Zahl");
  section("Medienverwaltung")->WriteString("Fenster", "alt");

  RunProgram();
  struct Expect {
    const char* Section;
    const char* RegVer;
    bool KeptWindow;
  };
  // An outdated section loses Fenster and its subkeys and gets the current RegVer: Schulverwaltung
  // goes from 1 to 2, and the non-numeric RegVer becomes 1. Missing sections are created with
  // RegVer 1, and the current section keeps Fenster.
  const Expect expected[] = {
      {"Schulverwaltung", "2", false},     {"Administration", "1", true},
      {"Medienverwaltung", "1", false},    {"Inventarverwaltung", "1", false},
      {"Haushaltsverwaltung", "1", false},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.Section);
    auto key = TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, base + e.Section);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("RegVer"), e.RegVer);
    EXPECT_EQ(key->ValueExists("Fenster"), e.KeptWindow);
  }
  EXPECT_FALSE(
      TVelquinRegistryKey::KeyExists(TRegistryRoot::CurrentUser, base + "Schulverwaltung\\Raster"));
  // Nothing lands directly below the root.
  EXPECT_FALSE(TVelquinRegistryKey::KeyExists(TRegistryRoot::CurrentUser, "Schulverwaltung"));

  // A second start leaves the sections alone.
  section("Schulverwaltung")->WriteString("Fenster", "neu");
  // After the first run every section is at its layout version, so the new Fenster value survives
  // this run.
  RunProgram();
  EXPECT_EQ(section("Schulverwaltung")->ReadString("Fenster"), "neu");
}

// A file that exists but could not be read completely is never replaced.
TEST_F(Tavoran, UnreadableEnvironmentFileIsLeftUntouched) {
  const Bytes old = OldFileWithTwoConnections();
  struct Case {
    const char* Name;
    Bytes File;
  };
  const std::string xmlStart = "<?xml version=\"1.0\"?><Data><Connections>";
  // Each file cannot be read in full: broken XML, an Item outside Items, an unknown Class, the old
  // file cut after 60 bytes, an old file with an unknown property, and an empty file, which counts
  // as unreadable rather than missing.
  const Case cases[] = {
      {"MalformedXml", Bytes(xmlStart.begin(), xmlStart.end())},
      {"UnexpectedStructure",
       [] {
         const std::string s =
             "<Data><Connections><Item Class=\"TTavoranConnection\"/>"
             "</Connections></Data>";
         return Bytes(s.begin(), s.end());
       }()},
      {"UnknownClass",
       [] {
         const std::string s =
             "<Data><Connections><Items><Item Class=\"TFremd\"/></Items>"
             "</Connections></Data>";
         return Bytes(s.begin(), s.end());
       }()},
      {"TruncatedOldFormat", Bytes(old.begin(), old.begin() + 60)},
      {"OldFormatWithUnknownProperty",
       Cat({{0x01}, Str("DefaultAlias", "x"), Str("Unbekannt", "y"), {0x00}})},
      {"Empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteEnv(c.File);
    // Debug mode is needed so the unit records the message searched for below.
    RunProgram({"gradelux", "/Debug"});
    // Compared byte for byte: finalization must not rewrite the file in any of these cases.
    EXPECT_EQ(ReadAll(EnvFile()), c.File);
    EXPECT_NE(AllDebugText().find("nicht vollständig gelesen"), std::string::npos);
    ClearRecordedDebugInfo();
  }
}

// An open for reading waits for a FIFO's writer: the start must not.
TEST_F(Tavoran, AFifoInTheEnvironmentFilesPlaceNeitherBlocksNorIsReplaced) {
  fs::create_directories(DataFolder());
  // A named pipe sits where Tavoran.evm belongs; since no writer ever opens it, a blocking open
  // for reading would hang here.
  ASSERT_EQ(mkfifo(EnvFile().c_str(), 0644), 0);
  RunProgram({"gradelux", "/Debug"});
  // The pipe is still there, so finalization did not replace it with a regular file, and the load
  // reported an incomplete read.
  EXPECT_TRUE(fs::is_fifo(EnvFile()));
  EXPECT_NE(AllDebugText().find("nicht vollständig gelesen"), std::string::npos);
}

TEST_F(Tavoran, FailedWriteLeavesTheOldFile) {
  std::string xml = "<Data><Connections><Items>";
  // Twenty empty items with distinct GUIDs ending in 10 to 29 keep the planted file near 1.6 KB,
  // below the limit, so only the rewrite runs into it.
  for (int i = 0; i < 20; ++i) {
    xml += "<Item Class=\"TTavoranConnection\" ID=\"{11111111-2222-3333-4444-5555555555" +
           std::to_string(10 + i) + "}\"/>";
  }
  xml += "</Items></Connections></Data>";
  WriteEnv(xml);
  Start();
  ASSERT_EQ(TavoranEnvironment()->Connections().Count(), 20);
  {
    // The limit object lives only inside these braces, so the checks and TearDown run without it.
    TFileSizeLimit limit(4096);  // the full file is far larger
    unitTavoranFinalization();
  }
  EXPECT_EQ(ReadAll(EnvFile()), Bytes(xml.begin(), xml.end()));
  // Counting the folder's entries shows that no temporary or partial file is left beside
  // Tavoran.evm after the failed write.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(DataFolder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(Tavoran, ThePasswordNeverReachesADebugBox) {
  // In the old format, in XML, and in an alias-less damaged file.
  const std::vector<Bytes> files = {
      OldFileWithTwoConnections(),
      [] {
        // The password also fills CHIDBMS, an identifier field, so a debug text reporting that
        // unreadable value would carry it too; the item has no Alias.
        const std::string s =
            "<Data><Connections><Items><Item Class=\"TTavoranConnection\" "
            "ID=\"{11111111-2222-3333-4444-555555555555}\"><CHIDBPassword>" +
            Password + "</CHIDBPassword><CHIDBMS>" + Password +
            "</CHIDBMS></Item></Items></Connections></Data>";
        return Bytes(s.begin(), s.end());
      }(),
  };
  for (const Bytes& file : files) {
    WriteEnv(file);
    RunProgram({"gradelux", "/Debug"});
    // Texts must have been recorded at all, so the search below cannot pass merely because nothing
    // was logged.
    EXPECT_FALSE(RecordedDebugInfo().empty());
    EXPECT_EQ(AllDebugText().find(Password), std::string::npos);
    ClearRecordedDebugInfo();
  }
}

}  // namespace

#pragma once

// The environment of the school-administration product Tavoran: its folders,
// its list of database connections ("Tavoran.evm") and its per-user registry
// sections. Read when the program starts, written back when it ends. The
// program itself uses none of it; it keeps the file in the form the product
// expects.
//
// "CHIDBPassword" is a database password of the product's own file: it is
// kept and written back as it is, and never shown, logged or put into a
// message.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "environment/VelquinDataObjects.h"
#include "persistence/VelquinClasses.h"

enum TTavoranDBMS : uint8_t { mdFirebird, mdMySQL };
enum TTavoranProtocol : uint8_t { mpLocal, mpTCPIP, mpNetBEUI, mpSPX };
enum TTavoranReportWriter : uint8_t { rwAccess, rwCrystalReports };
extern const TEnumInfo TavoranDBMSInfo;
extern const TEnumInfo TavoranProtocolInfo;
extern const TEnumInfo TavoranReportWriterInfo;

// Registry key and sections. The sections lie below the product key
// ("Software\Quennel Software\Tavoran 6\Schulverwaltung", ...), each with its
// layout version.
inline constexpr std::string_view TavoranKey = "Software\\Quennel Software\\Tavoran 6";
struct TTavoranSection {
  std::string_view Name;
  int32_t LayoutVersion;
};
inline constexpr TTavoranSection TavoranSections[] = {
    {"Schulverwaltung", 2},    {"Administration", 1},      {"Medienverwaltung", 1},
    {"Inventarverwaltung", 1}, {"Haushaltsverwaltung", 1},
};

// The fields of a database connection with their defaults, in the order of
// the product's file. Texts are Windows-1252. Both connection classes hold
// them; the old binary format lacks "CHIConfigFolder" and the four
// dictionary files, and gives "OptFileName" a value of its own.
struct TTavoranConnectionFields {
  std::string Alias = "Tavoran";
  std::string CHIConfigFolder;
  TTavoranDBMS CHIDBMS = mdFirebird;
  std::string CHIDBFileName;
  std::string CHIDBPath;
  std::string CHIDBPassword;
  TTavoranProtocol CHIDBProtocol = mpLocal;
  std::string CHIDBServer = "localhost";
  std::string CHIDBUsername;
  bool CHIStandalone = false;
  bool CHIShowSchueler = true;
  bool CHISchuelerCompact = false;
  bool CHIShowSorgebe = true;
  bool CHISorgebeCompact = false;
  bool CHIShowAusbildung = false;
  bool CHIAusbildungCompact = false;
  std::string CHISitetitle = "Bewerberanmeldung";
  std::string CHIFormtitle = "Anmeldung zum Besuch der Schule";
  std::string CHIpage1title = "Sch\xFCler erfassen";
  std::string CHIpage2title = "Sorgeberechtigte erfassen";
  std::string CHIpage3title = "Ausbildung erfassen";
  std::string CHIminGebjahr;
  std::string CHImaxGebjahr;
  std::string CHIminZBSAbschlussJahr;
  std::string CHImaxZBSAbschlussJahr;
  std::string CHIminDBSAbschlussJahr;
  std::string CHImaxDBSAbschlussJahr;
  std::string CHIConfigSavePath;
  std::string DocumentsFolder;
  std::string DWHFileName;
  std::string DWHODBCDataSource = "Tavoran-DWH-CR";
  std::string FileName;
  std::string ODBCDataSource = "Tavoran-CR";
  std::string OptFileName;
  TTavoranProtocol Protocol = mpLocal;
  std::string ImportFolder;
  bool NoUpdate = false;
  std::string ReportsFolder;
  std::string ScriptFolder;
  std::string Server;
  std::string TemplatesFolder;
  std::string SpellDeDeDictFileName;
  std::string SpellDeDeGramFileName;
  std::string SpellUserDictFileName;
  std::string SpellUserGramFileName;

 protected:
  // The birth-year and leaving-year ranges around this year, as a new
  // connection of the product starts with.
  void SetYearRanges();
};

// One database connection.
class TTavoranConnection : public TVelquinDataObject, public TTavoranConnectionFields {
  VELQUIN_DATA_CLASS(TTavoranConnection)
 public:
  TTavoranConnection(TVelquinDataObjectContext* context, TVelquinObject* owner);
  TTavoranConnection(TVelquinDataObjectContext* context, TVelquinObject* owner, const TGuid& id);

  // Every field, with its current value as default.
  void ReadFrom(TVelquinDataObjectReader& reader) override;
  // Every field in the order of the product's file.
  void WriteTo(TVelquinDataObjectWriter& writer) override;
  void Assign(const TVelquinObject* source) override;

 private:
  void SetCreationValues();
};

// The connections; owns them and takes nothing else.
class TTavoranConnections : public TVelquinDataObjectList {
 public:
  explicit TTavoranConnections(TVelquinDataObjectContext* context, TVelquinObject* owner = nullptr)
      : TVelquinDataObjectList(context, true, owner) {}
  TTavoranConnection* Items(int32_t index) const {
    return static_cast<TTavoranConnection*>(TVelquinDataObjectList::Items(index));
  }
  bool Accepts(const TVelquinDataObject* object) const override;
};

class TTavoranEnvironment : public TVelquinOwnedObject {
 public:
  TTavoranEnvironment();
  ~TTavoranEnvironment() override;

  TVelquinDataObjectContext& Context() { return *Context_; }
  TTavoranConnections& Connections() { return *Connections_; }
  std::string DefaultAlias;
  TTavoranReportWriter DefaultReportWriter = rwCrystalReports;

 private:
  // The context outlives the list whose objects live in it.
  std::unique_ptr<TVelquinDataObjectContext> Context_;
  TVelquinOwned<TTavoranConnections> Connections_;
};

// The connection of the old binary format, its fields published by name.
class TOldTavoranConnection : public TVelquinPersistent, public TTavoranConnectionFields {
  VELQUIN_CLASS(TOldTavoranConnection)
 public:
  TOldTavoranConnection();

  // Always the product's options file; what is assigned is kept but unused.
  std::string GetOptFileName() const;
  void SetOptFileName(std::string value) { OptFileName = std::move(value); }
};

class TOldTavoranEnvironment : public TVelquinPersistent {
  VELQUIN_CLASS(TOldTavoranEnvironment)
 public:
  // Reads the file in the old format; every failure is swallowed, leaving
  // what was read. Complete() tells whether the whole list was read.
  void LoadFromFile(const std::string& path);
  void LoadFromBytes(std::span<const uint8_t> bytes);
  bool Complete() const { return Complete_; }

  std::vector<TVelquinOwned<TOldTavoranConnection>> Connections;
  std::string DefaultAlias;
  TTavoranReportWriter DefaultReportWriter = rwCrystalReports;

 private:
  bool Complete_ = false;
};

// ---- The module ----------------------------------------------------------------

// Module start: debug mode from argv[1], argv[4] and argv[5]; the folders;
// the environment read (or converted from the old format); the registry
// sections brought to their layout versions. Never raises.
void unitTavoranInitialization(int argc, const char* const* argv);
// Module end: writes the environment back (when it may, see
// SaveEnvironment) and frees it. Never raises.
void unitTavoranFinalization();

// Diagnostic boxes of debug mode (UTF-8). Until a handler is set the texts
// are recorded; setting one hands it the recorded texts first, in order.
using TDebugInfoHandler = std::function<void(const std::string&)>;
void SetDebugInfoHandler(TDebugInfoHandler handler);
const std::vector<std::string>& RecordedDebugInfo();
void ClearRecordedDebugInfo();

// The module's values, set at module start and cleared at its end.
struct TTavoranPaths {
  std::string ProgramFolder;
  std::string DataFolder;
  std::string EnvironmentFolder;
  std::string OptionsFolder;
  // "" when the program folder is not known (or not absolute).
  std::string PathsFileName;
  std::string EnvironmentFileName;
  std::string OptFileName;
  std::string SpellDeDeDictFileName;
  std::string SpellDeDeGramFileName;
  std::string SpellUserDictFileName;
  std::string SpellUserGramFileName;
};
const TTavoranPaths& TavoranPaths();
bool TavoranDebugMode();
bool TavoranNewFormatLoaded();
// nullptr outside the module's run.
TTavoranEnvironment* TavoranEnvironment();
TOldTavoranEnvironment* OldTavoranEnvironment();

// The steps of the module, for the module itself and for tests.
void LoadEnvironment();
void ConvertOldEnvironment();
// Writes only when no environment file existed at module start or one of the
// two formats was read completely, so that a file that could not be read is
// never replaced by a partial list. Writes safely (temporary file, flushed,
// renamed); every failure is swallowed and leaves the old file as it was.
void SaveEnvironment();

/*
 * Locates the product's data folders, loads its connection environment from the .evm file at
 * start-up and writes it back at shut-down. All module state lives in one function-local
 * TModuleState that unitTavoranInitialization resets and fills and unitTavoranFinalization saves
 * and clears, so the getters are meaningful only between those two calls. A single field table
 * describes every connection property and drives the XML reading and writing of
 * TTavoranConnection, copying between connections and the class description of the older binary
 * format. When the new format cannot be read, the same file is read as the old format and
 * converted; a file that neither format read completely is not overwritten.
 */
#include "environment/unitTavoran.h"

#include <QDate>
#include <fstream>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinComponentStream.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinRegistry.h"
#include "util/VelquinSafeWrite.h"
#include "util/VelquinStrUtils.h"
#include "util/VelquinSysInfo.h"

// Name lists used by the old format's enumeration properties: CHIDBMS, both protocol fields and
// DefaultReportWriter.
const TEnumInfo TavoranDBMSInfo{{"mdFirebird", "mdMySQL"}};
const TEnumInfo TavoranProtocolInfo{{"mpLocal", "mpTCPIP", "mpNetBEUI", "mpSPX"}};
const TEnumInfo TavoranReportWriterInfo{{"rwAccess", "rwCrystalReports"}};

namespace {
constexpr std::string_view TavoranDataFolderName = "Quennel Software/Tavoran 6";
constexpr std::string_view EnvironmentFolderEntry = "TavoranEnvironmentFolder";
constexpr std::string_view OptionsFolderEntry = "TavoranOptionsFolder";
// Files from outside are read only up to this size; more is damage.
constexpr std::streamsize MaxFileSize = 16 * 1024 * 1024;

// EnvironmentFileExisted and NewFormatLoaded decide, together with the old environment's
// completeness, whether SaveEnvironment may write.
struct TModuleState {
  bool DebugMode = false;
  TTavoranPaths Paths;
  bool NewFormatLoaded = false;
  bool EnvironmentFileExisted = false;
  TVelquinOwned<TTavoranEnvironment> Environment;
  TVelquinOwned<TOldTavoranEnvironment> OldEnvironment;
};

// Created on first use and shared by every function here.
TModuleState& State() {
  static TModuleState state;
  return state;
}

// Debug text goes to Handler when one is set; until then it accumulates in Recorded for a later
// handler or for RecordedDebugInfo.
struct TDebugChannel {
  TDebugInfoHandler Handler;
  std::vector<std::string> Recorded;
};

TDebugChannel& DebugChannel() {
  static TDebugChannel channel;
  return channel;
}

void ShowDebugInfo(const std::string& text) {
  TDebugChannel& channel = DebugChannel();
  if (channel.Handler) {
    channel.Handler(text);
  } else {
    channel.Recorded.push_back(text);
  }
}

void Debug(const std::string& text) {
  if (State().DebugMode) ShowDebugInfo(text);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Paths are UTF-8 on this system; the connection's fields hold Windows-1252.
std::string PathToText(const std::string& path) {
  // When the path has characters Windows-1252 cannot hold, the UTF-8 path is kept unchanged rather
  // than lost.
  std::optional<std::string> text = Utf8ToCp1252(path);
  return text ? *text : path;
}

// The offset is added to the current calendar year, so YearText(-15) gives the year fifteen years
// before now as decimal text.
std::string YearText(int offset) { return std::to_string(QDate::currentDate().year() + offset); }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // Opened the way the product's files are opened, so that a writer holding
  // it exclusively keeps us out.
  TVelquinFileStream stream(path, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
  const int64_t size = stream.GetSize();
  // A 20 MiB file exceeds the 16 MiB limit and throws before any buffer is allocated; a negative
  // size yields an empty buffer.
  if (size > MaxFileSize) throw EVelquinStreamReaderError("Die Datei ist zu groß.");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), size);
  // The buffer is cut to what Read delivered, so a file that shrank meanwhile yields only its real
  // bytes.
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return bytes;
}

// The "Value" of the first "Entry" in depth-first document order whose
// "Name" is the name asked for; nothing when there is none.
std::optional<std::string> FindPathEntry(const pugi::xml_document& document,
                                         std::string_view name) {
  // Walked without recursion: the file's depth is not ours to trust.
  pugi::xml_node node = document.first_child();
  // Pre-order walk: descend to the first child if there is one, otherwise climb until a node has a
  // next sibling; climbing past the document node, which has neither, ends the loop. For
  // <a><Entry/></a><b/> the order is a, Entry, b.
  while (node) {
    if (node.type() == pugi::node_element && SameTextAscii(node.name(), "Entry") &&
        SameTextAscii(node.attribute("Name").value(), name)) {
      return std::string(node.attribute("Value").value());
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return std::nullopt;
}

void ReadPathsFile(TTavoranPaths& paths) {
  if (!TVelquinFileSystem::Exists(paths.PathsFileName) ||
      TVelquinFileSystem::IsDirectory(paths.PathsFileName)) {
    return;
  }
  pugi::xml_document document;
  try {
    const std::vector<uint8_t> bytes = ReadFileBytes(paths.PathsFileName);
    if (!document.load_buffer(bytes.data(), bytes.size())) return;
  } catch (const std::exception&) {
    // An unreadable or malformed paths file is ignored: the defaults stay.
    return;
  }
  // Only these two folders can be redirected; an entry that is missing or has an empty Value
  // leaves the DataFolder default in place.
  for (auto [entry, folder] : {std::pair{EnvironmentFolderEntry, &paths.EnvironmentFolder},
                               std::pair{OptionsFolderEntry, &paths.OptionsFolder}}) {
    std::optional<std::string> value = FindPathEntry(document, entry);
    if (value && !value->empty()) *folder = *value;
  }
}

void BuildPaths(TTavoranPaths& p) {
  try {
    // The registry's BinFolder says where the product is installed; a missing or unreadable value
    // leaves ProgramFolder empty, which skips the paths file below.
    p.ProgramFolder =
        TVelquinRegistryKey::ReadKeyString(TRegistryRoot::LocalMachine, TavoranKey, "BinFolder");
  } catch (const std::exception&) {
    p.ProgramFolder.clear();  // an unreadable store counts as no installation
  }
  p.DataFolder =
      TVelquinFilePath::Combine(VelquinSystemInfo().CommonAppDataFolder(), TavoranDataFolderName);
  p.EnvironmentFolder = p.DataFolder;
  p.OptionsFolder = p.DataFolder;
  // Only the installation's own folder may redirect the environment: without
  // it the bare name would be looked for wherever the program was started.
  if (TVelquinFilePath::HasRoot(p.ProgramFolder)) {
    p.PathsFileName = TVelquinFilePath::Combine(p.ProgramFolder, "Tavoran.paths");
    ReadPathsFile(p);
  } else {
    p.PathsFileName.clear();
  }
  // File names are derived only after ReadPathsFile, so a redirected folder moves the .evm and
  // .opt files, while the spell files always stay in DataFolder.
  p.EnvironmentFileName = TVelquinFilePath::Combine(p.EnvironmentFolder, "Tavoran.evm");
  p.OptFileName = TVelquinFilePath::Combine(p.OptionsFolder, "Tavoran.opt");
  p.SpellDeDeDictFileName = TVelquinFilePath::Combine(p.DataFolder, "de_DE_frami.dic");
  p.SpellDeDeGramFileName = TVelquinFilePath::Combine(p.DataFolder, "de_DE_frami.aff");
  p.SpellUserDictFileName = TVelquinFilePath::Combine(p.DataFolder, "User.dic");
  p.SpellUserGramFileName = TVelquinFilePath::Combine(p.DataFolder, "User.aff");
}

// Brings each per-user registry section to its layout version: a section whose RegVer differs, or
// is missing and so reads 0, is erased and recreated holding only the current version. With stored
// 3 and LayoutVersion 4 the section is wiped and RegVer becomes "4"; with 4 it is left alone.
void CheckRegistrySections() {
  try {
    TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser, TavoranKey);
  } catch (const std::exception&) {
    return;  // nothing of the program depends on the product's sections
  }
  for (const TTavoranSection& section : TavoranSections) {
    // Appended step by step: gcc 12 warns falsely (array-bounds) about
    // operator+ on a temporary here.
    std::string path(TavoranKey);
    path += '\\';
    path += section.Name;
    try {
      auto key = TVelquinRegistryKey::OpenReadOnly(TRegistryRoot::CurrentUser, path);
      const int32_t stored = key ? key->ReadInteger("RegVer", 0) : 0;
      if (stored == section.LayoutVersion) continue;
      TVelquinRegistryKey::EraseKey(TRegistryRoot::CurrentUser, path);
      TVelquinRegistryKey::OpenOrCreate(TRegistryRoot::CurrentUser, path)
          ->WriteString("RegVer", std::to_string(section.LayoutVersion));
    } catch (const std::exception&) {
      // A store that cannot be written leaves the section as it is.
    }
  }
}
}  // namespace

// ---- Connections -------------------------------------------------------------------

void TTavoranConnectionFields::SetYearRanges() {
  // Each range runs from fifteen to five years before the current year, recomputed whenever a
  // connection is created.
  CHIminGebjahr = YearText(-15);
  CHImaxGebjahr = YearText(-5);
  CHIminZBSAbschlussJahr = YearText(-15);
  CHImaxZBSAbschlussJahr = YearText(-5);
  CHIminDBSAbschlussJahr = YearText(-15);
  CHImaxDBSAbschlussJahr = YearText(-5);
}

const TVelquinDataClass& TTavoranConnection::StaticDataClass() {
  // Built once on first use; unitTavoranInitialization registers it before LoadEnvironment reads
  // the file.
  static const TVelquinDataClass cls = MakeDataClass<TTavoranConnection>("TTavoranConnection");
  return cls;
}

TTavoranConnection::TTavoranConnection(TVelquinDataObjectContext* context, TVelquinObject* owner)
    : TVelquinDataObject(context, owner) {
  SetCreationValues();
}

TTavoranConnection::TTavoranConnection(TVelquinDataObjectContext* context, TVelquinObject* owner,
                                       const TGuid& id)
    : TVelquinDataObject(context, owner, id) {
  SetCreationValues();
}

// Defaults for a new connection: the year ranges and the file names from BuildPaths as
// Windows-1252 text. ReadFrom and ConvertOldEnvironment overwrite only what their source holds, so
// these stay otherwise; a connection created before BuildPaths ran takes the empty default paths.
void TTavoranConnection::SetCreationValues() {
  SetYearRanges();
  const TTavoranPaths& p = State().Paths;
  OptFileName = PathToText(p.OptFileName);
  SpellDeDeDictFileName = PathToText(p.SpellDeDeDictFileName);
  SpellDeDeGramFileName = PathToText(p.SpellDeDeGramFileName);
  SpellUserDictFileName = PathToText(p.SpellUserDictFileName);
  SpellUserGramFileName = PathToText(p.SpellUserGramFileName);
}

// One table drives reading, writing and copying of both formats, so they
// cannot drift apart; its order is the order of the file.
namespace {
enum class TFieldKind { Text, Ordinal, Boolean };
// What the old binary format makes of a field.
enum class TOldForm { Published, Absent, OptionsFile };
// One row per connection property: Kind decides which of Text, Boolean or the ordinal accessors is
// filled while the others stay null, and Old says whether the old format stores it as a plain
// property, as the options-file property or not at all.
struct TConnectionField {
  const char* Name;
  TFieldKind Kind;
  TOldForm Old = TOldForm::Published;
  std::string TTavoranConnectionFields::*Text = nullptr;
  bool TTavoranConnectionFields::*Boolean = nullptr;
  // Enumerations, as the 8-bit numbers the file holds.
  const TEnumInfo* Enum = nullptr;
  uint8_t (*GetOrdinal)(const TTavoranConnectionFields&) = nullptr;
  void (*SetOrdinal)(TTavoranConnectionFields&, uint8_t) = nullptr;
};

using TFields = TTavoranConnectionFields;

TConnectionField Text(const char* name, std::string TFields::*m,
                      TOldForm old = TOldForm::Published) {
  return {name, TFieldKind::Text, old, m, nullptr, nullptr, nullptr, nullptr};
}
// The enumeration type E is taken from the member itself, so one template serves each enum field;
// the stored byte is the enumerator's value cast to uint8_t and cast back when set.
template <auto Member>
TConnectionField Ordinal(const char* name, const TEnumInfo& info) {
  using E = std::remove_reference_t<decltype(std::declval<TFields&>().*Member)>;
  return {name,
          TFieldKind::Ordinal,
          TOldForm::Published,
          nullptr,
          nullptr,
          &info,
          [](const TFields& c) { return static_cast<uint8_t>(c.*Member); },
          [](TFields& c, uint8_t v) { c.*Member = static_cast<E>(v); }};
}
TConnectionField Boolean(const char* name, bool TFields::*m) {
  return {name, TFieldKind::Boolean, TOldForm::Published, nullptr, m, nullptr, nullptr, nullptr};
}

const std::vector<TConnectionField>& ConnectionFields() {
  using C = TFields;
  // Built once; a row's position fixes its place in both the XML file and the old class
  // description, so inserting a row changes the written order.
  static const std::vector<TConnectionField> fields = {
      Text("Alias", &C::Alias),
      Text("CHIConfigFolder", &C::CHIConfigFolder, TOldForm::Absent),
      Ordinal<&C::CHIDBMS>("CHIDBMS", TavoranDBMSInfo),
      Text("CHIDBFileName", &C::CHIDBFileName),
      Text("CHIDBPath", &C::CHIDBPath),
      Text("CHIDBPassword", &C::CHIDBPassword),
      Ordinal<&C::CHIDBProtocol>("CHIDBProtocol", TavoranProtocolInfo),
      Text("CHIDBServer", &C::CHIDBServer),
      Text("CHIDBUsername", &C::CHIDBUsername),
      Boolean("CHIStandalone", &C::CHIStandalone),
      Boolean("CHIShowSchueler", &C::CHIShowSchueler),
      Boolean("CHISchuelerCompact", &C::CHISchuelerCompact),
      Boolean("CHIShowSorgebe", &C::CHIShowSorgebe),
      Boolean("CHISorgebeCompact", &C::CHISorgebeCompact),
      Boolean("CHIShowAusbildung", &C::CHIShowAusbildung),
      Boolean("CHIAusbildungCompact", &C::CHIAusbildungCompact),
      Text("CHISitetitle", &C::CHISitetitle),
      Text("CHIFormtitle", &C::CHIFormtitle),
      Text("CHIpage1title", &C::CHIpage1title),
      Text("CHIpage2title", &C::CHIpage2title),
      Text("CHIpage3title", &C::CHIpage3title),
      Text("CHIminGebjahr", &C::CHIminGebjahr),
      Text("CHImaxGebjahr", &C::CHImaxGebjahr),
      Text("CHIminZBSAbschlussJahr", &C::CHIminZBSAbschlussJahr),
      Text("CHImaxZBSAbschlussJahr", &C::CHImaxZBSAbschlussJahr),
      Text("CHIminDBSAbschlussJahr", &C::CHIminDBSAbschlussJahr),
      Text("CHImaxDBSAbschlussJahr", &C::CHImaxDBSAbschlussJahr),
      Text("CHIConfigSavePath", &C::CHIConfigSavePath),
      Text("DocumentsFolder", &C::DocumentsFolder),
      Text("DWHFileName", &C::DWHFileName),
      Text("DWHODBCDataSource", &C::DWHODBCDataSource),
      Text("FileName", &C::FileName),
      Text("ODBCDataSource", &C::ODBCDataSource),
      Text("OptFileName", &C::OptFileName, TOldForm::OptionsFile),
      Ordinal<&C::Protocol>("Protocol", TavoranProtocolInfo),
      Text("ImportFolder", &C::ImportFolder),
      Boolean("NoUpdate", &C::NoUpdate),
      Text("ReportsFolder", &C::ReportsFolder),
      Text("ScriptFolder", &C::ScriptFolder),
      Text("Server", &C::Server),
      Text("TemplatesFolder", &C::TemplatesFolder),
      Text("SpellDeDeDictFileName", &C::SpellDeDeDictFileName, TOldForm::Absent),
      Text("SpellDeDeGramFileName", &C::SpellDeDeGramFileName, TOldForm::Absent),
      Text("SpellUserDictFileName", &C::SpellUserDictFileName, TOldForm::Absent),
      Text("SpellUserGramFileName", &C::SpellUserGramFileName, TOldForm::Absent),
  };
  return fields;
}

// Copies one property whatever its kind; ordinals pass through the byte accessors, which also
// convert the enumeration type.
void CopyField(const TConnectionField& f, const TFields& from, TFields& to) {
  switch (f.Kind) {
    case TFieldKind::Text:
      to.*f.Text = from.*f.Text;
      break;
    case TFieldKind::Ordinal:
      f.SetOrdinal(to, f.GetOrdinal(from));
      break;
    case TFieldKind::Boolean:
      to.*f.Boolean = from.*f.Boolean;
      break;
  }
}
}  // namespace

void TTavoranConnection::ReadFrom(TVelquinDataObjectReader& reader) {
  for (const TConnectionField& f : ConnectionFields()) {
    switch (f.Kind) {
      case TFieldKind::Text:
        // Each read passes the current value as default, so a name missing from the file keeps the
        // value SetCreationValues gave.
        this->*f.Text = reader.ReadString(f.Name, this->*f.Text);
        break;
      case TFieldKind::Ordinal:
        f.SetOrdinal(*this, reader.ReadByte(f.Name, f.GetOrdinal(*this)));
        break;
      case TFieldKind::Boolean:
        this->*f.Boolean = reader.ReadBoolean(f.Name, this->*f.Boolean);
        break;
    }
  }
}

void TTavoranConnection::WriteTo(TVelquinDataObjectWriter& writer) {
  for (const TConnectionField& f : ConnectionFields()) {
    switch (f.Kind) {
      case TFieldKind::Text:
        writer.WriteString(f.Name, this->*f.Text);
        break;
      case TFieldKind::Ordinal:
        writer.WriteByte(f.Name, f.GetOrdinal(*this));
        break;
      case TFieldKind::Boolean:
        writer.WriteBoolean(f.Name, this->*f.Boolean);
        break;
    }
  }
}

void TTavoranConnection::Assign(const TVelquinObject* source) {
  const auto* other = dynamic_cast<const TTavoranConnection*>(source);
  // A source of another class falls back to the base assignment; for a connection only the table's
  // fields are copied.
  if (!other) {
    TVelquinDataObject::Assign(source);
    return;
  }
  for (const TConnectionField& f : ConnectionFields()) CopyField(f, *other, *this);
}

bool TTavoranConnections::Accepts(const TVelquinDataObject* object) const {
  return dynamic_cast<const TTavoranConnection*>(object) != nullptr;
}

TTavoranEnvironment::TTavoranEnvironment()
    : Context_(std::make_unique<TVelquinDataObjectContext>()),
      Connections_(new TTavoranConnections(Context_.get(), this)) {}

// Connections_ is released in the body, so its items are gone while Context_, which they were
// created with, still exists.
TTavoranEnvironment::~TTavoranEnvironment() { Connections_.reset(); }

// ---- The old format ---------------------------------------------------------------

const TVelquinClass& TOldTavoranConnection::StaticClass() {
  using C = TOldTavoranConnection;
  // The old class description is derived from the same table: Absent rows are skipped, the
  // OptFileName row becomes a string property served by GetOptFileName and SetOptFileName, and
  // enumerations become unsigned-byte properties with their name lists.
  static const TVelquinClass cls = [] {
    TVelquinClassBuilder<C> builder("TOldTavoranConnection", &TVelquinPersistent::StaticClass());
    for (const TConnectionField& f : ConnectionFields()) {
      if (f.Old == TOldForm::Absent) continue;
      TPropInfo prop;
      prop.Name = f.Name;
      if (f.Old == TOldForm::OptionsFile) {
        prop.Kind = TTypeKind::tkLString;
        prop.GetStr = [](const TVelquinObject& o) {
          return static_cast<const C&>(o).GetOptFileName();
        };
        prop.SetStr = [](TVelquinObject& o, std::string v) {
          static_cast<C&>(o).SetOptFileName(std::move(v));
        };
        builder.Custom(std::move(prop));
        continue;
      }
      switch (f.Kind) {
        case TFieldKind::Text:
          builder.String(f.Name, f.Text);
          break;
        case TFieldKind::Boolean:
          builder.Bool(f.Name, f.Boolean);
          break;
        case TFieldKind::Ordinal:
          prop.Kind = TTypeKind::tkEnumeration;
          prop.OrdType = TOrdType::otUByte;
          prop.EnumInfo = f.Enum;
          prop.GetOrd = [get = f.GetOrdinal](const TVelquinObject& o) {
            return int32_t{get(static_cast<const C&>(o))};
          };
          prop.SetOrd = [set = f.SetOrdinal](TVelquinObject& o, int32_t v) {
            set(static_cast<C&>(o), static_cast<uint8_t>(v));
          };
          builder.Custom(std::move(prop));
          break;
      }
    }
    return builder.Build();
  }();
  return cls;
}
VELQUIN_CLASS_IMPL(TOldTavoranConnection)

TOldTavoranConnection::TOldTavoranConnection() { SetYearRanges(); }

std::string TOldTavoranConnection::GetOptFileName() const {
  // The old format's OptFileName reports the current installation's options file rather than a
  // stored value.
  return PathToText(State().Paths.OptFileName);
}

const TVelquinClass& TOldTavoranEnvironment::StaticClass() {
  using C = TOldTavoranEnvironment;
  static const TVelquinClass cls = [] {
    // A collection: read through its own encoding, never through a setter.
    TPropInfo connections;
    connections.Name = "Connections";
    connections.Kind = TTypeKind::tkClass;
    // GetObject yields no object, so the generic reader cannot fill Connections; LoadFromBytes
    // handles that property in its own callback.
    connections.GetObject = [](const TVelquinObject&) -> TVelquinObject* { return nullptr; };
    return TVelquinClassBuilder<C>("TOldTavoranEnvironment", &TVelquinPersistent::StaticClass())
        .Custom(std::move(connections))
        .String("DefaultAlias", &C::DefaultAlias)
        .Enum("DefaultReportWriter", &C::DefaultReportWriter, TavoranReportWriterInfo)
        .Build();
  }();
  return cls;
}
VELQUIN_CLASS_IMPL(TOldTavoranEnvironment)

void TOldTavoranEnvironment::LoadFromBytes(std::span<const uint8_t> bytes) {
  // Complete_ becomes true only when the whole stream was read without an exception;
  // SaveEnvironment relies on it.
  Complete_ = false;
  try {
    TComponentReader reader(bytes);
    reader.ReadListBegin();
    ReadComponentProperties(reader, *this, [this](const TPropInfo& prop, TComponentReader& r) {
      if (prop.Name != "Connections") return false;
      // Each item joins the list before its properties are read, so that a
      // damaged item keeps what it read, as everything else does.
      Connections.clear();
      r.ReadCollectionBegin();
      while (!r.EndOfList()) {
        const TComponentValueTag tag = r.NextValue();
        // An item may carry an integer order number before its properties; it is consumed so the
        // property list that follows starts at the right place.
        if (tag == TComponentValueTag::vaInt8 || tag == TComponentValueTag::vaInt16 ||
            tag == TComponentValueTag::vaInt32) {
          r.ReadInteger();  // the item's order number, which nothing uses
        }
        Connections.emplace_back(new TOldTavoranConnection);
        r.ReadListBegin();
        ReadComponentProperties(r, *Connections.back());
      }
      r.ReadListEnd();
      return true;
    });
    Complete_ = true;
  } catch (const std::exception&) {
    // What was read stays.
  }
}

void TOldTavoranEnvironment::LoadFromFile(const std::string& path) {
  // Reset here as well, because ReadFileBytes can throw before LoadFromBytes runs, for a missing
  // file or one over 16 MiB.
  Complete_ = false;
  try {
    LoadFromBytes(ReadFileBytes(path));
  } catch (const std::exception&) {
  }
}

// ---- The module -------------------------------------------------------------------

void SetDebugInfoHandler(TDebugInfoHandler handler) {
  TDebugChannel& channel = DebugChannel();
  channel.Handler = std::move(handler);
  // A non-empty handler receives every recorded text in order; Recorded is swapped out first, so
  // texts already handed over are not replayed again.
  if (!channel.Handler) return;
  std::vector<std::string> pending;
  pending.swap(channel.Recorded);
  for (const std::string& text : pending) channel.Handler(text);
}

const std::vector<std::string>& RecordedDebugInfo() { return DebugChannel().Recorded; }

void ClearRecordedDebugInfo() { DebugChannel().Recorded.clear(); }

const TTavoranPaths& TavoranPaths() { return State().Paths; }
bool TavoranDebugMode() { return State().DebugMode; }
bool TavoranNewFormatLoaded() { return State().NewFormatLoaded; }
TTavoranEnvironment* TavoranEnvironment() { return State().Environment.get(); }
TOldTavoranEnvironment* OldTavoranEnvironment() { return State().OldEnvironment.get(); }

void LoadEnvironment() {
  TModuleState& s = State();
  const std::string& path = s.Paths.EnvironmentFileName;
  // Without a file NewFormatLoaded stays false, so initialization tries the old format, whose read
  // of the missing file leaves Complete false.
  if (!TVelquinFileSystem::Exists(path)) return;
  TTavoranEnvironment& environment = *s.Environment;
  try {
    // Cleared first; when reading fails midway, the connections read so far stay and
    // NewFormatLoaded remains false.
    environment.Connections().Clear();
    Debug("Lade EVM-Datei " + Quoted(path));
    TVelquinFileStream stream(path, VelquinShareMode::OthersRead, VelquinOpenMode::Read);
    Debug("Lade EVM-Datei vom Stream");
    TVelquinDataObjectXMLReader reader(&environment.Context(), nullptr, nullptr, 0, stream);
    reader.ReadObjectList("Connections", environment.Connections());
    environment.DefaultAlias = reader.ReadString("DefaultAlias", environment.DefaultAlias);
    environment.DefaultReportWriter = static_cast<TTavoranReportWriter>(
        reader.ReadByte("DefaultReportWriter", environment.DefaultReportWriter));
    for (int32_t i = 0; i < environment.Connections().Count(); ++i) {
      Debug("After TTavoranEnvironment.Read: \n\rConnection: " + std::to_string(i) +
            "\n\r -Alias: " + Cp1252ToUtf8(environment.Connections().Items(i)->Alias));
    }
    // Set only after every value was read; any exception leaves it false and initialization falls
    // back to the old format.
    s.NewFormatLoaded = true;
  } catch (const std::exception&) {
    // The error's own text is not shown: it may quote the file's content.
    Debug("EVM-Datei " + Quoted(path) + " existiert nicht.");
  }
}

void ConvertOldEnvironment() {
  TModuleState& s = State();
  if (!s.Environment || !s.OldEnvironment) return;
  TTavoranEnvironment& environment = *s.Environment;
  const TOldTavoranEnvironment& old = *s.OldEnvironment;
  for (const auto& source : old.Connections) {
    // Each new connection starts with its creation defaults; only Published fields come from the
    // old item, so CHIConfigFolder, the spell file names and OptFileName keep the new defaults.
    auto* connection = new TTavoranConnection(&environment.Context(), nullptr);
    environment.Connections().Add(connection);
    // What the old format holds; the rest keeps the new connection's values.
    for (const TConnectionField& f : ConnectionFields()) {
      if (f.Old == TOldForm::Published) CopyField(f, *source, *connection);
    }
  }
  environment.DefaultAlias = old.DefaultAlias;
  environment.DefaultReportWriter = old.DefaultReportWriter;
}

void SaveEnvironment() {
  TModuleState& s = State();
  if (!s.Environment) return;
  // Writing is refused only when a file existed and neither format read it completely; a missing
  // file or a fully read old one is written. A damaged file is thus kept rather than replaced by
  // partial data.
  const bool oldFormatRead = s.OldEnvironment && s.OldEnvironment->Complete();
  if (s.EnvironmentFileExisted && !s.NewFormatLoaded && !oldFormatRead) return;
  try {
    const std::string& path = s.Paths.EnvironmentFileName;
    const std::string folder = TVelquinFilePath::ExtractDirectory(path);
    // Created here because WriteFileReplacing does not create the folder.
    if (!folder.empty()) TVelquinFileSystem::CreatePath(folder);
    TVelquinMemoryStream memory;
    TTavoranEnvironment& environment = *s.Environment;
    {
      // The writer lives in its own block so it is destroyed, after Flush, before the memory
      // stream's bytes are taken.
      TVelquinDataObjectXMLWriter writer(&environment.Context(), 0, memory);
      writer.WriteObjectList("Connections", environment.Connections());
      writer.WriteString("DefaultAlias", environment.DefaultAlias);
      writer.WriteByte("DefaultReportWriter", environment.DefaultReportWriter);
      writer.Flush();
    }
    // The connections carry database passwords in clear (the format wants
    // them so): only the owner may read the file.
    WriteFileReplacing(path, memory.Data(), TVelquinFileModes::OwnerOnly);
  } catch (const std::exception&) {
    // Swallowed, and nothing is shown; the old file stays as it was.
  }
}

void unitTavoranInitialization(int argc, const char* const* argv) {
  TModuleState& s = State();
  // Starting from a fresh state makes a second initialization begin like the first.
  s = TModuleState{};
  try {
    // Only arguments 1, 4 and 5 are inspected; any of them starting with /Debug, such as
    // /DebugFull, turns debug output on.
    for (int index : {1, 4, 5}) {
      if (index < argc && argv[index] && std::string_view(argv[index]).starts_with("/Debug")) {
        s.DebugMode = true;
      }
    }
    // Registered before LoadEnvironment reads the file.
    VelquinDataClassRegistry().RegisterClass(TTavoranConnection::StaticDataClass());
    BuildPaths(s.Paths);

    // Recorded before anything is loaded or saved; SaveEnvironment uses it to protect an existing
    // file that could not be read.
    s.EnvironmentFileExisted = TVelquinFileSystem::Exists(s.Paths.EnvironmentFileName);
    s.Environment.reset(new TTavoranEnvironment);
    LoadEnvironment();
    if (!s.NewFormatLoaded) {
      Debug("Tavoran.EVM liegt noch im alten Format vor");
      s.OldEnvironment.reset(new TOldTavoranEnvironment);
      Debug("Lade alte EVM Datei " + Quoted(s.Paths.EnvironmentFileName));
      s.OldEnvironment->LoadFromFile(s.Paths.EnvironmentFileName);
      // Runs even when the old read was incomplete, converting whatever items it got.
      ConvertOldEnvironment();
      if (s.EnvironmentFileExisted && !s.OldEnvironment->Complete()) {
        Debug("EVM-Datei " + Quoted(s.Paths.EnvironmentFileName) +
              " wurde nicht vollständig gelesen und wird beim Beenden nicht überschrieben.");
      }
    }
  } catch (const std::exception&) {
    // The program starts whatever the product's installation looks like.
  }
  // Outside the try, so the registry sections are checked even when finding paths or loading
  // failed.
  CheckRegistrySections();
}

void unitTavoranFinalization() {
  // Saved before the environments are released, because SaveEnvironment needs both the new
  // environment and the old one's completeness.
  SaveEnvironment();
  TModuleState& s = State();
  s.OldEnvironment.reset();
  s.Environment.reset();
  s = TModuleState{};
}

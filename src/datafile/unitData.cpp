/*
 * Describes the data file's persistent object model to the class registry: the field list of each
 * persistent type, the list types that hold them, and the key types derived from the abstract
 * TSchluessel. It also provides lookups by ID or Kuerzel, pooled allocation for courses, pupils,
 * remarks and their lists, and course-name formatting. The root TGradeluxDatei creates every list
 * it owns and streams its column settings and flags ahead of its registered fields. CurrentFile
 * holds the one open file; creating or freeing it notifies the edit history.
 * unitDataInitialization must register the classes before they can be found through the registry.
 */
#include "datafile/unitData.h"

#include <cctype>

#include "persistence/VelquinClassBuilder.h"
#include "persistence/VelquinClassReg.h"
#include "util/VelquinBlockPool.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinStrUtils.h"

// One name per settings flag, in the same order as the flag constants that index Settings. If
// fewer names than SettingFlagCount were given, the remaining entries would be null pointers.
const std::array<const char*, SettingFlagCount> SettingFlagNames = {"PositionEditable",
                                                                    "MerkmalEditable",
                                                                    "NiveauEditable",
                                                                    "MahnungEditable",
                                                                    "UnterrichtsartEditable",
                                                                    "FachstatusEditable",
                                                                    "Abschluss1Visible",
                                                                    "Abschlussart1Visible",
                                                                    "Abschlussdatum1Visible",
                                                                    "Abschlussnote1Visible",
                                                                    "Abschluss2Visible",
                                                                    "Abschlussart2Visible",
                                                                    "Abschlussdatum2Visible",
                                                                    "Abschlussnote2Visible",
                                                                    "VersetztVisible",
                                                                    "ZeugniskonferenzVisible",
                                                                    "ZeugnisdatumVisible",
                                                                    "PersonalnrEditable",
                                                                    "LeistungsanforderungVisible",
                                                                    "VersetzungsartVisible",
                                                                    "FehltageVisible",
                                                                    "VersaeumnisseVisible",
                                                                    "UnterrichtstageVisible",
                                                                    "FehltagePraktikumVisible"};

// ---- Class references -------------------------------------------------------

#define GRADELUX_LIST_IMPL(ListName)                                                          \
  const TVelquinClass& ListName::StaticClass() {                                              \
    static const TVelquinClass cls =                                                          \
        TVelquinClassBuilder<ListName>(#ListName, &TVelquinArrayList::StaticClass()).Build(); \
    return cls;                                                                               \
  }                                                                                           \
  VELQUIN_CLASS_IMPL(ListName)

// Emits a key type as a subclass of TSchluessel with no fields of its own, together with its list
// class. Each list class is a plain TVelquinArrayList subclass that adds no fields.
#define GRADELUX_KEY_IMPL(ElementName, ListName)                                              \
  const TVelquinClass& ElementName::StaticClass() {                                           \
    static const TVelquinClass cls =                                                          \
        TVelquinClassBuilder<ElementName>(#ElementName, &TSchluessel::StaticClass()).Build(); \
    return cls;                                                                               \
  }                                                                                           \
  VELQUIN_CLASS_IMPL(ElementName)                                                             \
  GRADELUX_LIST_IMPL(ListName)

const TVelquinClass& TKlasse::StaticClass() {
  // The description is built once, on the first call; every later call returns the same object.
  // Each builder call pairs a stored name with the member it maps to.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TKlasse>("TKlasse", &TVelquinPersistent::StaticClass())
          .Int32("ID", &TKlasse::ID)
          .String("Kuerzel", &TKlasse::Kuerzel)
          .Int32("Notenart", &TKlasse::Notenart)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TKlasse)
GRADELUX_LIST_IMPL(TKlassenListe)

const TVelquinClass& TBemerkung::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TBemerkung>("TBemerkung", &TVelquinPersistent::StaticClass())
          .String("Merkmal", &TBemerkung::Merkmal)
          .Int32("Position", &TBemerkung::Position)
          .String("Text", &TBemerkung::Text)
          .String("Kuerzel", &TBemerkung::Kuerzel)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TBemerkung)
GRADELUX_LIST_IMPL(TZeugnisbemerkungen)

const TVelquinClass& TBeurteilung::StaticClass() {
  // Only Kuerzel and Text are mapped, so any other member of TBeurteilung is not persisted through
  // this description.
  static const TVelquinClass cls =
      TVelquinClassBuilder<TBeurteilung>("TBeurteilung", &TVelquinPersistent::StaticClass())
          .String("Kuerzel", &TBeurteilung::Kuerzel)
          .String("Text", &TBeurteilung::Text)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TBeurteilung)
GRADELUX_LIST_IMPL(TZeugnisbeurteilungen)

const TVelquinClass& TSchluessel::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TSchluessel>("TSchluessel", &TVelquinPersistent::StaticClass())
          .Abstract()
          .String("Kuerzel", &TSchluessel::Kuerzel)
          .String("Bezeichnung", &TSchluessel::Bezeichnung)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TSchluessel)

GRADELUX_KEY_IMPL(TVersetzungsart, TVersetzungsarten)
GRADELUX_KEY_IMPL(TEmpfehlung, TEmpfehlungen)
GRADELUX_KEY_IMPL(TFachstatus, TFachstati)
GRADELUX_KEY_IMPL(TUnterrichtsart, TUnterrichtsarten)
GRADELUX_KEY_IMPL(TNiveau, TNiveaus)
GRADELUX_KEY_IMPL(TAbschluss, TAbschluesse)
GRADELUX_KEY_IMPL(TAbschlussart, TAbschlussarten)

const TVelquinClass& TNote::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TNote>("TNote", &TVelquinPersistent::StaticClass())
          .Int32("ID", &TNote::ID)
          .String("Kuerzel", &TNote::Kuerzel)
          .String("Bezeichnung", &TNote::Bezeichnung)
          .Single("Notenwert", &TNote::Notenwert)
          .Int32("Notenart", &TNote::Notenart)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TNote)
GRADELUX_LIST_IMPL(TNoten)

const TVelquinClass& TKurs::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TKurs>("TKurs", &TVelquinPersistent::StaticClass())
          .Int32("TavoranID", &TKurs::TavoranID)
          .Int32("FachID", &TKurs::FachID)
          .String("Kuerzel", &TKurs::Kuerzel)
          .Int32("IDNote1", &TKurs::IDNote1)
          .Int32("IDNote2", &TKurs::IDNote2)
          .Int32("IDNote3", &TKurs::IDNote3)
          .Int32("IDNote4", &TKurs::IDNote4)
          .Int32("IDNote5", &TKurs::IDNote5)
          .Int32("IDEndnote1", &TKurs::IDEndnote1)
          .Int32("IDEndnote2", &TKurs::IDEndnote2)
          .Int32("IDZusatzNote1", &TKurs::IDZusatzNote1)
          .Int32("IDZusatzNote2", &TKurs::IDZusatzNote2)
          .Int32("IDZusatzNote3", &TKurs::IDZusatzNote3)
          .Int32("IDZusatzNote4", &TKurs::IDZusatzNote4)
          .Int32("IDZusatzNote5", &TKurs::IDZusatzNote5)
          .Int32("IDZusatzNote6", &TKurs::IDZusatzNote6)
          .Int32("IDZusatzNote7", &TKurs::IDZusatzNote7)
          .Int32("IDZusatzNote8", &TKurs::IDZusatzNote8)
          .Int32("IDZusatzNote9", &TKurs::IDZusatzNote9)
          .Int32("IDVornote", &TKurs::IDVornote)
          .String("Fachstatus", &TKurs::Fachstatus)
          .String("Unterrichtsart", &TKurs::Unterrichtsart)
          .String("Niveau", &TKurs::Niveau)
          .String("Schwerpunkt", &TKurs::Schwerpunkt)
          .String("Merkmal", &TKurs::Merkmal)
          .Int16("Mahnung", &TKurs::Mahnung)
          .Int32("KursNr", &TKurs::KursNr)
          .Bool("KursNrNull", &TKurs::KursNrNull)
          .Int32("Position", &TKurs::Position)
          .Single("Faktor", &TKurs::Faktor)
          .Bool("FaktorNull", &TKurs::FaktorNull)
          .String("Beurteilung", &TKurs::Beurteilung)
          .String("Tutor", &TKurs::Tutor)
          .String("Fachlehrer", &TKurs::Fachlehrer)
          .Int32("VergesseneAM", &TKurs::VergesseneAM)
          .Bool("VergesseneAMNull", &TKurs::VergesseneAMNull)
          .Int32("VergesseneHA", &TKurs::VergesseneHA)
          .Bool("VergesseneHANull", &TKurs::VergesseneHANull)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TKurs)
GRADELUX_LIST_IMPL(TKursListe)

const TVelquinClass& TSchueler::StaticClass() {
  static const TVelquinClass cls =
      TVelquinClassBuilder<TSchueler>("TSchueler", &TVelquinPersistent::StaticClass())
          .Int32("Ausbildungsjahr", &TSchueler::Ausbildungsjahr)
          .Object("Bemerkungen", &TSchueler::Bemerkungen)
          .Int32("Fehlstunden", &TSchueler::Fehlstunden)
          .Int32("FehlstundenUnentschuldigt", &TSchueler::FehlstundenUnentschuldigt)
          .Int32("Fehltage", &TSchueler::Fehltage)
          .Int32("FehltageUnentschuldigt", &TSchueler::FehltageUnentschuldigt)
          .Int32("FehltagePraktikum", &TSchueler::FehltagePraktikum)
          .Int32("FehltagePraktikumUnentschuldigt", &TSchueler::FehltagePraktikumUnentschuldigt)
          .Double("Geburtsdatum", &TSchueler::Geburtsdatum)
          .ShortString("Geschlecht", &TSchueler::Geschlecht, 1)
          .Int32("ID", &TSchueler::ID)
          .Int32("IDKlasse", &TSchueler::IDKlasse)
          .Int32("IDVerhalten", &TSchueler::IDVerhalten)
          .Int32("IDMitarbeit", &TSchueler::IDMitarbeit)
          .Object("Kursliste", &TSchueler::Kursliste)
          .String("Nachname", &TSchueler::Nachname)
          .Int32("Schulbesuchsjahr", &TSchueler::Schulbesuchsjahr)
          .Bool("TeilnahmeAnZusatzangebot", &TSchueler::TeilnahmeAnZusatzangebot)
          .Int32("Unterrichtstage", &TSchueler::Unterrichtstage)
          .Int32("Versaeumnisse", &TSchueler::Versaeumnisse)
          .Bool("VonSportBefreit", &TSchueler::VonSportBefreit)
          .String("Vorname", &TSchueler::Vorname)
          .Double("Zeugnisdatum", &TSchueler::Zeugnisdatum)
          .Double("ZeugniskonferenzAm", &TSchueler::ZeugniskonferenzAm)
          .String("Versetzt", &TSchueler::Versetzt)
          .Double("VersetztAm", &TSchueler::VersetztAm)
          .String("Versetzungsart", &TSchueler::Versetzungsart)
          .Double("Zugang", &TSchueler::Zugang)
          .Double("Abgang", &TSchueler::Abgang)
          .Double("Schulformeintritt", &TSchueler::Schulformeintritt)
          .String("Empfehlung", &TSchueler::Empfehlung)
          .String("Abschluss1", &TSchueler::Abschluss1)
          .String("AbschlussArt1", &TSchueler::AbschlussArt1)
          .Double("AbschlussDatum1", &TSchueler::AbschlussDatum1)
          .Single("AbschlussNote1", &TSchueler::AbschlussNote1)
          .String("Abschluss2", &TSchueler::Abschluss2)
          .String("AbschlussArt2", &TSchueler::AbschlussArt2)
          .Double("AbschlussDatum2", &TSchueler::AbschlussDatum2)
          .Single("AbschlussNote2", &TSchueler::AbschlussNote2)
          .Int32("LehrerTyp", &TSchueler::LehrerTyp)
          .String("Personalnummer", &TSchueler::Personalnummer)
          .String("Leistungsanforderung", &TSchueler::Leistungsanforderung)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TSchueler)
GRADELUX_LIST_IMPL(TSchuelerListe)

const TVelquinClass& TGradeluxDatei::StaticClass() {
  using D = TGradeluxDatei;
  static const TVelquinClass cls =
      TVelquinClassBuilder<D>("TGradeluxDatei", &TVelquinPersistent::StaticClass())
          .Int32("Version", &D::Version)
          .Int32("FehltageStundenOpt", &D::FehltageStundenOpt)
          .Bool("KeinKennwort", &D::KeinKennwort)
          .String("Kennwort", &D::Kennwort)
          .Bool("DataModified", &D::DataModified)
          .Object("KlassenListe", &D::KlassenListe)
          .String("FileName", &D::FileName)
          .Object("SchuelerListe", &D::SchuelerListe)
          .Object("ZeugnisBemerkungen", &D::ZeugnisBemerkungen)
          .Object("Noten", &D::Noten)
          .Object("Zeugnisbeurteilungen", &D::Zeugnisbeurteilungen)
          .Object("Versetzungsarten", &D::Versetzungsarten)
          .Object("Empfehlungen", &D::Empfehlungen)
          .Object("Unterrichtsarten", &D::Unterrichtsarten)
          .Object("Fachstati", &D::Fachstati)
          .Object("Niveaus", &D::Niveaus)
          .Object("Abschluesse", &D::Abschluesse)
          .Object("Abschlussarten", &D::Abschlussarten)
          .Int32("IDMandant", &D::IDMandant)
          .Int32("IDLehrer", &D::IDLehrer)
          .Int32("IDZeitraum", &D::IDZeitraum)
          .String("Lehrername", &D::Lehrername)
          .String("Zeitraum", &D::Zeitraum)
          .String("Bemerkungen", &D::Bemerkungen)
          .Bool("VisibleWeitereDaten", &D::VisibleWeitereDaten)
          .Bool("GradeluxProfessional", &D::GradeluxProfessional)
          .Build();
  return cls;
}
VELQUIN_CLASS_IMPL(TGradeluxDatei)

// ---- Lookups ----------------------------------------------------------------

TKlasse* TKlassenListe::KlasseByID(int32_t id) const {
  // Linear scan that skips null entries; with duplicate IDs the first match wins, and nullptr
  // means no match.
  for (int32_t i = 0; i < Count(); ++i) {
    TKlasse* k = Items(i);
    if (k && k->ID == id) return k;
  }
  return nullptr;
}

TNote* TNoten::NoteByID(int32_t id) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TNote* n = Items(i);
    if (n && n->ID == id) return n;
  }
  return nullptr;
}

std::string TNoten::NoteKuerzel(int32_t id) const {
  TNote* n = NoteByID(id);
  // An unknown id gives an empty string rather than an error.
  return n ? n->Kuerzel : std::string();
}

int32_t TNoten::NoteID(const std::string& kuerzel, int32_t notenart) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TNote* n = Items(i);
    // A note of Notenart 2 matches a request for any kind. For example, Kuerzel "1" with notenart
    // 0 finds the first note "1" whose Notenart is 0 or 2; if none matches, the result is -1.
    if (n && n->Kuerzel == kuerzel && (n->Notenart == notenart || n->Notenart == 2)) return n->ID;
  }
  return -1;
}

#if !defined(GRADELUX_ADDRESS_CHECKS)
namespace {
TVelquinBlockPool& FileObjectPool() {
  // Never destroyed: objects of a file still held at exit are released
  // after every static object has gone.
  static TVelquinBlockPool& pool = *new TVelquinBlockPool;
  return pool;
}
}  // namespace

// The sized forms of delete hand back the size of the object's own class,
// so derived classes share the pool too.
#define GRADELUX_POOLED_IMPL(Class)                                                  \
  void* Class::operator new(size_t size) { return FileObjectPool().Allocate(size); } \
  void Class::operator delete(void* object, size_t size) {                           \
    TVelquinBlockPool::Release(object, size);                                        \
  }
#else
// The heap's own, so that the sanitizer guards every object (see
// TVelquinBlockPool::ForObjects).
// The unsized global delete: clang offers the sized one only with
// -fsized-deallocation.
#define GRADELUX_POOLED_IMPL(Class)                                       \
  void* Class::operator new(size_t size) { return ::operator new(size); } \
  void Class::operator delete(void* object, size_t) { ::operator delete(object); }
#endif
// Only these five classes, and classes derived from them, take storage from the pool; every other
// class here uses the ordinary heap.
GRADELUX_POOLED_IMPL(TKurs)
GRADELUX_POOLED_IMPL(TKursListe)
GRADELUX_POOLED_IMPL(TSchueler)
GRADELUX_POOLED_IMPL(TBemerkung)
GRADELUX_POOLED_IMPL(TZeugnisbemerkungen)

std::string TKurs::KursNrText() const {
  // An empty string when KursNrNull is set, otherwise the number in decimal.
  return KursNrNull ? std::string() : std::to_string(KursNr);
}

// For example, Kuerzel "Ma" with KursNr 2 gives "ma2" for "GK", "MA2" for "LK" and "Ma2" for any
// other Unterrichtsart. Case mapping goes through the 1252 helpers, so umlauts change case as
// well.
std::string TKurs::Kursname() const {
  std::string name = Kuerzel;
  if (Unterrichtsart == "GK") {
    for (char& c : name) c = LowerCase1252(c);
  } else if (Unterrichtsart == "LK") {
    for (char& c : name) c = UpperCase1252(c);
  }
  return name + KursNrText();
}

// ---- Constructors and the root's own body -----------------------------------

TSchueler::TSchueler() : Bemerkungen(new TZeugnisbemerkungen), Kursliste(new TKursListe) {}

// Creates every owned list, so none of the root's Object fields is null. The defaults hide the
// Beurteilung column and clear all flags except three.
TGradeluxDatei::TGradeluxDatei()
    : KlassenListe(new TKlassenListe),
      SchuelerListe(new TSchuelerListe),
      ZeugnisBemerkungen(new TZeugnisbemerkungen),
      Noten(new TNoten),
      Zeugnisbeurteilungen(new TZeugnisbeurteilungen),
      Versetzungsarten(new TVersetzungsarten),
      Empfehlungen(new TEmpfehlungen),
      Unterrichtsarten(new TUnterrichtsarten),
      Fachstati(new TFachstati),
      Niveaus(new TNiveaus),
      Abschluesse(new TAbschluesse),
      Abschlussarten(new TAbschlussarten) {
  ColumnSettings[colBeurteilung].Visible = false;
  // All flags are cleared first, so only the three set below start true.
  Settings.fill(false);
  Settings[PositionEditable] = true;
  Settings[MerkmalEditable] = true;
  Settings[FehltageVisible] = true;
}

TGradeluxDatei::~TGradeluxDatei() = default;

// The layout is each column's visibility and caption, then every flag, then the registered fields.
// ReadFrom must mirror this order exactly, and the sizes of both arrays fix how many values the
// file holds.
void TGradeluxDatei::WriteTo(TVelquinObjectWriter& writer) {
  for (const TColumnSetting& c : ColumnSettings) {
    writer.WriteBoolean(c.Visible);
    writer.WriteString(c.Caption);
  }
  for (bool flag : Settings) writer.WriteBoolean(flag);
  TVelquinPersistent::WriteTo(writer);
}

void TGradeluxDatei::ReadFrom(TVelquinObjectReader& reader) {
  for (TColumnSetting& c : ColumnSettings) {
    c.Visible = reader.ReadBoolean();
    c.Caption = reader.ReadString();
  }
  for (bool& flag : Settings) flag = reader.ReadBoolean();
  TVelquinPersistent::ReadFrom(reader);
}

void TGradeluxDatei::CloseFile() {
  FileStream.reset();
  // Closing also clears the read-only mark, so the next file opened does not inherit it.
  FileReadOnly = false;
}

// ---- The current data file --------------------------------------------------

TGradeluxDatei* CurrentFile = nullptr;

void CreateCurrentFile() {
  // Starting over twice must not leak the file made the first time.
  VelquinFree(CurrentFile);
  // Listeners are told with a null subject that the whole file was replaced.
  CurrentFile = new TGradeluxDatei;
  TEditHistory::Notify(nullptr, TEditHistoryEvent::Replaced);
}

void FreeCurrentFile() {
  VelquinFree(CurrentFile);
  // Leaves no dangling pointer for CreateCurrentFile or for code that tests CurrentFile.
  CurrentFile = nullptr;
  TEditHistory::Notify(nullptr, TEditHistoryEvent::Replaced);
}

void unitDataInitialization() {
  TVelquinClassRegistry& r = VelquinClassRegistry();
  // Each StaticClass call builds its description on first use, so registering here also builds
  // these descriptions.
  for (const TVelquinClass* cls :
       {&TKlasse::StaticClass(),         &TKlassenListe::StaticClass(),
        &TBemerkung::StaticClass(),      &TZeugnisbemerkungen::StaticClass(),
        &TBeurteilung::StaticClass(),    &TZeugnisbeurteilungen::StaticClass(),
        &TVersetzungsart::StaticClass(), &TVersetzungsarten::StaticClass(),
        &TEmpfehlung::StaticClass(),     &TEmpfehlungen::StaticClass(),
        &TFachstatus::StaticClass(),     &TFachstati::StaticClass(),
        &TUnterrichtsart::StaticClass(), &TUnterrichtsarten::StaticClass(),
        &TNiveau::StaticClass(),         &TNiveaus::StaticClass(),
        &TAbschluss::StaticClass(),      &TAbschluesse::StaticClass(),
        &TAbschlussart::StaticClass(),   &TAbschlussarten::StaticClass(),
        &TNote::StaticClass(),           &TNoten::StaticClass(),
        &TKurs::StaticClass(),           &TKursListe::StaticClass(),
        &TSchueler::StaticClass(),       &TSchuelerListe::StaticClass(),
        &TGradeluxDatei::StaticClass()}) {
    r.RegisterClass(*cls);
  }
}

#pragma once

// The domain model of a teacher data file: classes, students, courses, the
// office's key tables and the root object with its column settings and flags.
// Property order is stream order; texts are Windows-1252 bytes.

#include <array>
#include <memory>
#include <string>

#include "datafile/EditHistory.h"
#include "persistence/VelquinClasses.h"
#include "persistence/VelquinLists.h"

class TVelquinFileStream;

// Day count of the empty date (relative to 1899-12-30).
inline constexpr double EmptyDate = -700000.0;
// The only data structure version the program reads.
inline constexpr int32_t DataStructureVersion = 16;
// Larger files are refused before they are read: a whole school's file stays
// below 10 MB.
inline constexpr int64_t MaxDataFileSize = int64_t{256} << 20;

// A list whose elements are all of class T (or nil): the stream refuses
// anything else, so typed access is safe.
template <class T>
class TVelquinTypedList : public TVelquinArrayList {
 public:
  const TVelquinClass& ElementClass() const override { return T::StaticClass(); }
  // The element at an index; nullptr for a nil element.
  T* Items(int32_t index) const {
    return static_cast<T*>(const_cast<TVelquinTypedList*>(this)->GetItem(index));
  }
};

#define GRADELUX_LIST(ListName, ElementName)               \
  class ListName : public TVelquinTypedList<ElementName> { \
    VELQUIN_CLASS(ListName)                                \
  };

// The objects a file holds once per student or more often (tens of
// thousands in a whole school's file) come from one pool
// (util/VelquinBlockPool.h) instead of one heap allocation each; under
// AddressSanitizer from the heap (TVelquinBlockPool::ForObjects).
#define GRADELUX_POOLED                   \
 public:                                  \
  static void* operator new(size_t size); \
  static void operator delete(void* object, size_t size);
#define GRADELUX_POOLED_LIST(ListName, ElementName)        \
  class ListName : public TVelquinTypedList<ElementName> { \
    VELQUIN_CLASS(ListName)                                \
    GRADELUX_POOLED                                        \
  };

class TKlasse : public TVelquinPersistent {
  VELQUIN_CLASS(TKlasse)
 public:
  int32_t ID = -1;
  std::string Kuerzel;
  int32_t Notenart = 0;
};

class TKlassenListe : public TVelquinTypedList<TKlasse> {
  VELQUIN_CLASS(TKlassenListe)
 public:
  TKlasse* KlasseByID(int32_t id) const;
};

class TBemerkung : public TVelquinPersistent {
  VELQUIN_CLASS(TBemerkung)
 public:
  std::string Merkmal;
  int32_t Position = 0;
  std::string Text;
  std::string Kuerzel;
  GRADELUX_POOLED
};
GRADELUX_POOLED_LIST(TZeugnisbemerkungen, TBemerkung)

class TBeurteilung : public TVelquinPersistent {
  VELQUIN_CLASS(TBeurteilung)
 public:
  std::string Kuerzel;
  std::string Text;
};
GRADELUX_LIST(TZeugnisbeurteilungen, TBeurteilung)

// The key tables: each element is an abbreviation and a long name.
class TSchluessel : public TVelquinPersistent {
  VELQUIN_CLASS(TSchluessel)
 public:
  std::string Kuerzel;
  std::string Bezeichnung;
};

#define GRADELUX_KEY(ElementName, ListName) \
  class ElementName : public TSchluessel {  \
    VELQUIN_CLASS(ElementName)              \
  };                                        \
  GRADELUX_LIST(ListName, ElementName)

GRADELUX_KEY(TVersetzungsart, TVersetzungsarten)
GRADELUX_KEY(TEmpfehlung, TEmpfehlungen)
GRADELUX_KEY(TFachstatus, TFachstati)
GRADELUX_KEY(TUnterrichtsart, TUnterrichtsarten)
GRADELUX_KEY(TNiveau, TNiveaus)
GRADELUX_KEY(TAbschluss, TAbschluesse)
GRADELUX_KEY(TAbschlussart, TAbschlussarten)

class TNote : public TVelquinPersistent {
  VELQUIN_CLASS(TNote)
 public:
  int32_t ID = -1;
  std::string Kuerzel;
  std::string Bezeichnung;
  float Notenwert = 0.0f;
  // 2: valid for every grading kind.
  int32_t Notenart = -1;
};

class TNoten : public TVelquinTypedList<TNote> {
  VELQUIN_CLASS(TNoten)
 public:
  TNote* NoteByID(int32_t id) const;
  std::string NoteKuerzel(int32_t id) const;
  // Exact, case-sensitive match among the grades of the kind and of kind 2;
  // -1 if none.
  int32_t NoteID(const std::string& kuerzel, int32_t notenart) const;
};

class TKurs : public TVelquinPersistent {
  VELQUIN_CLASS(TKurs)
 public:
  int32_t TavoranID = -1;
  int32_t FachID = -1;
  std::string Kuerzel;
  int32_t IDNote1 = 0, IDNote2 = 0, IDNote3 = 0, IDNote4 = 0, IDNote5 = 0;
  int32_t IDEndnote1 = 0, IDEndnote2 = 0;
  int32_t IDZusatzNote1 = 0, IDZusatzNote2 = 0, IDZusatzNote3 = 0, IDZusatzNote4 = 0,
          IDZusatzNote5 = 0, IDZusatzNote6 = 0, IDZusatzNote7 = 0, IDZusatzNote8 = 0,
          IDZusatzNote9 = 0;
  int32_t IDVornote = 0;
  std::string Fachstatus;
  std::string Unterrichtsart;
  std::string Niveau;
  std::string Schwerpunkt;
  std::string Merkmal;
  int16_t Mahnung = -1;
  int32_t KursNr = -1;
  bool KursNrNull = true;
  int32_t Position = -1;
  float Faktor = -1.0f;
  bool FaktorNull = true;
  std::string Beurteilung;
  std::string Tutor;
  std::string Fachlehrer;
  int32_t VergesseneAM = 0;
  bool VergesseneAMNull = true;
  int32_t VergesseneHA = 0;
  bool VergesseneHANull = true;

  std::string KursNrText() const;
  std::string Kursname() const;
  GRADELUX_POOLED
};
GRADELUX_POOLED_LIST(TKursListe, TKurs)

class TSchueler : public TVelquinPersistent {
  VELQUIN_CLASS(TSchueler)
 public:
  TSchueler();
  int32_t Ausbildungsjahr = 0;
  TVelquinOwned<TZeugnisbemerkungen> Bemerkungen;
  int32_t Fehlstunden = -1;
  int32_t FehlstundenUnentschuldigt = -1;
  int32_t Fehltage = -1;
  int32_t FehltageUnentschuldigt = -1;
  int32_t FehltagePraktikum = -1;
  int32_t FehltagePraktikumUnentschuldigt = -1;
  double Geburtsdatum = EmptyDate;
  std::string Geschlecht = "M";
  int32_t ID = -1;
  int32_t IDKlasse = -1;
  int32_t IDVerhalten = -1;
  int32_t IDMitarbeit = -1;
  TVelquinOwned<TKursListe> Kursliste;
  std::string Nachname;
  int32_t Schulbesuchsjahr = -1;
  bool TeilnahmeAnZusatzangebot = false;
  int32_t Unterrichtstage = -1;
  int32_t Versaeumnisse = -1;
  bool VonSportBefreit = false;
  std::string Vorname;
  double Zeugnisdatum = EmptyDate;
  double ZeugniskonferenzAm = EmptyDate;
  std::string Versetzt;
  double VersetztAm = EmptyDate;
  std::string Versetzungsart;
  double Zugang = EmptyDate;
  double Abgang = EmptyDate;
  double Schulformeintritt = EmptyDate;
  std::string Empfehlung;
  std::string Abschluss1;
  std::string AbschlussArt1;
  double AbschlussDatum1 = EmptyDate;
  float AbschlussNote1 = -1.0f;
  std::string Abschluss2;
  std::string AbschlussArt2;
  double AbschlussDatum2 = EmptyDate;
  float AbschlussNote2 = -1.0f;
  int32_t LehrerTyp = -1;
  std::string Personalnummer;
  std::string Leistungsanforderung;
  GRADELUX_POOLED
};
GRADELUX_LIST(TSchuelerListe, TSchueler)

struct TColumnSetting {
  bool Visible = true;
  std::string Caption;
};

// Course columns the office can hide or rename, by index.
enum TColumnIndex : int {
  colIDNote1,
  colIDNote2,
  colIDNote3,
  colIDNote4,
  colIDNote5,
  colIDEndnote1,
  colIDEndnote2,
  colFachstatus,
  colSchwerpunkt,
  colUnterrichtsart,
  colMerkmal,
  colPosition,
  colBeurteilung,
  colTutor,
  colFachlehrer,
  colNiveau,
  colMahnung,
  colPersonalnummer,
  colIDZusatzNote1,
  colIDZusatzNote2,
  colIDZusatzNote3,
  colIDZusatzNote4,
  colIDZusatzNote5,
  colIDZusatzNote6,
  colIDZusatzNote7,
  colIDZusatzNote8,
  colIDZusatzNote9,
  colIDVornote,
  colVergesseneHA,
  colVergesseneAM,
  ColumnSettingCount
};

// The office's flags, by index, in stream order.
enum TSettingFlag : int {
  PositionEditable,
  MerkmalEditable,
  NiveauEditable,
  MahnungEditable,
  UnterrichtsartEditable,
  FachstatusEditable,
  Abschluss1Visible,
  Abschlussart1Visible,
  Abschlussdatum1Visible,
  Abschlussnote1Visible,
  Abschluss2Visible,
  Abschlussart2Visible,
  Abschlussdatum2Visible,
  Abschlussnote2Visible,
  VersetztVisible,
  ZeugniskonferenzVisible,
  ZeugnisdatumVisible,
  PersonalnrEditable,
  LeistungsanforderungVisible,
  VersetzungsartVisible,
  FehltageVisible,
  VersaeumnisseVisible,
  UnterrichtstageVisible,
  FehltagePraktikumVisible,
  SettingFlagCount
};
extern const std::array<const char*, SettingFlagCount> SettingFlagNames;

// The result of loading: the message the user must be shown when it failed.
struct TLoadResult {
  bool Loaded = false;
  std::string ErrorMessage;
};

class TGradeluxDatei : public TVelquinPersistent {
  VELQUIN_CLASS(TGradeluxDatei)
 public:
  TGradeluxDatei();
  ~TGradeluxDatei() override;

  // Its own data first (column settings and flags), then the published
  // properties.
  void ReadFrom(TVelquinObjectReader& reader) override;
  void WriteTo(TVelquinObjectWriter& writer) override;

  // Opens the file exclusively and reads it; the file stays open and locked.
  // A file the user may not write is opened for reading only (still locked
  // against writers) and marked FileReadOnly. Refuses anything but a regular
  // file and files over MaxDataFileSize without reading them. A path that is
  // empty or does not exist does nothing.
  TLoadResult LoadFromFile(const std::string& path);
  // Writes the file safely (temporary file, flushed, renamed into place) and
  // keeps it open and locked. Raises the stream or file error on failure;
  // the previous file is then unchanged, and the file held before (its lock,
  // FilePath, DataModified) stays as it was.
  void SaveToFile(const std::string& path);
  // Closes the open file, if any.
  void CloseFile();

  std::array<TColumnSetting, ColumnSettingCount> ColumnSettings;
  std::array<bool, SettingFlagCount> Settings;
  bool Setting(TSettingFlag flag) const { return Settings[flag]; }

  int32_t Version = DataStructureVersion;
  int32_t FehltageStundenOpt = -1;
  bool KeinKennwort = false;
  // The teacher's password, each byte complemented; empty: no password.
  std::string Kennwort;
  bool DataModified = false;
  TVelquinOwned<TKlassenListe> KlassenListe;
  std::string FileName;
  TVelquinOwned<TSchuelerListe> SchuelerListe;
  TVelquinOwned<TZeugnisbemerkungen> ZeugnisBemerkungen;
  TVelquinOwned<TNoten> Noten;
  TVelquinOwned<TZeugnisbeurteilungen> Zeugnisbeurteilungen;
  TVelquinOwned<TVersetzungsarten> Versetzungsarten;
  TVelquinOwned<TEmpfehlungen> Empfehlungen;
  TVelquinOwned<TUnterrichtsarten> Unterrichtsarten;
  TVelquinOwned<TFachstati> Fachstati;
  TVelquinOwned<TNiveaus> Niveaus;
  TVelquinOwned<TAbschluesse> Abschluesse;
  TVelquinOwned<TAbschlussarten> Abschlussarten;
  int32_t IDMandant = -1;
  int32_t IDLehrer = -1;
  int32_t IDZeitraum = -1;
  std::string Lehrername;
  std::string Zeitraum;
  std::string Bemerkungen;
  bool VisibleWeitereDaten = true;
  bool GradeluxProfessional = false;

  // Not streamed: the open file, and DataModified as the file stored it
  // (loading resets DataModified itself).
  std::string FilePath;
  // The open file could only be opened for reading: saving goes elsewhere.
  bool FileReadOnly = false;
  bool DataModifiedAsStored = false;
  std::unique_ptr<TVelquinFileStream> FileStream;
  // Size of the plaintext and number of objects the last load or save met:
  // the next save reserves its buffer and identity table from them.
  size_t StreamSizeHint = 0;
  size_t ObjectCountHint = 0;
  // The teacher's changes since the file was loaded; loading clears it, a
  // successful save marks its clean state.
  TEditHistory History{DataModified};
};

// The one current data file of the program.
extern TGradeluxDatei* CurrentFile;
void CreateCurrentFile();
void FreeCurrentFile();

// Registers the 27 classes of the model.
void unitDataInitialization();

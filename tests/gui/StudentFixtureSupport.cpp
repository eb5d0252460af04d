/*
 * Builds the sample data file for the student view's tests. Fill adds classes, grades, six key
 * tables and five students with their courses to the given file. MakeCurrent replaces CurrentFile
 * with a freshly filled one, and Student and StudentNamed read students back from CurrentFile, so
 * MakeCurrent must run before them.
 */
#include "StudentFixtureSupport.h"

#include "datafile/unitData.h"

namespace StudentFixture {

namespace {
// TElement is the type that Items(0) returns with its pointer removed, so this one template serves
// every key list. Each key gets the description "Bezeichnung " plus the key, e.g. "HS" gives
// "Bezeichnung HS".
template <class TList,
          class TElement = std::remove_pointer_t<decltype(std::declval<TList>().Items(0))>>
void AddKeys(TList& list, std::initializer_list<const char*> kuerzel) {
  for (const char* k : kuerzel) {
    auto* entry = new TElement;
    entry->Kuerzel = k;
    entry->Bezeichnung = std::string("Bezeichnung ") + k;
    list.Add(entry);
  }
}

void AddKlasse(TGradeluxDatei& f, int id, const char* kuerzel, int notenart) {
  auto* k = new TKlasse;
  k->ID = id;
  k->Kuerzel = kuerzel;
  k->Notenart = notenart;
  f.KlassenListe->Add(k);
}

void AddNote(TGradeluxDatei& f, int id, const char* kuerzel, int notenart) {
  auto* n = new TNote;
  n->ID = id;
  n->Kuerzel = kuerzel;
  n->Notenart = notenart;
  f.Noten->Add(n);
}

TSchueler* AddStudent(TGradeluxDatei& f, int id, const char* vorname, const char* nachname,
                      int klasse) {
  auto* s = new TSchueler;
  s->ID = id;
  s->Vorname = vorname;
  s->Nachname = nachname;
  s->IDKlasse = klasse;
  f.SchuelerListe->Add(s);
  return s;
}
}  // namespace

// Returns the new course so callers can set more fields in one expression, as Carla's and Dora's
// courses do below.
TKurs* AddCourse(TSchueler& student, const std::string& kuerzel, int position) {
  auto* course = new TKurs;
  course->Kuerzel = kuerzel;
  course->Position = position;
  student.Kursliste->Add(course);
  return course;
}

void Fill(TGradeluxDatei& f) {
  AddKlasse(f, Klasse5a, "5a", 0);
  AddKlasse(f, Klasse6b, "6b", 1);
  AddKlasse(f, KlasseF1, "F1", 2);
  AddNote(f, Note1, "1", 0);
  AddNote(f, Note2, "2", 0);
  AddNote(f, Note3, "3", 0);
  AddNote(f, NoteSG, "SG", 0);
  AddNote(f, Punkte15, "15", 1);
  AddNote(f, Punkte2, "2", 1);
  AddNote(f, NoteBefreit, "befr.", 2);
  AddKeys(*f.Abschluesse, {"HS", "RS", "FOR"});
  AddKeys(*f.Abschlussarten, {"A", "B"});
  AddKeys(*f.Versetzungsarten, {"V1", "V2"});
  AddKeys(*f.Unterrichtsarten, {"GK", "LK", "PF"});
  AddKeys(*f.Fachstati, {"N", "B"});
  AddKeys(*f.Niveaus, {"E", "G"});

  // The IDs (10, 9, 12, 8, 11) are deliberately out of order, so Student(index) follows insertion
  // order: Anna is 0 and Emil is 4.
  TSchueler* anna = AddStudent(f, 10, "Anna", "Zander", Klasse5a);
  AddCourse(*anna, "D", 2);
  AddCourse(*anna, "M", 10);
  AddCourse(*anna, "E", 100);
  TSchueler* bernd = AddStudent(f, 9, "Bernd", "Yilmaz", Klasse6b);
  AddCourse(*bernd, "D");
  TSchueler* carla = AddStudent(f, 12, "Carla", "Xaver", KlasseF1);
  AddCourse(*carla, "D")->Beurteilung = "Carla liest gern.";
  // MissingKlasse (99) is added to no class list, so Dora's class lookup finds nothing.
  TSchueler* dora = AddStudent(f, 8, "Dora", "Weber", MissingKlasse);
  AddCourse(*dora, "D")->IDNote1 = NoteBefreit;
  TSchueler* emil = AddStudent(f, 11, "Emil", "Adler", Klasse5a);
  AddCourse(*emil, "D");
}

void MakeCurrent() {
  FreeCurrentFile();
  CreateCurrentFile();
  Fill(*CurrentFile);
}

TSchueler* Student(int index) { return CurrentFile->SchuelerListe->Items(index); }

// Scans in list order and returns the first student with this first name, or nullptr if there is
// none.
TSchueler* StudentNamed(const std::string& vorname) {
  for (int i = 0; i < CurrentFile->SchuelerListe->Count(); ++i) {
    if (Student(i)->Vorname == vorname) return Student(i);
  }
  return nullptr;
}

}  // namespace StudentFixture

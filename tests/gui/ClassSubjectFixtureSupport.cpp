/*
 * Builds the test school in the current file. Build creates the file, then appends classes,
 * grades, lookup keys and students with their courses through small helpers that allocate an
 * object, append it to a list and set its fields, and finally clears the modified flag. Course
 * then finds a student's course by abbreviation.
 */
#include "ClassSubjectFixture.h"

namespace {
template <class T>
T* Add(TVelquinArrayList& list) {
  auto* element = new T;
  list.Add(element);
  return element;
}

TKlasse* AddClass(int32_t id, const char* kuerzel, int32_t kind) {
  auto* k = Add<TKlasse>(*CurrentFile->KlassenListe);
  k->ID = id;
  k->Kuerzel = kuerzel;
  k->Notenart = kind;
  return k;
}

TSchueler* AddStudent(const char* last, const char* first, int32_t klasse) {
  auto* s = Add<TSchueler>(*CurrentFile->SchuelerListe);
  s->Nachname = last;
  s->Vorname = first;
  s->IDKlasse = klasse;
  return s;
}

void AddCourse(TSchueler& s, const char* kuerzel, int32_t fach) {
  auto* k = Add<TKurs>(*s.Kursliste);
  k->Kuerzel = kuerzel;
  k->FachID = fach;
  k->IDNote1 = -1;
}

template <class T, class TList>
void AddKey(TList& list, const char* kuerzel) {
  Add<T>(list)->Kuerzel = kuerzel;
}
}  // namespace

void TClassSubjectFixture::Build() {
  CreateCurrentFile();
  TGradeluxDatei& f = *CurrentFile;
  // The classes go in as 30, 10, 20, 40, which is the list order the tests rely on, so sorting by
  // ID moves 5a to the top.
  AddClass(30, "7c", 1);
  AddClass(10, "5a", 3);
  AddClass(20, "6b", 2);
  AddClass(40, "8d", 1);
  const struct {
    int32_t id;
    const char* kuerzel;
    int32_t kind;
  } grades[] = {{G1, "1", 1}, {G2, "2", 1},   {GA, "A", 3},
                {GB, "B", 3}, {GSG, "SG", 2}, {GX, "X", 0}};
  for (const auto& g : grades) {
    auto* n = Add<TNote>(*f.Noten);
    n->ID = g.id;
    n->Kuerzel = g.kuerzel;
    n->Notenart = g.kind;
  }
  AddKey<TUnterrichtsart>(*f.Unterrichtsarten, "G");
  AddKey<TUnterrichtsart>(*f.Unterrichtsarten, "E");
  AddKey<TFachstatus>(*f.Fachstati, "P");
  AddKey<TNiveau>(*f.Niveaus, "N1");

  TSchueler* anna = AddStudent("Muster", "Anna", 30);
  anna->LehrerTyp = 1;
  anna->Personalnummer = "P1";
  AddCourse(*anna, "De", 1);
  AddCourse(*anna, "Ma", 3);
  AddCourse(*anna, "De", 1);  // a second course of the subject: a second row
  TSchueler* tom = AddStudent("Zander", "Tom", 30);
  AddCourse(*tom, "DE", 2);
  AddCourse(*tom, "Ma", 3);
  AddCourse(*AddStudent("Berg", "Cleo", 10), "Ma", 3);
  AddCourse(*AddStudent("Wort", "Wim", 20), "Ma", 3);
  // Building sets fields on the file, so the flag is reset here; tests can then check that only
  // their own actions set it.
  f.DataModified = false;
}

TKurs* TClassSubjectFixture::Course(int student, const char* kuerzel) {
  TSchueler* s = Student(student);
  // The match is exact and case-sensitive and returns the first hit: "De" never finds Tom's "DE",
  // Anna's second "De" course is not reachable, and no match gives nullptr.
  for (int i = 0; i < s->Kursliste->Count(); ++i)
    if (s->Kursliste->Items(i)->Kuerzel == kuerzel) return s->Kursliste->Items(i);
  return nullptr;
}

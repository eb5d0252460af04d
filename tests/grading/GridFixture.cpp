/*
 * Builds the shared test data as the current file: two classes with grading kinds 0 and 1, five
 * grades spread over kinds 0, 1 and 2, and three students whose courses point at those grades. The
 * helpers append each new element to its list, so the build order fixes the indexes the tests use.
 * The file is finally marked unmodified, so a test can see that a write set DataModified.
 */
#include "grading/GridFixture.h"

namespace {
template <class T>
T* Add(TVelquinArrayList& list) {
  // A default element is created and appended to the list, and then returned so the caller can
  // fill it in.
  auto* element = new T;
  list.Add(element);
  return element;
}

void AddGrade(TGradeluxDatei& f, int32_t id, const char* kuerzel, int32_t kind) {
  auto* n = Add<TNote>(*f.Noten);
  n->ID = id;
  n->Kuerzel = kuerzel;
  n->Notenart = kind;
}

TKurs* AddCourse(TSchueler& s, const char* kuerzel, int32_t position, int32_t note1) {
  auto* k = Add<TKurs>(*s.Kursliste);
  k->Kuerzel = kuerzel;
  k->Position = position;
  k->IDNote1 = note1;
  return k;
}
}  // namespace

void TGridFixture::Build() {
  CreateCurrentFile();
  TGradeluxDatei& f = *CurrentFile;
  auto* a = Add<TKlasse>(*f.KlassenListe);
  a->ID = 1;
  a->Kuerzel = "5a";
  a->Notenart = 0;
  auto* b = Add<TKlasse>(*f.KlassenListe);
  b->ID = 2;
  b->Kuerzel = "6b";
  b->Notenart = 1;

  // Two grades share the text "2" with different kinds, so resolving "2" depends on the student's
  // class.
  AddGrade(f, Grade2Kind1, "2", 1);
  AddGrade(f, Grade2Kind0, "2", 0);
  AddGrade(f, GradeSgKind2, "SG", 2);
  AddGrade(f, Grade1Kind0, "1", 0);
  AddGrade(f, Grade3Kind1, "3", 1);

  // Student 0: class 5a (kind 0), three courses.
  auto* anna = Add<TSchueler>(*f.SchuelerListe);
  anna->ID = 12;
  anna->Vorname = "Anna";
  anna->Nachname = "Muster";
  anna->IDKlasse = 1;
  anna->Geburtsdatum = 40000.0;  // 06.07.2009
  AddCourse(*anna, "Ma", 10, Grade2Kind0);
  AddCourse(*anna, "De", 2, 0);
  AddCourse(*anna, "En", 100, -1);
  for (const char* text : {"A", "B", "C"}) {
    auto* r = Add<TBemerkung>(*anna->Bemerkungen);
    r->Text = text;
  }

  // Student 1: class 6b (kind 1).
  auto* ben = Add<TSchueler>(*f.SchuelerListe);
  ben->ID = 9;
  ben->Vorname = "Ben";
  ben->Nachname = "\xC4rger";  // "Ärger" in Windows-1252
  ben->IDKlasse = 2;
  AddCourse(*ben, "Ma", 1, Grade3Kind1);

  // Student 2: a class that is not in the file.
  auto* cleo = Add<TSchueler>(*f.SchuelerListe);
  cleo->ID = 100;
  cleo->Vorname = "Cleo";
  cleo->Nachname = "berg";
  // No class in the file has ID 77.
  cleo->IDKlasse = 77;
  AddCourse(*cleo, "Ma", 3, GradeSgKind2);

  // Cleared last, after everything else has been built.
  f.DataModified = false;
}

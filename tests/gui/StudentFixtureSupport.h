#pragma once

// A small data file for the student view's tests: four classes of grading
// kinds 0, 1 and 2, grades of each kind, key tables, and students in the
// order Anna (class "5a", kind 0), Bernd ("6b", kind 1), Carla ("F1",
// kind 2), Dora (class missing from the file), Emil ("5a").

#include <string>

class TGradeluxDatei;
class TKurs;
class TSchueler;

namespace StudentFixture {

enum : int {
  Klasse5a = 1,
  Klasse6b = 2,
  KlasseF1 = 3,
  MissingKlasse = 99,
};

// Grade IDs: kind 0 "1" (1), "2" (2), "3" (3), "SG" (4); kind 1 "15" (11),
// "2" (12); kind 2 "befr." (21).
enum : int {
  Note1 = 1,
  Note2 = 2,
  Note3 = 3,
  NoteSG = 4,
  Punkte15 = 11,
  Punkte2 = 12,
  NoteBefreit = 21,
};

// Fills an empty file with the classes, grades, key tables and students.
void Fill(TGradeluxDatei& file);
// Makes CurrentFile a fresh file filled as above.
void MakeCurrent();

TSchueler* Student(int index);
TSchueler* StudentNamed(const std::string& vorname);
TKurs* AddCourse(TSchueler& student, const std::string& kuerzel, int position = -1);

}  // namespace StudentFixture

#pragma once

// A small school for the class and subject view tests, built in code as the
// current file:
//
//   classes (list order): 7c (ID 30, kind 1), 5a (ID 10, kind 3),
//                         6b (ID 20, kind 2: assessed in words), 8d (ID 40, no students)
//   grades: "1", "2" (kind 1), "A", "B" (kind 3), "SG" (kind 2), "X" (kind 0)
//   students: 0 Muster Anna, 7c: De (FachID 1), Ma (3), De (1), LehrerTyp 1, Personalnr P1
//             1 Zander Tom,  7c: DE (FachID 2), Ma (3)
//             2 Berg Cleo,   5a: Ma (3)
//             3 Wort Wim,    6b: Ma (3)

#include "datafile/unitData.h"

struct TClassSubjectFixture {
  static void Build();
  static TSchueler* Student(int index) { return CurrentFile->SchuelerListe->Items(index); }
  static TKurs* Course(int student, const char* kuerzel);
  static TKlasse* Klasse(int index) { return CurrentFile->KlassenListe->Items(index); }
  enum : int32_t { G1 = 1, G2 = 2, GA = 31, GB = 32, GSG = 50, GX = 60 };
};

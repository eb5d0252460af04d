#pragma once

// A small data file for the grid and data-source tests, built in code as the
// current file: two classes (grading kinds 0 and 1), a class-less student,
// grades of kinds 0, 1 and 2, and courses with grades, positions and
// remarks.

#include <string>

#include "datafile/unitData.h"

struct TGridFixture {
  // Makes CurrentFile anew and fills it.
  static void Build();

  static TSchueler* Student(int index) { return CurrentFile->SchuelerListe->Items(index); }
  static TKurs* Course(int student, int course) {
    return Student(student)->Kursliste->Items(course);
  }
  // IDs of the grade table.
  enum : int32_t {
    Grade2Kind0 = 10,   // "2", kind 0
    Grade2Kind1 = 11,   // "2", kind 1
    GradeSgKind2 = 12,  // "SG", kind 2 (all kinds)
    Grade1Kind0 = 13,   // "1", kind 0
    Grade3Kind1 = 14,   // "3", kind 1
  };
};

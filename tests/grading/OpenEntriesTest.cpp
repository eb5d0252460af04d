// Open entries: what counts as open, the walking order, and the list
// following single changes (and their undo) without a rebuild.

#include "grading/OpenEntries.h"

#include <gtest/gtest.h>

#include <random>

#include "datafile/DataFileSummary.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"

namespace {

TNote* Note(int32_t id, const std::string& kuerzel, int32_t notenart) {
  auto* n = new TNote;
  n->ID = id;
  n->Kuerzel = kuerzel;
  n->Notenart = notenart;
  return n;
}

// A file as the office might send it, with everything varied that decides
// what is open: column visibility, grading kinds, cleared and unknown
// grades, blank evaluation texts, students without a class, hidden pages.
TVelquinOwned<TGradeluxDatei> Generated(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Noten->Add(Note(1, "1", 0));
  file->Noten->Add(Note(2, "2", 0));
  file->Noten->Add(Note(10, "15", 1));
  file->Noten->Add(Note(20, "sg", 2));
  for (auto& c : file->ColumnSettings) c.Visible = pick(4) != 0;
  file->VisibleWeitereDaten = pick(2) != 0;
  for (int k = 0; k < 4; ++k) {
    auto* klasse = new TKlasse;
    klasse->ID = k + 1;
    klasse->Kuerzel = "K" + std::to_string(k);
    klasse->Notenart = k % 3;
    file->KlassenListe->Add(klasse);
  }
  const int32_t grades[] = {0, 0, -1, 1, 2, 10, 20, 999};
  const char* const texts[] = {"", " \r\n", "arbeitet mit", ""};
  const char* const subjects[] = {"De", "DE", "M", "\xC4k", "E"};
  for (int s = 0; s < 30; ++s) {
    auto* student = new TSchueler;
    student->Nachname = std::string(1, static_cast<char>('A' + pick(5)));
    student->Vorname = std::to_string(s);
    student->IDKlasse = pick(6);  // 0 and 5 name no class
    student->LehrerTyp = pick(3);
    student->IDVerhalten = grades[pick(8)];
    student->IDMitarbeit = grades[pick(8)];
    for (int k = pick(4); k > 0; --k) {
      auto* kurs = new TKurs;
      kurs->Kuerzel = subjects[pick(5)];
      for (const TGradeField& g : GradeFields) kurs->*g.Field = grades[pick(8)];
      kurs->Beurteilung = texts[pick(4)];
      student->Kursliste->Add(kurs);
    }
    file->SchuelerListe->Add(student);
  }
  return file;
}

bool ConductShown(const TGradeluxDatei& file, int32_t id) {
  const TNote* n = file.Noten->NoteByID(id);
  return n && (n->Notenart == 0 || n->Notenart == 2);
}

// What the entry's own field holds, looked at independently of the rules.
bool ReallyEmpty(const TGradeluxDatei& file, const TOpenEntry& e) {
  switch (e.Field) {
    case TOpenField::Beurteilung:
      return e.Klasse && e.Klasse->Notenart == 2 &&
             e.Kurs->Beurteilung.find_first_not_of(" \r\n") == std::string::npos;
    case TOpenField::Verhalten:
      return !ConductShown(file, e.Schueler->IDVerhalten);
    case TOpenField::Mitarbeit:
      return !ConductShown(file, e.Schueler->IDMitarbeit);
    default: {
      const TGradeField& g = GradeFields[static_cast<size_t>(e.Field)];
      return e.Kurs->*g.Field == 0 && file.ColumnSettings[g.Column].Visible;
    }
  }
}

void ExpectSameEntries(const TOpenEntries& a, const TOpenEntries& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a.Entries()[i].Key, b.Entries()[i].Key) << i;
    EXPECT_EQ(a.Entries()[i].Kurs, b.Entries()[i].Kurs) << i;
  }
  EXPECT_EQ(a.GradeCount(), b.GradeCount());
  EXPECT_EQ(a.BeurteilungCount(), b.BeurteilungCount());
  EXPECT_EQ(a.VerhaltenCount(), b.VerhaltenCount());
}

TEST(OpenEntries, GeneratedFilesAgreeWithTheWelcomeCountAndListOnlyEmptyFields) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    auto file = Generated(seed);
    TOpenEntries open;
    open.Build(*file);
    EXPECT_EQ(open.GradeCount(), CountMissingGrades(*file));
    EXPECT_EQ(open.Count(), open.GradeCount() + open.BeurteilungCount() + open.VerhaltenCount());
    for (int i = 0; i < open.Count(); ++i) {
      const TOpenEntry& e = open.Entries()[i];
      EXPECT_TRUE(ReallyEmpty(*file, e)) << i;
      if (i > 0) {
        EXPECT_LT(open.Entries()[i - 1].Key, e.Key) << "walking order";
      }
      if (IsStudentField(e.Field)) {
        EXPECT_FALSE(e.Schueler->LehrerTyp == 1 && !file->VisibleWeitereDaten);
      }
      if (!e.Klasse) {
        EXPECT_NE(e.Field, TOpenField::Beurteilung);
      }
    }
  }
}

TEST(OpenEntries, RulesForEachKindOfField) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Noten->Add(Note(1, "gut", 0));
  file->Noten->Add(Note(5, "GUT", 1));  // kind 1, but the conduct box finds "gut"
  file->Noten->Add(Note(6, "15", 1));
  auto* words = new TKlasse;
  words->ID = 3;
  words->Kuerzel = "3a";
  words->Notenart = 2;
  file->KlassenListe->Add(words);
  auto* student = new TSchueler;
  student->IDKlasse = 3;
  student->IDVerhalten = 5;
  student->IDMitarbeit = 6;
  auto* kurs = new TKurs;
  kurs->Kuerzel = "D";
  kurs->IDNote1 = -1;  // cleared: not open
  kurs->IDNote2 = 0;   // open
  kurs->IDNote3 = 0;   // open, but its column is hidden below
  kurs->IDNote4 = kurs->IDNote5 = kurs->IDEndnote1 = kurs->IDEndnote2 = 999;  // no grade: kept
  kurs->Beurteilung = "\r\n";
  student->Kursliste->Add(kurs);
  file->SchuelerListe->Add(student);
  file->ColumnSettings[colIDNote3].Visible = false;
  file->ColumnSettings[colIDNote2].Caption = "Klausur";

  TOpenEntries open;
  open.Build(*file);
  // Graded in words: the empty Note 2 is asked for (the subject view shows
  // it), and so is the text.
  ASSERT_EQ(open.Count(), 3);
  EXPECT_EQ(CountMissingGrades(*file), 1);
  EXPECT_EQ(open.Entries()[0].Field, TOpenField::Note2);
  EXPECT_EQ(TOpenEntries::FieldCaption(*file, TOpenField::Note2), "Klausur");
  EXPECT_EQ(open.Entries()[1].Field, TOpenField::Beurteilung);
  EXPECT_EQ(open.Entries()[2].Field, TOpenField::Mitarbeit);  // kind 1 only: shows nothing
  EXPECT_EQ(open.FachText(open.Entries()[2]), "Weitere Daten");

  // The office hides "Weitere Daten" from this teacher: conduct is not listed.
  student->LehrerTyp = 1;
  file->VisibleWeitereDaten = false;
  // The same evaluation text in a class graded with marks is not asked for.
  words->Notenart = 0;
  open.Build(*file);
  ASSERT_EQ(open.Count(), 1);
  EXPECT_EQ(open.Entries()[0].Field, TOpenField::Note2);

  // A student whose class is not in the file keeps the grades, after every class.
  auto* other = new TSchueler;
  other->IDKlasse = 3;
  auto* kurs2 = new TKurs;
  kurs2->Kuerzel = "A";
  student->IDKlasse = 77;
  other->Kursliste->Add(kurs2);
  file->SchuelerListe->Add(other);
  open.Build(*file);
  ASSERT_GE(open.Count(), 2);
  EXPECT_EQ(open.Entries().back().Schueler, student);
  EXPECT_EQ(open.Entries().back().Klasse, nullptr);
  EXPECT_EQ(open.KlasseText(open.Entries().back()), "");
  EXPECT_EQ(open.GradeCount(), CountMissingGrades(*file));
}

TEST(OpenEntries, OddFilesNeitherCrashNorList) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->SchuelerListe.reset();
  file->KlassenListe.reset();
  file->Noten.reset();
  TOpenEntries open;
  open.Build(*file);
  EXPECT_EQ(open.Count(), 0);
  bool wrapped = true;
  EXPECT_EQ(open.Next({}, false, wrapped), -1);

  auto second = Generated(3);
  second->SchuelerListe->Add(nullptr);
  second->SchuelerListe->Items(0)->Kursliste->Add(nullptr);
  second->SchuelerListe->Items(1)->Kursliste.reset();
  open.Build(*second);
  EXPECT_EQ(open.GradeCount(), CountMissingGrades(*second));
}

TEST(OpenEntries, WalkingForwardAndBackWrapsAtTheEnds) {
  auto file = Generated(7);
  TOpenEntries open;
  open.Build(*file);
  ASSERT_GT(open.Count(), 2);
  bool wrapped = false;
  EXPECT_EQ(open.Next(open.Entries()[0].Key, false, wrapped), 1);
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(open.Next(open.Entries().back().Key, false, wrapped), 0);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(open.Next(open.Entries()[0].Key, true, wrapped), open.Count() - 1);
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(open.Next(open.Entries()[2].Key, true, wrapped), 1);
  EXPECT_FALSE(wrapped);
  // A place between entries: the next one after it, the one before it.
  const TOpenEntry& e = open.Entries()[1];
  const TOpenKey before = open.KeyOf(*e.Schueler, e.Kurs, -1);
  const int first = open.Next(before, false, wrapped);
  EXPECT_LE(first, 1);
  EXPECT_EQ(open.Entries()[first].Schueler, e.Schueler);
  EXPECT_EQ(open.Entries()[first].Kurs, e.Kurs);
  EXPECT_EQ(open.IndexOf(e.Key), 1);
}

// Every change the teacher makes (and its undo and redo) gives the list a
// fresh build would give, by re-reading only the touched student or course.
TEST(OpenEntries, SingleChangesUndoAndRedoMatchARebuild) {
  auto file = Generated(11);
  TEditHistory& history = file->History;
  TOpenEntries open;
  open.Build(*file);
  std::vector<const void*> touched;
  int followed = 0;
  const int listener = TEditHistory::AddListener([&](TEditHistory* h, TEditHistoryEvent event) {
    if (h != &history) return;
    touched.clear();
    if (const TEditCommand* step = h->StepOf(event); step && step->Targets(touched)) {
      open.Update(touched);
      ++followed;
    }
  });
  std::mt19937 rng(5);
  const int32_t values[] = {0, -1, 1, 10, 20};
  for (int round = 0; round < 200; ++round) {
    TSchueler* s = file->SchuelerListe->Items(static_cast<int32_t>(rng() % 30));
    const int what = static_cast<int>(rng() % 5);
    if (what == 0) {
      SetWithUndo(&history, s->IDVerhalten, values[rng() % 5], "Verhalten");
    } else if (what == 1 && history.CanUndo()) {
      history.Undo();
    } else if (what == 2 && history.CanRedo()) {
      history.Redo();
    } else if (s->Kursliste->Count() > 0) {
      TKurs* k = s->Kursliste->Items(static_cast<int32_t>(rng() % s->Kursliste->Count()));
      TEditGroup group(&history, "Kurs");
      SetWithUndo(&history, k->*GradeFields[rng() % 7].Field, values[rng() % 5], "Note");
      if (what == 4) SetWithUndo(&history, k->Beurteilung, std::string(rng() % 2, 'x'), "Text");
    }
    TOpenEntries fresh;
    fresh.Build(*file);
    ExpectSameEntries(open, fresh);
    if (HasFailure()) break;
  }
  TEditHistory::RemoveListener(listener);
  EXPECT_GT(followed, 100);
}

}  // namespace

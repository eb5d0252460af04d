// The grade distribution (Notenspiegel) on generated data files, saved and
// loaded again, against a tally the generator keeps while it decides what
// each grade field holds.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "TestSupport.h"
#include "datafile/unitData.h"
#include "grading/GradeDistribution.h"

namespace {

// What the generator put into the fields of one row (a subject of a class,
// or a class for a subject): per grade ID, and the other cases.
struct TTally {
  std::map<int32_t, int> ByGrade;
  int Open = 0, Cleared = 0, Other = 0, Averaged = 0;
  double Sum = 0;
  void Add(const TTally& t) {
    for (auto [id, n] : t.ByGrade) ByGrade[id] += n;
    Open += t.Open;
    Cleared += t.Cleared;
    Other += t.Other;
    Averaged += t.Averaged;
    Sum += t.Sum;
  }
};

struct TGenerated {
  TVelquinOwned<TGradeluxDatei> File{new TGradeluxDatei};
  // Field, class ID, FachID -> tally.
  std::map<std::tuple<int, int32_t, int32_t>, TTally> Tallies;
  // Class ID, FachID -> (present, missing) evaluations of kind-2 classes.
  std::map<std::pair<int32_t, int32_t>, std::pair<int, int>> Evaluations;
  // The grade IDs of each kind's table (own kind and kind 2), in table order.
  std::map<int32_t, std::vector<int32_t>> TableOf;
};

void AddNote(TGradeluxDatei& f, int32_t id, const std::string& kuerzel, float wert, int32_t kind) {
  auto* n = new TNote;
  n->ID = id;
  n->Kuerzel = kuerzel;
  n->Bezeichnung = kuerzel;
  n->Notenwert = wert;
  n->Notenart = kind;
  f.Noten->Add(n);
}

// Classes of kind 0 (1 to 6 with tendencies), 1 (points), 3 (letters) and 2
// (assessed in words), a class ID that the class list lacks, grades of
// every kind, open and cleared fields, grades of a foreign kind and unknown
// IDs.
TGenerated Generate(unsigned seed) {
  TGenerated g;
  TGradeluxDatei& f = *g.File;
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return int(rng() % 100) < percent; };

  // Kind-2 grades stand in the middle of the table: the table's order counts.
  int32_t id = 1;
  for (const char* k : {"1", "1-", "2+", "2", "2-", "3+", "3", "3-", "4", "5", "6"}) {
    AddNote(f, id, k, float(id) / 2.0f, 0);
    ++id;
  }
  AddNote(f, 90, "tg", 0.0f, 2);
  AddNote(f, 91, "bf", 0.0f, 2);
  for (int p = 15; p >= 0; --p) AddNote(f, 100 + p, std::to_string(p), float(p), 1);
  for (const char* k : {"A", "B", "C", "D", "E"}) {
    AddNote(f, id, k, float(id), 3);
    ++id;
  }
  AddNote(f, 92, "sg", 1.0f, 2);
  for (int32_t kind : {0, 1, 2, 3}) {
    for (int i = 0; i < f.Noten->Count(); ++i) {
      const TNote* n = f.Noten->Items(i);
      if (n->Notenart == kind || n->Notenart == 2) g.TableOf[kind].push_back(n->ID);
    }
  }

  const std::vector<std::pair<int32_t, int32_t>> klassen = {{10, 0}, {11, 0}, {20, 1},
                                                            {30, 3}, {40, 2}, {41, 2}};
  for (auto [kid, kind] : klassen) {
    auto* k = new TKlasse;
    k->ID = kid;
    k->Kuerzel = "K" + std::to_string(kid);
    k->Notenart = kind;
    f.KlassenListe->Add(k);
  }
  const int32_t missingClass = 99;
  const std::vector<std::pair<std::string, int32_t>> subjects = {
      {"D", 1}, {"M", 2}, {"E", 3}, {"BIO", 4}, {"Bio", 4}};

  // Schriftl. Note 1, Endnote 1, Endnote 2.
  const std::pair<int, int32_t TKurs::*> fields[] = {
      {0, &TKurs::IDNote1}, {5, &TKurs::IDEndnote1}, {6, &TKurs::IDEndnote2}};
  for (int s = 0; s < 400; ++s) {
    auto* student = new TSchueler;
    const size_t c = rng() % (klassen.size() + 1);
    const bool lost = c == klassen.size();
    const int32_t klasseID = lost ? missingClass : klassen[c].first;
    const int32_t kind = lost ? -1 : klassen[c].second;
    student->IDKlasse = klasseID;
    const int courses = 1 + int(rng() % 6);
    for (int k = 0; k < courses; ++k) {
      auto* kurs = new TKurs;
      const auto& [kuerzel, fach] = subjects[rng() % subjects.size()];
      kurs->Kuerzel = kuerzel;
      kurs->FachID = fach;
      if (kind == 2) {
        const int what = int(rng() % 3);
        kurs->Beurteilung = what == 0 ? "" : what == 1 ? " \r\n\xA0" : "arbeitet gut mit.";
        auto& [present, missing] = g.Evaluations[{klasseID, fach}];
        ++(what == 2 ? present : missing);
      }
      for (auto [field, member] : fields) {
        TTally& t = g.Tallies[{field, klasseID, fach}];
        int32_t value;
        if (chance(15)) {
          value = 0;
          ++t.Open;
        } else if (chance(10)) {
          value = -1;
          ++t.Cleared;
        } else if (chance(8)) {
          // Unknown, or a grade of another kind than the class's.
          value = chance(50) ? 5000 + int32_t(rng() % 10) : kind == 1 ? 1 : 105;
          ++t.Other;
        } else if (kind == -1) {
          value = 1;
          ++t.Other;
        } else {
          const std::vector<int32_t>& table = g.TableOf[kind == 2 ? 0 : kind];
          value = table[rng() % table.size()];
          const TNote* note = f.Noten->NoteByID(value);
          if (kind == 2) {
            // Classes in words are not counted; any value will do.
          } else {
            ++t.ByGrade[value];
            if (note->Notenart == kind) {
              ++t.Averaged;
              t.Sum += note->Notenwert;
            }
          }
        }
        kurs->*member = value;
      }
      student->Kursliste->Add(kurs);
    }
    f.SchuelerListe->Add(student);
  }
  return g;
}

void ExpectCounts(const TGradeDistribution& d, const TTally& t, int32_t kind,
                  const std::vector<int32_t>& table, const std::string& where) {
  SCOPED_TRACE(where);
  std::vector<int32_t> ids;
  for (const TGradeCount& grade : d.Grades) {
    ids.push_back(grade.NoteID);
    const auto it = t.ByGrade.find(grade.NoteID);
    EXPECT_EQ(grade.Count, it == t.ByGrade.end() ? 0 : it->second) << grade.Kuerzel;
  }
  EXPECT_EQ(ids, kind == -1 ? std::vector<int32_t>{} : table);
  EXPECT_EQ(d.Open, t.Open);
  EXPECT_EQ(d.Cleared, t.Cleared);
  EXPECT_EQ(d.Other, t.Other);
  EXPECT_EQ(d.Averaged, t.Averaged);
  if (t.Averaged == 0) {
    EXPECT_FALSE(d.Average().has_value());
  } else {
    ASSERT_TRUE(d.Average().has_value());
    EXPECT_NEAR(*d.Average(), t.Sum / t.Averaged, 1e-9);
  }
}

class GradeDistributionOnFiles : public ::testing::TestWithParam<unsigned> {};

TEST_P(GradeDistributionOnFiles, MatchesTheGeneratorsTallyAfterSaveAndLoad) {
  TGenerated g = Generate(GetParam());
  TempDir dir;
  g.File->SaveToFile(dir.file("noten.mym"));
  // Saving keeps the file locked.
  g.File->CloseFile();
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  const TLoadResult loaded = file->LoadFromFile(dir.file("noten.mym"));
  ASSERT_TRUE(loaded.Loaded) << loaded.ErrorMessage;

  const std::map<int32_t, int32_t> kindOf = {{10, 0}, {11, 0}, {20, 1}, {30, 3},
                                             {40, 2}, {41, 2}, {99, -1}};
  for (int field : {0, 5, 6}) {
    const TGradeField gf = static_cast<TGradeField>(field);
    // Every subject of each class: one row per subject (BIO and Bio share
    // their FachID and so their row).
    for (auto [klasse, kind] : kindOf) {
      if (klasse == 99) continue;
      const TNotenspiegel n = BuildNotenspiegel(*file, {klasse, -1, gf});
      ASSERT_EQ(n.Blocks.size(), 1u);
      const TNotenspiegelBlock& block = n.Blocks[0];
      EXPECT_EQ(block.Notenart, kind);
      if (kind == 2) {
        EXPECT_TRUE(block.InWords());
        EXPECT_TRUE(block.Rows.empty());
        int present = 0, missing = 0;
        for (const auto& [key, pm] : g.Evaluations) {
          if (key.first == klasse) present += pm.first, missing += pm.second;
        }
        EXPECT_EQ(block.Present, present);
        EXPECT_EQ(block.Missing, missing);
        EXPECT_EQ(int(block.Evaluations.size()), present + missing);
        for (const TEvaluationEntry& e : block.Evaluations)
          EXPECT_EQ(e.Present, e.Kurs->Beurteilung == "arbeitet gut mit.");
        continue;
      }
      TTally total;
      std::set<std::string> labels;
      for (const TNotenspiegelRow& row : block.Rows) {
        labels.insert(row.Label);
        const int32_t fach = row.Label == "D" ? 1 : row.Label == "M" ? 2 : row.Label == "E" ? 3 : 4;
        const TTally& t = g.Tallies[{field, klasse, fach}];
        ExpectCounts(row.Counts, t, kind, g.TableOf[kind], row.Label);
        total.Add(t);
      }
      EXPECT_EQ(labels.count("BIO") + labels.count("Bio"), 1u);
      ExpectCounts(block.Total, total, kind, g.TableOf[kind], "Summe");
    }
    // One subject across every class: a block per kind, one row per class,
    // the students of the missing class last.
    for (int32_t fach : {1, 2, 3, 4}) {
      const TNotenspiegel n = BuildNotenspiegel(*file, {-1, fach, gf});
      std::vector<std::pair<bool, int32_t>> kinds;
      for (const TNotenspiegelBlock& block : n.Blocks) {
        kinds.emplace_back(block.KnownKind, block.Notenart);
        for (const TNotenspiegelRow& row : block.Rows) {
          const int32_t klasse = row.Label.empty() ? 99 : std::stoi(row.Label.substr(1));
          EXPECT_EQ(kindOf.at(klasse), block.KnownKind ? block.Notenart : -1);
          ExpectCounts(row.Counts, g.Tallies[{field, klasse, fach}], kindOf.at(klasse),
                       g.TableOf[kindOf.at(klasse)], "Klasse " + row.Label);
        }
      }
      EXPECT_EQ(kinds, (std::vector<std::pair<bool, int32_t>>{
                           {true, 0}, {true, 1}, {true, 3}, {true, 2}, {false, -1}}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GradeDistributionOnFiles, ::testing::Values(1u, 2u, 3u));

TEST(GradeDistribution, SmallCasesByHand) {
  TVelquinOwned<TGradeluxDatei> f(new TGradeluxDatei);
  AddNote(*f, 1, "1", 1.0f, 0);
  AddNote(*f, 2, "2", 2.0f, 0);
  AddNote(*f, 1, "1 (doppelt)", 9.0f, 0);  // never found by its ID
  AddNote(*f, 3, "tg", 0.0f, 2);
  AddNote(*f, 4, "A", 1.0f, 3);
  TKurs a, b, c, d;
  a.IDEndnote1 = 1;
  b.IDEndnote1 = 2;
  c.IDEndnote1 = 3;  // kind 2: counted, not averaged
  d.IDEndnote1 = 4;  // a grade of kind 3 in a class of kind 0
  const TGradeDistribution dist =
      CountGrades(f->Noten.get(), 0, {&a, &b, &c, &d, nullptr}, TGradeField::Endnote1);
  ASSERT_EQ(dist.Grades.size(), 3u);
  EXPECT_EQ(dist.Grades[0].Kuerzel, "1");
  EXPECT_EQ(dist.Grades[2].Kuerzel, "tg");
  EXPECT_EQ(dist.Graded(), 3);
  EXPECT_EQ(dist.Other, 1);
  EXPECT_EQ(dist.Courses(), 4);
  EXPECT_DOUBLE_EQ(*dist.Average(), 1.5);

  // Only grades of kind 2 and open fields: no average at all.
  TKurs e;
  EXPECT_FALSE(CountGrades(f->Noten.get(), 0, {&c, &e}, TGradeField::Endnote1).Average());
}

TEST(GradeDistribution, DefaultFieldIsTheFirstEndnoteShown) {
  struct Case {
    bool Endnote1, Endnote2;
    TGradeField Expected;
  } cases[] = {
      {true, true, TGradeField::Endnote1},
      {false, true, TGradeField::Endnote2},
      {false, false, TGradeField::Endnote1},
  };
  for (const Case& c : cases) {
    TVelquinOwned<TGradeluxDatei> f(new TGradeluxDatei);
    f->ColumnSettings[colIDEndnote1].Visible = c.Endnote1;
    f->ColumnSettings[colIDEndnote2].Visible = c.Endnote2;
    EXPECT_EQ(DefaultGradeField(*f), c.Expected);
  }
  TVelquinOwned<TGradeluxDatei> f(new TGradeluxDatei);
  f->ColumnSettings[colIDEndnote1].Caption = "Zeugnisnote";
  EXPECT_EQ(GradeFieldCaption(*f, TGradeField::Endnote1), "Zeugnisnote");
  EXPECT_EQ(GradeFieldCaption(*f, TGradeField::Zusatznote9), "Zusatz Note 9");
}

// The grade fields come from the course field table: each reads its own
// member and names its own column setting.
TEST(GradeDistribution, EachGradeFieldReadsItsOwnMember) {
  struct Case {
    TGradeField Field;
    int32_t TKurs::*Member;
    TColumnIndex Setting;
    const char* Caption;
  } cases[] = {
      {TGradeField::Note1, &TKurs::IDNote1, colIDNote1, "Schriftl. Note 1"},
      {TGradeField::Note5, &TKurs::IDNote5, colIDNote5, "Schriftl. Note 5"},
      {TGradeField::Endnote1, &TKurs::IDEndnote1, colIDEndnote1, "Endnote 1"},
      {TGradeField::Endnote2, &TKurs::IDEndnote2, colIDEndnote2, "Endnote 2"},
      {TGradeField::Zusatznote1, &TKurs::IDZusatzNote1, colIDZusatzNote1, "Zusatz Note 1"},
      {TGradeField::Zusatznote9, &TKurs::IDZusatzNote9, colIDZusatzNote9, "Zusatz Note 9"},
      {TGradeField::Vornote, &TKurs::IDVornote, colIDVornote, "Vornote"},
  };
  for (const Case& c : cases) {
    TKurs kurs;
    kurs.*(c.Member) = 4711;
    EXPECT_EQ(GradeOf(kurs, c.Field), 4711) << c.Caption;
    EXPECT_EQ(ColumnOfGradeField(c.Field), c.Setting) << c.Caption;
    EXPECT_EQ(DefaultGradeFieldCaption(c.Field), c.Caption);
  }
}

}  // namespace

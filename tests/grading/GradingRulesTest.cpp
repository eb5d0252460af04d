// The grading rules and the course field table.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "datafile/EditHistory.h"
#include "grading/CourseFields.h"
#include "grading/GradingRules.h"
#include "grading/GridFixture.h"

namespace {
using Strings = std::vector<std::string>;

// Each test gets a fresh current file from TGridFixture::Build and frees it afterwards, so tests
// may add, null or reset tables freely.
class GradingRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { TGridFixture::Build(); }
  void TearDown() override { FreeCurrentFile(); }

  // Sets only the short name and kind; the ID stays as TNote initialises it. The file's grade
  // table receives the pointer.
  static TNote* AddGrade(const char* kuerzel, int32_t kind) {
    auto* note = new TNote;
    note->Kuerzel = kuerzel;
    note->Notenart = kind;
    CurrentFile->Noten->Add(note);
    return note;
  }
};

TEST_F(GradingRulesTest, GradesAClassMayChoose) {
  const TKlasse* kind0 = KlasseOf(TGridFixture::Student(0));
  const TKlasse* kind1 = KlasseOf(TGridFixture::Student(1));
  ASSERT_TRUE(kind0 && kind1);
  // Table order; the grades valid in every kind belong to each class.
  EXPECT_EQ(GradesForKlasse(kind0), (Strings{"2", "SG", "1"}));
  EXPECT_EQ(GradesForKlasse(kind1), (Strings{"2", "SG", "3"}));
  // A class missing from the file: only the grades valid in every kind.
  EXPECT_EQ(KlasseOf(TGridFixture::Student(2)), nullptr);
  EXPECT_EQ(GradesForKlasse(nullptr), (Strings{"SG"}));
  // Conduct is graded in kind 0 whatever the class.
  EXPECT_EQ(ConductGrades(), (Strings{"2", "SG", "1"}));
  EXPECT_EQ(GradeText(TGridFixture::GradeSgKind2), "SG");
  EXPECT_EQ(GradeText(-1), "");
  // The lookup is by text within one kind: "1" exists only in kind 0, so kind 1 gives -1.
  EXPECT_EQ(GradeID("2", 1), TGridFixture::Grade2Kind1);
  EXPECT_EQ(GradeID("1", 1), -1);
}

// Null entries are added among the real ones; the expectations require every lookup to pass over
// them.
TEST_F(GradingRulesTest, EmptyEntriesAndMissingTablesAreSkipped) {
  CurrentFile->Noten->Add(nullptr);
  AddGrade("4", 0);
  CurrentFile->Unterrichtsarten->Add(nullptr);
  auto* gk = new TUnterrichtsart;
  gk->Kuerzel = "GK";
  CurrentFile->Unterrichtsarten->Add(gk);
  CurrentFile->Unterrichtsarten->Add(nullptr);
  CurrentFile->KlassenListe->Add(nullptr);

  // The kind-0 grade added last appears at the end, after the fixture's grades.
  EXPECT_EQ(GradesForKlasse(KlasseOf(TGridFixture::Student(0))), (Strings{"2", "SG", "1", "4"}));
  EXPECT_EQ(KeyEntries(CurrentFile->Unterrichtsarten.get()), (Strings{"GK"}));
  EXPECT_EQ(KlasseOf(TGridFixture::Student(2)), nullptr);
  EXPECT_EQ(GradeText(12345), "");

  // A file may lack a table altogether.
  CurrentFile->Noten.reset();
  CurrentFile->Niveaus.reset();
  CurrentFile->KlassenListe.reset();
  EXPECT_TRUE(GradesForKlasse(nullptr).empty());
  EXPECT_TRUE(ConductGrades().empty());
  EXPECT_TRUE(KeyEntries(CurrentFile->Niveaus.get()).empty());
  EXPECT_EQ(KlasseOf(TGridFixture::Student(0)), nullptr);
  EXPECT_EQ(GradeID("2", 0), -1);
  EXPECT_EQ(GradeText(TGridFixture::Grade2Kind0), "");
}

TEST_F(GradingRulesTest, ClassGradedInWordsAndTheEvaluationText) {
  TKlasse* klasse = CurrentFile->KlassenListe->Items(0);
  CurrentFile->ColumnSettings[colBeurteilung].Visible = false;
  // The text is editable when the class is graded in words or the Beurteilung column is visible.
  // It is not editable only when neither holds, which is also the case for a null class.
  EXPECT_FALSE(GradedInWords(klasse));
  EXPECT_FALSE(BeurteilungEditable(klasse));
  EXPECT_FALSE(BeurteilungEditable(nullptr));
  klasse->Notenart = NotenartWorte;
  EXPECT_TRUE(GradedInWords(klasse));
  EXPECT_TRUE(BeurteilungEditable(klasse));
  CurrentFile->ColumnSettings[colBeurteilung].Visible = true;
  EXPECT_TRUE(BeurteilungEditable(nullptr));

  // A confirmed text is one undo step; an unchanged one changes nothing.
  TKurs& kurs = *TGridFixture::Course(0, 0);
  // Storing the text the course already holds, here the empty one, leaves DataModified false and
  // adds no history entry.
  StoreBeurteilung(kurs, "");
  EXPECT_FALSE(CurrentFile->DataModified);
  EXPECT_EQ(CurrentHistory()->Count(), 0u);
  // A real change marks the file modified and adds one undo step under this name.
  StoreBeurteilung(kurs, "liest gern");
  EXPECT_TRUE(CurrentFile->DataModified);
  EXPECT_EQ(kurs.Beurteilung, "liest gern");
  EXPECT_EQ(CurrentHistory()->UndoText(), "Beurteilung ändern");
}

// A negative Setting means the field has no configurable column; only non-negative ones must be
// unique.
TEST(CourseFieldsTest, EveryFieldIsDescribedOnceAndEachGridShowsItOnce) {
  std::set<std::string> names;
  std::set<int> settings;
  for (int i = 0; i < static_cast<int>(TKursFeld::Count); ++i) {
    const TKursFeldInfo& f = KursFeld(static_cast<TKursFeld>(i));
    EXPECT_EQ(static_cast<int>(f.Feld), i);
    EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
    if (f.Setting >= 0) {
      EXPECT_TRUE(settings.insert(f.Setting).second) << f.Name;
    }
    // A grade is a NoteID; a field that is written has a place to go.
    if (f.IsGrade) {
      EXPECT_TRUE(f.KursNumber && f.Editor == TKursEditor::Grade) << f.Name;
    }
    if (f.Writable) {
      EXPECT_TRUE(f.KursText || f.KursNumber || f.KursShort || f.SchuelerText) << f.Name;
    }
  }
  // Every column the office can configure belongs to a field.
  EXPECT_EQ(settings.size(), static_cast<size_t>(ColumnSettingCount));
  for (TKursGrid grid : {TKursGrid::Schueler, TKursGrid::KlassenFach, TKursGrid::FaecherFach}) {
    std::set<TKursFeld> seen;
    // ItemOf and FeldOfItem must invert each other over each grid's field list.
    for (size_t item = 0; item < KursFelder(grid).size(); ++item) {
      const TKursFeld feld = KursFelder(grid)[item];
      EXPECT_TRUE(seen.insert(feld).second);
      EXPECT_EQ(ItemOf(grid, feld), static_cast<int>(item));
      EXPECT_EQ(FeldOfItem(grid, static_cast<int>(item)), feld);
    }
  }
  // A field a grid does not show maps to -1, and item -1 maps back to TKursFeld::Count.
  EXPECT_EQ(ItemOf(TKursGrid::Schueler, TKursFeld::Klasse), -1);
  EXPECT_EQ(FeldOfItem(TKursGrid::Schueler, -1), TKursFeld::Count);
  EXPECT_EQ(KursFeld(TKursFeld::Merkmal).MaxLength, 8);
  EXPECT_EQ(KursFeld(TKursFeld::Personalnummer).MaxLength, 15);
}
}  // namespace

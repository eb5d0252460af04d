// Undo and redo of data-file changes: steps, groups, the saved state and
// DataModified, ownership of removed and inserted elements, and the history's
// life with its file.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"

namespace {

// Each test gets a fresh file holding one student, and the history under test is the one that file
// owns; TearDown frees only File, never Student on its own.
struct EditHistoryTest : ::testing::Test {
  void SetUp() override {
    File = new TGradeluxDatei;
    Student = new TSchueler;
    File->SchuelerListe->Add(Student);
  }
  void TearDown() override { VelquinFree(File); }
  TEditHistory& History() { return File->History; }

  TGradeluxDatei* File;
  TSchueler* Student;
};

TEST_F(EditHistoryTest, StepsGoBackAndForthAndNewChangesDropRedo) {
  EXPECT_TRUE(SetWithUndo(&History(), Student->Fehltage, 3, "Fehltage ändern"));
  // Setting the value a field already has returns false and records nothing, so the three steps
  // counted below are the values 3, 5 and "Anna".
  EXPECT_FALSE(SetWithUndo(&History(), Student->Fehltage, 3, "Fehltage ändern"));  // unchanged
  SetWithUndo(&History(), Student->Fehltage, 5, "Fehltage ändern");
  SetWithUndo(&History(), Student->Vorname, std::string("Anna"), "Vorname ändern");
  EXPECT_EQ(History().Count(), 3u);
  EXPECT_EQ(History().UndoText(), "Vorname ändern");

  EXPECT_TRUE(History().Undo());
  // The first undo reverts the name, the second reverts Fehltage from 5 to 3.
  EXPECT_TRUE(History().Undo());
  EXPECT_EQ(Student->Fehltage, 3);
  EXPECT_EQ(Student->Vorname, "");
  EXPECT_TRUE(History().Redo());
  EXPECT_EQ(Student->Fehltage, 5);

  // The redo stack still holds the name step here; recording 7 discards it, leaving the steps 3, 5
  // and 7.
  SetWithUndo(&History(), Student->Fehltage, 7, "Fehltage ändern");
  EXPECT_FALSE(History().CanRedo());
  EXPECT_FALSE(History().Redo());
  History().Undo();
  History().Undo();
  History().Undo();
  // Three undos reach the value from before the first step; a fourth has nothing left and returns
  // false.
  EXPECT_EQ(Student->Fehltage, -1);
  EXPECT_FALSE(History().Undo());
}

TEST_F(EditHistoryTest, UndoingBackToTheSavedStateClearsDataModified) {
  File->DataModified = true;
  SetWithUndo(&History(), Student->Fehltage, 3, "");
  // The saved state is the position after the step to 3.
  History().SetClean();
  File->DataModified = false;
  SetWithUndo(&History(), Student->Fehltage, 4, "");
  File->DataModified = true;

  // Undoing the step to 4 returns to the saved position, so DataModified is cleared.
  History().Undo();
  EXPECT_FALSE(File->DataModified);
  History().Undo();  // before the save: changed again
  EXPECT_TRUE(File->DataModified);
  History().Redo();
  EXPECT_FALSE(File->DataModified);
  History().Redo();
  EXPECT_TRUE(File->DataModified);

  // Once a new change replaces the redo step that led to the saved state,
  // that state cannot be reached again.
  History().Undo();
  History().Undo();
  // After the two undos both earlier steps wait as redo, and this new step discards them; undoing
  // it reaches position zero, which was never saved.
  SetWithUndo(&History(), Student->Fehltage, 9, "");
  History().Undo();
  EXPECT_TRUE(File->DataModified);
}

TEST_F(EditHistoryTest, AnUnrecordedChangeKeepsTheFileChanged) {
  SetWithUndo(&History(), Student->Fehltage, 3, "");
  File->DataModified = true;
  // The history is told about a change it holds no step for, so undoing every recorded step still
  // leaves the file changed.
  History().NoteUnrecordedChange();
  History().Undo();
  EXPECT_TRUE(File->DataModified);
}

TEST_F(EditHistoryTest, AGroupIsOneStep) {
  {
    TEditGroup group(&History(), "Details ändern");
    SetWithUndo(&History(), Student->Fehltage, 3, "a");
    {
      // The inner group merges into the outer one; only closing the outermost group makes a step,
      // under the outer group's text.
      TEditGroup inner(&History(), "inner");
      SetWithUndo(&History(), Student->Fehlstunden, 8, "b");
    }
    EXPECT_FALSE(History().CanUndo());  // open groups are not steps yet
  }
  EXPECT_EQ(History().Count(), 1u);
  EXPECT_EQ(History().UndoText(), "Details ändern");
  History().Undo();
  EXPECT_EQ(Student->Fehltage, -1);
  EXPECT_EQ(Student->Fehlstunden, -1);
  History().Redo();
  EXPECT_EQ(Student->Fehlstunden, 8);

  { TEditGroup empty(&History(), "nothing"); }
  EXPECT_EQ(History().Count(), 1u);
}

TEST_F(EditHistoryTest, RemovedAndInsertedElementsBelongToTheirStep) {
  TZeugnisbemerkungen& list = *Student->Bemerkungen;
  for (const char* text : {"A", "B", "C"}) {
    auto* r = new TBemerkung;
    r->Text = text;
    list.Add(r);
  }
  // This removes "B" from the middle; undo puts it back at the same index.
  RemoveWithUndo(&History(), list, 1, "Bemerkung löschen");
  ASSERT_EQ(list.Count(), 2);
  History().Undo();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(1)->Text, "B");

  auto* added = new TBemerkung;
  added->Text = "N";
  InsertWithUndo(&History(), list, 0, added, "Bemerkung hinzufügen");
  SetWithUndo(&History(), added->Text, std::string("N2"), "Bemerkung ändern");
  // The two undos revert the text to "N" and then take the inserted remark out again.
  History().Undo();
  History().Undo();
  EXPECT_EQ(list.Count(), 3);
  History().Redo();
  History().Redo();
  EXPECT_EQ(list.Items(0)->Text, "N2");

  // Removed again, then the history is emptied: the step frees the remark
  // (the sanitizer run proves nothing leaks or is freed twice).
  RemoveWithUndo(&History(), list, 0, "Bemerkung löschen");
  // Clearing destroys the removal step, which holds the removed "N2" remark; the list keeps its
  // other three remarks.
  History().Clear();
  EXPECT_EQ(list.Count(), 3);
  // Undone insertion dropped by a new change: the remark is freed with it.
  auto* dropped = new TBemerkung;
  InsertWithUndo(&History(), list, 3, dropped, "Bemerkung hinzufügen");
  History().Undo();
  // The undone insertion is only a redo step, so this new change discards it together with the
  // remark it holds.
  SetWithUndo(&History(), Student->Fehltage, 1, "");
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(EditHistoryTest, ClosuresAndListeners) {
  int value = 0;
  int disposed = -1;
  std::vector<TEditHistoryEvent> events;
  // Listeners are registered on the class and hear every history, so this one keeps only events
  // from this fixture's history.
  const int id = TEditHistory::AddListener([&](TEditHistory* h, TEditHistoryEvent e) {
    if (h == &History()) events.push_back(e);
  });
  // The change is made before it is pushed; the redo closure repeats it.
  value = 1;
  PushWithUndo(
      &History(), "eins", [&] { value = 0; }, [&] { value = 1; },
      [&](bool inEffect) { disposed = inEffect; });
  History().Undo();
  EXPECT_EQ(value, 0);
  History().SetClean();
  History().Clear();
  // Clear disposes the step while it is undone, so the dispose closure gets false, stored as 0.
  EXPECT_EQ(disposed, 0);
  TEditHistory::RemoveListener(id);
  EXPECT_EQ(events, (std::vector<TEditHistoryEvent>{
                        TEditHistoryEvent::Pushed, TEditHistoryEvent::Undone,
                        TEditHistoryEvent::Cleaned, TEditHistoryEvent::Cleared}));
}

TEST(EditHistoryFile, LoadingClearsAndSavingMarksClean) {
  TempDir dir;
  const std::string path = dir.file("a.mym");
  CreateCurrentFile();
  TSchueler* s = new TSchueler;
  CurrentFile->SchuelerListe->Add(s);
  SetWithUndo(CurrentHistory(), s->Fehltage, 2, "");
  CurrentFile->DataModified = true;
  CurrentFile->SaveToFile(path);
  // Saving marks the current position as clean.
  EXPECT_TRUE(CurrentHistory()->IsClean());
  SetWithUndo(CurrentHistory(), s->Fehltage, 4, "");
  CurrentFile->DataModified = true;
  CurrentHistory()->Undo();
  EXPECT_FALSE(CurrentFile->DataModified);

  ASSERT_TRUE(CurrentFile->LoadFromFile(path).Loaded);
  // Loading empties the history, so no step made before the load can be undone.
  EXPECT_EQ(CurrentHistory()->Count(), 0u);
  EXPECT_FALSE(CurrentHistory()->CanUndo());
  FreeCurrentFile();
  // Once the current file is freed, there is no current history left.
  EXPECT_EQ(CurrentHistory(), nullptr);
}

}  // namespace

// The domain model: defaults as streamed, the root's own body, lookups.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "TestSupport.h"
#include "datafile/unitData.h"
#include "persistence/VelquinClassBuilder.h"
#include "util/VelquinBlockPool.h"

namespace {

std::vector<uint8_t> Body(TVelquinPersistent& object) {
  TVelquinMemoryStream memory;
  object.SaveToStream(memory);
  return memory.Data();
}

// Saving a fresh file must begin with a fixed run of 182 bytes (30 five-byte entries, where entry
// 12 differs from the rest, then 24 bytes, then the two 4-byte values named beside them). After
// that, one round trip through a second object has to bring back every kind of member.
TEST(DomainModel, FreshDataFileStreamsItsSettingsFirst) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  std::vector<uint8_t> bytes = Body(*file);
  std::string expected;
  // The conditional picks the odd entry at index 12, so the string holds 29 copies of one pattern
  // and one copy of the other.
  for (int i = 0; i < 30; ++i) expected += i == 12 ? "00 00 00 00 00 " : "01 00 00 00 00 ";
  expected += "01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 ";
  expected += "10 00 00 00 FF FF FF FF";  // Version 16, FehltageStundenOpt -1
  // This must hold before the slice on the next line is built, or the iterator range would run
  // past the end of the buffer.
  ASSERT_GT(bytes.size(), 30u * 5 + 24 + 8);
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 30 * 5 + 24 + 8}), expected);

  // Everything survives a round trip through a fresh object.
  file->ColumnSettings[3] = {false, "Klausur"};
  file->Settings[NiveauEditable] = true;
  // These bytes lie outside ASCII and must come back unchanged in both the password and the
  // teacher name.
  file->Kennwort = "\x9A\x8B";
  // The literal is split because a hex escape takes in every hex digit that follows it; written as
  // one literal, the "e" of "er" would join the escape.
  file->Lehrername =
      "Stra\xDF"
      "er";
  auto* student = new TSchueler;
  student->Geburtsdatum = 36526.5;
  // A nested course is added so that the round trip also covers a student's own list.
  student->Kursliste->Add(new TKurs);
  file->SchuelerListe->Add(student);
  bytes = Body(*file);
  TVelquinOwned<TGradeluxDatei> read(new TGradeluxDatei);
  TVelquinMemoryStream memory(bytes);
  read->LoadFromStream(memory);
  // Loading must use exactly the bytes that saving produced, neither fewer nor more.
  EXPECT_EQ(memory.Position(), memory.GetSize());
  EXPECT_FALSE(read->ColumnSettings[3].Visible);
  EXPECT_EQ(read->ColumnSettings[3].Caption, "Klausur");
  EXPECT_TRUE(read->Settings[NiveauEditable]);
  EXPECT_EQ(read->Kennwort, file->Kennwort);
  EXPECT_EQ(read->Lehrername, file->Lehrername);
  ASSERT_EQ(read->SchuelerListe->Count(), 1);
  EXPECT_EQ(read->SchuelerListe->Items(0)->Geburtsdatum, 36526.5);
  EXPECT_EQ(read->SchuelerListe->Items(0)->Kursliste->Count(), 1);
  // Saving the loaded object again must give the same bytes, so nothing is lost or reordered on
  // the way.
  EXPECT_EQ(Body(*read), bytes);
}

// Only one character survives a round trip, and reading still ends exactly at the end of the saved
// bytes.
TEST(DomainModel, OverlongGeschlechtKeepsItsFirstCharacter) {
  TVelquinOwned<TSchueler> student(new TSchueler);
  student->Geschlecht = "Wxyz";  // set directly, as a damaged file might hold it
  std::vector<uint8_t> bytes = Body(*student);
  TVelquinOwned<TSchueler> read(new TSchueler);
  TVelquinMemoryStream memory(bytes);
  read->LoadFromStream(memory);
  EXPECT_EQ(read->Geschlecht, "W");
  EXPECT_EQ(memory.Position(), memory.GetSize());
}

// Fields copied as they are go in one piece where they lie without gaps in
// stream order, and only there: a course's values, each distinct, come back
// field by field, in the bytes the stream has always had.
TEST(DomainModel, CourseFieldsCopiedInRunsKeepTheirBytes) {
  TVelquinOwned<TKurs> course(new TKurs);
  // The plan is the class's list of stream steps; the test looks only at its CopyBlock steps.
  const auto& plan = course->ClassType().BlockPlan(*course);
  // This gives a field's byte distance from the start of the object, which is what a step's Offset
  // holds.
  const auto offset = [&](const void* field) {
    return static_cast<const char*>(field) - reinterpret_cast<const char*>(course.get());
  };
  bool gradesJoined = false, mahnungAlone = false;
  for (const auto& step : plan) {
    if (step.Op != TVelquinClass::TStreamOp::CopyBlock) continue;
    // The grade IDs from IDNote1 onward must form one block of 17 int32 fields, 68 bytes.
    if (step.Offset == offset(&course->IDNote1)) gradesJoined = step.Size == 17 * 4;
    if (step.Offset == offset(&course->Mahnung)) mahnungAlone = step.Size == 2;  // padding follows
  }
  EXPECT_TRUE(gradesJoined);
  EXPECT_TRUE(mahnungAlone);

  // Each of these IDs is given a distinct value (11 to 16) below, so a block copied to the wrong
  // offset would show up as a mismatch.
  int32_t TKurs::*ids[] = {&TKurs::IDNote1,       &TKurs::IDNote5,       &TKurs::IDEndnote2,
                           &TKurs::IDZusatzNote1, &TKurs::IDZusatzNote9, &TKurs::IDVornote};
  for (size_t i = 0; i < std::size(ids); ++i) course.get()->*ids[i] = static_cast<int32_t>(i + 11);
  course->TavoranID = 7;
  course->FachID = 8;
  course->Mahnung = 3;
  // Four distinct bytes, so a copy with its bytes in the wrong order would not compare equal.
  course->KursNr = 0x01020304;
  course->Faktor = 1.5f;
  std::vector<uint8_t> bytes = Body(*course);
  TVelquinOwned<TKurs> read(new TKurs);
  TVelquinMemoryStream memory(bytes);
  read->LoadFromStream(memory);
  EXPECT_EQ(memory.Position(), memory.GetSize());
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(read.get()->*ids[i], course.get()->*ids[i]);
  EXPECT_EQ(read->TavoranID, 7);
  EXPECT_EQ(read->FachID, 8);
  EXPECT_EQ(read->Mahnung, 3);
  EXPECT_EQ(read->KursNr, 0x01020304);
  EXPECT_EQ(read->Faktor, 1.5f);
  // The stream itself: TavoranID and FachID first, as two plain integers.
  ASSERT_GE(bytes.size(), 8u);
  // Both values are written in little-endian order, 4 bytes each.
  EXPECT_EQ(ToHex({bytes.begin(), bytes.begin() + 8}), "07 00 00 00 08 00 00 00");
}

// For NoteID, the cases show that a matching code with the asked Notenart wins. When no entry has
// that kind, the entry with Notenart 2 is used ("2"/5 gives 4, "sg"/7 gives 3). The code must
// match exactly: there is no trimming and letter case counts.
TEST(DomainModel, GradeLookups) {
  TNoten noten;
  auto add = [&](int32_t id, const char* kuerzel, int32_t art) {
    auto* n = new TNote;
    n->ID = id, n->Kuerzel = kuerzel, n->Notenart = art;
    noten.Add(n);
  };
  add(1, "2", 1);
  add(2, "2", 0);
  add(3, "sg", 2);
  add(4, "2", 2);
  struct Case {
    const char* Kuerzel;
    int32_t Notenart;
    int32_t ID;
  } cases[] = {{"2", 0, 2},   {"2", 1, 1},  {"2", 5, 4}, {"2 ", 0, -1},
               {"SG", 0, -1}, {"sg", 7, 3}, {"", 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(noten.NoteID(c.Kuerzel, c.Notenart), c.ID) << c.Kuerzel << "/" << c.Notenart;
  }
  EXPECT_EQ(noten.NoteKuerzel(3), "sg");
  // IDs that are absent, including 0 and -1, give an empty code rather than an error.
  EXPECT_EQ(noten.NoteKuerzel(0), "");
  EXPECT_EQ(noten.NoteKuerzel(-1), "");
  EXPECT_EQ(noten.NoteByID(9), nullptr);

  TKlassenListe klassen;
  auto* k = new TKlasse;
  k->ID = 12;
  klassen.Add(k);
  EXPECT_EQ(klassen.KlasseByID(12), k);
  EXPECT_EQ(klassen.KlasseByID(13), nullptr);
}

// From the cases: for "LK" the code is upper-cased and for "GK" lower-cased. Any other text,
// including lower-case "gk", leaves it as it is. The number is appended unless KursNrNull is set.
TEST(DomainModel, Kursname) {
  struct Case {
    const char* Kuerzel;
    const char* Art;
    bool NrNull;
    const char* Name;
  } cases[] = {{"Ma", "LK", false, "MA2"},       {"Ma", "GK", false, "ma2"},
               {"Ma", "gk", false, "Ma2"},       {"Ma", "LK", true, "MA"},
               {"\xC4k", "GK", false, "\xE4k2"}, {"Bio", "", false, "Bio2"}};
  for (const Case& c : cases) {
    TKurs kurs;
    kurs.Kuerzel = c.Kuerzel, kurs.Unterrichtsart = c.Art, kurs.KursNr = 2;
    kurs.KursNrNull = c.NrNull;
    EXPECT_EQ(kurs.Kursname(), c.Name) << c.Kuerzel << " " << c.Art;
  }
}

// Creating the current file after freeing it gives a new object with empty fields, not the one
// that was changed before.
TEST(DomainModel, CurrentFileStartsOver) {
  CreateCurrentFile();
  ASSERT_NE(CurrentFile, nullptr);
  CurrentFile->Lehrername = "x";
  FreeCurrentFile();
  EXPECT_EQ(CurrentFile, nullptr);
  CreateCurrentFile();
  EXPECT_EQ(CurrentFile->Lehrername, "");
  EXPECT_EQ(CurrentFile->FilePath, "");
  FreeCurrentFile();
}

// Files are read on worker threads too: the first reads of a class at the
// same time share one plan, built once.
TEST(ClassPlans, ThreadsAskingAtOnceGetTheSamePlan) {
  // A class description is built here rather than taken from TKurs, so no earlier test can have
  // built its plan already.
  const TVelquinClass fresh =
      TVelquinClassBuilder<TKurs>("TKurs", &TVelquinPersistent::StaticClass())
          .Int32("TavoranID", &TKurs::TavoranID)
          .Int32("FachID", &TKurs::FachID)
          .String("Kuerzel", &TKurs::Kuerzel)
          .Build();
  TVelquinOwned<TKurs> course(new TKurs);
  constexpr int Threads = 4;
  // The latch holds all four threads until each has arrived, so their first requests for the plan
  // overlap.
  std::latch start(Threads);
  std::vector<const std::vector<TVelquinClass::TStreamStep>*> plans(Threads);
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      plans[i] = &fresh.BlockPlan(*course);
    });
  }
  for (std::thread& t : threads) t.join();
  // Equal addresses show that a single plan was built and shared.
  for (int i = 1; i < Threads; ++i) EXPECT_EQ(plans[i], plans[0]);
  // The two ID fields lie side by side: one run of 8 bytes, then the text.
  ASSERT_EQ(plans[0]->size(), 2u);
  EXPECT_EQ((*plans[0])[0].Op, TVelquinClass::TStreamOp::CopyBlock);
  EXPECT_EQ((*plans[0])[0].Size, 8u);
  EXPECT_EQ((*plans[0])[1].Op, TVelquinClass::TStreamOp::String);
}

TEST(DomainModel, CoursesComeFromAPoolAndGoBackWithTheirLastOwner) {
  // Without the pool for objects there are no blocks to count.
  if (!TVelquinBlockPool::ForObjects) GTEST_SKIP() << "each object from the heap in this build";
  const size_t before = TVelquinBlockPool::BlocksHeld();
  std::vector<TKurs*> courses;
  // One course more than fits in a block, so at least one whole block is filled by these courses
  // alone.
  const size_t perBlock = TVelquinBlockPool::BlockSize / sizeof(TKurs);
  for (size_t i = 0; i < perBlock + 1; ++i) {
    auto* course = new TKurs;
    course->Kuerzel = "D" + std::to_string(i);
    courses.push_back(course);
  }
  // Whatever block the program's courses were using, these fill at least
  // one block of their own.
  EXPECT_GE(TVelquinBlockPool::BlocksHeld(), before + 1);
  // The extra reference keeps the first course alive through the loop below.
  courses.front()->AddRef();
  for (TKurs* course : courses) VelquinFree(course);
  // With its last holder still present, the first course keeps its contents.
  EXPECT_EQ(courses.front()->Kuerzel, "D0");
  VelquinFree(courses.front());
  // Once every course is freed, the pool may keep at most one block beyond what it held before.
  EXPECT_LE(TVelquinBlockPool::BlocksHeld(), before + 1);
}

#if defined(GRADELUX_ADDRESS_CHECKS)
TEST(DomainModelDeathTest, AWritePastAnObjectOfTheFileIsReported) {
  // The "threadsafe" style runs each death test in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One byte past the object; volatile, so that the compiler neither sees
  // nor drops the write.
  volatile size_t past = 0;
  const auto overflow = [&](TVelquinPersistent* object, size_t size) {
    past = size;
    reinterpret_cast<volatile char*>(object)[past] = 1;
  };
  // The expected report requires each of these objects to sit in its own checked heap allocation
  // while the address checks are on.
  EXPECT_DEATH(overflow(new TKurs, sizeof(TKurs)), "heap-buffer-overflow");
  EXPECT_DEATH(overflow(new TSchueler, sizeof(TSchueler)), "heap-buffer-overflow");
  EXPECT_DEATH(overflow(new TBemerkung, sizeof(TBemerkung)), "heap-buffer-overflow");
}
#endif

}  // namespace

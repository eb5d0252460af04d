// The change journal: what a session records is what a replay gives back, a
// cut or damaged journal gives a prefix of the changes and never a wrong
// value, the bytes reveal nothing, and the journal goes when the changes are
// saved or dropped.

#include "datafile/ChangeJournal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport.h"
#include "datafile/DataFileJson.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"

namespace {

namespace fs = std::filesystem;

// Windows-1252, as the model holds texts.
const std::string Distinctive =
    "Zeigt au\xdf"
    "ergew\xf6hnliches Engagement im Schulgarten";

// The JSON is the tests' measure of a state: two data sets are equal when their texts are equal.
// The flag is restored, so the call leaves the file as it was.
std::string Json(TGradeluxDatei& file) {
  const bool modified = file.DataModified;
  file.DataModified = true;  // compared as a changed file, however it got there
  std::string json = DataFileToJson(file);
  file.DataModified = modified;
  return json;
}

// Three students with IDs 100 to 102. Each has two courses whose TavoranID is 1000 + 10·student +
// course (student 2, course 1 gives 1021) and one remark at position 1. The caller frees the file
// with VelquinFree.
TGradeluxDatei* MakeFile() {
  auto* file = new TGradeluxDatei;
  file->Lehrername = "Frau Beispiel";
  for (int i = 0; i < 3; ++i) {
    auto* s = new TSchueler;
    s->ID = 100 + i;
    s->Nachname = "Schüler " + std::to_string(i);
    for (int j = 0; j < 2; ++j) {
      auto* k = new TKurs;
      k->TavoranID = 1000 + 10 * i + j;
      k->Kuerzel = "K" + std::to_string(j);
      s->Kursliste->Add(k);
    }
    auto* b = new TBemerkung;
    b->Text = "Bemerkung " + std::to_string(i);
    b->Position = 1;
    s->Bemerkungen->Add(b);
    file->SchuelerListe->Add(s);
  }
  return file;
}

TSchueler& StudentAt(TGradeluxDatei& f, int i) { return *f.SchuelerListe->Items(i); }
TKurs& CourseAt(TGradeluxDatei& f, int i, int j) { return *StudentAt(f, i).Kursliste->Items(j); }

// Every kind of step the program makes; the state after each goes to states.
void MakeSteps(TGradeluxDatei& f, std::vector<std::string>& states) {
  TEditHistory* h = &f.History;
  // With states starting at Base, states[k] is the data after k journal steps. Each undo and redo
  // counts as a step too, 15 in all.
  auto done = [&] {
    f.DataModified = true;
    states.push_back(Json(f));
  };
  // The first seven steps cover each field type: a 32-bit and a 16-bit integer, a Windows-1252
  // text, a date as double, a bool, a float and a file-level text.
  SetWithUndo(h, CourseAt(f, 0, 0).IDNote1, int32_t(5), "Note ändern");
  done();
  SetWithUndo(h, CourseAt(f, 1, 1).Mahnung, int16_t(1), "Mahnung ändern");
  done();
  SetWithUndo(h, CourseAt(f, 2, 0).Beurteilung,
              std::string("Gro\xdf"
                          "artig"),
              "Beurteilung");
  done();
  SetWithUndo(h, StudentAt(f, 0).Geburtsdatum, 40000.5, "Geburtsdatum ändern");
  done();
  SetWithUndo(h, StudentAt(f, 1).VonSportBefreit, true, "Sport ändern");
  done();
  SetWithUndo(h, StudentAt(f, 2).AbschlussNote1, 2.3f, "Abschlussnote ändern");
  done();
  SetWithUndo(h, f.Lehrername, std::string("Herr Beispiel"), "Lehrer ändern");
  done();
  auto* remark = new TBemerkung;
  remark->Text = Distinctive;
  remark->Merkmal = "AG";
  // Inserting at 0 makes student 1's remarks [the new remark, "Bemerkung 1"].
  InsertWithUndo(h, *StudentAt(f, 1).Bemerkungen, 0, remark, "Bemerkung einfügen");
  done();
  {
    TEditGroup group(h, "Bemerkung ändern");
    SetWithUndo(h, remark->Position, int32_t(2), "Position ändern");
    SetWithUndo(h, remark->Text, Distinctive + " und Chor", "Text ändern");
  }
  done();
  RemoveWithUndo(h, *StudentAt(f, 0).Bemerkungen, 0, "Bemerkung löschen");
  done();
  {
    // A field of a remark and then that remark's removal, in one step.
    TEditGroup group(h, "Alle Bemerkungen löschen");
    // Items(1) is "Bemerkung 1" here. The two removals at 0 then take both remarks, so the group
    // changes a remark it also removes.
    SetWithUndo(h, StudentAt(f, 1).Bemerkungen->Items(1)->Text, std::string("weg"), "Text");
    RemoveWithUndo(h, *StudentAt(f, 1).Bemerkungen, 0, "Bemerkung löschen");
    RemoveWithUndo(h, *StudentAt(f, 1).Bemerkungen, 0, "Bemerkung löschen");
  }
  done();
  // The first Undo restores the group's two remarks, the second brings back student 0's remark,
  // and Redo removes it again. Each is journaled as its own step.
  h->Undo();
  done();
  h->Undo();
  done();
  h->Redo();
  done();
  SetWithUndo(h, CourseAt(f, 0, 1).IDEndnote1, int32_t(7), "Endnote ändern");
  done();
}

struct ChangeJournalTest : ::testing::Test {
  void SetUp() override {
    // The journal folder lies below this test's own folder, as checked at the end of the mismatch
    // test.
    setenv("XDG_STATE_HOME", Dir.file("state").c_str(), 1);
    Path = Dir.file("Klasse.mym");
    File = MakeFile();
    // Saving first gives a file on disk whose JSON is Base, the state before any step.
    File->SaveToFile(Path);
    Base = Json(*File);
  }
  void TearDown() override {
    Journal.reset();
    if (File) VelquinFree(File);
    setenv("XDG_STATE_HOME", Dir.file("state").c_str(), 1);
  }
  // The program is killed: the file's data goes without a decision.
  void Crash() {
    File->DataModified = true;
    // The journal ends while the data still exists and counts as changed, so it stays on disk as
    // after a killed program.
    Journal.reset();
    VelquinFree(File);
    File = nullptr;
  }
  TGradeluxDatei* Reopen() {
    auto* file = new TGradeluxDatei;
    EXPECT_TRUE(file->LoadFromFile(Path).Loaded);
    return file;
  }
  std::string JournalBytes() {
    std::vector<uint8_t> b = ReadAll(TChangeJournal::PathFor(Path));
    return {b.begin(), b.end()};
  }
  // A fresh copy of the saved data, without a file.
  TGradeluxDatei* Copy() {
    auto* f = new TGradeluxDatei;
    // Replaying into a copy with no file behind it leaves the journal on disk untouched.
    JsonToDataFile(Base, *f);
    return f;
  }

  TempDir Dir;
  std::string Path;
  std::string Base;
  TGradeluxDatei* File = nullptr;
  std::unique_ptr<TChangeJournal> Journal;
};

TEST_F(ChangeJournalTest, ReplayAfterACrashGivesBackEveryStepAsUndoableSteps) {
  Journal = std::make_unique<TChangeJournal>(*File);
  std::vector<std::string> states{Base};
  MakeSteps(*File, states);
  const size_t steps = states.size() - 1;
  Crash();

  TGradeluxDatei* again = Reopen();
  TJournalLeftOver left = TChangeJournal::Inspect(*again);
  ASSERT_EQ(left.Finding, TJournalLeftOver::TFinding::Matching);
  EXPECT_EQ(left.Contents.Steps.size(), steps);
  EXPECT_FALSE(left.Contents.Torn || left.Contents.Damaged);
  // ReplayJournal returns how many steps it applied. The replayed data counts as changed because
  // it differs from the file.
  EXPECT_EQ(ReplayJournal(*again, left.Contents), steps);
  EXPECT_TRUE(again->DataModified);
  EXPECT_EQ(Json(*again), states.back());

  // The session goes on in the same journal; a second crash keeps both.
  Journal = std::make_unique<TChangeJournal>(*again, nullptr, &left);
  again->History.Undo();
  // One Undo after the replay returns to the state before the last step, so replayed steps are
  // undoable history.
  EXPECT_EQ(Json(*again), states[steps - 1]);
  SetWithUndo(&again->History, StudentAt(*again, 2).Fehltage, int32_t(4), "Fehltage ändern");
  const std::string last = Json(*again);
  File = again;
  Crash();
  again = Reopen();
  left = TChangeJournal::Inspect(*again);
  ASSERT_EQ(left.Finding, TJournalLeftOver::TFinding::Matching);
  // The first session's steps plus that undo and the new change.
  EXPECT_EQ(ReplayJournal(*again, left.Contents), steps + 2);
  EXPECT_EQ(Json(*again), last);
  VelquinFree(again);
}

TEST_F(ChangeJournalTest, ACutOrDamagedJournalReplaysAPrefixAndNeverAWrongValue) {
  Journal = std::make_unique<TChangeJournal>(*File);
  std::vector<std::string> states{Base};
  MakeSteps(*File, states);
  Crash();
  const std::string bytes = JournalBytes();
  const TVelquinFileCipher cipher;

  size_t previous = 0;
  // Every prefix length, from empty to whole.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    const TJournalContents c = ReadJournal(std::string_view(bytes).substr(0, cut), cipher);
    ASSERT_GE(c.Steps.size(), previous) << cut;
    previous = c.Steps.size();
    EXPECT_FALSE(c.Damaged) << cut;
    // A cut is torn exactly when it ends inside a record and is never counted as damaged. A cut at
    // IntactSize is whole.
    EXPECT_EQ(c.Torn, c.IntactSize != cut) << cut;
    TGradeluxDatei* f = Copy();
    EXPECT_EQ(ReplayJournal(*f, c), c.Steps.size());
    // Each prefix must give exactly a state the session passed through.
    EXPECT_EQ(Json(*f), states[c.Steps.size()]) << "cut at " << cut;
    VelquinFree(f);
  }
  EXPECT_EQ(previous, states.size() - 1);

  // A changed byte anywhere in the last records ends the replay before it.
  const TJournalContents whole = ReadJournal(bytes, cipher);
  // Every seventh byte of the last 400, with one bit flipped by the XOR.
  for (size_t at = bytes.size() - 400; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const TJournalContents c = ReadJournal(damaged, cipher);
    // At least the record holding the flipped byte is dropped, along with every record after it.
    EXPECT_LT(c.Steps.size(), whole.Steps.size()) << at;
    EXPECT_TRUE(c.Damaged || c.Torn) << at;
    TGradeluxDatei* f = Copy();
    ReplayJournal(*f, c);
    EXPECT_EQ(Json(*f), states[c.Steps.size()]) << "changed byte " << at;
    VelquinFree(f);
  }
}

TEST_F(ChangeJournalTest, TheBytesLookRandomAndHoldNoTextOfTheFile) {
  Journal = std::make_unique<TChangeJournal>(*File);
  TBemerkung& remark = *StudentAt(*File, 0).Bemerkungen->Items(0);
  for (int i = 0; i < 200; ++i) {
    // The texts alternate, so each step differs from the one before.
    SetWithUndo(&File->History, remark.Text, Distinctive + (i % 2 ? "." : ""), "Text ändern");
  }
  Crash();
  const std::string bytes = JournalBytes();
  // The journal is longer than 200 copies of the text, so the texts reached it in some form.
  ASSERT_GT(bytes.size(), 200u * Distinctive.size());
  const QByteArray packed = qCompress(QByteArray::fromStdString(bytes), 9);
  // If zlib at its strongest level makes the bytes larger, they hold none of the repeats that 200
  // near-equal plain records would.
  EXPECT_GT(packed.size(), qsizetype(bytes.size()));

  const QString text = QString::fromLatin1(Distinctive.data(), qsizetype(Distinctive.size()));
  const QByteArray raw = QByteArray::fromStdString(bytes);
  const QByteArray utf16le(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QByteArray utf16be = utf16le;
  for (qsizetype i = 0; i + 1 < utf16be.size(); i += 2) std::swap(utf16be[i], utf16be[i + 1]);
  // The text is looked for in Windows-1252, UTF-8 and UTF-16 of both byte orders, along with one
  // plain word of it and the data file's path.
  for (const QByteArray& needle :
       {QByteArray::fromStdString(Distinctive), text.toUtf8(), utf16le, utf16be,
        QByteArray("Schulgarten"), QByteArray::fromStdString(Path)}) {
    EXPECT_FALSE(raw.contains(needle)) << needle.toStdString();
  }
}

TEST_F(ChangeJournalTest, SavingEmptiesItAndEndingKeepsItOnlyForUnsavedChanges) {
  Journal = std::make_unique<TChangeJournal>(*File);
  const std::string journal = TChangeJournal::PathFor(Path);
  EXPECT_FALSE(fs::exists(journal));  // made with the first change
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
  File->DataModified = true;
  EXPECT_TRUE(fs::exists(journal));
  // Readable and writable by the owner alone (0600).
  EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  File->SaveToFile(Path);
  // Saving removes the journal; the next change starts a new one, which names the saved bytes.
  EXPECT_FALSE(fs::exists(journal));
  // After the save the journal names the new bytes.
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(4), "Fehltage ändern");
  File->DataModified = true;
  const std::string saved = Json(*File);
  Crash();
  File = Reopen();
  TJournalLeftOver left = TChangeJournal::Inspect(*File);
  ASSERT_EQ(left.Finding, TJournalLeftOver::TFinding::Matching);
  ReplayJournal(*File, left.Contents);
  EXPECT_EQ(Json(*File), saved);

  // "Nein" to the save question: gone when the data goes.
  Journal = std::make_unique<TChangeJournal>(*File, nullptr, &left);
  // With DiscardOnEnd, ending the journal also removes its file.
  Journal->DiscardOnEnd();
  Journal.reset();
  EXPECT_FALSE(fs::exists(journal));

  // A change after the decision keeps it again; undoing back to the saved
  // state does not.
  VelquinFree(File);
  File = Reopen();
  Journal = std::make_unique<TChangeJournal>(*File);
  Journal->DiscardOnEnd();
  SetWithUndo(&File->History, StudentAt(*File, 1).Fehltage, int32_t(5), "Fehltage ändern");
  File->DataModified = true;
  // Once a load replaces the data, the journal no longer follows the file (not Active). Its file
  // stays, since the change was never saved.
  File->LoadFromFile(Path);  // another file's data replaces this one
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_FALSE(Journal->Active());
  fs::remove(journal);
  Journal = std::make_unique<TChangeJournal>(*File);
  SetWithUndo(&File->History, StudentAt(*File, 1).Fehltage, int32_t(5), "Fehltage ändern");
  File->DataModified = true;
  // Undoing back to the saved state clears DataModified, so the journal has nothing unsaved left
  // to keep.
  File->History.Undo();
  EXPECT_FALSE(File->DataModified);
  Journal.reset();
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(ChangeJournalTest, AJournalForOtherBytesOrAnotherKeyIsFoundButNotReplayed) {
  Journal = std::make_unique<TChangeJournal>(*File);
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
  Crash();
  const std::string journal = TChangeJournal::PathFor(Path);

  // Another pass phrase: record 0 does not open.
  const std::string phrase = FileCipherPassphrase();
  // The phrase is changed before the cipher below is built, so that cipher reads with another key.
  SetFileCipherPassphrase("anders");
  {
    auto* file = new TGradeluxDatei;
    TVelquinFileCipher other;
    const TJournalContents c = ReadJournal(JournalBytes(), other);
    // Without record 0 there is no identity, and the journal counts as damaged.
    EXPECT_FALSE(c.HasIdentity);
    EXPECT_TRUE(c.Damaged);
    VelquinFree(file);
  }
  SetFileCipherPassphrase(phrase);

  // The file is replaced by other bytes (saved elsewhere, copied back).
  File = MakeFile();
  File->Lehrername = "Jemand anderes";
  File->SaveToFile(Path);
  const TJournalLeftOver left = TChangeJournal::Inspect(*File);
  EXPECT_EQ(left.Finding, TJournalLeftOver::TFinding::Mismatch);
  // A mismatching journal is still read, and its single step is reported.
  EXPECT_EQ(left.Contents.Steps.size(), 1u);
  // SetAside moves the journal to a new path, so a later Inspect finds none.
  const std::string aside = TChangeJournal::SetAside(left.JournalPath);
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(fs::exists(aside));
  EXPECT_NE(aside, journal);
  EXPECT_EQ(TChangeJournal::Inspect(*File).Finding, TJournalLeftOver::TFinding::None);

  // Two files of the same name in different folders have their own.
  fs::create_directory(Dir.file("b"));
  // The journal's name depends on the whole path, not only the file name.
  EXPECT_NE(TChangeJournal::PathFor(Path), TChangeJournal::PathFor(Dir.file("b/Klasse.mym")));
  EXPECT_EQ(fs::path(TChangeJournal::PathFor(Path)).parent_path(),
            fs::path(Dir.file("state")) / "Quennel Software" / "Gradelux 6");
}

// The journal holds every grade typed since the last save; nobody but the
// teacher may read any file of the state folder, whatever the umask.
TEST_F(ChangeJournalTest, EveryFileOfTheStateFolderIsTheOwnersAlone) {
  // Under umask 022 new files would be readable by group and others, so the modes checked below
  // must come from the journal code.
  const mode_t oldMask = ::umask(022);
  Journal = std::make_unique<TChangeJournal>(*File);
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(4), "Fehltage ändern");
  Crash();
  File = Reopen();
  TJournalLeftOver left = TChangeJournal::Inspect(*File);
  ASSERT_EQ(left.Finding, TJournalLeftOver::TFinding::Matching);
  // Going on after the first step keeps a copy of the rest aside.
  Journal = std::make_unique<TChangeJournal>(*File, nullptr, &left, 1);
  Crash();
  File = Reopen();
  // Sets aside the second session's journal.
  TChangeJournal::SetAside(TChangeJournal::PathFor(Path));
  ::umask(oldMask);

  const fs::path folder = fs::path(TChangeJournal::Folder());
  // The folder is 0700 and each file in it 0600.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    ++files;
    EXPECT_TRUE(entry.is_regular_file());
    EXPECT_EQ(entry.status().permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(files, 2);  // the copy of the rest and the journal set aside
}

TEST_F(ChangeJournalTest, StepsAreAppliedByStudentIdentityNotByPlace) {
  // The step names student 101 at place 1; in the other file it stands first.
  struct TCapture : TEditRecorder {
    TGradeluxDatei* File;
    std::string Record;
    void StepTaken(const TEditCommand& step, TEditHistoryEvent event) override {
      // The recorder sees each step as it is taken. The encoded record is kept for decoding below.
      Record = EncodeJournalStep(*File, step, event, 0);
    }
    void Saved() override {}
    void Ended() override {}
  } capture;
  capture.File = File;
  File->History.SetRecorder(&capture);
  SetWithUndo(&File->History, CourseAt(*File, 1, 0).IDNote2, int32_t(9), "Note ändern");
  File->History.SetRecorder(nullptr);
  const std::optional<TJournalStep> step = DecodeJournalStep(capture.Record);
  ASSERT_TRUE(step);

  TGradeluxDatei* other = Copy();
  // After the swap, student 101 stands first, so a step applied by place would hit the wrong
  // student.
  other->SchuelerListe->Exchange(0, 1);
  EXPECT_TRUE(ApplyJournalStep(*other, *step));
  EXPECT_EQ(CourseAt(*other, 0, 0).IDNote2, 9);
  // The student now at place 1 (ID 100) stays untouched.
  EXPECT_EQ(CourseAt(*other, 1, 0).IDNote2, 0);
  // A course whose Tavoran ID differs, or a student not there, takes nothing.
  CourseAt(*other, 0, 0).TavoranID = 1;
  CourseAt(*other, 0, 0).IDNote2 = 0;
  EXPECT_FALSE(ApplyJournalStep(*other, *step));
  StudentAt(*other, 0).ID = 7;
  EXPECT_FALSE(ApplyJournalStep(*other, *step));
  EXPECT_EQ(CourseAt(*other, 0, 0).IDNote2, 0);
  VelquinFree(other);
}

TEST_F(ChangeJournalTest, WhenTheJournalCannotBeWrittenTheUserIsToldOnceAndWorkGoesOn) {
  struct Case {
    const char* Name;
    std::function<void(ChangeJournalTest&)> Prepare;
    const char* Reason;
  };
  // Each case makes the journal unwritable in a different way and names a phrase the message must
  // contain.
  const Case cases[] = {
      {"state folder below a file",
       [](ChangeJournalTest& t) {
         // A plain file where a folder is needed makes the state folder impossible to create.
         std::ofstream(t.Dir.file("datei")) << "x";
         setenv("XDG_STATE_HOME", t.Dir.file("datei/state").c_str(), 1);
       },
       "kann nicht angelegt werden"},
      {"read-only data file",
       [](ChangeJournalTest& t) {
         VelquinFree(t.File);
         // The reopened file counts as read-only, and the journal reports that.
         chmod(t.Path.c_str(), 0444);
         t.File = t.Reopen();
         ASSERT_TRUE(t.File->FileReadOnly);
       },
       "nur zum Lesen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare(*this);
    std::vector<std::string> told;
    Journal = std::make_unique<TChangeJournal>(
        *File, [&](const std::string& reason) { told.push_back(reason); });
    SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
    SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(4), "Fehltage ändern");
    EXPECT_EQ(StudentAt(*File, 0).Fehltage, 4);
    // Two steps but one message: the teacher is told once per journal.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.Reason), std::string::npos) << told[0];
    // Protected false tells the program its changes are not journaled.
    EXPECT_FALSE(Journal->Protected());
    Journal.reset();
    // Undoes the case's preparation before the next case.
    chmod(Path.c_str(), 0644);
    setenv("XDG_STATE_HOME", Dir.file("state").c_str(), 1);
  }
}

TEST_F(ChangeJournalTest, AFullDiskLeavesTheRecordsWrittenBeforeIntact) {
  // Like a full disk: writes beyond the limit fail.
  ASSERT_TRUE(RunInChild([&] {
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // child. RunInChild keeps both the limit and the signal setting away from the test process.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> told;
    Journal = std::make_unique<TChangeJournal>(
        *File, [&](const std::string& reason) { told.push_back(reason); });
    SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
    const std::string kept = Json(*File);
    rlimit tiny{};
    getrlimit(RLIMIT_FSIZE, &tiny);
    // Only 10 more bytes fit, so the record with the 500-character name fails. The step after it
    // fails too but is not reported again.
    tiny.rlim_cur = static_cast<rlim_t>(fs::file_size(TChangeJournal::PathFor(Path)) + 10);
    setrlimit(RLIMIT_FSIZE, &tiny);
    SetWithUndo(&File->History, StudentAt(*File, 0).Nachname, std::string(500, 'x'), "Name");
    SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(5), "Fehltage ändern");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("kann nicht geschrieben werden"), std::string::npos) << told[0];
    Crash();
    // The parent holds the data file's lock: the journal is read as it is.
    const TJournalContents c = ReadJournal(JournalBytes(), TVelquinFileCipher());
    // The failed writes left no partial record behind the first one.
    EXPECT_FALSE(c.Torn || c.Damaged);
    TGradeluxDatei* f = Copy();
    EXPECT_EQ(ReplayJournal(*f, c), 1u);
    EXPECT_EQ(Json(*f), kept);
    VelquinFree(f);
  }));
}

// Fails the way a disk error makes fdatasync fail: errno EIO and -1.
int FailingSync(int) {
  errno = EIO;
  return -1;
}

TEST_F(ChangeJournalTest, AFailedFlushIsToldOnTheOwnersThreadAndNeverAfterTheJournalIsGone) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  // The failure news is delivered through the event loop, so the test needs an application and
  // processEvents.
  QCoreApplication app(argc, argv);
  struct FailingDisk {
    // Leaving the scope restores fdatasync, even when an assertion returns early.
    FailingDisk() { TChangeJournal::DataSync = FailingSync; }
    ~FailingDisk() { TChangeJournal::DataSync = ::fdatasync; }
  } failing;
  struct Told {
    std::string Reason;
    std::thread::id Thread;
  };
  std::vector<Told> told;
  auto handler = [&](const std::string& reason) {
    told.push_back({reason, std::this_thread::get_id()});
  };
  auto waitFor = [&](const std::function<bool()>& done) {
    // Up to 500 rounds of 10 ms, about five seconds.
    for (int i = 0; i < 500 && !done(); ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  Journal = std::make_unique<TChangeJournal>(*File, handler);
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(3), "Fehltage ändern");
  waitFor([&] { return !told.empty(); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].Reason.find("nicht auf den Datenträger"), std::string::npos) << told[0].Reason;
  // The handler runs on the thread that made the journal, not on the worker that syncs.
  EXPECT_EQ(told[0].Thread, std::this_thread::get_id());
  EXPECT_FALSE(Journal->Protected());
  // The step itself was taken and written.
  EXPECT_EQ(StudentAt(*File, 0).Fehltage, 3);
  // Only the sync failed: the record was written and reads back.
  EXPECT_EQ(ReadJournal(JournalBytes(), TVelquinFileCipher()).Steps.size(), 1u);

  // The worker fails, the journal goes before the news arrives: nobody is told.
  told.clear();
  Journal = std::make_unique<TChangeJournal>(*File, handler);
  SetWithUndo(&File->History, StudentAt(*File, 0).Fehltage, int32_t(4), "Fehltage ändern");
  // Protected turns false once the failure is noticed, before its news is processed.
  waitFor([&] { return !Journal->Protected(); });
  ASSERT_FALSE(Journal->Protected());
  Journal.reset();
  // News still queued is delivered now, finds no journal, and must tell nobody.
  QCoreApplication::processEvents();
  EXPECT_TRUE(told.empty());
}

}  // namespace

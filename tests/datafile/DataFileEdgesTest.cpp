// Data files at the edges a school laptop meets: saves that fail keep the
// file held, targets that must not be replaced, files that must not be read,
// read-only files, names near the length limit and the leftovers of killed
// saves. Permission cases run as the user nobody in a child when the tests
// run as root, since root passes every permission check.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "TestSupport.h"
#include "datafile/DataFileOpen.h"
#include "datafile/unitData.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinSafeWrite.h"

namespace {

namespace fs = std::filesystem;

const std::string ReadOnlyReason = "Die Datei ist schreibgeschützt.";
const std::string NotRegularReason =
    "Der Name bezeichnet keine gewöhnliche Datei, sondern zum Beispiel ein Gerät oder eine Pipe.";
const std::string HeldReason = "Die Datei wird bereits von einem anderen Programm verwendet.";

// Builds a minimal data file with one student, so that tests can tell an old save from a new one
// by the remark alone. The raw TSchueler is handed to SchuelerListe->Add right after it is
// created.
TVelquinOwned<TGradeluxDatei> Sample(const std::string& remark) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Lehrername = "Frau M\xFCller";
  file->Bemerkungen = remark;
  auto* student = new TSchueler;
  student->Nachname = "Beck";
  file->SchuelerListe->Add(student);
  return file;
}

// The reason a save gives, or "gespeichert".
std::string SaveOutcome(TGradeluxDatei& file, const std::string& path) {
  // Turns both success and any std::exception into one string, so that a table of cases can
  // compare the expected reason text with a single EXPECT_EQ.
  try {
    file.SaveToFile(path);
  } catch (const std::exception& e) {
    return SaveFailureReason(e);
  }
  return "gespeichert";
}

// Only the direct entries' names are collected, in a set so that order does not matter. Tests
// compare snapshots taken before and after a save to show that no temporary or stray entry was
// left behind.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What a path names, links followed, with a regular file's content.
std::string Describe(const std::string& path) {
  // stat follows links, so a link to a FIFO reports "FIFO". Anything not listed, such as a regular
  // file, falls through to ReadAll. Its content then becomes part of the result, so a replaced or
  // rewritten file shows as a change. A missing path gives "nichts".
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "nichts";
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  if (S_ISCHR(st.st_mode)) return "Gerät";
  if (S_ISDIR(st.st_mode)) return "Ordner";
  const std::vector<uint8_t> bytes = ReadAll(path);
  return "Datei " + std::string(bytes.begin(), bytes.end());
}

// The bytes this process has read through read(2) so far.
std::optional<long long> BytesRead() {
  // Reads "key value" pairs until rchar turns up. If /proc/self/io cannot be read or has no rchar,
  // the loop ends and nullopt tells the caller to skip its read check.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

class DataFileEdges : public ::testing::Test {
 protected:
  // With SIGXFSZ ignored, a write beyond RLIMIT_FSIZE fails with an error instead of ending the
  // test process. TearDown restores the default.
  void SetUp() override { signal(SIGXFSZ, SIG_IGN); }
  void TearDown() override { signal(SIGXFSZ, SIG_DFL); }

  // A data file that the given object loaded and now holds.
  std::string Held(TGradeluxDatei& file, const std::string& name, const std::string& remark) {
    // A separate object saves the file, and only then does the given object load and hold it.
    // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value.
    const std::string path = Dir.file(name);
    Sample(remark)->SaveToFile(path);
    EXPECT_TRUE(file.LoadFromFile(path).Loaded);
    return path;
  }

  TempDir Dir;
};

TEST_F(DataFileEdges, AFailedSaveKeepsTheFileHeldBefore) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  const std::string held = Held(*file, "a.mym", "alt");
  const std::vector<uint8_t> before = ReadAll(held);
  file->Bemerkungen = "neu";
  file->DataModified = true;

  // The targets are made before the snapshot of the folder, so each failing case must leave
  // exactly these entries: no temporary file and no new file.
  WriteAll(Dir.file("nur-lesen.mym"), {'x'});
  chmod(Dir.file("nur-lesen.mym").c_str(), 0444);
  ASSERT_EQ(mkfifo(Dir.file("pipe.mym").c_str(), 0644), 0);
  WriteAll(Dir.file("belegt.mym"), {'y'});
  TVelquinFileHandle otherProgram(Dir.file("belegt.mym"), VelquinShareMode::Exclusive,
                                  VelquinOpenMode::Read);
  const std::set<std::string> entries = Entries(Dir.path());

  // Each case gives a target that must refuse the save and the reason text the refusal must
  // produce. The first case saves over the held file itself with a 100-byte limit. The last case
  // uses a name of 300 'n' plus ".mym", 304 bytes in all.
  struct Case {
    const char* Name;
    std::string Target;
    rlim_t FileSizeLimit;  // 0: none
    std::string Reason;
  } cases[] = {
      {"the same file on a full disk", held, 100, "Die Datei ist zu groß für den Datenträger."},
      {"a missing folder", Dir.file("fehlt/b.mym"), 0, "Der Ordner existiert nicht."},
      {"a read-only file", Dir.file("nur-lesen.mym"), 0, ReadOnlyReason},
      {"a FIFO", Dir.file("pipe.mym"), 0, NotRegularReason},
      {"a file another program holds", Dir.file("belegt.mym"), 0, HeldReason},
      {"a name too long", Dir.file(std::string(300, 'n') + ".mym"), 0,
       "Der Dateiname ist zu lang."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The old limit is read on every pass and restored right after the save. This way the checks
    // that follow and the next case run unlimited. Only rlim_cur is lowered, and raising it back
    // to the old value stays within the hard limit.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    if (c.FileSizeLimit) {
      rlimit limit = old;
      limit.rlim_cur = c.FileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    EXPECT_EQ(SaveOutcome(*file, c.Target), c.Reason);
    setrlimit(RLIMIT_FSIZE, &old);
    // Still open, locked against a second program, named and unsaved.
    EXPECT_EQ(file->FilePath, held);
    EXPECT_NE(file->FileStream, nullptr);
    // False means the object still holds the file's lock, so another process cannot take it.
    EXPECT_FALSE(LockableFromAnotherProcess(held));
    EXPECT_TRUE(file->DataModified);
    EXPECT_EQ(ReadAll(held), before);
    // The folder must still hold exactly the snapshot's entries.
    EXPECT_EQ(Entries(Dir.path()), entries);
  }
  // The next save goes to the file held, not to a place that failed.
  EXPECT_EQ(SaveOutcome(*file, file->FilePath), "gespeichert");
  // CloseFile drops the lock first. Loading a file held elsewhere is refused with HeldReason, so
  // reread could not load it before then.
  TVelquinOwned<TGradeluxDatei> reread(new TGradeluxDatei);
  file->CloseFile();
  ASSERT_TRUE(reread->LoadFromFile(held).Loaded);
  EXPECT_EQ(reread->Bemerkungen, "neu");
}

TEST_F(DataFileEdges, AFailedSaveInAReadOnlyFolderKeepsTheLock) {
  // The file itself stays writable and only its folder loses write permission. The expected reason
  // names the folder as well as the file.
  const std::string folder = Dir.file("ordner"), path = folder + "/daten.mym";
  fs::create_directory(folder);
  Sample("alt")->SaveToFile(path);
  // As root, folder and file are given to the ids the child uses, so that it can load, lock and
  // chmod them. Without this, the child would meet only permission failures.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  const bool ran = RunInChild(
      [&] {
        TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
        ASSERT_TRUE(file->LoadFromFile(path).Loaded);
        // The folder is made read-only only after the load, so that loading and holding succeed
        // and only the save meets the read-only folder.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        file->DataModified = true;
        EXPECT_EQ(SaveOutcome(*file, path),
                  "Sie haben keine Berechtigung, in diese Datei oder ihren Ordner zu schreiben.");
        EXPECT_EQ(file->FilePath, path);
        EXPECT_TRUE(file->DataModified);
        EXPECT_FALSE(LockableFromAnotherProcess(path));
        EXPECT_EQ(Entries(folder), std::set<std::string>{"daten.mym"});
        // Gives the folder back its write permission, so that its entries can be removed again
        // afterwards.
        chmod(folder.c_str(), 0755);
      },
      true);
  if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user here";
}

// Each target is tried with both writers. Both must throw EVelquinFileHandleError with the case's
// reason and leave the target and the folder as they were. The two links check that a link is
// judged by what it points to.
TEST_F(DataFileEdges, SavingRefusesWhatIsNoWritableRegularFile) {
  WriteAll(Dir.file("nur-lesen.mym"), {'a', 'l', 't'});
  chmod(Dir.file("nur-lesen.mym").c_str(), 0444);
  ASSERT_EQ(mkfifo(Dir.file("pipe.mym").c_str(), 0644), 0);
  fs::create_symlink(Dir.file("pipe.mym"), Dir.file("zur-pipe.mym"));
  fs::create_directory(Dir.file("ordner.mym"));
  // A device node of our own (the null device's numbers): replacing it by
  // mistake would harm nothing outside the test.
  const bool haveDevice = mknod(Dir.file("geraet").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (haveDevice) fs::create_symlink(Dir.file("geraet"), Dir.file("zum-geraet.mym"));
  const std::set<std::string> entries = Entries(Dir.path());

  struct Case {
    const char* Name;
    std::string Reason;
  } cases[] = {
      {"nur-lesen.mym", ReadOnlyReason},
      {"pipe.mym", NotRegularReason},
      {"zur-pipe.mym", NotRegularReason},
      {"ordner.mym", "Der Name bezeichnet einen Ordner, keine Datei."},
      {"geraet", NotRegularReason},
      {"zum-geraet.mym", NotRegularReason},
  };
  using TSave = std::function<void(const std::string&)>;
  const std::pair<const char*, TSave> writers[] = {
      {"data file", [](const std::string& path) { Sample("neu")->SaveToFile(path); }},
      {"small file",
       [](const std::string& path) {
         const std::vector<uint8_t> bytes = {'n', 'e', 'u'};
         WriteFileReplacing(path, bytes);
       }},
  };
  for (const Case& c : cases) {
    if (!haveDevice && std::string(c.Name).find("geraet") != std::string::npos) continue;
    const std::string path = Dir.file(c.Name);
    // The target is described before any writer runs, so that both writers are checked against the
    // same original.
    const std::string was = Describe(path);
    for (const auto& [writer, save] : writers) {
      SCOPED_TRACE(std::string(c.Name) + " by " + writer);
      try {
        save(path);
        // A writer that returns instead of throwing has replaced the target. Any other exception
        // type escapes the loop and fails the test.
        ADD_FAILURE() << "replaced";
      } catch (const EVelquinFileHandleError& e) {
        EXPECT_EQ(SaveFailureReason(e), c.Reason);
      }
      EXPECT_EQ(Describe(path), was);
      EXPECT_EQ(Entries(Dir.path()), entries);
    }
  }
  // The skip comes only after the loop, so every other case has already run and been checked.
  if (!haveDevice) GTEST_SKIP() << "no device node can be made here; the rest passed";
}

TEST_F(DataFileEdges, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path = Dir.file("daten.mym");
  Sample("alt")->SaveToFile(path);
  // The file is given away and made 0640 before the second save. A save that replaced it with a
  // fresh file would otherwise show this process's ids and the default mode.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  Sample("neu")->SaveToFile(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask keeps the permission bits and the setuid, setgid and sticky bits, and drops the
  // file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DataFileEdges, LoadingTellsWhyAFileCannotBeRead) {
  ASSERT_EQ(mkfifo(Dir.file("pipe.mym").c_str(), 0644), 0);
  {
    // Sparse: 2 GB on paper, nothing on the disk.
    std::ofstream(Dir.file("riesig.mym")).close();
    // 2 << 30 is 2147483648 bytes. resize_file extends the file without writing data.
    fs::resize_file(Dir.file("riesig.mym"), uintmax_t{2} << 30);
  }
  Sample("x")->SaveToFile(Dir.file("belegt.mym"));
  TVelquinFileHandle otherProgram(Dir.file("belegt.mym"), VelquinShareMode::Exclusive,
                                  VelquinOpenMode::Read);
  fs::create_directory(Dir.file("ordner.mym"));

  struct Case {
    const char* Name;
    std::string Reason;
  } cases[] = {
      {"pipe.mym", NotRegularReason},
      {"riesig.mym", "Die Datei ist zu groß."},
      {"belegt.mym", HeldReason},
      {"ordner.mym", "Der Name bezeichnet einen Ordner, keine Datei."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = Dir.file(c.Name);
    // rchar is sampled around the load. Refusing the 2 GiB file by its size must cost less than 1
    // MiB of reads.
    const std::optional<long long> readBefore = BytesRead();
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    const TLoadResult result = file->LoadFromFile(path);
    // Refused before anything of the file was read.
    if (readBefore) {
      EXPECT_LT(*BytesRead() - *readBefore, 1 << 20);
    }
    EXPECT_FALSE(result.Loaded);
    // The reason follows the fixed first sentence after "\n\r", in that order.
    EXPECT_EQ(result.ErrorMessage,
              "Die Datei \"" + path + "\" konnte nicht geladen werden.\n\r" + c.Reason);
    // A refused load leaves the object unnamed and without a stream, as if nothing had been tried.
    EXPECT_EQ(file->FilePath, "");
    EXPECT_EQ(file->FileStream, nullptr);
  }
  // Loading must not have replaced or removed the FIFO.
  EXPECT_EQ(Describe(Dir.file("pipe.mym")), "FIFO");

  // A file the user may not read, and one in a folder the user may not
  // enter: not "there is no such file".
  const std::string secret = Dir.file("geheim.mym"), closed = Dir.file("zu/daten.mym");
  // The file is 0600 and the folder 0700, both owned by the test's user. The unprivileged child
  // can therefore neither read the one nor enter the other.
  Sample("x")->SaveToFile(secret);
  chmod(secret.c_str(), 0600);
  fs::create_directory(Dir.file("zu"));
  Sample("x")->SaveToFile(closed);
  chmod(Dir.file("zu").c_str(), 0700);
  const bool ran = RunInChild(
      [&] {
        const std::string reason = "Sie haben keine Berechtigung, die Datei zu lesen.";
        TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
        EXPECT_EQ(file->LoadFromFile(secret).ErrorMessage, LoadErrorMessage(secret, reason));
        // OpenDataFile works on CurrentFile, so the child creates one first.
        CreateCurrentFile();
        // Both paths must give the same read-permission reason: one through LoadFromFile, the
        // other through the open flow.
        const TOpenResult result = OpenDataFile(closed, {});
        EXPECT_EQ(result.Outcome, TOpenOutcome::LoadFailed);
        EXPECT_EQ(result.Message, LoadErrorMessage(closed, reason));
      },
      true);
  if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user here; the rest passed";
}

TEST_F(DataFileEdges, AReadOnlyFileOpensForReadingAndIsSavedElsewhere) {
  const std::string path = Dir.file("nur-lesen.mym"), other = Dir.file("kopie.mym");
  Sample("alt")->SaveToFile(path);
  chmod(path.c_str(), 0444);
  const std::vector<uint8_t> before = ReadAll(path);

  CreateCurrentFile();
  const TOpenResult result = OpenDataFile(path, {});
  EXPECT_EQ(result.Outcome, TOpenOutcome::Opened);
  EXPECT_TRUE(result.ReadOnly);
  EXPECT_EQ(result.Caption, "Hinweis");
  EXPECT_EQ(result.Message, "Die Datei " + path +
                                "\r\nist schreibgeschützt und wird nur zum Lesen geöffnet.\r\n"
                                "Änderungen können Sie mit \"Speichern unter\" in einer anderen "
                                "Datei speichern.");
  // The flow marks CurrentFile as read-only, and the message invites a save elsewhere.
  EXPECT_TRUE(CurrentFile->FileReadOnly);
  EXPECT_EQ(CurrentFile->Bemerkungen, "alt");
  // Locked against writers as any open data file.
  EXPECT_FALSE(LockableFromAnotherProcess(path));

  CurrentFile->Bemerkungen = "neu";
  CurrentFile->DataModified = true;
  // Saving over the read-only path is refused, leaves its bytes untouched and keeps the data
  // marked modified.
  EXPECT_EQ(SaveOutcome(*CurrentFile, path), ReadOnlyReason);
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_TRUE(CurrentFile->DataModified);
  // Saving elsewhere succeeds. It clears FileReadOnly and moves the lock: the old path becomes
  // lockable and the new one is held.
  EXPECT_EQ(SaveOutcome(*CurrentFile, other), "gespeichert");
  EXPECT_FALSE(CurrentFile->FileReadOnly);
  EXPECT_TRUE(LockableFromAnotherProcess(path));
  EXPECT_FALSE(LockableFromAnotherProcess(other));
  FreeCurrentFile();

  // A file someone else owns and the user may only read: the same.
  chmod(path.c_str(), 0644);
  const bool ran = RunInChild(
      [&] {
        TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
        EXPECT_TRUE(file->LoadFromFile(path).Loaded);
        EXPECT_TRUE(file->FileReadOnly);
        EXPECT_FALSE(LockableFromAnotherProcess(path));
        EXPECT_EQ(SaveOutcome(*file, path),
                  "Sie haben keine Berechtigung, in diese Datei oder ihren Ordner zu schreiben.");
      },
      true);
  if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user here; the rest passed";
}

// With ".mym" the names are 247, 248 and 255 bytes long. The loop adds two-byte pairs until there
// are 250 bytes, and "x.mym" brings the name to 255.
TEST_F(DataFileEdges, NamesUpToTheLimitAreSavedAgain) {
  // 4 bytes of ".mym", the rest ASCII or two-byte characters.
  std::string umlauts;
  while (umlauts.size() < 250) umlauts += "\xC3\xA4";
  for (const std::string& name : {std::string(243, 'a') + ".mym", std::string(244, 'b') + ".mym",
                                  std::string(251, 'c') + ".mym", umlauts + "x.mym",
                                  std::string("\xE4\xF6\xFC-latin1.mym")}) {
    SCOPED_TRACE(name.size());
    TempDir dir;
    const std::string path = dir.file(name);
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    // A path that does not exist yet loads nothing and reports no error.
    ASSERT_TRUE(file->LoadFromFile(path).ErrorMessage.empty());  // not there yet: nothing
    Sample("eins")->SaveToFile(path);
    ASSERT_TRUE(file->LoadFromFile(path).Loaded);
    file->Bemerkungen = "zwei";
    // Two saves in a row: the second one replaces the file that the first one's save left held.
    EXPECT_EQ(SaveOutcome(*file, path), "gespeichert");
    EXPECT_EQ(SaveOutcome(*file, path), "gespeichert");
    // Only the target's name may remain, so no temporary file is left behind.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{name});
    // The temporary files of such a name are recognised as its own.
    std::string temporary;
    {
      // A replacement file is made directly. Its name is read back through the /proc/self/fd link,
      // and the scope closes it again.
      TVelquinReplacementFile temp(path);
      temporary =
          fs::read_symlink("/proc/self/fd/" + std::to_string(temp.Handle())).filename().string();
    }
    // Even when the target's name uses all 255 bytes, the temporary's name must fit within that
    // limit too.
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(VelquinIsReplacementLeftover(temporary, name)) << temporary;
  }
}

TEST_F(DataFileEdges, OpeningRemovesTheLeftoversOfKilledSavesOnly) {
  const std::string path = Dir.file("daten.mym");
  Sample("x")->SaveToFile(path);
  WriteAll(Dir.file("andere.txt"), {'t'});
  // Each of these names is close to a leftover's pattern but must survive the load. A real
  // leftover is a dot, the data file's name, a dot and six characters.
  const std::set<std::string> kept = {
      ".daten.mym.Ab3xY",    // one character short
      ".daten.mym.Ab3xYz1",  // one too many
      ".daten.mym.Ab3x-z",   // not of the random characters
      "daten.mym.Ab3xYz",    // not hidden
      ".daten.mymXAb3xYz",   // no dot before the random part
      ".andere.mym.Ab3xYz",  // another file's
      ".daten.mym.Locked",   // a save still running holds it
      ".daten.mym.Ordner",   // a folder
      ".daten.mym.Verwei",   // a link
  };
  for (const std::string& name : kept) {
    if (name == ".daten.mym.Ordner") {
      fs::create_directory(Dir.file(name));
    } else if (name == ".daten.mym.Verwei") {
      fs::create_symlink(Dir.file("andere.txt"), Dir.file(name));
    } else {
      WriteAll(Dir.file(name), {'k'});
    }
  }
  // An exclusive flock held across the load stands in for a save still running. It is released
  // only after the load.
  const int running = open(Dir.file(".daten.mym.Locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(running, LOCK_EX | LOCK_NB), 0);
  // Both of these names fit the pattern and are neither locked nor links, so the load must remove
  // them. Neither is in the expected set.
  WriteAll(Dir.file(".daten.mym.Ab3xYz"), std::vector<uint8_t>(5000, 0));
  WriteAll(Dir.file(".daten.mym.000000"), {'z'});

  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  ASSERT_TRUE(file->LoadFromFile(path).Loaded);
  close(running);

  std::set<std::string> expected = kept;
  expected.insert({"daten.mym", "andere.txt"});
  EXPECT_EQ(Entries(Dir.path()), expected);
  // The link with a leftover-like name pointed here. The file's unchanged content shows that the
  // load did not follow the link.
  EXPECT_EQ(ReadAll(Dir.file("andere.txt")), std::vector<uint8_t>{'t'});
}

}  // namespace

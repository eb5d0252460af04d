// Saving under failure: a write that stops after N bytes, a full disk, a
// failing rename and a process killed at any moment while saving. Afterwards
// the data file holds exactly the old or exactly the new bytes, a failed save
// leaves no temporary file, and no lock stays behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "TestSupport.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"

namespace {

// A data file of about students * courses * 110 plaintext bytes; the marker
// makes versions of equal size differ.
TVelquinOwned<TGradeluxDatei> MakeFile(int students, int courses, const std::string& marker) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->Lehrername = "Frau M\xFCller " + marker;
  for (int s = 0; s < students; ++s) {
    auto* student = new TSchueler;
    student->ID = s;
    student->Nachname = "Sch\xFCler " + std::to_string(s);
    for (int k = 0; k < courses; ++k) {
      auto* kurs = new TKurs;
      kurs->Kuerzel = "F" + std::to_string(k);
      kurs->IDNote1 = k % 6;
      student->Kursliste->Add(kurs);
    }
    file->SchuelerListe->Add(student);
  }
  file->DataModified = true;
  return file;
}

// The bytes SaveToFile writes for the file as it is now.
std::vector<uint8_t> FileBytes(TGradeluxDatei& file) {
  TVelquinMemoryStream plain;
  file.SaveToStream(plain);
  std::vector<uint8_t> bytes = plain.Data();
  TVelquinFileCipher().Encrypt(bytes.data(), bytes.size());
  return bytes;
}

std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Whether nobody holds a lock on the file: another open file description can
// take the exclusive lock at once.
bool LockIsFree(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free;
}

// Sets the file-size limit for the current process until destroyed: writes
// beyond it fail with EFBIG (SIGXFSZ is ignored by the fixture).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Old_);
    rlimit limit = Old_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &Old_); }

 private:
  rlimit Old_{};
};

class SaveFault : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGXFSZ, SIG_IGN); }
  void TearDown() override { signal(SIGXFSZ, SIG_DFL); }

  // The checks after a save that failed normally: the file that was held
  // before is held still (seen from another process), one that was not
  // stays free.
  void ExpectUntouched(TGradeluxDatei& file, const std::string& path,
                       const std::vector<uint8_t>& before, bool held, const std::string& context) {
    SCOPED_TRACE(context);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Entries(Dir.path()), std::set<std::string>{"daten.mym"});
    EXPECT_EQ(file.FileStream != nullptr, held);
    EXPECT_EQ(file.FilePath, held ? path : "");
    EXPECT_EQ(LockableFromAnotherProcess(path), !held);
    EXPECT_TRUE(file.DataModified);  // still to be saved
  }

  TempDir Dir;
};

TEST_F(SaveFault, AWriteFailingAfterAnyNumberOfBytesKeepsTheOldFile) {
  const std::string path = Dir.file("daten.mym");
  auto old = MakeFile(2, 3, "alt");
  old->SaveToFile(path);
  old->CloseFile();
  const std::vector<uint8_t> before = ReadAll(path);

  // The new content, once in a fresh object saving over someone else's file,
  // once in the object that loaded the old file and holds it while saving.
  auto newVersion = [&](bool loaded) {
    auto file = MakeFile(20, 8, "neu");
    if (!loaded) return file;
    TVelquinOwned<TGradeluxDatei> held(new TGradeluxDatei);
    EXPECT_TRUE(held->LoadFromFile(path).Loaded);
    held->SchuelerListe = std::move(file->SchuelerListe);
    held->Lehrername = file->Lehrername;
    held->DataModified = true;
    return held;
  };
  const std::vector<uint8_t> after = FileBytes(*newVersion(false));
  ASSERT_GT(after.size(), 3 * 4096u);
  // Every block boundary of the cipher and the stream writer's buffer, and
  // points spread over the whole file.
  std::set<size_t> limits = {0, 1, 15, 16, 17, 4095, 4096, 4097, 8192, after.size() - 1};
  for (size_t n = 0; n < after.size(); n += after.size() / 23) limits.insert(n);

  for (bool loaded : {false, true}) {
    for (size_t n : limits) {
      const std::string context = (loaded ? "loaded, " : "") + std::to_string(n) + " bytes";
      auto file = newVersion(loaded);
      ASSERT_EQ(FileBytes(*file), after) << context;
      try {
        FileSizeLimit limit(n);
        file->SaveToFile(path);
        ADD_FAILURE() << context << ": saved beyond the limit";
      } catch (const EVelquinFileHandleError& e) {
        EXPECT_EQ(e.ErrorCode(), EFBIG) << context;
      }
      ExpectUntouched(*file, path, before, loaded, context);
    }
  }

  // Room for exactly the new file is enough.
  auto file = newVersion(true);
  {
    FileSizeLimit limit(after.size());
    file->SaveToFile(path);
  }
  EXPECT_EQ(ReadAll(path), after);
  EXPECT_EQ(Entries(Dir.path()), std::set<std::string>{"daten.mym"});
  EXPECT_FALSE(LockIsFree(path));  // the saved file stays held
}

TEST_F(SaveFault, AFailingRenameAfterTheFullWriteRemovesTheTemporaryFile) {
  // A folder in the data file's place: everything is written and flushed,
  // only the final rename fails.
  const std::string path = Dir.file("daten.mym");
  std::filesystem::create_directory(path);
  std::filesystem::create_directory(Dir.path() / "daten.mym" / "inhalt");
  auto file = MakeFile(3, 3, "neu");
  EXPECT_THROW(file->SaveToFile(path), EVelquinFileHandleError);
  EXPECT_EQ(Entries(Dir.path()), std::set<std::string>{"daten.mym"});
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_EQ(file->FileStream, nullptr);
}

// In a child: a private mount namespace with a tmpfs of the given size at
// folder. False when the system allows neither (then the child exits).
bool MountTinyFileSystem(const std::string& folder, const std::string& size) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Without the right to mount here, a user namespace grants it.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (!write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  // Nothing mounted here may show outside the test.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("gradelux-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
               ("size=" + size).c_str()) == 0;
}

TEST_F(SaveFault, AFullDiskKeepsTheOldFile) {
  constexpr int NoFileSystem = 77;
  const std::string folder = Dir.file("klein");
  std::filesystem::create_directory(folder);
  auto small = MakeFile(1, 8, "klein");  // three pages
  auto big = MakeFile(40, 8, "gross");   // more than the disk has left
  auto other = MakeFile(1, 8, "andere");
  const std::vector<uint8_t> smallBytes = FileBytes(*small), bigBytes = FileBytes(*big),
                             otherBytes = FileBytes(*other);
  ASSERT_LT(smallBytes.size(), 12 * 1024u);
  ASSERT_GT(bigBytes.size(), 48 * 1024u);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!MountTinyFileSystem(folder, "48k")) _exit(NoFileSystem);
    const std::string path = folder + "/daten.mym";
    small->SaveToFile(path);
    small->CloseFile();
    try {
      big->SaveToFile(path);
      ADD_FAILURE() << "saved more than the disk holds";
    } catch (const EVelquinFileHandleError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOSPC);
    }
    EXPECT_EQ(ReadAll(path), smallBytes);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"daten.mym"});
    EXPECT_EQ(big->FileStream, nullptr);
    EXPECT_TRUE(LockIsFree(path));
    // What fits beside the old file is saved, on the same nearly full disk.
    other->SaveToFile(path);
    EXPECT_EQ(ReadAll(path), otherBytes);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"daten.mym"});
    // _exit: the child must not run the parent's test teardown.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == NoFileSystem) {
    GTEST_SKIP() << "no tmpfs can be mounted here (no mount or user namespace)";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

void SleepFor(std::chrono::nanoseconds duration) {
  timespec ts{static_cast<time_t>(duration.count() / 1000000000),
              static_cast<long>(duration.count() % 1000000000)};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

TEST_F(SaveFault, AProcessKilledAtAnyMomentOfSavingLeavesOldOrNewBytes) {
  const std::string path = Dir.file("daten.mym");
  // Three versions of different sizes, large enough that a save takes a while.
  TVelquinOwned<TGradeluxDatei> versions[] = {MakeFile(150, 10, "eins"), MakeFile(200, 10, "zwei"),
                                              MakeFile(175, 12, "drei")};
  std::vector<uint8_t> bytes[3];
  for (int v = 0; v < 3; ++v) bytes[v] = FileBytes(*versions[v]);
  versions[0]->SaveToFile(path);
  versions[0]->CloseFile();
  versions[0]->DataModified = true;  // as its expected bytes were made
  int current = 0;

  // Saves version v in a child; the child may be killed after delay.
  auto saveInChild = [&](int v, std::chrono::nanoseconds delay, bool kill) {
    pid_t child = fork();
    if (child == 0) {
      try {
        versions[v]->SaveToFile(path);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    EXPECT_GT(child, 0);
    if (kill) {
      SleepFor(delay);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };

  // How long a whole save takes in a child, fork included.
  std::vector<std::chrono::nanoseconds> runs;
  for (int i = 0; i < 3; ++i) {
    const int next = (current + 1) % 3;
    auto start = std::chrono::steady_clock::now();
    int status = saveInChild(next, {}, false);
    runs.push_back(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadAll(path), bytes[next]);
    current = next;
  }
  std::sort(runs.begin(), runs.end());
  const std::chrono::nanoseconds saveTime = runs[1];

  int killedOld = 0, killedNew = 0, finished = 0;
  constexpr int Saves = 100;
  for (int i = 0; i < Saves; ++i) {
    const int next = (current + 1) % 3;
    // Kill points sweep from the fork to well after a normal save's end.
    const auto delay = saveTime * (3 * i) / (2 * (Saves - 1));
    const int status = saveInChild(next, delay, true);
    const std::vector<uint8_t> now = ReadAll(path);
    const bool isOld = now == bytes[current], isNew = now == bytes[next];
    ASSERT_TRUE(isOld || isNew) << "save " << i << ": " << now.size() << " bytes, neither "
                                << bytes[current].size() << " old nor " << bytes[next].size()
                                << " new";
    ASSERT_TRUE(LockIsFree(path)) << "save " << i;
    if (WIFSIGNALED(status)) {
      ++(isNew ? killedNew : killedOld);
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "save " << i;
      ASSERT_TRUE(isNew) << "save " << i;
      ++finished;
    }
    if (isNew) current = next;
    // A killed save cannot remove its temporary file; the next one must
    // not mind it, and the disk must not fill up with them.
    for (const std::string& name : Entries(Dir.path())) {
      if (name != "daten.mym") std::filesystem::remove(Dir.path() / name);
    }
  }
  std::cout << "one save takes " << saveTime.count() / 1000 << " us; killed with the old bytes "
            << killedOld << ", killed with the new bytes " << killedNew << ", finished " << finished
            << "\n";
  EXPECT_GT(killedOld, 0);             // kills landed inside saves
  EXPECT_GT(killedNew + finished, 0);  // and saves went through
}

}  // namespace

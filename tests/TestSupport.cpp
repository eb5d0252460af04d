/*
 * Helpers shared by the core tests. The global environment points HOME and the XDG folders into a
 * temporary folder that lives for the whole run, then starts the core modules. TempDir makes
 * uniquely named folders and removes them again. The byte helpers read, write and convert hex
 * text. The process helpers fork: one asks whether another process could take a file's lock, the
 * other runs a test body in a child, optionally as an unprivileged user, and carries its failures
 * back.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "datafile/CoreModules.h"

void GradeluxTestEnvironment::SetUp() {
  // Tests never touch the real home folder or /etc.
  static TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    // Each XDG variable gets its own subfolder, created first so code reading the variable finds
    // an existing folder.
    std::filesystem::create_directories(home.path() / var);
    setenv(var, (home.path() / var).c_str(), 1);
  }
  InitializeCoreModules();
}

TempDir::TempDir() {
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    Path = base / ("gradelux-test-" + std::to_string(rd()));
    // create_directory returns false when the name already exists, so another random name is
    // tried. Other errors throw.
    if (std::filesystem::create_directory(Path)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(Path, ec);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  int nibble = -1;
  // Characters that are not hex digits, such as spaces, are skipped, and a last unpaired digit is
  // dropped: "0a 1B" gives {0x0A, 0x1B}.
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Upper-case byte pairs separated by single spaces, so Hex(ToHex(b)) gives b back.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

bool LockableFromAnotherProcess(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    // The child opens its own file description. flock locks belong to open descriptions, so
    // LOCK_NB fails while the parent holds an exclusive lock, and the child's lock ends with its
    // exit.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) throw std::runtime_error("fork failed");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunInChild(const std::function<void()>& body, bool unprivileged) {
  constexpr int CannotDrop = 77;
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first and gid before uid, because after setuid a non-root process can no longer
    // change them. geteuid is checked again to confirm the drop.
    if (unprivileged && geteuid() == 0) {
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0 ||
          geteuid() == 0) {
        _exit(CannotDrop);
      }
    }
    body();
    // _exit: the child must not run the parent's teardown.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "fork failed";
    // A failed fork is reported as a test failure and returns true, so the caller does not skip
    // silently.
    return true;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == CannotDrop) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child failed (see above) or ended by a signal";
  return true;
}

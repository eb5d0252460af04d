/*
 * Tests a file handle and a stream built on it. They open files under numbered open and share
 * modes, report failures as exceptions carrying an errno-style code, and lock the open file so
 * that other opens are refused. The cases cover open modes on missing and existing files, refusal
 * of anything but regular files, locks between two handles in one process, reading, writing,
 * seeking and resizing, and adopting a descriptor that is already open. Each case works in its own
 * temporary folder.
 */
#include "util/VelquinFileStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Runs f and returns the code of a handle error it throws, or 0 if it throws none; other
// exceptions pass through.
template <typename F>
int HandleErrorOf(F&& f) {
  try {
    f();
  } catch (const EVelquinFileHandleError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Five bytes, so a size of 5 after opening an existing file shows that its contents were kept.
const std::vector<uint8_t> Hello = {'h', 'e', 'l', 'l', 'o'};

}  // namespace

// On a missing file only modes 0 and 4 open, and both create the file; modes 1 to 3 fail with
// ENOENT and create nothing.
TEST(VelquinFileHandle, OpenModesOnMissingFile) {
  struct Case {
    uint8_t OpenMode;
    int Error;              // 0: opens
    uint8_t EffectiveMode;  // when it opens
  };
  // Mode 4 reports mode 0 once it has created the file.
  const Case cases[] = {{0, 0, 0}, {1, ENOENT, 0}, {2, ENOENT, 0}, {3, ENOENT, 0}, {4, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.OpenMode));
    TempDir dir;
    const std::string path = dir.file("f.mym");
    std::unique_ptr<TVelquinFileHandle> handle;
    EXPECT_EQ(
        HandleErrorOf([&] { handle = std::make_unique<TVelquinFileHandle>(path, 0, c.OpenMode); }),
        c.Error);
    // The file exists afterwards exactly when the open succeeded.
    EXPECT_EQ(std::filesystem::exists(path), c.Error == 0);
    if (handle) {
      EXPECT_EQ(handle->OpenMode(), c.EffectiveMode);
      EXPECT_EQ(handle->GetSize(), 0);
      EXPECT_EQ(handle->Path(), path);
    }
  }
}

// On an existing file, mode 0 empties it, 1 only reads, 2 only writes, 3 does both, and 4 behaves
// as 3 and keeps the five bytes.
TEST(VelquinFileHandle, OpenModesOnExistingFile) {
  struct Case {
    uint8_t OpenMode;
    uint8_t EffectiveMode;
    int64_t SizeAfterOpen;
    bool CanRead, CanWrite;
  };
  const Case cases[] = {
      {0, 0, 0, true, true},  // create empties an existing file
      {1, 1, 5, true, false}, {2, 2, 5, false, true},
      {3, 3, 5, true, true},  {4, 3, 5, true, true},  // open-or-create keeps the contents
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.OpenMode));
    TempDir dir;
    const std::string path = dir.file("f.mym");
    WriteAll(path, Hello);
    TVelquinFileStream stream(path, 0, c.OpenMode);
    EXPECT_EQ(stream.Handle().OpenMode(), c.EffectiveMode);
    EXPECT_EQ(stream.GetSize(), c.SizeAfterOpen);
    char buffer[8];
    // An access the mode does not allow fails with EBADF.
    EXPECT_EQ(HandleErrorOf([&] { stream.Read(buffer, 1); }), c.CanRead ? 0 : EBADF);
    EXPECT_EQ(HandleErrorOf([&] { stream.Write("x", 1); }), c.CanWrite ? 0 : EBADF);
  }
}

// The message is a fixed prefix holding the code, then CRLF, then the strerror text for that code.
TEST(VelquinFileHandle, ErrorsCarryCodeAndSystemText) {
  TempDir dir;
  try {
    TVelquinFileHandle handle(dir.file("missing"), 0, 1);
    FAIL() << "opened a missing file";
  } catch (const EVelquinFileHandleError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_EQ(std::string(e.what()), "Systemfehler (Fehlercode: " + std::to_string(ENOENT) +
                                         ").\r\n" + std::strerror(ENOENT));
  }

  // Folders, unknown codes and a closed handle are refused as well.
  EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(dir.path().string(), 1, 1); }), EISDIR);
  // Share mode 5 and open mode 5 are out of range and both give EINVAL.
  EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(dir.file("x"), 5, 0); }), EINVAL);
  EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(dir.file("x"), 0, 5); }), EINVAL);
  TVelquinFileHandle handle(dir.file("x"), 0, 0);
  handle.Close();
  // Close sets the descriptor to -1, and later calls on the handle fail with EBADF.
  EXPECT_EQ(handle.Handle(), -1);
  handle.Close();  // a second close does nothing
  EXPECT_EQ(HandleErrorOf([&] { handle.GetSize(); }), EBADF);
}

TEST(VelquinFileHandle, OnlyRegularFilesOpenAndNothingWaits) {
  // A FIFO without writer would block an ordinary open for reading, and
  // creating over it or a link to it would write into the pipe.
  TempDir dir;
  const std::string fifo = dir.file("pipe"), link = dir.file("verweis");
  // A FIFO that has no writer, plus a symlink to it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_symlink(fifo, link);
  for (const std::string& path : {fifo, link}) {
    for (uint8_t openMode = 0; openMode <= 4; ++openMode) {
      SCOPED_TRACE(path + ", open mode " + std::to_string(openMode));
      // Every open mode fails with this code, the creating modes included, and the loop must
      // return rather than hang.
      EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(path, 1, openMode); }),
                VelquinNotARegularFile);
    }
  }
  // The FIFO is still a FIFO, so no creating mode replaced it with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  // What is opened is read blocking as usual.
  WriteAll(dir.file("datei"), Hello);
  TVelquinFileHandle file(dir.file("datei"), 1, 1);
  // After the checks for non-regular files, the descriptor of a regular file is left without
  // O_NONBLOCK.
  EXPECT_EQ(fcntl(file.Handle(), F_GETFL) & O_NONBLOCK, 0);
}

// According to the table, a second open succeeds only for share 1 then 1, 1 then 3, and 2 then 3.
// The other five pairs are refused with EWOULDBLOCK.
TEST(VelquinFileHandle, SharingThroughLocks) {
  struct Case {
    uint8_t FirstShare, SecondShare;
    bool SecondOpens;
  };
  const Case cases[] = {
      {0, 0, false}, {4, 3, false}, {0, 1, false}, {1, 0, false},
      {3, 4, false}, {1, 1, true},  {1, 3, true},  {2, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.FirstShare) + " then " + std::to_string(c.SecondShare));
    TempDir dir;
    const std::string path = dir.file("data.mym");
    WriteAll(path, Hello);
    // Opened read-write and held for the whole loop body while the second handle tries to open.
    TVelquinFileHandle first(path, c.FirstShare, 3);
    // Even in one process a second open is refused: the lock belongs to the
    // open file, not to the process.
    EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle second(path, c.SecondShare, 3); }),
              c.SecondOpens ? 0 : EWOULDBLOCK);
  }
}

TEST(VelquinFileHandle, RefusedCreateKeepsContentsAndLockEndsWithHandle) {
  TempDir dir;
  const std::string path = dir.file("data.mym");
  WriteAll(path, Hello);
  {
    TVelquinFileHandle holder(path, 0, 1);
    EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(path, 0, 0); }), EWOULDBLOCK);
    // The refused create fails before any truncation, so the five bytes are still there.
    EXPECT_EQ(ReadAll(path), Hello);
  }
  // The holder's lock ended with its scope, so a read-write open now succeeds and sees the
  // original 5 bytes.
  TVelquinFileHandle again(path, 0, 3);
  EXPECT_EQ(again.GetSize(), 5);
}

TEST(VelquinFileStream, ReadWriteSeekAndSize) {
  TempDir dir;
  TVelquinFileStream stream(dir.file("s.bin"), 0, 0);
  EXPECT_EQ(stream.Write("0123456789", 10), 10);
  EXPECT_EQ(stream.Position(), 10);

  // After ten bytes, -3 from the end gives position 7.
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soEnd), 7);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3);  // short read at the end
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  // The short read left the position at 10, so -8 from the current position gives 2.
  EXPECT_EQ(stream.Seek(-8, TSeekOrigin::soCurrent), 2);
  EXPECT_EQ(HandleErrorOf([&] { stream.Seek(-1, TSeekOrigin::soBeginning); }), EINVAL);

  // SetSize moves the position to the new end.
  stream.SetSize(4);
  EXPECT_EQ(stream.GetSize(), 4);
  EXPECT_EQ(stream.Position(), 4);
  // Growing from 4 to 6 bytes adds zero bytes, which read back as "0123" followed by two NULs.
  stream.SetSize(6);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, 16), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("0123\0\0", 6));
  EXPECT_EQ(HandleErrorOf([&] { stream.SetSize(-1); }), EINVAL);

  stream.Handle().Sync();
  stream.Handle().Close();
  // Writes fail with EBADF once the handle is closed, and the file on disk keeps the six bytes.
  EXPECT_EQ(HandleErrorOf([&] { stream.Write("x", 1); }), EBADF);
  EXPECT_EQ(ReadAll(dir.file("s.bin")), (std::vector<uint8_t>{'0', '1', '2', '3', 0, 0}));
}

TEST(VelquinFileStream, AdoptsAnOpenDescriptor) {
  TempDir dir;
  const std::string path = dir.file("tmp.bin");
  // Opened and exclusively locked outside the class; the stream takes over both the descriptor and
  // its lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  {
    TVelquinFileStream stream(fd, path, 0, 0);
    EXPECT_EQ(stream.Handle().Handle(), fd);
    EXPECT_EQ(stream.Handle().Path(), path);
    EXPECT_EQ(stream.Write("abc", 3), 3);
    // The adopted lock guards the file like one taken by the constructor.
    EXPECT_EQ(HandleErrorOf([&] { TVelquinFileHandle h(path, 1, 1); }), EWOULDBLOCK);
  }
  // Destroying the stream closed the descriptor and released the lock.
  TVelquinFileHandle reopened(path, 0, 1);
  EXPECT_EQ(reopened.GetSize(), 3);

  // A descriptor of -1 is refused with EBADF.
  EXPECT_EQ(HandleErrorOf([&] { TVelquinFileStream s(-1, path, 0, 0); }), EBADF);
}

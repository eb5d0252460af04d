/*
 * Tests path string helpers and file system operations. The helpers split and join paths at '/'
 * and compare paths after expanding them against the working folder. The operations map stat
 * results to attribute sets, copy a file with progress callbacks and cancellation, and create
 * chains of folders. Failures arrive as exceptions carrying an errno code, while Exists and
 * IsDirectory answer false instead of throwing.
 */
#include "util/VelquinFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs f and returns the code of a file system error it throws, or 0 if it throws none.
template <typename F>
int FileSystemErrorOf(F&& f) {
  try {
    f();
  } catch (const EVelquinFileSystemError& e) {
    return e.ErrorCode();
  }
  return 0;
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Each byte depends on its position, and the i/251 term shifts the 256-byte cycle of i*7, so a
  // chunk written at the wrong offset or written twice would not match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared.
  return st.st_mode & 0777;
}

}  // namespace

// The root is the leading '/'. ExtractDirectory drops the last name and one delimiter before it,
// but keeps the root's delimiter ("/b.txt" gives "/") and keeps any second delimiter ("a//b" gives
// "a//").
TEST(VelquinFilePath, RootsAndParts) {
  struct Case {
    std::string Path, Root, Directory, FileName;
  };
  const Case cases[] = {
      {"/a/b.txt", "/", "/a", "b.txt"},
      {"/b.txt", "/", "/", "b.txt"},
      {"b.txt", "", "", "b.txt"},
      {"a/b/", "", "a/b", ""},
      {"a//b", "", "a//", "b"},  // a delimiter after a delimiter stays
      {"/", "/", "/", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TVelquinFilePath::ExtractRoot(c.Path), c.Root);
    EXPECT_EQ(TVelquinFilePath::HasRoot(c.Path), !c.Root.empty());
    EXPECT_EQ(TVelquinFilePath::ExtractDirectory(c.Path), c.Directory);
    EXPECT_EQ(TVelquinFilePath::ExtractFileName(c.Path), c.FileName);
  }
}

// IncludeTrailingDelimiter adds a '/' only when none is there ("" gives "/").
// ExcludeTrailingDelimiters strips every trailing '/' but keeps a lone root ("///" gives "/").
TEST(VelquinFilePath, TrailingDelimiters) {
  struct Case {
    std::string Path, Included, Excluded;
  };
  const Case cases[] = {
      {"", "/", ""},       {"/", "/", "/"},          {"///", "///", "/"},
      {"/a", "/a/", "/a"}, {"/a///", "/a///", "/a"}, {"a", "a/", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TVelquinFilePath::IncludeTrailingDelimiter(c.Path), c.Included);
    EXPECT_EQ(TVelquinFilePath::ExcludeTrailingDelimiters(c.Path), c.Excluded);
  }
}

// A '/' is inserted only when the base lacks one, a relative part with a root replaces the base,
// and an empty side yields the other side.
TEST(VelquinFilePath, Combine) {
  struct Case {
    std::string Base, Relative, Expected;
  };
  const Case cases[] = {
      {"/data/", "x.mym", "/data/x.mym"},
      {"/data", "x.mym", "/data/x.mym"},
      {"/data", "/y", "/y"},
      {"/", "x", "/x"},
      {"", "x.mym", "x.mym"},
      {"/data", "", "/data"},
      {"rel", "sub/x", "rel/sub/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Base + " + " + c.Relative);
    EXPECT_EQ(TVelquinFilePath::Combine(c.Base, c.Relative), c.Expected);
  }
}

// Relative paths expand against the current folder, and an empty path stays empty.
TEST(VelquinFilePath, ExpandCompareAndRoot) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(TVelquinFilePath::ExpandPath("x/y"), TVelquinFilePath::Combine(cwd, "x/y"));
  EXPECT_EQ(TVelquinFilePath::ExpandPath("/abs/p"), "/abs/p");
  EXPECT_EQ(TVelquinFilePath::ExpandPath(""), "");

  struct Case {
    std::string A, B;
    bool Same;
  };
  // SamePath compares the expanded forms and ignores a trailing delimiter; an empty path matches
  // nothing, not even another empty path.
  const Case cases[] = {
      {"/a/b", "/a/b/", true}, {"/a/B", "/a/b", false},  // Linux names are case-sensitive
      {"x", cwd + "/x", true}, {"", "", false},         {"/a", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.A + " ~ " + c.B);
    EXPECT_EQ(TVelquinFilePath::SamePath(c.A, c.B), c.Same);
  }

  EXPECT_TRUE(TVelquinFilePath::IsRoot("/"));
  EXPECT_FALSE(TVelquinFilePath::IsRoot("/a"));
  EXPECT_FALSE(TVelquinFilePath::IsRoot("a"));
  EXPECT_FALSE(TVelquinFilePath::IsRoot(""));
}

// Hidden comes from a leading dot, ReadOnly from mode 0444, and Directory from stat. A trailing
// '/' on a hidden folder still yields Hidden.
TEST(VelquinFileSystem, AttributesFromStat) {
  TempDir dir;
  WriteAll(dir.file("plain.txt"), {1});
  WriteAll(dir.file(".hidden"), {1});
  WriteAll(dir.file("locked.txt"), {1});
  ::chmod(dir.file("locked.txt").c_str(), 0444);
  fs::create_directory(dir.file(".config"));

  using A = TVelquinFileAttribute;
  struct Case {
    std::string Path;
    TVelquinFileAttributes Expected;
  };
  const Case cases[] = {
      {dir.file("plain.txt"), {A::Normal}},
      {dir.file(".hidden"), {A::Hidden}},
      {dir.file("locked.txt"), {A::ReadOnly}},
      {dir.path().string(), {A::Directory}},
      {dir.file(".config") + "/", {A::Directory, A::Hidden}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TVelquinFileSystem::GetAttributes(c.Path), c.Expected);
  }
  // Bit numbers are fixed.
  EXPECT_EQ(TVelquinFileAttributes({A::Archive, A::Directory, A::Temporary}).Bits(), 0x105u);

  EXPECT_EQ(FileSystemErrorOf([&] { TVelquinFileSystem::GetAttributes(dir.file("missing")); }),
            ENOENT);
}

// Each failure, ENOTDIR from a file used as a folder included, answers false instead of throwing.
TEST(VelquinFileSystem, ExistsAndIsDirectoryNeverRaise) {
  TempDir dir;
  WriteAll(dir.file("f"), {1});
  struct Case {
    std::string Path;
    bool Exists, IsDirectory;
  };
  const Case cases[] = {
      {dir.path().string(), true, true},
      {dir.file("f"), true, false},
      {dir.file("missing"), false, false},
      {dir.file("f") + "/below", false, false},  // ENOTDIR
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(TVelquinFileSystem::Exists(c.Path), c.Exists);
    EXPECT_EQ(TVelquinFileSystem::IsDirectory(c.Path), c.IsDirectory);
  }
}

// The target is a folder, so the copy lands inside it under the source's name and keeps mode 0750.
// Progress must come at least three times: the first call reports 0, the last the full size, done
// rises strictly, and total is always the file size.
TEST(VelquinFileSystem, CopyFileIntoFolderReportsProgressAndKeepsMode) {
  TempDir dir;
  const auto content = Pattern(200 * 1024 + 17);
  WriteAll(dir.file("setup.bin"), content);
  ::chmod(dir.file("setup.bin").c_str(), 0750);
  fs::create_directory(dir.file("out"));

  std::vector<std::pair<int64_t, int64_t>> calls;
  int marker = 0;
  void* seenData = nullptr;
  auto progress = [&](void* data, bool& cancel, int64_t done, int64_t total) {
    EXPECT_FALSE(cancel);
    seenData = data;
    calls.emplace_back(done, total);
  };

  // The data pointer passed here must reach the callback unchanged.
  ASSERT_TRUE(TVelquinFileSystem::CopyFile(dir.file("setup.bin"), dir.file("out"), false, progress,
                                           &marker));
  EXPECT_EQ(ReadAll(dir.file("out/setup.bin")), content);
  EXPECT_EQ(ModeOf(dir.file("out/setup.bin")), 0750u);
  EXPECT_EQ(seenData, &marker);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().first, 0);
  EXPECT_EQ(calls.back().first, static_cast<int64_t>(content.size()));
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GT(calls[i].first, calls[i - 1].first);
    EXPECT_EQ(calls[i].second, static_cast<int64_t>(content.size()));
  }

  // Without a callback.
  ASSERT_TRUE(TVelquinFileSystem::CopyFile(dir.file("setup.bin"), dir.file("plain.bin"), false));
  EXPECT_EQ(ReadAll(dir.file("plain.bin")), content);
}

TEST(VelquinFileSystem, CopyFileOverwriteRule) {
  TempDir dir;
  WriteAll(dir.file("new"), {1, 2});
  WriteAll(dir.file("old"), {9, 9, 9, 9});

  // Without overwrite, an existing target gives EEXIST and keeps its four bytes.
  EXPECT_EQ(FileSystemErrorOf(
                [&] { TVelquinFileSystem::CopyFile(dir.file("new"), dir.file("old"), false); }),
            EEXIST);
  EXPECT_EQ(ReadAll(dir.file("old")), (std::vector<uint8_t>{9, 9, 9, 9}));

  ASSERT_TRUE(TVelquinFileSystem::CopyFile(dir.file("new"), dir.file("old"), true));
  EXPECT_EQ(ReadAll(dir.file("old")), (std::vector<uint8_t>{1, 2}));

  // A file copied onto itself would be emptied by the truncation.
  EXPECT_NE(FileSystemErrorOf(
                [&] { TVelquinFileSystem::CopyFile(dir.file("new"), dir.file("new"), true); }),
            0);
  EXPECT_EQ(ReadAll(dir.file("new")), (std::vector<uint8_t>{1, 2}));

  // A missing source gives ENOENT, and no target is created.
  EXPECT_EQ(FileSystemErrorOf(
                [&] { TVelquinFileSystem::CopyFile(dir.file("missing"), dir.file("x"), true); }),
            ENOENT);
  EXPECT_FALSE(TVelquinFileSystem::Exists(dir.file("x")));
}

// Cancelling on the first or second callback makes CopyFile return false and removes the target,
// even one that existed before.
TEST(VelquinFileSystem, CancelledCopyLeavesNoTarget) {
  TempDir dir;
  WriteAll(dir.file("src"), Pattern(300 * 1024));
  // Cancel before the first byte, after the first chunk, and over an old target.
  struct Case {
    int CancelAtCall;
    bool TargetExisted;
  };
  const Case cases[] = {{1, false}, {2, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.CancelAtCall);
    if (c.TargetExisted) WriteAll(dir.file("dst"), {5});
    int calls = 0;
    auto progress = [&](void*, bool& cancel, int64_t, int64_t) {
      if (++calls == c.CancelAtCall) cancel = true;
    };
    EXPECT_FALSE(TVelquinFileSystem::CopyFile(dir.file("src"), dir.file("dst"), true, progress));
    // The call count equals the cancelling call, so no callback follows a cancel.
    EXPECT_EQ(calls, c.CancelAtCall);
    EXPECT_FALSE(TVelquinFileSystem::Exists(dir.file("dst")));
  }
}

// Both functions create every missing level, accept trailing and doubled delimiters, and do
// nothing for a folder that already exists.
TEST(VelquinFileSystem, ForceDirectoriesAndCreatePath) {
  TempDir dir;
  TVelquinFileSystem::ForceDirectories(dir.file("a/b/c/"));
  EXPECT_TRUE(TVelquinFileSystem::IsDirectory(dir.file("a/b/c")));
  TVelquinFileSystem::ForceDirectories(dir.file("a/b/c"));  // existing: nothing to do

  TVelquinFileSystem::CreatePath(dir.file("p/q/r//"));
  EXPECT_TRUE(TVelquinFileSystem::IsDirectory(dir.file("p/q/r")));

  // Nothing happens for an empty path or the root.
  for (const char* path : {"", "/", "//"}) {
    TVelquinFileSystem::ForceDirectories(path);
    TVelquinFileSystem::CreatePath(path);
  }

  // A file in the way fails, also as a parent, which is forced first.
  WriteAll(dir.file("file"), {1});
  // "file/sub" also gives EEXIST, because its parent is forced first and fails on the file.
  for (const char* path : {"file", "file/sub"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileSystemErrorOf([&] { TVelquinFileSystem::ForceDirectories(dir.file(path)); }),
              EEXIST);
  }
}

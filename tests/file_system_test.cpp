// The system's own file operations against the promises of FileSystem and
// File, in a scratch folder: the same cases hold for every system the
// program is built for.
#include "core/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "test_support.h"

namespace zentharo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// A time is nanoseconds since 1970 wherever 64 bits hold it, to the last
// nanosecond on both sides, and one of the two bounds beyond.
TEST(NanosecondsSince1970, ExactWithinTheRangeAndABoundBeyondIt) {
  constexpr std::int64_t kMost = INT64_MAX / 1000000000;  // 9223372036 s
  const struct {
    std::int64_t seconds, nanoseconds, expected;
  } cases[] = {
      {0, 0, 0},
      {1, 5, 1000000005},
      {-1, 999999999, -1},
      {-1, 0, -1000000000},
      {-2, 1, -1999999999},
      {kMost, 854775806, INT64_MAX - 1},
      {kMost, 854775807, kTimeBeyondRange},
      {kMost, 999999999, kTimeBeyondRange},
      {kMost + 1, 0, kTimeBeyondRange},
      {INT64_MAX, 999999999, kTimeBeyondRange},
      {-kMost - 1, 145224193, INT64_MIN + 1},
      {-kMost - 1, 145224192, kTimeBeforeRange},
      {-kMost - 1, 0, kTimeBeforeRange},
      {-kMost - 2, 999999999, kTimeBeforeRange},
      {INT64_MIN, 0, kTimeBeforeRange},
      {10413792000, 0, kTimeBeyondRange},  // 2300-01-01
      {-11676096000, 0, kTimeBeforeRange},  // 1600-01-01
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
    EXPECT_EQ(NanosecondsSince1970(c.seconds, c.nanoseconds), c.expected);
  }
  EXPECT_FALSE(TimeInRange(kTimeBeforeRange));
  EXPECT_FALSE(TimeInRange(kTimeBeyondRange));
  EXPECT_TRUE(TimeInRange(INT64_MIN + 1));
  EXPECT_TRUE(TimeInRange(INT64_MAX - 1));
}

class RealFileSystemTest : public ::testing::Test {
 protected:
  RealFileSystemTest() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~RealFileSystemTest() override { fs::current_path(previous_); }

  // Makes `name` a symbolic link to `target`; false where this system or
  // its user cannot make one (Wine says it made one and makes nothing).
  static bool MakeSymbolicLink(const std::string& target, const std::string& name) {
    std::error_code error;
    fs::create_symlink(target, name, error);
    return !error && fs::is_symlink(name, error);
  }

  FileSystem& files_ = RealFileSystem();
  testing::TempDir dir_;
  fs::path previous_;
};

TEST_F(RealFileSystemTest, CreateNeverWritesOverAnything) {
  WriteBytes("regular", "kept");
  fs::create_directory("directory");
  const bool links = MakeSymbolicLink("regular", "link") && MakeSymbolicLink("nowhere", "dangling");
  const char* names[] = {"regular", "directory", "link", "dangling"};
  for (const char* name : names) {
    if (!links && std::string(name) != "regular" && std::string(name) != "directory") continue;
    SCOPED_TRACE(name);
    std::unique_ptr<File> file;
    EXPECT_EQ(files_.Create(name, &file), EEXIST);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(ReadBytes("regular"), "kept");
  if (links) {
    EXPECT_FALSE(fs::exists("nowhere")) << "the dangling link was followed";
  }

  std::unique_ptr<File> file;
  ASSERT_EQ(files_.Create("new", &file), 0);
  ASSERT_EQ(WriteFully(*file, 0, "fresh", 5), 0);
  ASSERT_EQ(file->Flush(), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(ReadBytes("new"), "fresh");
}

TEST_F(RealFileSystemTest, RenameReplacesOnlyWhenAskedTo) {
  WriteBytes("from", "moved");
  WriteBytes("to", "there before");
  const Error exists = files_.Rename("from", "to", false);
  EXPECT_EQ(ErrorCode(exists), EEXIST);
  EXPECT_NE(CallOf(exists), SystemCall::kNone) << "the failed call is not named";
  EXPECT_EQ(ReadBytes("from"), "moved");
  EXPECT_EQ(ReadBytes("to"), "there before");

  ASSERT_EQ(files_.Rename("from", "free", false), 0);
  EXPECT_FALSE(fs::exists("from"));
  EXPECT_EQ(ReadBytes("free"), "moved");
  EXPECT_EQ(fs::hard_link_count("free"), 1u) << "the old name still leads to the file";

  ASSERT_EQ(files_.Rename("free", "to", true), 0);
  EXPECT_FALSE(fs::exists("free"));
  EXPECT_EQ(ReadBytes("to"), "moved");
  EXPECT_EQ(files_.FlushFolder(), 0);

  EXPECT_EQ(ErrorCode(files_.Rename("missing", "other", false)), ENOENT);
  EXPECT_EQ(files_.Remove("to"), 0);
  EXPECT_FALSE(fs::exists("to"));
  EXPECT_EQ(files_.Remove("to"), ENOENT);
}

TEST_F(RealFileSystemTest, OwnFilesAreNeverReachedThroughALink) {
  WriteBytes("target", "theirs");
  if (!MakeSymbolicLink("target", "link")) GTEST_SKIP() << "symbolic links cannot be made here";
  std::unique_ptr<File> file;
  EXPECT_EQ(files_.Open("link", FileSystem::Access::kOwn, &file), ELOOP);
  EXPECT_EQ(file, nullptr);

  FileKind kind = FileKind::kOther;
  ASSERT_EQ(files_.EntryKind("link", &kind), 0);
  EXPECT_EQ(kind, FileKind::kSymbolicLink);
  ASSERT_EQ(files_.EntryKind("target", &kind), 0);
  EXPECT_EQ(kind, FileKind::kRegular);

  // Week files are read where a link leads, and the link stays one.
  ASSERT_EQ(files_.Open("link", FileSystem::Access::kUpdate, &file), 0);
  FileStatus through_link, of_target;
  ASSERT_EQ(file->Status(&through_link), 0);
  ASSERT_EQ(files_.Status("target", &of_target), 0);
  EXPECT_TRUE(through_link.SameFile(of_target));
  EXPECT_EQ(through_link.kind, FileKind::kRegular);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(files_.Remove("link"), 0);
  EXPECT_EQ(ReadBytes("target"), "theirs") << "removing the link touched its target";
}

TEST_F(RealFileSystemTest, OneFileHasOneIdentityWhateverItsName) {
  WriteBytes("first", "same bytes");
  WriteBytes("second", "same bytes");
  // FAT and exFAT give a file one name only: the file is then its own
  // second name.
  std::error_code no_links;
  fs::create_hard_link("first", "also-first", no_links);
  const char* also = no_links ? "first" : "also-first";
  FileStatus first, also_first, second;
  ASSERT_EQ(files_.Status("first", &first), 0);
  ASSERT_EQ(files_.Status(also, &also_first), 0);
  ASSERT_EQ(files_.Status("second", &second), 0);
  EXPECT_TRUE(first.SameFile(also_first));
  EXPECT_FALSE(first.SameFile(second));
  EXPECT_EQ(first.size, 10u);

  std::unique_ptr<File> file;
  ASSERT_EQ(files_.Open(also, FileSystem::Access::kRead, &file), 0);
  FileStatus open;
  ASSERT_EQ(file->Status(&open), 0);
  EXPECT_TRUE(open.SameFile(first));
  EXPECT_EQ(open.modified_ns, first.modified_ns);
}

TEST_F(RealFileSystemTest, DirectoriesAreNoFilesToUpdate) {
  fs::create_directory("directory");
  std::unique_ptr<File> file;
  EXPECT_EQ(files_.Open("directory", FileSystem::Access::kUpdate, &file), EISDIR);
  EXPECT_EQ(files_.Open("directory", FileSystem::Access::kOwn, &file), EISDIR);
  FileStatus status;
  ASSERT_EQ(files_.Status("directory", &status), 0);
  EXPECT_EQ(status.kind, FileKind::kDirectory);
  EXPECT_EQ(files_.Status("missing", &status), ENOENT);
  FileKind kind;
  EXPECT_EQ(files_.EntryKind("missing", &kind), ENOENT);
}

TEST_F(RealFileSystemTest, TheFolderLockIsHeldAgainstEveryOtherHolder) {
  const std::unique_ptr<FileSystem> first = NewRealFileSystem();
  const std::unique_ptr<FileSystem> second = NewRealFileSystem();
  ASSERT_EQ(first->LockFolder(), 0);
  EXPECT_EQ(first->LockFolder(), 0) << "taking the lock again is no conflict";
  EXPECT_EQ(second->LockFolder(), EWOULDBLOCK);

  // Another folder is not locked.
  testing::TempDir other;
  fs::current_path(other.path());
  EXPECT_EQ(second->LockFolder(), 0);
  fs::current_path(dir_.path());
}

// A run that only reads, such as --status, is kept out by a run that
// writes, and shares the folder with others like it; it leaves no file.
TEST_F(RealFileSystemTest, ASharedLockKeepsOutOnlyARunThatWrites) {
  std::unique_ptr<FileSystem> reader = NewRealFileSystem();
  std::unique_ptr<FileSystem> other_reader = NewRealFileSystem();
  ASSERT_EQ(reader->LockFolderShared(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 0) << "the shared lock made a file";
  EXPECT_EQ(other_reader->LockFolderShared(), 0);
#if !defined(_WIN32)
  // Where the folder itself is locked, the readers hold it meanwhile.
  EXPECT_EQ(NewRealFileSystem()->LockFolder(), EWOULDBLOCK);
#endif
  reader.reset();
  other_reader.reset();
  const std::unique_ptr<FileSystem> writer = NewRealFileSystem();
  ASSERT_EQ(writer->LockFolder(), 0);
  EXPECT_EQ(NewRealFileSystem()->LockFolderShared(), EWOULDBLOCK);
}

TEST_F(RealFileSystemTest, TheLockEndsWithItsHolderAndItsFileKeepsNoOneOut) {
  std::unique_ptr<FileSystem> first = NewRealFileSystem();
  ASSERT_EQ(first->LockFolder(), 0);
  first.reset();
  // The file stays, empty, for the next run to lock.
  EXPECT_EQ(ReadBytes(".zentharo-lock"), "");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1);
  std::unique_ptr<FileSystem> second = NewRealFileSystem();
  EXPECT_EQ(second->LockFolder(), 0);
  EXPECT_EQ(NewRealFileSystem()->LockFolder(), EWOULDBLOCK);
}

}  // namespace
}  // namespace zentharo

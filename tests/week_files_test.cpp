/*
 * Checks the naming of week files, the probe that decides whether a name counts as a present file,
 * and the real file operations, against actual entries on disk. Each probe case starts in a fresh
 * scratch folder that is also the current directory, so bare names resolve there. The probe's
 * answer is a Fault: it tests false for a present file, and otherwise carries the file name and
 * the cause, which the tests compare as words.
 */
#include "core/week_files.h"
#include "dialogue/fault_words.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "test_support.h"

namespace zentharo {
namespace {

using testing::TempDir;

TEST(WeekFileName, IsPweekAndTwoDigits) {
  const struct {
    int week;
    const char* name;
  } cases[] = {{1, "PWEEK-01"}, {9, "PWEEK-09"}, {10, "PWEEK-10"}, {17, "PWEEK-17"}};
  // Weeks 9 and 10 sit on either side of the point where the leading zero stops.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.week);
    EXPECT_EQ(WeekFileName(c.week), c.name);
  }
}

// The count includes the "." and ".." entries and the descriptor that opendir itself holds, so it
// is too high by a fixed amount. Only a comparison of two results means anything.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

// The probe works on names relative to the current directory, as the
// program does, so each case runs inside the scratch folder.
class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The working directory moves back before dir_ is destroyed, because a destructor's body runs
  // ahead of its members' destructors.
  ~ProbeTest() override { std::filesystem::current_path(previous_); }

  TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ProbeTest, OnlyReadableRegularFilesArePresent) {
  testing::WriteBytes("regular", testing::Record("1200"));
  testing::WriteBytes("empty", "");
  ASSERT_EQ(::mkdir("directory", 0755), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);  // nobody writes to it: opening must not wait
  ASSERT_EQ(::symlink("regular", "link-to-regular"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling-link"), 0);
  ASSERT_EQ(::symlink("directory", "link-to-directory"), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The bare name fits the short sun_path array however long the scratch folder's own path is.
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // A link that names itself can never be resolved, so following it ends in ELOOP.
  ASSERT_EQ(::symlink("loop", "loop"), 0);

  // ProbeFile tells whether the file is present and, for an absent file, why.
  const struct {
    const char* name;
    int present;
    const char* reason;
  } cases[] = {{"regular", 1, ""},
               {"empty", 1, ""},
               {"link-to-regular", 1, ""},
               {"missing", 0, "No such file or directory"},
               {"directory", 0, "is a directory"},
               {"fifo", 0, "not a regular file"},
               {"dangling-link", 0, "dangling symbolic link"},
               {"link-to-directory", 0, "is a directory"},
               {"socket", 0, "not a regular file"},
               {"/dev/null", 0, "not a regular file"},
               {"loop", 0, "Too many levels of symbolic links"}};
  // Taken after the socket is opened, so that descriptor is in the baseline as well and only one
  // left by the probe shows as a difference.
  const int descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Fault absent = ProbeFile(RealFileSystem(), c.name);
    EXPECT_EQ(!absent, c.present == 1);
    EXPECT_EQ(absent ? CauseWords(absent.cause) : "", c.reason);
    if (absent) {
      EXPECT_EQ(absent.file, c.name);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the probe left a file open";
  }
  ::close(sock);
  EXPECT_FALSE(std::filesystem::exists("missing")) << "the probe created a file";
  EXPECT_FALSE(std::filesystem::exists("nowhere")) << "the probe created a link's target";
}

TEST_F(ProbeTest, AFileThatCannotBeReadIsAbsent) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testing::WriteBytes("locked", "x");
  ASSERT_EQ(::chmod("locked", 0), 0);
  const Fault absent = ProbeFile(RealFileSystem(), "locked");
  EXPECT_TRUE(absent);
  EXPECT_EQ(CauseWords(absent.cause), "Permission denied");
}

TEST_F(ProbeTest, RealFileOperationsReadWriteAndReportErrors) {
  testing::WriteBytes("data", "0123456789");
  std::unique_ptr<File> file;
  ASSERT_EQ(RealFileSystem().Open("data", FileSystem::Access::kUpdate, &file), 0);
  FileStatus status;
  FileKind kind = FileKind::kOther;
  ASSERT_EQ(file->Status(&status), 0);
  ASSERT_EQ(file->Kind(&kind), 0);
  EXPECT_EQ(status.size, 10u);
  EXPECT_EQ(kind, FileKind::kRegular);

  char buffer[4];
  // Starts as the opposite of what the first read must report, so the check fails if ReadFully
  // leaves it unset.
  bool ended = true;
  ASSERT_EQ(ReadFully(*file, 3, buffer, 4, &ended), 0);
  EXPECT_FALSE(ended);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  // Bytes 8 and 9 are all that remain of the ten, yet running into the end is reported through the
  // flag and not as an error.
  ASSERT_EQ(ReadFully(*file, 8, buffer, 4, &ended), 0);
  EXPECT_TRUE(ended) << "the file ends two bytes into the range";
  // Overwrites "23" in place, and the length stays at ten.
  ASSERT_EQ(WriteFully(*file, 2, "ab", 2), 0);
  ASSERT_EQ(file->Flush(), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(testing::ReadBytes("data"), "01ab456789");

  std::unique_ptr<File> none;
  EXPECT_EQ(RealFileSystem().Open("missing", FileSystem::Access::kUpdate, &none), ENOENT);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(std::filesystem::exists("missing")) << "opening for update created a file";
  ASSERT_EQ(::mkdir("directory", 0755), 0);
  EXPECT_EQ(RealFileSystem().Open("directory", FileSystem::Access::kUpdate, &none), EISDIR);
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace zentharo

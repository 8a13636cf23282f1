// Reading and rewriting the records of week files in place.
#include "weekfiles/record_stream.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "fake_file_system.h"
#include "test_support.h"
#include "weekfiles/week_files.h"

namespace zentharo {
namespace {

using testing::Record;

// The result of the lookup is dereferenced unchecked, so a test must pass a letter that
// ZoneByLetter knows. Here 'C' moves a time back one hour and 'W' three.
const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

// Week files on a real disk, converted in place.
class ShiftWeekFileTest : public ::testing::Test {
 protected:
  // The tests name their files without a folder, as in "PWEEK-04", so the process has to stand in
  // the temporary folder while they run.
  ShiftWeekFileTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // The body of a destructor runs before the members are destroyed, so the process has left the
  // temporary folder by the time dir_ goes away.
  ~ShiftWeekFileTest() override { std::filesystem::current_path(previous_); }

  testing::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ShiftWeekFileTest, RewritesWholeRecordsAndNothingElse) {
  // With 'C' the first time goes from 1330 to 1230, and the second wraps over midnight from 0005
  // to 2305.
  const std::string two = Record("1330", 1) + Record("0005", 2);
  const struct {
    const char* label;
    std::string before;
    WeekStatus status;
    // A record is 70 bytes. One byte less counts as no record and is left alone, and the 10 bytes
    // after two whole records are kept as they are.
    std::string after;
  } cases[] = {
      {"empty", "", WeekStatus::kNoRecord, ""},
      {"69 bytes", Record("1330").substr(0, 69), WeekStatus::kNoRecord,
       Record("1330").substr(0, 69)},
      {"140 bytes", two, WeekStatus::kOk, Record("1230", 1) + Record("2305", 2)},
      {"150 bytes", two + "0123456789", WeekStatus::kOk,
       Record("1230", 1) + Record("2305", 2) + "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::WriteBytes("PWEEK-04", c.before);
    // The check has to reach the same status as the conversion that follows, but without changing
    // a byte.
    EXPECT_EQ(CheckWeekFile(RealFileSystem(), 4).status, c.status);
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.before) << "the check wrote";
    const WeekReport report = ShiftWeekFile(RealFileSystem(), 4, Zone('C'));
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.after);
  }
  // Every case rewrites the same name, so one directory entry is all that may remain after the
  // loop.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1)
      << "a file was created beside the week file";
}

#if !defined(_WIN32)  // sparse files, inodes, file modes and FIFOs are POSIX's
// A sparse week file whose holes hold no time keeps its holes.
TEST_F(ShiftWeekFileTest, ASparseFileStaysSparse) {
  // This is 67,108,864 bytes, or 958,698 whole records and a tail of 4 bytes.
  constexpr off_t kSize = 64 << 20;
  {
    const int fd = ::open("PWEEK-05", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string first = Record("1200") + Record("0930");
    ASSERT_EQ(::pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    // Growing the file past its 140 written bytes leaves a hole that reads as zeros, where the
    // file system supports it.
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  struct stat before;
  ASSERT_EQ(::stat("PWEEK-05", &before), 0);
  // st_blocks counts units of 512 bytes. If over a quarter of the size, 16 MiB, is already
  // allocated, there are no holes to preserve and the test would prove nothing.
  if (before.st_blocks * 512 > kSize / 4) GTEST_SKIP() << "this file system does not keep holes";

  const WeekReport report = ShiftWeekFile(RealFileSystem(), 5, Zone('C'));
  ASSERT_EQ(report.status, WeekStatus::kOk) << report.fault;
  struct stat after;
  ASSERT_EQ(::stat("PWEEK-05", &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  // The allowance of 1024 blocks is 512 KiB, enough for the data around the two timed records but
  // far below the 64 MiB of a filled file.
  EXPECT_LE(after.st_blocks, before.st_blocks + 1024) << "the holes were filled in";
  EXPECT_EQ(testing::ReadBytes("PWEEK-05").substr(0, 2 * RECORD_LENGTH),
            Record("1100") + Record("0830"));
}

TEST_F(ShiftWeekFileTest, KeepsTheFileItselfAndShiftsAgainOnASecondRun) {
  testing::WriteBytes("PWEEK-01", Record("1300") + Record("0100"));
  std::filesystem::permissions("PWEEK-01", std::filesystem::perms(0640));
  struct stat before;
  ASSERT_EQ(::stat("PWEEK-01", &before), 0);

  WeekReport report = ShiftWeekFile(RealFileSystem(), 1, Zone('C'));
  EXPECT_EQ(report.records, 2u);
  // 0100 becomes 0000, which is still the same day. Only the second run, from 0000 to 2300,
  // crosses midnight.
  EXPECT_EQ(report.midnight_crossings, 0u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1200") + Record("0000"));
  report = ShiftWeekFile(RealFileSystem(), 1, Zone('C'));
  EXPECT_EQ(report.midnight_crossings, 1u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1100") + Record("2300"));

  struct stat after;
  ASSERT_EQ(::stat("PWEEK-01", &after), 0);
  // The same inode shows that the bytes were rewritten in place, not put in a new file renamed
  // over the old one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(ShiftWeekFileTest, TheCheckRejectsWhatCannotBeConverted) {
  ASSERT_EQ(::mkdir("PWEEK-02", 0755), 0);
  // Nothing holds the other end of this FIFO, so an open that waited for a peer would hang the
  // test instead of giving a fault.
  ASSERT_EQ(::mkfifo("PWEEK-03", 0644), 0);
  const struct {
    int week;
    const char* fault;
  } cases[] = {{1, "cannot open for update: No such file or directory"},
               {2, "cannot open for update: Is a directory"},
               {3, "cannot open for update: not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.week);
    const WeekReport report = CheckWeekFile(RealFileSystem(), c.week);
    EXPECT_EQ(report.status, WeekStatus::kFault);
    EXPECT_EQ(report.fault, c.fault);
  }
  // Week 1 is the missing file, and opening it for update must not create it.
  EXPECT_FALSE(std::filesystem::exists("PWEEK-01"));
}
#endif

// Records spread over many buffers and transfers cut short by the system.
TEST(ShiftWeekFileFake, ConvertsLargeFilesThroughShortTransfers) {
  std::string before, after;
  for (int i = 0; i < 20011; ++i) {
    // Odd records go from 0210 to 2310 and cross midnight; even ones go from 2155 to 1855 and do
    // not. Of the indexes 0 to 20010, 10005 are odd, which is the count of crossings expected
    // below.
    before += Record(i % 2 ? "0210" : "2155", i);
    after += Record(i % 2 ? "2310" : "1855", i);
  }
  before += "xyz";
  after += "xyz";
  // A limit of 0 means no limit. 4099 is 58 records and 39 bytes, so a short transfer ends inside
  // a record and the rest must be picked up from there.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{4099}}) {
    SCOPED_TRACE(limit);
    testing::FakeFileSystem files;
    files.AddFile("PWEEK-11", before);
    files.LimitTransfers(limit);
    const WeekReport report = ShiftWeekFile(files, 11, Zone('W'));
    EXPECT_EQ(report.status, WeekStatus::kOk);
    EXPECT_EQ(report.records, 20011u);
    EXPECT_EQ(report.midnight_crossings, 10005u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings of about 1.4 MB.
    EXPECT_TRUE(files.Contents("PWEEK-11") == after);
    EXPECT_EQ(files.open_files(), 0);
  }
}

TEST(ShiftWeekFileFake, AFileThatShrinksDuringTheConversionIsReported) {
  std::string before;
  // The file must need at least two reads, or the hook set below would not run.
  for (int i = 0; i < 5000; ++i) before += Record("1200", i);
  testing::FakeFileSystem files;
  files.AddFile("PWEEK-02", before);
  // Another program cuts the file short after the first buffer was read.
  files.BeforeCall(testing::FakeFileSystem::Op::kRead, "PWEEK-02", 2,
                   [&] { files.AddFile("PWEEK-02", before.substr(0, 4500 * RECORD_LENGTH)); });
  const WeekReport report = ShiftWeekFile(files, 2, Zone('C'));
  EXPECT_EQ(report.status, WeekStatus::kFault);
  // Reaching the end of the file after 4500 of the 5000 records is a fault, not a normal finish.
  EXPECT_EQ(report.fault, "cannot read: the file became shorter during the conversion");
  EXPECT_EQ(files.open_files(), 0);
}

TEST(ShiftWeekFileFake, EveryFailedOperationIsReported) {
  using Op = testing::FakeFileSystem::Op;
  const struct {
    Op op;
    Error error;
    const char* fault;
  } cases[] = {
      {Op::kOpenUpdate, EACCES, "cannot open for update: Permission denied"},
      {Op::kRead, EIO, "cannot read: Input/output error"},
      {Op::kWrite, ENOSPC, "cannot write: No space left on device"},
      {Op::kFlush, EIO, "cannot flush to disk: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case gets a new file system, so a fault set for one cannot reach the next.
    testing::FakeFileSystem files;
    files.AddFile("PWEEK-07", Record("1200") + Record("1300"));
    files.FailOn(c.op, "PWEEK-07", c.error);
    const WeekReport report = ShiftWeekFile(files, 7, Zone('C'));
    EXPECT_EQ(report.status, WeekStatus::kFault);
    EXPECT_EQ(report.fault, c.fault);
    // A failed write still counts as having written, since the file may have been changed in part.
    // After a failed open or read the file is known to be untouched.
    EXPECT_EQ(report.wrote, c.op == Op::kWrite || c.op == Op::kFlush);
    EXPECT_EQ(files.open_files(), 0);
  }
}

#if !defined(_WIN32)  // EDQUOT and its wording are POSIX's
// The conversion is on disk before the close: a failed close is only a warning.
TEST(ShiftWeekFileFake, AFailedCloseAfterTheFlushStillConverts) {
  testing::FakeFileSystem files;
  files.AddFile("PWEEK-07", Record("1200"));
  files.FailOn(testing::FakeFileSystem::Op::kClose, "PWEEK-07", EDQUOT);
  const WeekReport report = ShiftWeekFile(files, 7, Zone('C'));
  EXPECT_EQ(report.status, WeekStatus::kOk);
  EXPECT_EQ(report.close_fault, "cannot close: Disk quota exceeded");
  EXPECT_EQ(files.Contents("PWEEK-07"), Record("1100"));
  EXPECT_EQ(report.file.size, RECORD_LENGTH);
  // The report carries the size and modification time of the file as the conversion left it, not
  // as it was before.
  EXPECT_EQ(report.file.modified_ns, files.StatusOf("PWEEK-07").modified_ns);
}
#endif

// Buffers in which no record holds a time are read but never written.
TEST(ShiftWeekFileFake, BuffersWithoutATimeAreNotWrittenBack) {
  const std::string blank(kRecordsPerBuffer * RECORD_LENGTH, '\0');
  // One time in the first record is enough to have the buffer written, and its remaining records
  // must come through as zeros.
  const std::string timed = Record("1200") + std::string((kRecordsPerBuffer - 1) * RECORD_LENGTH, '\0');
  testing::FakeFileSystem files;
  files.AddFile("PWEEK-03", blank + timed + blank);
  // A write to any buffer but the second fails the conversion.
  files.FailOn(testing::FakeFileSystem::Op::kWrite, "PWEEK-03", ENOSPC, 2);
  // The fault is set for the second write, so the run succeeds only if the three buffers cause a
  // single one.
  const WeekReport report = ShiftWeekFile(files, 3, Zone('C'));
  EXPECT_EQ(report.status, WeekStatus::kOk) << report.fault;
  EXPECT_TRUE(files.Contents("PWEEK-03") == blank + Record("1100") + timed.substr(RECORD_LENGTH) + blank);
}

}  // namespace
}  // namespace zentharo

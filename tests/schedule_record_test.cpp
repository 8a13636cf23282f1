#include "weekfiles/schedule_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fake_file_system.h"
#include "test_support.h"
#include "weekfiles/text_rules.h"
#include "weekfiles/week_files.h"

namespace zentharo {
namespace {

using testing::Record;

const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

TEST(ZoneChoice, LettersNamesAndShifts) {
  EXPECT_STREQ(Zone('C').name, "CENTRAL");
  EXPECT_EQ(HourShift(Zone('C')), 1);
  EXPECT_STREQ(Zone('M').name, "MOUNTAIN");
  EXPECT_EQ(HourShift(Zone('M')), 2);
  EXPECT_STREQ(Zone('W').name, "WESTERN");
  EXPECT_EQ(HourShift(Zone('W')), 3);
  for (const char* reply : {"", "c", "CM", "X", "CENTRAL"}) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(ZoneByLetter(reply), nullptr);
  }
}

TEST(ShiftRecord, MovesTheHourAndKeepsTheMinutes) {
  const struct {
    const char* before;
    char zone;
    const char* after;
    TimeShift result;
  } cases[] = {
      {"1345", 'M', "1145", TimeShift::kShifted},
      {"0800", 'C', "0700", TimeShift::kShifted},
      {"2030", 'W', "1730", TimeShift::kShifted},
      {"1015", 'W', "0715", TimeShift::kShifted},
      {"2359", 'C', "2259", TimeShift::kShifted},
      {" 930", 'C', "0830", TimeShift::kShifted},
      {"9:30", 'C', "0830", TimeShift::kShifted},
      {"9 30", 'C', "0830", TimeShift::kShifted},
      {"0300", 'W', "0000", TimeShift::kShifted},
      // Before midnight: the evening before.
      {"0130", 'W', "2230", TimeShift::kCrossedMidnight},
      {"0000", 'C', "2300", TimeShift::kCrossedMidnight},
      {"0159", 'M', "2359", TimeShift::kCrossedMidnight},
      {"0245", 'W', "2345", TimeShift::kCrossedMidnight},
      {" 0 0", 'C', "23 0", TimeShift::kCrossedMidnight},
      // Hours past the day are shifted as written.
      {"2400", 'C', "2300", TimeShift::kShifted},
      {"9900", 'W', "9600", TimeShift::kShifted},
      // A fraction is cut to the whole hour below.
      {"9.30", 'C', "0830", TimeShift::kShifted},
      {".530", 'C', "2330", TimeShift::kCrossedMidnight},
      // No time at all: left as it was.
      {"    ", 'C', "    ", TimeShift::kNotATime},
      {"AB12", 'W', "AB12", TimeShift::kNotATime},
      {"TBA ", 'M', "TBA ", TimeShift::kNotATime},
      {"-100", 'C', "-100", TimeShift::kNotATime},
      {"- 5 ", 'C', "- 5 ", TimeShift::kNotATime},
      {"+ 00", 'C', "+ 00", TimeShift::kNotATime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.before + "' to " + Zone(c.zone).name);
    std::string record = Record(c.before);
    const std::string original = record;
    EXPECT_EQ(ShiftRecord(record.data(), HourShift(Zone(c.zone))), c.result);
    EXPECT_EQ(record.substr(TIME_FIELD_OFFSET, TIME_FIELD_LENGTH), c.after);
    EXPECT_EQ(record.substr(0, TIME_FIELD_OFFSET), original.substr(0, TIME_FIELD_OFFSET));
    EXPECT_EQ(record.substr(TIME_FIELD_OFFSET + 2), original.substr(TIME_FIELD_OFFSET + 2));
  }
}

// Every value of the two hour bytes, for every zone, one record at a time
// and as one buffer: only those two bytes may change, and they follow the
// reading rule of the hour.
TEST(ShiftRecord, EveryHourByteValueFollowsTheRule) {
  for (const ZoneChoice& zone : kZoneChoices) {
    SCOPED_TRACE(zone.name);
    std::string before, expected;
    std::uint64_t expected_crossings = 0;
    int failures = 0;
    for (int value = 0; value < 65536; ++value) {
      std::string record = Record("0017", value);
      record[TIME_FIELD_OFFSET] = static_cast<char>(value >> 8);
      record[TIME_FIELD_OFFSET + 1] = static_cast<char>(value & 0xff);
      before += record;

      std::string shifted_record = record;
      TimeShift expected_result = TimeShift::kNotATime;
      const LeadingReading hour = ReadLeadingNumber(record.substr(TIME_FIELD_OFFSET, 2));
      if (hour.has_digit && hour.whole >= 0) {
        int shifted = hour.whole - HourShift(zone);
        expected_result = shifted < 0 ? TimeShift::kCrossedMidnight : TimeShift::kShifted;
        if (shifted < 0) shifted += 24;
        shifted_record.replace(TIME_FIELD_OFFSET, 2, TwoDigitText(shifted));
      }
      expected += shifted_record;
      expected_crossings += expected_result == TimeShift::kCrossedMidnight;

      const TimeShift result = ShiftRecord(record.data(), HourShift(zone));
      if ((record != shifted_record || result != expected_result) && ++failures <= 5) {
        ADD_FAILURE() << "hour bytes " << (value >> 8) << "," << (value & 0xff) << " gave '"
                      << record.substr(TIME_FIELD_OFFSET, 4) << "', expected '"
                      << shifted_record.substr(TIME_FIELD_OFFSET, 4) << "'";
      }
    }

    std::string buffer = before;
    EXPECT_EQ(ShiftRecords(buffer.data(), 65536, HourShift(zone)), expected_crossings);
    for (std::size_t at = 0; at < buffer.size() && failures <= 5; at += RECORD_LENGTH) {
      if (buffer.compare(at, RECORD_LENGTH, expected, at, RECORD_LENGTH) != 0 && ++failures <= 5) {
        ADD_FAILURE() << "in a buffer, hour bytes '" << before.substr(at + TIME_FIELD_OFFSET, 2)
                      << "' gave '" << buffer.substr(at + TIME_FIELD_OFFSET, 4) << "'";
      }
    }
  }
}

TEST(ShiftRecords, CountsTheRecordsThatCrossMidnight) {
  std::string records = Record("0030") + Record("1200") + Record("0259") + Record("TBA ");
  EXPECT_EQ(ShiftRecords(records.data(), 4, 3), 2u);
  EXPECT_EQ(records, Record("2130") + Record("0900") + Record("2359") + Record("TBA "));
}

// Week files on a real disk, converted in place.
class ShiftWeekFileTest : public ::testing::Test {
 protected:
  ShiftWeekFileTest() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~ShiftWeekFileTest() override { std::filesystem::current_path(previous_); }

  testing::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(ShiftWeekFileTest, RewritesWholeRecordsAndNothingElse) {
  const std::string two = Record("1330", 1) + Record("0005", 2);
  const struct {
    const char* label;
    std::string before;
    WeekStatus status;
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
    EXPECT_EQ(CheckWeekFile(RealFileSystem(), 4).status, c.status);
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.before) << "the check wrote";
    const WeekReport report = ShiftWeekFile(RealFileSystem(), 4, Zone('C'));
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.after);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1)
      << "a file was created beside the week file";
}

TEST_F(ShiftWeekFileTest, KeepsTheFileItselfAndShiftsAgainOnASecondRun) {
  testing::WriteBytes("PWEEK-01", Record("1300") + Record("0100"));
  std::filesystem::permissions("PWEEK-01", std::filesystem::perms(0640));
  struct stat before;
  ASSERT_EQ(::stat("PWEEK-01", &before), 0);

  WeekReport report = ShiftWeekFile(RealFileSystem(), 1, Zone('C'));
  EXPECT_EQ(report.records, 2u);
  EXPECT_EQ(report.midnight_crossings, 0u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1200") + Record("0000"));
  report = ShiftWeekFile(RealFileSystem(), 1, Zone('C'));
  EXPECT_EQ(report.midnight_crossings, 1u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1100") + Record("2300"));

  struct stat after;
  ASSERT_EQ(::stat("PWEEK-01", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(ShiftWeekFileTest, TheCheckRejectsWhatCannotBeConverted) {
  ASSERT_EQ(::mkdir("PWEEK-02", 0755), 0);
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
  EXPECT_FALSE(std::filesystem::exists("PWEEK-01"));
}

// Records spread over many buffers and transfers cut short by the system.
TEST(ShiftWeekFileFake, ConvertsLargeFilesThroughShortTransfers) {
  std::string before, after;
  for (int i = 0; i < 20011; ++i) {
    before += Record(i % 2 ? "0210" : "2155", i);
    after += Record(i % 2 ? "2310" : "1855", i);
  }
  before += "xyz";
  after += "xyz";
  for (const std::size_t limit : {std::size_t{0}, std::size_t{4099}}) {
    SCOPED_TRACE(limit);
    testing::FakeFileSystem files;
    files.AddFile("PWEEK-11", before);
    files.LimitTransfers(limit);
    const WeekReport report = ShiftWeekFile(files, 11, Zone('W'));
    EXPECT_EQ(report.status, WeekStatus::kOk);
    EXPECT_EQ(report.records, 20011u);
    EXPECT_EQ(report.midnight_crossings, 10005u);
    EXPECT_TRUE(files.Contents("PWEEK-11") == after);
    EXPECT_EQ(files.open_files(), 0);
  }
}

TEST(ShiftWeekFileFake, AFileThatShrinksDuringTheConversionIsReported) {
  std::string before;
  for (int i = 0; i < 5000; ++i) before += Record("1200", i);
  testing::FakeFileSystem files;
  files.AddFile("PWEEK-02", before);
  // Another program cuts the file short after the first buffer was read.
  files.BeforeCall(testing::FakeFileSystem::Op::kRead, "PWEEK-02", 2,
                   [&] { files.AddFile("PWEEK-02", before.substr(0, 4500 * RECORD_LENGTH)); });
  const WeekReport report = ShiftWeekFile(files, 2, Zone('C'));
  EXPECT_EQ(report.status, WeekStatus::kFault);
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
      {Op::kClose, EDQUOT, "cannot close: Disk quota exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    testing::FakeFileSystem files;
    files.AddFile("PWEEK-07", Record("1200") + Record("1300"));
    files.FailOn(c.op, "PWEEK-07", c.error);
    const WeekReport report = ShiftWeekFile(files, 7, Zone('C'));
    EXPECT_EQ(report.status, WeekStatus::kFault);
    EXPECT_EQ(report.fault, c.fault);
    EXPECT_EQ(files.open_files(), 0);
  }
}

}  // namespace
}  // namespace zentharo

// The sample maker, make_week_files, as its users call it: scripts/try-sample,
// the benchmarks, and a developer at the shell. Its command line must never
// take an option, or a mistyped count, for a folder or a number of records.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "core/schedule_record.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

testing::ProgramRun MakeWeekFiles(const testing::TempDir& dir,
                                  const std::vector<std::string>& arguments) {
  testing::ProgramSetup setup;
  setup.program = ZENTHARO_MAKE_WEEK_FILES;
  setup.arguments = arguments;
  return testing::RunProgram(dir.path(), setup);
}

// Everything the folder holds, at any depth, by name.
std::vector<std::string> Contents(const testing::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  return names;
}

TEST(SampleMaker, HelpShowsTheUsageOnStandardOutput) {
  const testing::TempDir dir;
  const testing::ProgramRun run = MakeWeekFiles(dir, {"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.out.starts_with("usage: make_week_files [--week N] FOLDER [RECORDS]\n")) << run.out;
  EXPECT_NE(run.out.find("--help"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Contents(dir).empty());
}

// Each of these is refused with status 2, a message on standard error and
// nothing written, even where a folder of that name exists.
TEST(SampleMaker, RefusesWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--frobnicate"}, "make_week_files: unknown option '--frobnicate'\n"},
      {{"-h", "out"}, "make_week_files: unknown option '-h'\n"},
      {{"out", "--records=5"}, "make_week_files: unknown option '--records=5'\n"},
      {{}, "usage: make_week_files [--week N] FOLDER [RECORDS]\n"},
      {{"out", "5", "more"}, "usage: make_week_files [--week N] FOLDER [RECORDS]\n"},
      {{"out", "0"}, "make_week_files: RECORDS must be a whole number above 0, not '0'\n"},
      {{"out", "12x"}, "make_week_files: RECORDS must be a whole number above 0, not '12x'\n"},
      {{"out", " 12"}, "make_week_files: RECORDS must be a whole number above 0, not ' 12'\n"},
      {{"out", ""}, "make_week_files: RECORDS must be a whole number above 0, not ''\n"},
      {{"--week"}, "make_week_files: --week takes a week number from 1 to 1000, not ''\n"},
      {{"--week", "0", "out"}, "make_week_files: --week takes a week number from 1 to 1000, not '0'\n"},
      {{"--week", "out"}, "make_week_files: --week takes a week number from 1 to 1000, not 'out'\n"},
      {{"--week", "1001", "out"},
       "make_week_files: --week takes a week number from 1 to 1000, not '1001'\n"},
      {{"out", "9999999999999999999999"},
       "make_week_files: RECORDS must be a whole number above 0, not '9999999999999999999999'\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const testing::TempDir dir;
    for (const char* folder : {"out", "--frobnicate", "-h"}) {
      std::filesystem::create_directory(dir / folder);
    }
    const testing::ProgramRun run = MakeWeekFiles(dir, c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Contents(dir).size(), 3u) << "something was written";
  }
}

// After "--", a folder whose name starts with a dash is a folder; with
// RECORDS, every file holds exactly that many whole records.
TEST(SampleMaker, WritesTheSetAfterTheEndOfOptions) {
  const testing::TempDir dir;
  std::filesystem::create_directory(dir / "-weeks");
  const testing::ProgramRun run = MakeWeekFiles(dir, {"--", "-weeks", "3"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Contents(dir).size(), 1u + WEEK_COUNT);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(week);
    EXPECT_EQ(std::filesystem::file_size(dir / ("-weeks/" + WeekFileName(week))),
              3 * RECORD_LENGTH);
  }
}

// The day a record's first eight characters (YYYYMMDD) name.
std::chrono::sys_days RecordDay(const std::string& record) {
  using namespace std::chrono;
  return year_month_day{year{std::stoi(record.substr(0, 4))},
                        month{static_cast<unsigned>(std::stoi(record.substr(4, 2)))},
                        day{static_cast<unsigned>(std::stoi(record.substr(6, 2)))}};
}

// A later week's delivery is the same set, record for record and byte for
// byte, but for dates that are as many weeks later; --week 1 is the set
// made without the option.
TEST(SampleMaker, ALaterWeeksDeliveryMovesEveryDateByWholeWeeks) {
  const testing::TempDir dir;
  for (const char* folder : {"plain", "plain-500", "first", "next", "tenth"}) {
    std::filesystem::create_directory(dir / folder);
  }
  ASSERT_EQ(MakeWeekFiles(dir, {"plain"}).exit_status, 0);
  ASSERT_EQ(MakeWeekFiles(dir, {"--week", "1", "first"}).exit_status, 0);
  ASSERT_EQ(MakeWeekFiles(dir, {"--week", "2", "next"}).exit_status, 0);
  ASSERT_EQ(MakeWeekFiles(dir, {"--week", "10", "tenth", "500"}).exit_status, 0);
  ASSERT_EQ(MakeWeekFiles(dir, {"plain-500", "500"}).exit_status, 0);
  const struct {
    const char* earlier;
    const char* later;
    int weeks;
  } cases[] = {{"plain", "first", 0}, {"plain", "next", 1}, {"plain-500", "tenth", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(week);
      const std::string before = testing::ReadBytes(dir / (c.earlier + ("/" + WeekFileName(week))));
      const std::string after = testing::ReadBytes(dir / (c.later + ("/" + WeekFileName(week))));
      ASSERT_EQ(after.size(), before.size());
      const std::size_t whole = before.size() / RECORD_LENGTH * RECORD_LENGTH;
      EXPECT_EQ(after.substr(whole), before.substr(whole)) << "the bytes after the last record";
      for (std::size_t at = 0; at < whole; at += RECORD_LENGTH) {
        const std::string old_record = before.substr(at, RECORD_LENGTH);
        const std::string new_record = after.substr(at, RECORD_LENGTH);
        ASSERT_EQ(new_record.substr(8), old_record.substr(8)) << at / RECORD_LENGTH;
        ASSERT_EQ(RecordDay(new_record) - RecordDay(old_record),
                  std::chrono::days{7 * c.weeks})
            << old_record.substr(0, 8) << " " << new_record.substr(0, 8);
      }
    }
  }
}

TEST(SampleMaker, NamesTheFileItCannotWrite) {
  const testing::TempDir dir;
  const testing::ProgramRun run = MakeWeekFiles(dir, {"missing"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "make_week_files: cannot write missing/PWEEK-01: No such file or directory\n");
  EXPECT_TRUE(Contents(dir).empty());
}

}  // namespace
}  // namespace zentharo

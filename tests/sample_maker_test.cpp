// The sample maker, make_week_files, as its users call it: scripts/try-sample,
// the benchmarks, and a developer at the shell. Its command line must never
// take an option, or a mistyped count, for a folder or a number of records.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(run.out.starts_with("usage: make_week_files FOLDER [RECORDS]\n")) << run.out;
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
      {{}, "usage: make_week_files FOLDER [RECORDS]\n"},
      {{"out", "5", "more"}, "usage: make_week_files FOLDER [RECORDS]\n"},
      {{"out", "0"}, "make_week_files: RECORDS must be a whole number above 0, not '0'\n"},
      {{"out", "12x"}, "make_week_files: RECORDS must be a whole number above 0, not '12x'\n"},
      {{"out", " 12"}, "make_week_files: RECORDS must be a whole number above 0, not ' 12'\n"},
      {{"out", ""}, "make_week_files: RECORDS must be a whole number above 0, not ''\n"},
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

TEST(SampleMaker, NamesTheFileItCannotWrite) {
  const testing::TempDir dir;
  const testing::ProgramRun run = MakeWeekFiles(dir, {"missing"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "make_week_files: cannot write missing/PWEEK-01: No such file or directory\n");
  EXPECT_TRUE(Contents(dir).empty());
}

}  // namespace
}  // namespace zentharo

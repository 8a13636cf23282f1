/*
 * Drives PrepareRun with scripted replies over a fake file system and compares the ending it
 * returns, and mostly the exact text it prints, with what is expected of each script. The replies
 * are taken in a fixed order: the go-ahead, the zone letter, the confirmation; the check for the
 * week files comes between the first two. The fixture holds a full set of week files for the tests
 * of the replies, while the tests of a missing file build a faulty set of their own.
 */
#include "dialogue/preparation_dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>

#include "dialogue_transcripts.h"
#include "fake_file_system.h"
#include "test_support.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;
using testing::kBanner;

// The files and both output streams live as long as one test, so text piles up over several calls
// of Prepare; a test that loops over cases has to empty out_ before each call.
class PreparationTest : public ::testing::Test {
 protected:
  PreparationTest() {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files_.AddFile(WeekFileName(week), testing::Record("1200"));
    }
  }

  // The input and the console end with this call, yet callers read the returned zone afterwards,
  // so the zone must not depend on either. The checks are EXPECT rather than ASSERT because ASSERT
  // returns without a value and so needs a void function.
  Preparation Prepare(const std::string& answers) {
    std::istringstream in(answers);
    Console console(in, out_, false);
    const Preparation preparation = PrepareRun(console, err_, files_);
    EXPECT_EQ(files_.update_opens(), 0) << "the dialogue must write nothing";
    EXPECT_EQ(files_.open_files(), 0);
    return preparation;
  }

  FakeFileSystem files_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// The end of the input adds a line end of its own, as the echo of a
// reply at a terminal would.
TEST_F(PreparationTest, AnythingButYesAtTheGoAheadSaysNothingWasChanged) {
  for (const char* answers : {"", "\n", "n\n", "N\n", "yes\n", "Yes\n", "YY\n", "q\ny\n"}) {
    SCOPED_TRACE(answers);
    out_.str("");
    EXPECT_EQ(Prepare(answers).ending, Ending::kDeclined);
    EXPECT_EQ(out_.str(), (*answers == '\0' ? kBanner + "\n" : kBanner) + testing::kNothingChanged);
  }
}

// The guide's rule for replies: blanks and tabs around one do not count,
// and anything else but y, inside it too, stops the run.
TEST_F(PreparationTest, BlanksAroundAReplyDoNotCountAndBlanksInsideDo) {
  // Every question is tried with a reply it refuses: "y y" fails at the go-ahead, "C M" at the
  // zone and "_y" at the confirmation. The last row starts with a no-break space, which does not
  // count as a blank.
  const struct {
    const char* answers;
    Ending ending;
  } cases[] = {
      {" Y\nc\ny\n", Ending::kZoneConfirmed},  {"y \nc\ny\n", Ending::kZoneConfirmed},
      {"\ty\t\n C \n y\n", Ending::kZoneConfirmed}, {"y y\nc\ny\n", Ending::kDeclined},
      {"y\nC M\ny\n", Ending::kInvalidZone},       {"y\nc\n_y\n", Ending::kDeclined},
      {"\xc2\xa0y\nc\ny\n", Ending::kDeclined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    out_.str("");
    const Preparation preparation = Prepare(c.answers);
    EXPECT_EQ(preparation.ending, c.ending);
    if (c.ending == Ending::kZoneConfirmed) {
      EXPECT_STREQ(preparation.zone->name, "CENTRAL");
    }
  }
}

TEST_F(PreparationTest, ConfirmedZoneIsReturnedForEachLetterInEitherCase) {
  const struct {
    const char* reply;
    const char* name;
  } cases[] = {{"C", "CENTRAL"},  {"c", "CENTRAL"}, {"M", "MOUNTAIN"},
               {"m", "MOUNTAIN"}, {"W", "WESTERN"}, {" w\r", "WESTERN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    out_.str("");
    const Preparation preparation = Prepare(std::string("y\n") + c.reply + "\nY\n");
    // ASSERT leaves the test here on a wrong ending, before the next line reads a zone that may
    // not be there.
    ASSERT_EQ(preparation.ending, Ending::kZoneConfirmed);
    EXPECT_STREQ(preparation.zone->name, c.name);
    EXPECT_EQ(out_.str(), testing::UpToConfirmation(c.name));
  }
}

TEST_F(PreparationTest, MountainIsNamedInTheConfirmationLine) {
  Prepare("y\nm\ny\n");
  EXPECT_NE(out_.str().find("\nConvert files to MOUNTAIN TIME ZONE\n"), std::string::npos);
}

TEST_F(PreparationTest, BadZoneReplyEndsWithInvalidInput) {
  // The empty reply is a blank line, not the end of the input, so it adds no line end to the
  // output; the next test has that case. The y sent after the bad reply must not save the run, as
  // the zone is asked for once.
  for (const char* reply : {"X", "CM", "Central", "", "c m", "1"}) {
    SCOPED_TRACE(reply);
    out_.str("");
    EXPECT_EQ(Prepare(std::string("y\n") + reply + "\ny\n").ending, Ending::kInvalidZone);
    EXPECT_EQ(out_.str(), kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kZonePrompt +
                              "\nInvalid input...\nNothing was changed.\n");
  }
}

TEST_F(PreparationTest, EndOfInputAtTheZonePromptIsInvalidInput) {
  EXPECT_EQ(Prepare("y\n").ending, Ending::kInvalidZone);
  EXPECT_EQ(out_.str(), kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kZonePrompt +
                            "\n\nInvalid input...\nNothing was changed.\n");
}

TEST_F(PreparationTest, DecliningTheZoneSaysNothingWasChanged) {
  const struct {
    const char* answers;
    const char* after_prompt;
  } cases[] = {{"y\nw\nn\n", ""}, {"y\nw\n\n", ""}, {"y\nw\n", "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    out_.str("");
    EXPECT_EQ(Prepare(c.answers).ending, Ending::kDeclined);
    EXPECT_EQ(out_.str(),
              testing::UpToConfirmation("WESTERN") + c.after_prompt + testing::kNothingChanged);
  }
}

TEST(PreparationMissingFile, StopsAtTheFirstMissingWeekWithTheBell) {
  FakeFileSystem files;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // Two weeks are missing, but only the first may be reported: the names printed stop at the
    // third. Empty files are enough for the others, as this check does not look for records.
    if (week != 3 && week != 9) files.AddFile(WeekFileName(week), "");
  }
  std::istringstream in("y\nc\ny\n");
  std::ostringstream out, errors;
  Console console(in, out, false);
  EXPECT_EQ(PrepareRun(console, errors, files).ending, Ending::kMissingWeekFile);
  EXPECT_EQ(out.str(), kBanner + testing::CheckedNames(3) +
                           "\n\aAll schedule files must be available for conversion!\n");
  // The folder is named, for a user who ran it in the wrong one.
  EXPECT_EQ(errors.str(), "zentharo: PWEEK-03: No such file or directory (in /srv/schedules)\n");
  EXPECT_EQ(files.update_opens(), 0);
}

// Each kind of entry that is no week file stops the check, and the
// message on standard error says what it is.
TEST(PreparationMissingFile, DirectoriesAndFifosAreNotWeekFiles) {
  const struct {
    const char* what;
    std::function<void(FakeFileSystem&)> make_week_17;
    const char* reason;
  } cases[] = {
      {"directory", [](FakeFileSystem& f) { f.AddDirectory("PWEEK-17"); }, "is a directory"},
      {"fifo", [](FakeFileSystem& f) { f.AddFifo("PWEEK-17"); }, "not a regular file"},
      {"dangling link", [](FakeFileSystem& f) { f.AddDanglingLink("PWEEK-17"); },
       "dangling symbolic link"},
      {"unreadable file",
       [](FakeFileSystem& f) { f.FailOn(FakeFileSystem::Op::kOpenRead, "PWEEK-17", EACCES); },
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    for (int week = 1; week <= WEEK_COUNT; ++week) files.AddFile(WeekFileName(week), "");
    // This has to follow the loop above, so that the fault takes effect on the regular file
    // already added as week 17.
    c.make_week_17(files);
    std::istringstream in("y\n");
    std::ostringstream out, errors;
    Console console(in, out, false);
    EXPECT_EQ(PrepareRun(console, errors, files).ending, Ending::kMissingWeekFile);
    EXPECT_TRUE(
        out.str().ends_with("PWEEK-17\n\n\aAll schedule files must be available for "
                            "conversion!\n"))
        << out.str();
    EXPECT_EQ(errors.str(), std::string("zentharo: PWEEK-17: ") + c.reason + " (in /srv/schedules)\n");
    EXPECT_EQ(files.open_files(), 0);
  }
}

}  // namespace
}  // namespace zentharo

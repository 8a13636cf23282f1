// The exit statuses are listed in three places: --help, the manual page and
// the README. They must agree with each other and with the program. The
// manual page the build makes must carry the program's version and its
// release date.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/run_outcome.h"
#include "test_support.h"

namespace zentharo {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word of each "  N    meaning" line after "Exit status:".
std::vector<std::string> HelpStatuses() {
  std::vector<std::string> statuses;
  bool in_section = false;
  for (const std::string& line : Lines(kUsageText)) {
    if (line == "Exit status:") {
      in_section = true;
    } else if (in_section && line.starts_with("  ") && line[2] != ' ') {
      statuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return statuses;
}

// The ".B N" line after each ".TP" of the EXIT STATUS section.
std::vector<std::string> ManualStatuses() {
  std::vector<std::string> statuses;
  const std::vector<std::string> lines =
      Lines(testing::ReadBytes(std::string(ZENTHARO_SOURCE_DIR) + "/doc/zentharo.1.in"));
  bool in_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(".SH")) in_section = lines[i] == ".SH EXIT STATUS";
    if (in_section && lines[i] == ".TP" && i + 1 < lines.size() &&
        lines[i + 1].starts_with(".B ")) {
      statuses.push_back(lines[i + 1].substr(3));
    }
  }
  return statuses;
}

// The first cell of each row of the table under "### Exit status".
std::vector<std::string> ReadmeStatuses() {
  std::vector<std::string> statuses;
  bool in_section = false;
  for (const std::string& line :
       Lines(testing::ReadBytes(std::string(ZENTHARO_SOURCE_DIR) + "/README.md"))) {
    if (line.starts_with("#")) in_section = line == "### Exit status";
    if (!in_section || !line.starts_with("| ")) continue;
    const std::string cell = line.substr(2, line.find(' ', 2) - 2);
    if (cell != "status") statuses.push_back(cell);
  }
  return statuses;
}

TEST(Documentation, HelpManualAndReadmeListTheStatusesTheProgramUses) {
  std::set<int> used;
  for (const Ending ending :
       {Ending::kDeclined, Ending::kZoneConfirmed, Ending::kCompleted, Ending::kRestored,
        Ending::kMissingWeekFile, Ending::kInvalidZone, Ending::kWeekFileUnusable,
        Ending::kFileFault, Ending::kFolderBusy, Ending::kJournalDamaged, Ending::kRecordsLeft,
        Ending::kUndoUnfinished, Ending::kNothingToUndo, Ending::kStreamIsWeekFile,
        Ending::kUsageError, Ending::kInputFailed, Ending::kOutputFailed}) {
    used.insert(ExitStatus({ending}));
  }
  std::vector<std::string> expected;
  for (const int status : used) expected.push_back(std::to_string(status));
  EXPECT_EQ(ExitStatus({Ending::kInterrupted, 2}), 130);
  expected.push_back("128+N");

  EXPECT_EQ(HelpStatuses(), expected);
  EXPECT_EQ(ManualStatuses(), expected);
  EXPECT_EQ(ReadmeStatuses(), expected);
}

// The page the build makes from doc/zentharo.1.in: its title line names the
// version the program reports and the release date, and the rest of the
// page is the source page as it is.
TEST(Documentation, TheBuiltManualPageCarriesTheVersionAndTheReleaseDate) {
  const testing::TempDir dir;
  const testing::ProgramRun version = testing::RunProgram(dir.path(), {"--version"}, "");
  ASSERT_EQ(version.exit_status, 0);
  ASSERT_TRUE(version.out.starts_with("zentharo ") && version.out.ends_with("\n")) << version.out;
  const std::string program_version = version.out.substr(9, version.out.size() - 10);

  const std::string date = ZENTHARO_RELEASE_DATE;
  ASSERT_EQ(date.size(), 10u) << date;
  const std::chrono::year_month_day day{std::chrono::year{std::stoi(date.substr(0, 4))},
                                        std::chrono::month{unsigned(std::stoi(date.substr(5, 2)))},
                                        std::chrono::day{unsigned(std::stoi(date.substr(8, 2)))}};
  EXPECT_TRUE(day.ok()) << date << " is no day of the calendar";

  const std::vector<std::string> source =
      Lines(testing::ReadBytes(std::string(ZENTHARO_SOURCE_DIR) + "/doc/zentharo.1.in"));
  const std::vector<std::string> built =
      Lines(testing::ReadBytes(std::string(ZENTHARO_BINARY_DIR) + "/zentharo.1"));
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built[0],
            ".TH ZENTHARO 1 " + date + " \"zentharo " + program_version + "\" \"User Commands\"");
  ASSERT_EQ(built.size(), source.size());
  EXPECT_TRUE(std::equal(built.begin() + 1, built.end(), source.begin() + 1));
}

}  // namespace
}  // namespace zentharo

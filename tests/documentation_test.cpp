// The exit statuses are listed in three places: --help, the manual page and
// the README. They must agree with each other and with the program.
#include <gtest/gtest.h>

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
      Lines(testing::ReadBytes(std::string(ZENTHARO_SOURCE_DIR) + "/doc/zentharo.1"));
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
       {Ending::kDeclined, Ending::kZoneConfirmed, Ending::kCompleted, Ending::kMissingWeekFile,
        Ending::kInvalidZone, Ending::kWeekFileUnusable, Ending::kFileFault, Ending::kUsageError,
        Ending::kInputFailed, Ending::kOutputFailed}) {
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

}  // namespace
}  // namespace zentharo

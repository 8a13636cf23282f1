// The exit statuses are listed in four places: --help, the manual page, the
// README and the user's guide. They must agree with each other and with the program.
// The manual page the build makes must carry the program's version and its
// release date. The README's sample run and the guide's examples of hours
// that are not clock hours must be what the program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/run_outcome.h"
#include "test_support.h"
#include "core/schedule_record.h"
#include "core/text_rules.h"

namespace zentharo {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The README, and the guides under doc/.
constexpr char kReadme[] = "README.md";
constexpr char kUserGuide[] = "doc/user-guide.md";

std::vector<std::string> DocumentLines(const char* document) {
  return Lines(testing::ReadBytes(std::string(ZENTHARO_SOURCE_DIR) + "/" + document));
}

// The lines of `document` from the heading `heading` to the next heading of
// the same or a higher level, outside code blocks.
std::vector<std::string> DocumentSection(const char* document, const std::string& heading) {
  const std::string level = heading.substr(0, heading.find(' ') + 1);
  std::vector<std::string> section;
  bool in_section = false, in_code = false;
  for (const std::string& line : DocumentLines(document)) {
    if (line.starts_with("```")) in_code = !in_code;
    if (!in_code && line.starts_with("#")) {
      if (line == heading) {
        in_section = true;
        continue;
      }
      const std::string line_level = line.substr(0, line.find(' ') + 1);
      if (in_section && line_level.size() <= level.size()) break;
    }
    if (in_section) section.push_back(line);
  }
  return section;
}

// The first word of each "  N    meaning" line after the "Exit status"
// heading.
std::vector<std::string> HelpStatuses() {
  std::vector<std::string> statuses;
  bool in_section = false;
  for (const std::string& line : Lines(kUsageText)) {
    if (line.starts_with("Exit status")) {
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

// The first cell of each row of the user's guide's table under "## Exit status".
std::vector<std::string> GuideStatuses() {
  std::vector<std::string> statuses;
  bool in_section = false;
  for (const std::string& line : DocumentLines(kUserGuide)) {
    if (line.starts_with("#")) in_section = line == "## Exit status";
    if (!in_section || !line.starts_with("| ")) continue;
    const std::string cell = line.substr(2, line.find(' ', 2) - 2);
    if (cell != "status") statuses.push_back(cell);
  }
  return statuses;
}

// The first cell of each row of the table in the README's rules.
std::vector<std::string> ReadmeStatuses() {
  std::vector<std::string> statuses;
  for (const std::string& line : DocumentSection(kReadme, "### The rules to know")) {
    const std::size_t bar = line.find_first_not_of(' ');
    if (bar == std::string::npos || !line.substr(bar).starts_with("| ")) continue;
    const std::string cell = line.substr(bar + 2, line.find(' ', bar + 2) - bar - 2);
    if (cell != "status") statuses.push_back(cell);
  }
  return statuses;
}

TEST(Documentation, HelpManualReadmeAndGuideListTheStatusesTheProgramUses) {
  std::set<int> used;
  for (const Ending ending :
       {Ending::kDeclined, Ending::kZoneConfirmed, Ending::kCompleted, Ending::kRestored,
        Ending::kMissingWeekFile, Ending::kInvalidZone, Ending::kWeekFileUnusable,
        Ending::kFileFault, Ending::kFolderBusy, Ending::kJournalDamaged, Ending::kRecordsLeft,
        Ending::kUndoUnfinished, Ending::kNothingToUndo, Ending::kAlreadyConverted,
        Ending::kTooManyConversions, Ending::kStreamIsWeekFile,
        Ending::kUsageError, Ending::kInputFailed, Ending::kOutputFailed}) {
    used.insert(ExitStatus({ending}));
  }
  std::vector<std::string> expected;
  for (const int status : used) expected.push_back(std::to_string(status));
  EXPECT_EQ(ExitStatus({Ending::kInterrupted, 2}), 130);
  expected.push_back("128+N");

  EXPECT_EQ(HelpStatuses(), expected);
  EXPECT_EQ(ManualStatuses(), expected);
  EXPECT_EQ(GuideStatuses(), expected);
  EXPECT_EQ(ReadmeStatuses(), expected);
  // A script tells these endings apart.
  EXPECT_EQ(ExitStatus({Ending::kDeclined}), kStatusDeclined);
  EXPECT_EQ(ExitStatus({Ending::kAlreadyConverted}), kStatusNothingToDo);
  EXPECT_EQ(ExitStatus({Ending::kNothingToUndo}), kStatusNothingToDo);
  EXPECT_NE(kStatusDeclined, kStatusNothingToDo);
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

// The first code block of the README's sample run: a command line that pipes
// answers into the program, then what the program shows, where a line "..."
// stands for one or more lines left out. Run on the sample maker's set with
// those answers, the program shows exactly that.
bool LinesMatch(const std::vector<std::string>& shown, std::size_t s,
                const std::vector<std::string>& out, std::size_t o) {
  if (s == shown.size()) return o == out.size();
  if (shown[s] == "...") {
    for (std::size_t skip = o + 1; skip <= out.size(); ++skip) {
      if (LinesMatch(shown, s + 1, out, skip)) return true;
    }
    return false;
  }
  return o < out.size() && shown[s] == out[o] && LinesMatch(shown, s + 1, out, o + 1);
}

TEST(Documentation, TheReadmeSampleRunIsWhatTheProgramShows) {
  std::vector<std::string> block;
  bool in_code = false;
  for (const std::string& line : DocumentSection(kReadme, "### A sample run")) {
    if (line.starts_with("```")) {
      if (in_code) break;
      in_code = true;
    } else if (in_code) {
      block.push_back(line);
    }
  }
  ASSERT_GE(block.size(), 2u);
  const std::string prefix = "$ printf '", suffix = "' | zentharo";
  ASSERT_TRUE(block[0].starts_with(prefix) && block[0].ends_with(suffix)) << block[0];
  std::string answers = block[0].substr(prefix.size(), block[0].size() - prefix.size() - suffix.size());
  for (std::size_t at; (at = answers.find("\\n")) != std::string::npos;) answers.replace(at, 2, "\n");

  const testing::TempDir dir;
  testing::ProgramSetup maker;
  maker.program = ZENTHARO_MAKE_WEEK_FILES;
  maker.arguments = {"."};
  ASSERT_EQ(testing::RunProgram(dir.path(), maker).exit_status, 0);
  const testing::ProgramRun run = testing::RunProgram(dir.path(), {}, answers);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");

  // The README keeps no blanks at the ends of its lines; the prompts end in one.
  std::vector<std::string> out = Lines(run.out);
  for (std::string& line : out) line.erase(line.find_last_not_of(' ') + 1);
  const std::vector<std::string> shown(block.begin() + 1, block.end());
  EXPECT_TRUE(LinesMatch(shown, 0, out, 0)) << "the program shows:\n" << run.out;
}

// The text between the first pair of backquotes in a table cell.
std::string CodeIn(const std::string& cell) {
  const std::size_t open = cell.find('`');
  const std::size_t close = cell.find('`', open + 1);
  if (open == std::string::npos || close == std::string::npos) return "";
  return cell.substr(open + 1, close - open - 1);
}

// Each row of the user's guide's table of time fields: the field before, then its
// value in each zone of the header, marked "evening before" where the time
// crossed midnight. A conversion gives exactly that, and counts the field as
// shifted unless it is left as it was.
TEST(Documentation, TheGuidesExamplesOfHoursAreWhatTheConversionDoes) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : DocumentSection(kUserGuide, "### Hours that are not clock hours")) {
    if (!line.starts_with("|")) continue;
    std::vector<std::string> cells;
    for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
      cells.push_back(line.substr(at, bar - at));
    }
    rows.push_back(cells);
  }
  ASSERT_GE(rows.size(), 3u) << "no table of time fields";
  const std::vector<std::string> header = rows[0];
  ASSERT_EQ(header.size(), 4u);
  std::vector<const ZoneChoice*> zones;
  for (std::size_t column = 1; column < header.size(); ++column) {
    const std::string name = header[column].substr(1, header[column].size() - 2);
    const ZoneChoice* zone = nullptr;
    for (const ZoneChoice& choice : kZoneChoices) {
      if (UpperCase(name) == choice.name) zone = &choice;
    }
    ASSERT_NE(zone, nullptr) << "no zone is called " << name;
    zones.push_back(zone);
  }

  for (std::size_t r = 2; r < rows.size(); ++r) {
    const std::vector<std::string>& cells = rows[r];
    ASSERT_EQ(cells.size(), header.size());
    const std::string before = CodeIn(cells[0]);
    ASSERT_EQ(before.size(), TIME_FIELD_LENGTH) << cells[0];
    for (std::size_t column = 1; column < cells.size(); ++column) {
      SCOPED_TRACE("'" + before + "' to " + zones[column - 1]->name);
      std::string record = testing::Record(before, static_cast<int>(r));
      const TimeShift shift = ShiftRecord(record.data(), HourShift(*zones[column - 1]));
      const std::string after = CodeIn(cells[column]);
      EXPECT_EQ(record.substr(TIME_FIELD_OFFSET, TIME_FIELD_LENGTH), after);
      EXPECT_EQ(shift == TimeShift::kNotATime, after == before);
      EXPECT_EQ(shift == TimeShift::kCrossedMidnight,
                cells[column].find("evening before") != std::string::npos);
    }
  }
}

// The anchor a heading gets: its words in lower case joined by '-', with
// every other sign dropped.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading.substr(heading.find(' ') + 1)) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (c == ' ' || c == '-' || c == '_') {
      anchor += c == ' ' ? '-' : c;
    }
  }
  return anchor;
}

// The README and the guides were split from one page: every link among
// them leads to a file that is there, and to a heading it holds.
TEST(Documentation, EveryLinkBetweenTheDocumentsLeadsSomewhere) {
  const std::filesystem::path top = ZENTHARO_SOURCE_DIR;
  int links = 0;
  for (const char* document : {kReadme, kUserGuide, "doc/building.md", "doc/performance.md"}) {
    SCOPED_TRACE(document);
    const std::filesystem::path folder = (top / document).parent_path();
    bool in_code = false;
    for (const std::string& line : DocumentLines(document)) {
      if (line.starts_with("```")) in_code = !in_code;
      if (in_code) continue;
      for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
        const std::size_t end = line.find(')', at);
        ASSERT_NE(end, std::string::npos) << line;
        const std::string target = line.substr(at + 2, end - at - 2);
        if (target.starts_with("http")) continue;
        ++links;
        const std::size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const std::filesystem::path path = file.empty() ? top / document : folder / file;
        EXPECT_TRUE(std::filesystem::exists(path)) << target;
        if (hash == std::string::npos || !std::filesystem::exists(path)) continue;
        bool found = false;
        bool code = false;
        for (const std::string& other : Lines(testing::ReadBytes(path.string()))) {
          if (other.starts_with("```")) code = !code;
          if (!code && other.starts_with("#") && Anchor(other) == target.substr(hash + 1)) found = true;
        }
        EXPECT_TRUE(found) << target << " names no heading";
      }
    }
  }
  EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace zentharo

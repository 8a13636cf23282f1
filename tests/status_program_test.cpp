// zentharo --status on real folders as runs leave them: the whole listing
// against what the week files hold, and the folder, to the byte, the name
// and the time, exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "core/schedule_record.h"
#include "core/text_rules.h"
#include "dialogue/line_breaking.h"
#include "core/week_files.h"
#include "journal/format.h"
#include "test_support.h"

namespace zentharo {
namespace {

namespace fs = std::filesystem;
namespace jf = journal_format;
using testing::ReadBytes;
using testing::Record;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteBytes;

// The Eastern time fields of every week: a day-time hour, one that crosses
// midnight to any zone, one that crosses it to Western time only, an
// evening, and one that no conversion changes.
const char* const kTimes[] = {"1345", "0030", "0215", "2250", "TBA "};
constexpr int kRecords = 5;

std::string EasternWeek(int week) {
  std::string bytes;
  for (int i = 0; i < kRecords; ++i) bytes += Record(kTimes[i], week * 10 + i);
  return bytes;
}

std::string WithoutTimes(const std::string& out) {
  static const std::regex when(R"(on \d{4}-\d\d-\d\d at \d\d:\d\d)");
  return std::regex_replace(out, when, "on D at T");
}

// The lines of `text`, each as the console breaks it.
std::string Shown(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += BreakIntoLines(line) + "\n";
  return text;
}

// A field after each of `shifts`, for the two-digit hours these tests use.
std::vector<std::string> Levels(const std::string& eastern, const std::vector<int>& shifts,
                                std::vector<bool>* crossed) {
  std::vector<std::string> levels{eastern};
  crossed->assign(1, false);
  for (const int shift : shifts) {
    std::string field = levels.back();
    bool crossing = false;
    if (std::isdigit(static_cast<unsigned char>(field[0])) &&
        std::isdigit(static_cast<unsigned char>(field[1]))) {
      int hour = std::stoi(field.substr(0, 2)) - shift;
      crossing = hour < 0;
      field = TwoDigitText(crossing ? hour + 24 : hour) + field.substr(2);
    }
    levels.push_back(field);
    crossed->push_back(crossing);
  }
  return levels;
}

// The listing that the week files in `dir` call for, converted by
// `shifts` from the Eastern weeks: every record that crossed midnight on
// its way to the hours it holds, and every record that holds none of the
// hours the conversions give it.
std::vector<std::string> ListingOfTheFiles(const TempDir& dir, const std::vector<int>& shifts) {
  std::vector<std::string> lines;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string bytes = ReadBytes(dir / WeekFileName(week));
    for (int i = 0; i < kRecords; ++i) {
      const std::string now = bytes.substr(i * RECORD_LENGTH + TIME_FIELD_OFFSET, TIME_FIELD_LENGTH);
      // The saved hours with the minutes the record holds now.
      const std::string eastern = std::string(kTimes[i]).substr(0, 2) + now.substr(2);
      std::vector<bool> crossed;
      const std::vector<std::string> levels = Levels(eastern, shifts, &crossed);
      auto holds = [&](std::size_t level) { return levels[level].substr(0, 2) == now.substr(0, 2); };
      int level = holds(shifts.size()) ? static_cast<int>(shifts.size()) : holds(0) ? 0 : -1;
      for (std::size_t k = 1; level < 0 && k < shifts.size(); ++k) {
        if (holds(k)) level = static_cast<int>(k);
      }
      const std::string record = WeekFileName(week) + " record " + std::to_string(i + 1) + ": ";
      if (level < 0) {
        lines.push_back(record + "changed (Eastern " + eastern +
                        ", converted " + levels.back() + ", now " + now + ")");
        continue;
      }
      bool any = false;
      for (int k = 1; k <= level; ++k) any = any || crossed[static_cast<std::size_t>(k)];
      if (any) lines.push_back(record + "crossed midnight (Eastern " + eastern + ", now " + now + ")");
    }
  }
  return lines;
}

// A time of `st` in nanoseconds: its modification time, or with `change`
// the time its status last changed. macOS and the BSDs name the fields
// their own way.
std::int64_t Nanoseconds(const struct stat& st, bool change) {
#if defined(__APPLE__) || defined(__FreeBSD__)
  const struct timespec& at = change ? st.st_ctimespec : st.st_mtimespec;
#else
  const struct timespec& at = change ? st.st_ctim : st.st_mtim;
#endif
  return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

// Every entry of the folder, and the folder itself, as stat sees them.
using Entry = std::tuple<std::string, std::int64_t, std::int64_t, ino_t, mode_t>;
std::map<std::string, Entry> Snapshot(const TempDir& dir) {
  std::map<std::string, Entry> entries;
  auto add = [&](const std::string& name) {
    struct stat st;
    EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
    const std::string bytes = S_ISREG(st.st_mode) ? ReadBytes(dir / name) : "";
    entries[name] = {bytes, Nanoseconds(st, false), Nanoseconds(st, true), st.st_ino, st.st_mode};
  };
  add(".");
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    add(entry.path().filename().string());
  }
  return entries;
}

void RunIn(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& input,
         int status) {
  const testing::ProgramRun run = RunProgram(dir.path(), arguments, input);
  ASSERT_EQ(run.exit_status, status) << run.out << run.err;
}

void WriteEasternSet(const TempDir& dir) {
  for (int week = 1; week <= WEEK_COUNT; ++week) WriteBytes(dir / WeekFileName(week), EasternWeek(week));
}

// `hours` written over the start of the time field of record `record`
// (from 1) of the week, as a person editing the file would.
void EditHours(const TempDir& dir, int week, int record, const std::string& hours) {
  std::string bytes = ReadBytes(dir / WeekFileName(week));
  bytes.replace((record - 1) * RECORD_LENGTH + TIME_FIELD_OFFSET, hours.size(), hours);
  WriteBytes(dir / WeekFileName(week), bytes);
}

TEST(StatusProgram, TellsWhatTheFilesHoldAndChangesNothing) {
  const std::string damaged_journal =
      "zentharo: .zentharo-journal is damaged (its opening part is unreadable); nothing was "
      "written.\n"
      "zentharo: the week files may already be converted. Keep them and the journal as they are, "
      "and compare the files with your Eastern copy: a run without the journal would convert "
      "them again. Once the week files are the Eastern copy again, remove .zentharo-journal.\n";
  const struct {
    const char* label;
    std::function<void(const TempDir&)> make;
    std::vector<int> shifts;  // the conversions the files went through
    std::vector<std::string> head;  // the lines before the listing; "DIR" for the folder
    int status;
    std::string err;
  } cases[] = {
      {"no journal, and one half-written by a run cut short",
       [](const TempDir& dir) { WriteBytes(dir / ".zentharo-journal.new", "ZNTH"); },
       {},
       {"No conversion of these week files is recorded here (there is no .zentharo-journal in "
        "DIR)."},
       0,
       ""},
      {"a finished conversion",
       [](const TempDir& dir) { RunIn(dir, {}, "y\nc\ny\n", 0); },
       {1},
       {"These week files were converted to CENTRAL TIME ZONE on D at T.",
        "PWEEK-01 to PWEEK-17 are converted."},
       0,
       ""},
      {"a run killed in week 6",
       [](const TempDir& dir) {
         RunIn(dir, {}, "y\nw\ny\n", 0);
         // As a kill leaves it: weeks 1 to 5 and the first two records of
         // week 6 converted, the rest as they were.
         const std::string eastern = EasternWeek(6);
         const std::string converted = ReadBytes(dir / "PWEEK-06");
         WriteBytes(dir / "PWEEK-06", converted.substr(0, 2 * RECORD_LENGTH) +
                                          eastern.substr(2 * RECORD_LENGTH));
         for (int week = 7; week <= WEEK_COUNT; ++week) {
           WriteBytes(dir / WeekFileName(week), EasternWeek(week));
         }
         // And the journal with the marks of weeks 1 to 5 only: those of
         // weeks 6 to 17 and of the whole conversion never written.
         const std::string journal = ReadBytes(dir / ".zentharo-journal");
         WriteBytes(dir / ".zentharo-journal",
                    journal.substr(0, journal.size() - 13 * jf::kMarkLength));
       },
       {3},
       {"An earlier conversion to WESTERN TIME ZONE did not finish.",
        "PWEEK-01 to PWEEK-05 are converted; PWEEK-06 is partly converted (2 records converted, "
        "2 not); PWEEK-07 to PWEEK-17 are unchanged."},
       0,
       ""},
      {"hand edits left by an undo",
       [](const TempDir& dir) {
         RunIn(dir, {}, "y\nc\ny\n", 0);
         EditHours(dir, 17, 1, "11");    // 1245 made 1145 by hand
         EditHours(dir, 17, 4, "2015");  // 2150 made 2015
         // The undo keeps the journal, which holds their Eastern times.
         RunIn(dir, {"--undo"}, "y\n", 1);
       },
       {1},
       {"These week files were converted to CENTRAL TIME ZONE on D at T.",
        "Their Eastern times were brought back, but for records changed since.",
        "PWEEK-01 to PWEEK-16 are restored; PWEEK-17 holds 2 records changed since the "
        "conversion (records 1, 4)."},
       0,
       ""},
      {"two conversions",
       [](const TempDir& dir) {
         RunIn(dir, {}, "y\nw\ny\n", 0);
         RunIn(dir, {}, "y\ny\nc\ny\n", 0);
       },
       {3, 1},
       {"These week files were converted to WESTERN TIME ZONE on D at T,",
        "and then to CENTRAL TIME ZONE on D at T.", "PWEEK-01 to PWEEK-17 are converted."},
       0,
       ""},
      {"a damaged journal",
       [](const TempDir& dir) {
         RunIn(dir, {}, "y\nc\ny\n", 0);
         std::string journal = ReadBytes(dir / ".zentharo-journal");
         journal[20] ^= 1;
         WriteBytes(dir / ".zentharo-journal", journal);
       },
       {},
       {},
       1,
       damaged_journal},
      {"a missing week file",
       [](const TempDir& dir) {
         RunIn(dir, {}, "y\nc\ny\n", 0);
         fs::remove(dir / "PWEEK-09");
       },
       {},
       {},
       1,
       "zentharo: PWEEK-09: No such file or directory (in DIR)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteEasternSet(dir);
    c.make(dir);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string real = fs::canonical(dir.path()).string();
    auto in_dir = [&](std::string text) {
      for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, real);
      return text;
    };
    std::vector<std::string> head;
    for (const std::string& line : c.head) head.push_back(in_dir(line));
    std::vector<std::string> listing;
    if (!c.shifts.empty()) listing = ListingOfTheFiles(dir, c.shifts);
    const auto before = Snapshot(dir);

    const testing::ProgramRun run = RunProgram(dir.path(), {"--status"}, "");
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_EQ(run.err, BreakIntoLines(in_dir(c.err)));
    // The listing's lines are never broken: each fits as it is.
    std::string listed;
    for (const std::string& line : listing) {
      EXPECT_LE(Columns(line), kLineColumns) << line;
      listed += line + "\n";
    }
    EXPECT_EQ(WithoutTimes(run.out), Shown(head) + (listing.empty() ? "" : "\n" + listed));
    EXPECT_TRUE(Snapshot(dir) == before) << "the folder changed";
  }
}

// Records beyond those the journal knows, and records missing from a
// shorter file, are each one line, a range when there are more.
TEST(StatusProgram, RecordsAddedAndGoneAreGivenAsRanges) {
  TempDir dir;
  WriteEasternSet(dir);
  RunIn(dir, {}, "y\nc\ny\n", 0);
  const std::string week_3 = ReadBytes(dir / "PWEEK-03");
  WriteBytes(dir / "PWEEK-03", week_3.substr(0, 4 * RECORD_LENGTH));
  const std::string week_17 = ReadBytes(dir / "PWEEK-17");
  WriteBytes(dir / "PWEEK-17", week_17 + Record("0900", 1) + Record("1000", 2));
  const std::string week_9 = ReadBytes(dir / "PWEEK-09");
  WriteBytes(dir / "PWEEK-09", week_9.substr(0, 2 * RECORD_LENGTH));

  const testing::ProgramRun run = RunProgram(dir.path(), {"--status"}, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  for (const char* line : {"\nPWEEK-03 record 5: gone\n", "\nPWEEK-09 records 3 to 5: gone\n",
                           "\nPWEEK-17 records 6 to 7: added\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " not in\n" << run.out;
  }
}

// Thousands of records that crossed midnight: the notes name five and
// point to --status, which lists every one; no line of standard output
// is longer than 79 columns, in --help, a run and --status alike.
TEST(StatusProgram, ListsEveryRecordTheNotesCannotName) {
  constexpr int kMany = 3000;
  TempDir dir;
  std::string week_bytes;
  for (int i = 0; i < kMany; ++i) week_bytes += Record(i % 2 ? "0045" : "0130", i);
  for (int week = 1; week <= WEEK_COUNT; ++week) WriteBytes(dir / WeekFileName(week), week_bytes);

  const testing::ProgramRun help = RunProgram(dir.path(), {"--help"}, "");
  const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\nw\ny\n");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("\nWeek # 1  changed\n" +
                         BreakIntoLines("Note: 3000 times moved to the evening before; mend their "
                                        "dates where the records carry one (records 1, 2, 3, 4, "
                                        "5 and 2995 more; zentharo --status lists them all).") +
                         "\n\nWeek # 2  changed\n"),
            std::string::npos)
      << run.out;

  const testing::ProgramRun status = RunProgram(dir.path(), {"--status"}, "");
  ASSERT_EQ(status.exit_status, 0) << status.err;
  std::string listing;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    for (int i = 0; i < kMany; ++i) {
      listing += WeekFileName(week) + " record " + std::to_string(i + 1) + ": crossed midnight " +
                 (i % 2 ? "(Eastern 0045, now 2145)\n" : "(Eastern 0130, now 2230)\n");
    }
  }
  EXPECT_TRUE(WithoutTimes(status.out) ==
              "These week files were converted to WESTERN TIME ZONE on D at T.\n"
              "PWEEK-01 to PWEEK-17 are converted.\n\n" +
                  listing);

  for (const std::string* out : {&help.out, &run.out, &status.out}) {
    std::size_t start = 0, longest = 0;
    for (std::size_t end; (end = out->find('\n', start)) != std::string::npos; start = end + 1) {
      longest = std::max(longest, end - start);
    }
    EXPECT_LE(longest, kLineColumns) << *out;
  }
}

}  // namespace
}  // namespace zentharo

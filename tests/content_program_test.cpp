// The built program over whole sessions: conversions, undos and what a
// user does to the folder between them (touching, copying, editing,
// appending, putting back fresh copies, links), with every byte of every
// week file checked after each of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "test_support.h"
#include "weekset/record_stream.h"
#include "core/schedule_record.h"
#include "core/text_rules.h"
#include "dialogue/line_breaking.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;

const std::string kJournal = ".zentharo-journal";

// Record `k` (from 1) of `week` with `hour` in its hour characters. Every
// other byte depends on the week and the record (testing::Record repeats
// itself from one record to the next), so a record written to the wrong
// place or into the wrong file shows.
std::string WeekRecord(int week, int k, int hour) {
  char head[16];
  std::snprintf(head, sizeof head, "%02d%06d%02d%02d", week, k % 1000000, hour, k * 7 % 60);
  std::string record(head, 12);
  for (std::size_t i = record.size(); i < RECORD_LENGTH; ++i) {
    record += static_cast<char>('a' + (week * 7 + k * 11 + static_cast<int>(i) * 3) % 26);
  }
  return record;
}

// Between 10 and 23, so that no shift of up to four hours crosses midnight.
int EasternHour(int week, int k) { return 10 + (week + k) % 14; }

// A change the user makes to a week file behind the program's back: the
// hour characters of record `record` become "02" (in place, same size), or,
// with record 0, a record is appended.
struct UserChange {
  int week;
  int record;
};

// What every week file should hold now.
struct Weeks {
  int shift;                          // hours the converted records are before their Eastern hours
  std::vector<UserChange> kept = {};  // then these changes
  // Records converted: those of weeks 1 to `through`, and the first
  // `and_records` of the week after it; the others are Eastern.
  int through = WEEK_COUNT;
  int and_records = 0;
};

// The bytes `week` should hold: its records as `weeks` says, with a short
// tail after them that is no whole record and must never be written.
std::string WeekBytes(int week, int records, const Weeks& weeks) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * RECORD_LENGTH + 80);
  for (int k = 1; k <= records; ++k) {
    const bool converted =
        week <= weeks.through || (week == weeks.through + 1 && k <= weeks.and_records);
    bytes += WeekRecord(week, k, EasternHour(week, k) - (converted ? weeks.shift : 0));
  }
  bytes += WeekFileName(week) + "\x1a";
  for (const UserChange& change : weeks.kept) {
    if (change.week != week) continue;
    if (change.record == 0) {
      bytes += WeekRecord(week, 999999, 2);
    } else {
      bytes.replace(static_cast<std::size_t>(change.record - 1) * RECORD_LENGTH + TIME_FIELD_OFFSET,
                    2, "02");
    }
  }
  return bytes;
}

struct Scene {
  TempDir first, second;
  std::string here;  // the folder the program runs in
  int records;
};

bool Shell(const std::string& dir, const std::string& command) {
  const int status = std::system(("cd '" + dir + "' && " + command).c_str());
  const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(done) << command;
  return done;
}

bool ChangeWeek(const Scene& scene, UserChange change) {
  const std::string path = scene.here + "/" + WeekFileName(change.week);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (change.record == 0) {
    file.seekp(0, std::ios::end);
    file << WeekRecord(change.week, 999999, 2);
  } else {
    file.seekp(
        static_cast<std::streamoff>((change.record - 1) * RECORD_LENGTH + TIME_FIELD_OFFSET));
    file << "02";
  }
  EXPECT_TRUE(file.flush()) << path;
  return file.good();
}

// Operations on the folder between two runs; false when one failed.
using Op = std::function<bool(Scene&)>;

Op Change(UserChange change) {
  return [=](Scene& s) { return ChangeWeek(s, change); };
}
// The same change, then the file's modification time set back to what it
// was, to the nanosecond, as `touch -d` would: size, time and inode all
// look as the conversion left them.
Op ChangeKeepingTime(UserChange change) {
  return [=](Scene& s) {
    const std::string path = s.here + "/" + WeekFileName(change.week);
    const fs::file_time_type before = fs::last_write_time(path);
    if (!ChangeWeek(s, change)) return false;
    fs::last_write_time(path, before);
    EXPECT_EQ(fs::last_write_time(path), before);
    return fs::last_write_time(path) == before;
  };
}
Op InFolder(const std::string& command) {
  return [=](Scene& s) { return Shell(s.here, command); };
}
// The folder copied into the second one, journal and all, by `cp_options`;
// the runs that follow are in the copy.
Op CopyFolder(const std::string& cp_options) {
  return [=](Scene& s) {
    const bool done =
        Shell(s.here, cp_options == "cp" ? "cp PWEEK-* " + kJournal + " '" + s.second.path() + "'"
                                         : cp_options + " . '" + s.second.path() + "'");
    s.here = s.second.path();
    return done;
  };
}
// Fresh copies of the Eastern week files, made in the second folder and
// copied over the ones here.
Op PutBackEasternCopies() {
  return [](Scene& s) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      testing::WriteBytes(s.second / WeekFileName(week), WeekBytes(week, s.records, Weeks{0}));
    }
    return Shell(s.here, "cp '" + s.second.path() + "'/PWEEK-* .");
  };
}
// The second folder holds only links to the week files of the first, and
// the runs that follow are there.
Op LinkFromSecondFolder() {
  return [](Scene& s) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      fs::create_symlink(s.first / WeekFileName(week), s.second / WeekFileName(week));
    }
    s.here = s.second.path();
    return true;
  };
}

// One run of the program with its answers piped in.
struct Invocation {
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::vector<std::string> shows;  // in this order in the transcript
  std::string ends;                // the transcript's last text
  std::string err;
  std::vector<std::string> hides = {};  // nowhere in the transcript
  // Killed with SIGKILL, as a crash or a power cut stops it, as it is
  // about to write the second buffer of PWEEK-09: weeks 1 to 8 are
  // converted, week 9 is in part, and the later weeks are not yet.
  bool kill = false;
};

using Step = std::variant<Op, Invocation, Weeks>;

// Dates and times of conversions read "on D at T" in the transcripts below.
std::string WithoutTimes(const std::string& out) {
  static const std::regex when(R"(on \d{4}-\d\d-\d\d at \d\d:\d\d)");
  return std::regex_replace(out, when, "on D at T");
}

void Perform(const Scene& scene, const Invocation& expected) {
  testing::ProgramSetup setup;
  setup.arguments = expected.arguments;
  setup.input = expected.input;
  if (expected.kill) {
    static const bool have_strace =
        std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
    if (!have_strace) {
      ADD_FAILURE() << "this row needs strace (Debian package strace)";
      return;
    }
    setup.wrapper = {"strace", "-qq",
                     "-o",     "/dev/null",
                     "-P",     scene.here + "/PWEEK-09",
                     "-e",     "trace=pwrite64",
                     "-e",     "inject=pwrite64:signal=SIGKILL:when=2"};
  }
  const testing::ProgramRun run = testing::RunProgram(scene.here, setup);
  const std::string out = WithoutTimes(run.out);
  EXPECT_EQ(run.exit_status, expected.status) << run.err;
  EXPECT_EQ(run.err, BreakIntoLines(expected.err));
  std::size_t at = 0;
  for (const std::string& text : expected.shows) {
    at = out.find(text, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing, or out of order: " << text << "\nin:\n" << out;
      break;
    }
  }
  EXPECT_TRUE(out.ends_with(expected.ends)) << out;
  for (const std::string& text : expected.hides) {
    EXPECT_EQ(out.find(text), std::string::npos) << text << "\nin:\n" << out;
  }
}

void Check(const Scene& scene, const Weeks& expected) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(WeekFileName(week));
    const std::string actual = ReadBytes(scene.here + "/" + WeekFileName(week));
    const std::string wanted = WeekBytes(week, scene.records, expected);
    const auto differs = std::mismatch(actual.begin(), actual.end(), wanted.begin(), wanted.end());
    EXPECT_TRUE(actual == wanted) << "sizes " << actual.size() << " and " << wanted.size()
                                  << ", first difference at byte "
                                  << (differs.first - actual.begin());
  }
}

const std::string kTail = "\nWeek # 17  restored\n\nEastern times restored.\n";
const std::string kAgain = "Convert them again anyway? (y/N): ";
const std::string kCentral = "These week files were converted to CENTRAL TIME ZONE on D at T.\n";
const std::string kChanged =
    "zentharo: some records were changed since the conversion and are left as they are; see the "
    "notes above.\n";
// An undo that leaves records as they are keeps the journal, with their
// Eastern times.
const std::string kChangedKept =
    kChanged +
    "zentharo: .zentharo-journal is kept: it holds their Eastern times, and zentharo --status "
    "lists them.\n";
const std::string kElsewhere =
    "zentharo: PWEEK-01 is a link to a file in another folder; run zentharo in the folder that "
    "holds the week files.\n";

const Invocation kToCentral{{},
                            "y\nc\ny\n",
                            0,
                            {"Convert files to CENTRAL TIME ZONE\n"},
                            "\nWeek # 17  changed\n\nTime changes completed.\n",
                            ""};
const Invocation kLookConverted{
    {}, "y\nn\n", 4, {"accounted for!\n\n\n" + kCentral}, kAgain + "\nNothing was changed.\n", ""};
const Invocation kUndo{{"--undo"}, "y\n", 0, {kCentral, "Bring back their Eastern times? (y/N): "},
                       kTail,      ""};
// Killed while converting to Western time, in the middle of week 9. The
// weeks before it are written, but their lines come once their flushes,
// in flight together, are done: how many are shown depends on the disk.
const Invocation kKilled{{},
                         "y\nw\ny\n",
                         128 + SIGKILL,
                         {"Is this correct? (y/N): "},
                         "",
                         "",
                         {"Week # 9  changed", "completed"},
                         true};

Invocation UndoKeeping(const std::string& week_line) {
  return {{"--undo"}, "y\n", 1, {week_line}, "\nEastern times restored.\n", kChangedKept};
}

struct Row {
  const char* what;
  int records;  // in each week file
  std::vector<Step> steps;
  bool journal_in_first, journal_in_second;  // after the last step
};

TEST(ContentProgram, EveryWeekByteAfterConversionsUndosAndTheUsersChanges) {
  const std::string note_5_2 =
      "\nWeek # 5  restored\nNote: 1 record changed since the conversion is left as it is "
      "(record 2).\n\nWeek # 6  restored\n";
  const std::string note_12_2 =
      "\nNote: 1 record changed since the conversion is left as it is (record 2).\n\nWeek # 13  ";
  const std::string two_conversions =
      "These week files were converted to CENTRAL TIME ZONE on D at T,\n"
      "and then to WESTERN TIME ZONE on D at T.\n";
  constexpr int kSmall = 3;
  // Records a week in the rows with a kill: three buffers of writing, the
  // last in part, so the kill at the second leaves week 9 part converted.
  constexpr int kBuffer = static_cast<int>(kRecordsPerBuffer);
  constexpr int kThreeBuffers = 2 * kBuffer + kBuffer / 2 + 2;
  const std::string killed_sentence =
      "PWEEK-01 to PWEEK-08 are converted; PWEEK-09 is partly converted (" +
      std::to_string(kBuffer) + (kBuffer == 1 ? " record" : " records") + " converted, " +
      std::to_string(kThreeBuffers - kBuffer) +
      " not); PWEEK-10 and PWEEK-11 are unchanged; PWEEK-12 holds 1 record changed since the "
      "conversion (record 2); PWEEK-13 to PWEEK-17 are unchanged.";
  // As the console shows it, broken into lines of 79 columns.
  const std::string killed_state = "An earlier conversion to WESTERN TIME ZONE did not finish.\n" +
                                   BreakIntoLines(killed_sentence) + "\n";

  const std::vector<Row> rows = {
      {"touched after converting: still converted, and undone",
       kSmall,
       {kToCentral, Weeks{1}, InFolder("touch PWEEK-*"), kLookConverted, Weeks{1}, kUndo, Weeks{0}},
       false,
       false},
      {"copied by cp with its journal",
       kSmall,
       {kToCentral, CopyFolder("cp"), kLookConverted, Weeks{1}, kUndo, Weeks{0}},
       true,
       false},
      {"copied by cp -a with its journal",
       kSmall,
       {kToCentral, CopyFolder("cp -a"), kLookConverted, Weeks{1}, kUndo, Weeks{0}},
       true,
       false},
      {"copied by cp -r with its journal",
       kSmall,
       {kToCentral, CopyFolder("cp -r"), kLookConverted, Weeks{1}, kUndo, Weeks{0}},
       true,
       false},
      {"fresh Eastern copies put back beside the journal",
       kSmall,
       {kToCentral, PutBackEasternCopies(),
        Invocation{
            {},
            "y\nm\ny\n",
            0,
            {"accounted for!\n\n\nNote: PWEEK-01 to PWEEK-17 are new week files and will be "
             "converted; the\n      journal of an earlier conversion no longer matches them and "
             "will be\n      replaced.\n\nEnter your time zone",
             "Convert files to MOUNTAIN TIME ZONE\n"},
            "\nWeek # 17  changed\n\nTime changes completed.\n",
            ""},
        Weeks{2},
        Invocation{{"--undo"},
                   "y\n",
                   0,
                   {"These week files were converted to MOUNTAIN TIME ZONE on D at T.\n"},
                   kTail,
                   ""},
        Weeks{0}},
       false,
       false},
      {"an hour edited after converting, then undone",
       kSmall,
       {kToCentral, Change({5, 2}), UndoKeeping(note_5_2), Weeks{0, {{5, 2}}}},
       true,
       false},
      {"an hour edited with the time set back, then undone",
       kSmall,
       {kToCentral, ChangeKeepingTime({5, 2}), kLookConverted, UndoKeeping(note_5_2),
        Weeks{0, {{5, 2}}}},
       true,
       false},
      {"a record appended after converting, then undone",
       kSmall,
       {kToCentral, Change({3, 0}),
        UndoKeeping("\nWeek # 3  restored\nNote: 1 record changed since the conversion is left as "
                    "it is (record 4).\n\nWeek # 4  restored\n"),
        Weeks{0, {{3, 0}}}},
       true,
       false},
      {"killed, an unconverted week edited, then finished",
       kThreeBuffers,
       {kKilled, Weeks{3, {}, 8, kBuffer},  // weeks 1 to 8, and the first buffer of week 9
        Change({12, 2}),
        Invocation{{},
                   "y\ny\n",
                   1,
                   {"accounted for!\n\n\n" + killed_state,
                    "Finish the conversion to WESTERN TIME ZONE? (y/N): \nWeek # 9  changed\n",
                    "\nWeek # 12  changed" + note_12_2},
                   "\nWeek # 17  changed\n\nTime changes completed.\n",
                   kChanged},
        Weeks{3, {{12, 2}}}},
       true,
       false},
      {"killed, an unconverted week edited, then undone",
       kThreeBuffers,
       {kKilled, Change({12, 2}),
        Invocation{{"--undo"},
                   "y\n",
                   1,
                   {killed_state, "Bring back their Eastern times? (y/N): ",
                    "\nWeek # 9  restored\n\nWeek # 12  restored\nNote: 1 record changed since "
                    "the conversion is left as it is (record 2).\n"},
                   "\nEastern times restored.\n",
                   kChangedKept},
        Weeks{0, {{12, 2}}}},
       true,
       false},
      {"a folder of links to the week files of another",
       kSmall,
       {LinkFromSecondFolder(),
        Invocation{{},
                   "y\nc\ny\n",
                   1,
                   {},
                   "PWEEK-17\n\nAll are present and accounted for!\n\n\n",
                   kElsewhere},
        Weeks{0}},
       false,
       false},
      {"a folder of links, undone",
       kSmall,
       {LinkFromSecondFolder(),
        Invocation{{"--undo"}, "y\n", 1, {}, "Zentharo - Time Zone Utility\n\n", kElsewhere},
        Weeks{0}},
       false,
       false},
      {"converted twice, then undone",
       kSmall,
       {kToCentral,
        Invocation{
            {},
            "y\ny\nw\ny\n",
            0,
            {kCentral, kAgain + "\nEnter your time zone", "Convert files to WESTERN TIME ZONE\n"},
            "\nWeek # 17  changed\n\nTime changes completed.\n",
            ""},
        Weeks{4},
        Invocation{{},
                   "y\nn\n",
                   4,
                   {"accounted for!\n\n\n" + two_conversions},
                   kAgain + "\nNothing was changed.\n",
                   ""},
        Invocation{{"--undo"},
                   "y\n",
                   0,
                   {two_conversions, "Bring back their Eastern times? (y/N): "},
                   kTail,
                   "",
                   {"To bring back their Eastern times, run: zentharo --undo"}},
        Weeks{0}},
       false,
       false},
      {"the same answers piped in twice",
       kSmall,
       {kToCentral,
        Invocation{{},
                   "y\nc\ny\n",
                   4,
                   {"accounted for!\n\n\n" + kCentral},
                   kAgain + "\nNothing was changed.\n",
                   ""},
        Weeks{1}},
       true,
       false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scene scene{{}, {}, "", row.records};
    scene.here = scene.first.path();
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      testing::WriteBytes(scene.first / WeekFileName(week), WeekBytes(week, row.records, Weeks{0}));
    }
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = row.steps[i];
      if (const Op* op = std::get_if<Op>(&step); op != nullptr && !(*op)(scene)) break;
      if (const Invocation* run = std::get_if<Invocation>(&step)) Perform(scene, *run);
      if (const Weeks* weeks = std::get_if<Weeks>(&step)) Check(scene, *weeks);
    }
    EXPECT_EQ(fs::exists(scene.first / kJournal), row.journal_in_first);
    EXPECT_EQ(fs::exists(scene.second / kJournal), row.journal_in_second);
  }
}

}  // namespace
}  // namespace zentharo

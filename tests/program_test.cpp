// The built program, run as a user runs it: in a folder of week files,
// with answers piped in.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#if defined(__linux__)
#include <linux/fs.h>  // the immutable flag
#endif
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/line_breaking.h"
#include "dialogue/run_outcome.h"
#include "dialogue_transcripts.h"
#include "test_support.h"
#include "core/schedule_record.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::kBanner;
using testing::ReadBytes;
using testing::Record;
using testing::RunProgram;
using testing::TempDir;

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : originals_(testing::WriteWeekSet(dir_)) {}

  void ExpectUnchanged() {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(WeekFileName(week));
      EXPECT_EQ(ReadBytes(dir_ / WeekFileName(week)), originals_[week - 1]);
    }
    EXPECT_EQ(testing::EntriesBesideTheLock(dir_.path()), WEEK_COUNT);
  }

  TempDir dir_;
  std::vector<std::string> originals_;
};

// The system's words for a file given where a folder is wanted.
#if defined(_WIN32)
constexpr char kNotAFolder[] = "Directory name invalid";
#else
constexpr char kNotAFolder[] = "Not a directory";
#endif

TEST_F(ProgramTest, CommandLineIsAnsweredWithoutTouchingTheFiles) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, kUsageText, ""},
      {{"--version"}, 0, "zentharo " ZENTHARO_VERSION "\n", ""},
      {{"-h"}, 0, kUsageText, ""},
      {{"-V"}, 0, "zentharo " ZENTHARO_VERSION "\n", ""},
      {{"-V", "extra"}, 2, "", "zentharo: -V takes no further arguments\nTry 'zentharo --help'.\n"},
      {{"."},
       2,
       "",
       "zentharo: takes no arguments but options (-C DIR names another folder): '.'\n"
       "Try 'zentharo --help'.\n"},
      {{"-x"}, 2, "", "zentharo: unknown option '-x'\nTry 'zentharo --help'.\n"},
      {{"--help", "extra"},
       2,
       "",
       "zentharo: --help takes no further arguments\nTry 'zentharo --help'.\n"},
      {{"--undo", "."},
       2,
       "",
       "zentharo: --undo takes no further arguments\nTry 'zentharo --help'.\n"},
      // Values refused before anything is read.
      {{"--zone", "X"}, 2, "", "zentharo: --zone takes C, M or W, not 'X'\nTry 'zentharo --help'.\n"},
      {{"--zone=central"},
       2,
       "",
       "zentharo: --zone takes C, M or W, not 'central'\nTry 'zentharo --help'.\n"},
      {{"--yes", "--zone"},
       2,
       "",
       "zentharo: --zone needs a zone: C, M or W\nTry 'zentharo --help'.\n"},
      {{"-C"}, 2, "", "zentharo: -C needs a folder\nTry 'zentharo --help'.\n"},
      {{"--directory="},
       2,
       "",
       "zentharo: -C needs a folder, not an empty name\nTry 'zentharo --help'.\n"},
      {{"-C", "no such folder", "--yes"},
       2,
       "",
       "zentharo: -C 'no such folder': No such file or directory; nothing was read.\n"},
      {{"-CPWEEK-01"}, 2, "", std::string("zentharo: -C 'PWEEK-01': ") + kNotAFolder +
                                 "; nothing was read.\n"},
      {{"--undo", "--status"},
       2,
       "",
       "zentharo: --undo and --status cannot be given together\nTry 'zentharo --help'.\n"},
      {{"--zone", "c", "--undo"},
       2,
       "",
       "zentharo: --zone is for a conversion; --undo asks for no zone\nTry 'zentharo --help'.\n"},
      {{"--status", "--yes"},
       2,
       "",
       "zentharo: --yes answers questions; --status asks none\nTry 'zentharo --help'.\n"},
      {{"--yes", "-h"}, 2, "", "zentharo: -h takes no further arguments\nTry 'zentharo --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const testing::ProgramRun run = RunProgram(dir_.path(), c.arguments, "y\nw\ny\n");
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, BreakIntoLines(c.err));
  }
  ExpectUnchanged();
}

// The help shows whole on a screen of 24 lines and 80 columns, with the
// prompt after it, and tells what a script needs: every option, the answers
// to pipe in, the exit statuses and where the manual is.
TEST(ProgramHelp, FitsAScreenAndTellsWhatAScriptNeeds) {
  const std::string help = kUsageText;
  std::size_t lines = 0;
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    ++lines;
    EXPECT_LE(end - start, kLineColumns) << help.substr(start, end - start);
  }
  EXPECT_LE(lines, 23u);
  for (const char* said : {"--undo", "--status", "-h, --help", "-V, --version",
                           "printf 'y\\nC\\ny\\n' | zentharo", "Exit status", "  0 ", "  1 ",
                           "  2 ", "  128+N ", "man zentharo"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
}

// What a piped run shows, with each reply after its prompt and the line
// ended, as a terminal shows a typed reply.
std::string WithReplies(std::string transcript,
                        const std::vector<std::pair<std::string, std::string>>& replies) {
  std::size_t at = 0;
  for (const auto& [prompt, reply] : replies) {
    at = transcript.find(prompt, at);
    if (at == std::string::npos) return "(no prompt " + prompt + ")";
    at += prompt.size();
    // The piped transcript ends the prompt's line with the line that follows.
    transcript.insert(at, reply + "\n");
    at += reply.size() + 1;
  }
  return transcript;
}

// From a script or cron, in another folder: --zone and --yes answer the
// dialogue, which reads as a terminal shows it; converting again is left
// to a person, and --undo --yes undoes.
TEST_F(ProgramTest, ZoneAndYesAnswerTheDialogueInTheFolderOfMinusC) {
  const TempDir piped;
  testing::WriteWeekSet(piped);
  const testing::ProgramRun by_hand = RunProgram(piped.path(), {}, "y\nW\ny\n");
  ASSERT_EQ(by_hand.exit_status, 0) << by_hand.err;

  const std::string parent = std::filesystem::path(dir_.path()).parent_path().string();
  const std::string name = std::filesystem::path(dir_.path()).filename().string();
  const testing::ProgramRun run =
      RunProgram(parent, {"-C", name, "--zone", "w", "--yes"}, "n\nn\nn\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, WithReplies(by_hand.out, {{"OK to proceed? (y/N): ", "y"},
                                               {"Western): ", "W"},
                                               {"Is this correct? (y/N): ", "y"}}));
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_EQ(ReadBytes(dir_ / WeekFileName(week)), ReadBytes(piped / WeekFileName(week)));
  }

  const testing::ProgramRun again = RunProgram(parent, {"--directory=" + name, "--yes"}, "");
  EXPECT_EQ(again.exit_status, kStatusNothingToDo) << again.err;
  EXPECT_TRUE(again.out.ends_with("Convert them again anyway? (y/N): n\n" +
                                  testing::kNothingChanged))
      << again.out;

  const testing::ProgramRun undo = RunProgram(parent, {"-C" + name, "--undo", "--yes"}, "");
  EXPECT_EQ(undo.exit_status, 0) << undo.err;
  EXPECT_NE(undo.out.find("Bring back their Eastern times? (y/N): y\n\nWeek # 1  restored\n"),
            std::string::npos)
      << undo.out;
  ExpectUnchanged();
}

TEST_F(ProgramTest, PipedAnswersThatStopBeforeWritingLeaveEveryFile) {
  const std::string up_to_zone = kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kZonePrompt;
  const struct {
    const char* answers;
    int status;
    std::string out;
  } cases[] = {
      {"", 3, kBanner + "\n" + testing::kNothingChanged},
      {"n\n", 3, kBanner + testing::kNothingChanged},
      {"yes\n", 3, kBanner + testing::kNothingChanged},
      {"y\n", 1, up_to_zone + "\n\nInvalid input...\nNothing was changed.\n"},
      {"y\nCentral\ny\n", 1, up_to_zone + "\nInvalid input...\nNothing was changed.\n"},
      {"y\nw\nn\n", 3, testing::UpToConfirmation("WESTERN") + testing::kNothingChanged},
      {"y\r\nm\r\n", 3, testing::UpToConfirmation("MOUNTAIN") + "\n" + testing::kNothingChanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    const testing::ProgramRun run = RunProgram(dir_.path(), {}, c.answers);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    ExpectUnchanged();
  }
}

// A missing PWEEK-03, or a FIFO in place of PWEEK-05 that nobody writes to
// and that must not make the probe wait: the run stops there, creating nothing.
TEST(ProgramMissingFile, StopsAtTheFirstWeekFileThatIsNotThere) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO as PWEEK-05" : "PWEEK-03 missing");
    TempDir dir;
    testing::WriteWeekSet(dir);
    const int week = fifo ? 5 : 3;
    std::filesystem::remove(dir / WeekFileName(week));
    if (fifo) {
#if defined(_WIN32)
      continue;  // Windows has no FIFO that can stand in a folder
#else
      ASSERT_EQ(::mkfifo((dir / WeekFileName(week)).c_str(), 0644), 0);
#endif
    }

    const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\nw\ny\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, kBanner + testing::CheckedNames(week) +
                           "\n\aAll schedule files must be available for conversion!\n");
    EXPECT_EQ(std::filesystem::exists(dir / WeekFileName(week)), fifo);
  }
}

#if defined(_WIN32)
// A program started with no handle for a standard stream finds NUL there:
// a closed input reads nothing and a closed output takes nothing, as the
// POSIX build's /dev/null does (tests/streams_program_test.cpp).
TEST_F(ProgramTest, AStreamStartedWithoutAHandleIsClosed) {
  const std::string closed_out = "zentharo: write error: Bad file descriptor\n";
  const struct {
    const char* what;
    bool input_closed, output_closed;
    std::string out, err;
  } rows[] = {
      {"no input", true, false, kBanner + "\n", "zentharo: standard input: Bad file descriptor\n"},
      {"no output", false, true, "", closed_out},
      {"neither", true, true, "", closed_out},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing::ProgramSetup setup;
    setup.input = "y\nw\ny\n";
    setup.input_closed = row.input_closed;
    setup.output_closed = row.output_closed;
    const testing::ProgramRun run = RunProgram(dir_.path(), setup);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    ExpectUnchanged();
  }
}
#else  // /dev/zero
TEST_F(ProgramTest, EndlessInputEndsTheRunAtOnce) {
  const testing::ProgramRun run = testing::RunProgramWithInputFile(dir_.path(), "/dev/zero");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.out, kBanner + testing::kNothingChanged);
  ExpectUnchanged();
}
#endif

TEST_F(ProgramTest, AConfirmedZoneConvertsEveryWeekFile) {
  const testing::ProgramRun run = RunProgram(dir_.path(), {}, "y\nw\ny\n");
  EXPECT_EQ(run.exit_status, 0);
  std::string expected = testing::UpToConfirmation("WESTERN");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    expected += "\nWeek # " + std::to_string(week) + "  changed\n";
  }
  EXPECT_EQ(run.out, expected + "\nTime changes completed.\n");
  EXPECT_EQ(run.err, "");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(week);
    EXPECT_EQ(ReadBytes(dir_ / WeekFileName(week)),
              Record("1630", week) + Record("0515", week + 1) + "\x1a");
  }
}

#if !defined(_WIN32)  // file modes, the immutable flag, and a pseudo-terminal
// Sets or clears the immutable flag (chattr +i) of a file or folder; only
// root may. False when this file system cannot.
bool SetImmutable(const std::string& path, bool on) {
#if defined(__linux__)
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
#else  // the BSDs and macOS have chflags with flags of their own
  (void)path;
  (void)on;
  return false;
#endif
}

// Every entry of `dir` and, for a file, its bytes.
std::map<std::string, std::string> Entries(const TempDir& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name == ".zentharo-lock") continue;  // left by every run that took the lock
    entries[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                                       : ReadBytes(entry.path().string());
  }
  return entries;
}

// What would stop the conversion is said right after the presence check,
// before the zone question, with every file as it was and no journal.
TEST(ProgramEarlyChecks, StopBeforeTheZoneQuestionWithNothingWritten) {
  const bool root = ::geteuid() == 0;
  const std::string no_record =
      "\nSomething is wrong...\n"
      "PWEEK-05 holds no complete record; no week file was changed.\n\n"
      "Get fresh copies of the 'PWEEKnn' files and start over.\n";
  const struct {
    const char* label;
    bool for_root;  // whether the row works for root, or only for another user
    bool for_others;
    // Makes the fault in the folder; false when its file system cannot.
    std::function<bool(const TempDir&)> make;
    std::function<void(const TempDir&)> undo;
    int status;
    std::string out;  // after the presence check
    std::string err;  // @DIR stands for the folder
  } cases[] = {
      {"a read-only week", false, true,
       [](const TempDir& d) { return ::chmod((d / "PWEEK-07").c_str(), 0444) == 0; },
       [](const TempDir& d) { ::chmod((d / "PWEEK-07").c_str(), 0644); }, 1, "",
       "zentharo: PWEEK-07: cannot open for update: Permission denied\n"
       "zentharo: no week file was changed.\n"
       "zentharo: make PWEEK-07 writable (chmod u+w PWEEK-07), then run zentharo again.\n"},
      {"an immutable week (chattr +i)", true, false,
       [](const TempDir& d) { return SetImmutable(d / "PWEEK-07", true); },
       [](const TempDir& d) { SetImmutable(d / "PWEEK-07", false); }, 1, "",
       "zentharo: PWEEK-07: cannot open for update: Operation not permitted\n"
       "zentharo: no week file was changed.\n"
       "zentharo: lift the lock against changes of PWEEK-07 (chattr -i PWEEK-07, as root), then "
       "run zentharo again.\n"},
      {"a week without a whole record", true, true,
       [](const TempDir& d) {
         testing::WriteBytes(d / "PWEEK-05", "short");
         return true;
       },
       nullptr, 1, no_record, ""},
      {"a hard link", true, true,
       [](const TempDir& d) {
         std::filesystem::remove(d / "PWEEK-09");
         std::filesystem::create_hard_link(d / "PWEEK-03", d / "PWEEK-09");
         return true;
       },
       nullptr, 1, "",
       "zentharo: PWEEK-09 is the same file as PWEEK-03; no week file was changed.\n"},
      {"a symbolic link", true, true,
       [](const TempDir& d) {
         std::filesystem::remove(d / "PWEEK-09");
         std::filesystem::create_symlink("PWEEK-03", d / "PWEEK-09");
         return true;
       },
       nullptr, 1, "",
       "zentharo: PWEEK-09 is the same file as PWEEK-03; no week file was changed.\n"},
      {"a read-only folder", false, true,
       [](const TempDir& d) { return ::chmod(d.path().c_str(), 0555) == 0; },
       [](const TempDir& d) { ::chmod(d.path().c_str(), 0755); }, 1, "",
       "zentharo: cannot write in this folder (@DIR): Permission denied; nothing was written.\n"
       "zentharo: the journal (.zentharo-journal) and the lock file (.zentharo-lock) need "
       "writing there: make the folder writable, then run zentharo again.\n"},
      {"an immutable folder", true, false,
       [](const TempDir& d) { return SetImmutable(d.path(), true); },
       [](const TempDir& d) { SetImmutable(d.path(), false); }, 1, "",
       "zentharo: cannot write in this folder (@DIR): Operation not permitted; nothing was "
       "written.\n"
       "zentharo: the journal (.zentharo-journal) and the lock file (.zentharo-lock) need "
       "writing there: make the folder writable, then run zentharo again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (!(root ? c.for_root : c.for_others)) continue;
    TempDir dir;
    testing::WriteWeekSet(dir);
    if (!c.make(dir)) {
      std::cout << "[ SKIPPED  ] " << c.label << ": not possible on this file system\n";
      continue;
    }
    const std::map<std::string, std::string> before = Entries(dir);
    const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\nc\ny\n");
    if (c.undo) c.undo(dir);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kAllPresent + c.out);
    std::string err = c.err;
    if (const std::size_t at = err.find("@DIR"); at != std::string::npos) {
      err.replace(at, 4, std::filesystem::canonical(dir.path()).string());
    }
    EXPECT_EQ(run.err, BreakIntoLines(err));
    EXPECT_EQ(Entries(dir), before) << "a file was written, made or removed";
  }
}

// At a terminal: the screen is cleared, the terminal echoes the typed
// reply, and the bell sounds before the missing-file message.
TEST(ProgramTerminal, APersonSeesTheClearedScreenTheEchoAndTheBell) {
  TempDir dir;
  testing::WriteBytes(dir / "PWEEK-01", Record("1200"));
  testing::WriteBytes(dir / "PWEEK-02", Record("1200"));

  const struct {
    const char* term;
    const char* start;
  } cases[] = {{"xterm", "\x1b[H\x1b[2JZentharo - Time Zone Utility\r\n"},
               {"dumb", "Zentharo - Time Zone Utility\r\n"},
               {nullptr, "Zentharo - Time Zone Utility\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "TERM unset");
    int status = -1;
    const std::string screen =
        testing::RunAtTerminal(dir.path(), c.term, "OK to proceed? (y/N): ", "y\r", &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(screen.starts_with(c.start)) << screen;
    EXPECT_NE(screen.find("OK to proceed? (y/N): y\r\n"), std::string::npos) << screen;
    EXPECT_TRUE(screen.ends_with(
        "PWEEK-03\r\n\r\n\aAll schedule files must be available for "
        "conversion!\r\nzentharo: PWEEK-03: No such file or directory (in " +
        std::filesystem::canonical(dir.path()).string() + ")\r\n"))
        << screen;
  }
}

#endif

#if !defined(_WIN32)
// Week files dated beyond what 64 bits of nanoseconds since 1970 hold,
// after 2262 (and before 1677 where the file system keeps such a date),
// before the conversion and again after it: each run reads them, the
// status tells where they stand, and the undo brings back every byte. The
// sanitized build stops at any overflow of their times.
TEST_F(ProgramTest, WeekFilesDatedCenturiesAwayAreConvertedAndUndone) {
  // 2300-01-01 and 1600-01-01, in seconds since 1970.
  const struct {
    const char* week;
    std::int64_t seconds;
  } dates[] = {{"PWEEK-06", 10413792000}, {"PWEEK-07", -11676096000}};
  const auto date = [&] {
    for (const auto& d : dates) {
      const struct timespec times[2] = {{static_cast<time_t>(d.seconds), 0},
                                        {static_cast<time_t>(d.seconds), 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / d.week).c_str(), times, 0), 0) << d.week;
    }
    struct stat st;
    ASSERT_EQ(::stat((dir_ / "PWEEK-06").c_str(), &st), 0);
    ASSERT_EQ(st.st_mtime, dates[0].seconds) << "the folder's file system keeps no such date";
  };
  date();
  testing::ProgramRun run = RunProgram(dir_.path(), {}, "y\nC\ny\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("\nTime changes completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(ReadBytes(dir_ / "PWEEK-06"), originals_[5]);
  date();
  run = RunProgram(dir_.path(), {"--status"}, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  run = RunProgram(dir_.path(), {"--undo"}, "y\ny\n");
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  ExpectUnchanged();
}

// Every line the program writes, on standard output and standard error
// alike, fits a terminal of 80 columns, whatever the run ends in: the long
// sentences of an interrupted run, a finish, an undo that leaves a record,
// the status, a damaged journal, a folder it cannot write and a missing
// file. The folder's long name makes the lines that hold it longer still.
TEST(ProgramLines, EveryLineOfBothStreamsFits79Columns) {
  const auto convert = [](const TempDir& dir) { return RunProgram(dir.path(), {}, "y\nc\ny\n"); };
  const auto interrupt = [](const TempDir& dir) {
    testing::MakeWeekFiles(dir, 100000);
    bool sent = false;
    const std::string third = dir / "PWEEK-03";
    const std::string before = testing::FirstRecord(third);
    testing::ProgramRun run = testing::RunProgramWatching(
        dir.path(), "y\nw\ny\n", [&](const std::string& out, int pid) {
          if (!sent && out.find("Is this correct? (y/N): ") != std::string::npos) {
            sent = true;
            testing::SignalOnceWritten(third, before, pid, SIGINT);
          }
        });
    EXPECT_TRUE(sent);
    return run;
  };
  const auto edit_a_record = [](const TempDir& dir) {
    std::string week = ReadBytes(dir / "PWEEK-05");
    week.replace(RECORD_LENGTH + TIME_FIELD_OFFSET, TIME_FIELD_LENGTH, "0101");
    testing::WriteBytes(dir / "PWEEK-05", week);
  };
  const struct {
    const char* label;
    // The runs of the case, in order; the last is the one the row is about.
    std::function<std::vector<testing::ProgramRun>(const TempDir&)> runs;
    int status;
    const char* said;  // found in what the last run wrote to either stream
  } cases[] = {
      {"ended by Ctrl-C", [&](const TempDir& d) { return std::vector{interrupt(d)}; }, 130,
       "interrupted"},
      {"a finish after Ctrl-C",
       [&](const TempDir& d) {
         std::vector runs{interrupt(d)};
         runs.push_back(RunProgram(d.path(), {}, "y\ny\n"));
         return runs;
       },
       0, "Time changes completed."},
      {"an undo that leaves a record",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         std::vector runs{convert(d)};
         edit_a_record(d);
         runs.push_back(RunProgram(d.path(), {"--undo"}, "y\n"));
         return runs;
       },
       1, "changed since the conversion"},
      {"--status after it",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         std::vector runs{convert(d)};
         edit_a_record(d);
         runs.push_back(RunProgram(d.path(), {"--undo"}, "y\n"));
         runs.push_back(RunProgram(d.path(), {"--status"}, ""));
         return runs;
       },
       0, "PWEEK-05"},
      {"a damaged journal",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         std::vector runs{convert(d)};
         std::string journal = ReadBytes(d / ".zentharo-journal");
         journal[20] ^= 1;
         testing::WriteBytes(d / ".zentharo-journal", journal);
         runs.push_back(RunProgram(d.path(), {"--status"}, ""));
         runs.push_back(convert(d));
         return runs;
       },
       1, "damaged"},
      {"a folder that cannot be written",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         const bool made = ::geteuid() == 0 ? SetImmutable(d.path(), true)
                                            : ::chmod(d.path().c_str(), 0555) == 0;
         if (!made) return std::vector<testing::ProgramRun>{};
         std::vector runs{convert(d)};
         if (::geteuid() == 0) {
           SetImmutable(d.path(), false);
         } else {
           ::chmod(d.path().c_str(), 0755);
         }
         return runs;
       },
       1, "cannot write in this folder"},
      {"some weeks of the next delivery",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         std::vector runs{convert(d)};
         TempDir next;
         testing::ProgramSetup maker;
         maker.program = ZENTHARO_MAKE_WEEK_FILES;
         maker.arguments = {"--week", "2", next.path()};
         EXPECT_EQ(RunProgram(next.path(), maker).exit_status, 0);
         for (const char* week : {"PWEEK-03", "PWEEK-07", "PWEEK-12"}) {
           testing::WriteBytes(d / week, ReadBytes(next / week));
         }
         runs.push_back(RunProgram(d.path(), {}, "y\nw\ny\n"));
         return runs;
       },
       0, "new week files and will be converted"},
      {"a missing week file",
       [&](const TempDir& d) {
         testing::WriteWeekSet(d);
         std::filesystem::remove(d / "PWEEK-09");
         return std::vector{convert(d)};
       },
       1, "PWEEK-09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::vector<testing::ProgramRun> runs = c.runs(dir);
    if (runs.empty()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": not possible on this file system\n";
      continue;
    }
    EXPECT_EQ(runs.back().exit_status, c.status) << runs.back().out << runs.back().err;
    EXPECT_NE((runs.back().out + runs.back().err).find(c.said), std::string::npos)
        << runs.back().out << runs.back().err;
    for (const testing::ProgramRun& run : runs) {
      for (const std::string* stream : {&run.out, &run.err}) {
        std::size_t start = 0;
        while (start < stream->size()) {
          const std::size_t end = std::min(stream->find('\n', start), stream->size());
          const std::string line = stream->substr(start, end - start);
          EXPECT_LE(Columns(line), kLineColumns) << line;
          start = end + 1;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace zentharo

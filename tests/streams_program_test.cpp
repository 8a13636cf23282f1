// The built program with its standard streams redirected, closed or made
// to fail, and with week files that are not there: what it says, how it
// exits, and what becomes of the week files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/line_breaking.h"
#include "dialogue_transcripts.h"
#include "test_support.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::kBanner;
using testing::ProgramSetup;
using testing::Record;
using testing::TempDir;

// What each week file's name holds: the bytes of a regular file, or what
// else is there.
std::vector<std::string> WeekEntries(const TempDir& dir) {
  // One entry per week in week order, with a placeholder where a name is absent, so that two lists
  // can be compared whole and a difference at any week shows.
  std::vector<std::string> entries;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string path = dir / WeekFileName(week);
    struct stat st;
    // lstat looks at the name itself. With stat, a dangling link and a link to itself would both
    // fail and be listed as missing.
    if (::lstat(path.c_str(), &st) != 0) {
      entries.push_back("(missing)");
    } else if (S_ISREG(st.st_mode)) {
      // Contents are read for regular files alone; opening a FIFO to read it would wait for a
      // writer.
      entries.push_back(testing::ReadBytes(path));
    } else if (S_ISLNK(st.st_mode)) {
      // The target's text is recorded as it stands in the link, so this works even when the target
      // does not exist.
      entries.push_back("(link to " + std::filesystem::read_symlink(path).string() + ")");
    } else {
      entries.push_back(S_ISDIR(st.st_mode) ? "(directory)" : "(other)");
    }
  }
  return entries;
}

// The week set that testing::WriteWeekSet writes, converted to Western time.
std::vector<std::string> WesternWeekSet() {
  std::vector<std::string> contents;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // Western time is three hours behind Eastern: 1630 comes from 1930 and 0515 from 0815. The
    // 0x1A byte that follows the two records is expected to come through the conversion.
    contents.push_back(Record("1630", week) + Record("0515", week + 1) + "\x1a");
  }
  return contents;
}

// Options for strace that make the `nth` read of the file at `path`, the
// program's standard input, fail with EIO.
std::vector<std::string> FailingRead(const std::string& path, int nth) {
  // The -P filter keeps reads of other files, such as shared libraries, out of the count, and -o
  // keeps the trace out of the standard error that the test compares. A short file is taken whole
  // by the first read, so its contents decide where the second one falls: with `nth` 2, a file of
  // "y\n" fails at the zone prompt and one of "y\nw\n" at the confirmation.
  return {"strace", "-qq",
          "-o",     "/dev/null",
          "-P",     path,
          "-e",     "trace=read",
          "-e",     "inject=read:error=EIO:when=" + std::to_string(nth)};
}

// Tracing a trivial command shows that strace may trace here, not only that it is installed.
bool HaveStrace() { return std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// The rows are independent: each gets a new folder, has its week files altered if it asks for
// that, and is run once. Exit status, both outputs, the week files and the number of entries in
// the folder are then checked together, so a run that says the right thing but touches a file
// still fails.
TEST(StreamsProgram, FailedAndClosedStreamsMissingFilesAndOddArguments) {
  const std::string up_to_zone = kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kZonePrompt;
  const std::string up_to_confirmation = testing::UpToConfirmation("WESTERN");
  const std::string full = "zentharo: write error: No space left on device\n";
  const std::string closed_out = "zentharo: write error: Bad file descriptor\n";
  const std::string input_eio = "zentharo: standard input: Input/output error\n";
  // The rows that use this expect five checked names before it, since the check stops at PWEEK-05,
  // the first file that cannot be used.
  const std::string missing = "\n\aAll schedule files must be available for conversion!\n";
  const std::string answers = "y\nw\ny\n";
  TempDir inputs;  // input files live outside the folder of week files
  // The lambdas in the table hold this by reference and run later, in the loop, so it must outlive
  // the table.
  const std::string input_path = inputs / "answers";

  // kUnchanged means as the files were just before the run, after change_weeks, not as the week
  // set was first written.
  enum class Weeks { kUnchanged, kWestern };
  const struct {
    const char* what;
    std::function<void(ProgramSetup&)> setup;
    std::function<void(const TempDir&)> change_weeks;  // after the week set is written
    int status;
    std::string out, err;
    Weeks weeks;
    // The strace rows need a file here, because FailingRead picks out the reads by path.
    const char* input_file = nullptr;  // when set: standard input is a file holding this
  } rows[] = {
      // A lost transcript.
      {"zentharo >/dev/full",
       [&](ProgramSetup& s) { s.input = answers, s.output_path = "/dev/full"; }, nullptr, 1, "",
       full, Weeks::kUnchanged},
      {"zentharo >&-", [&](ProgramSetup& s) { s.input = answers, s.output_closed = true; }, nullptr,
       1, "", closed_out, Weeks::kUnchanged},
      {"zentharo --help >/dev/full",
       [](ProgramSetup& s) { s.arguments = {"--help"}, s.output_path = "/dev/full"; }, nullptr, 1,
       "", full, Weeks::kUnchanged},
      {"zentharo --version >&-",
       [](ProgramSetup& s) { s.arguments = {"--version"}, s.output_closed = true; }, nullptr, 1, "",
       closed_out, Weeks::kUnchanged},
      {"zentharo -x >&- (nothing for standard output)",
       [](ProgramSetup& s) { s.arguments = {"-x"}, s.output_closed = true; }, nullptr, 2, "",
       "zentharo: unknown option '-x'\nTry 'zentharo --help'.\n", Weeks::kUnchanged},
      {"reader closes the pipe after the confirmation",
       [&](ProgramSetup& s) {
         // Once the conversion is confirmed, losing the reader does not stop it: the week files
         // are expected in Western time, though the run exits with 1. In the next row the reader
         // goes at the go-ahead, and the run ends by the signal with nothing converted.
         s.input = "y\nw\n", s.hang_up_after = up_to_confirmation, s.late_input = "y\n";
       },
       nullptr, 1, up_to_confirmation, "zentharo: write error: Broken pipe\n", Weeks::kWestern},
      {"reader closes the pipe at the go-ahead: SIGPIPE",
       [&](ProgramSetup& s) { s.hang_up_after = kBanner, s.late_input = answers; }, nullptr,
       128 + SIGPIPE, kBanner, "", Weeks::kUnchanged},
      // Closed standard input, and failed reads.
      {"zentharo <&-", [](ProgramSetup& s) { s.input_closed = true; }, nullptr, 1, kBanner + "\n",
       "zentharo: standard input: Bad file descriptor\n", Weeks::kUnchanged},
      {"zentharo <&- >&-", [](ProgramSetup& s) { s.input_closed = true, s.output_closed = true; },
       nullptr, 1, "", closed_out, Weeks::kUnchanged},
      {"EIO at the go-ahead", [&](ProgramSetup& s) { s.wrapper = FailingRead(input_path, 1); },
       nullptr, 1, kBanner + "\n", input_eio, Weeks::kUnchanged, "y\nw\ny\n"},
      {"EIO at the zone prompt", [&](ProgramSetup& s) { s.wrapper = FailingRead(input_path, 2); },
       nullptr, 1, up_to_zone + "\n", input_eio, Weeks::kUnchanged, "y\n"},
      {"EIO at the confirmation", [&](ProgramSetup& s) { s.wrapper = FailingRead(input_path, 2); },
       nullptr, 1, up_to_confirmation + "\n", input_eio, Weeks::kUnchanged, "y\nw\n"},
      // End of input.
      {"input ends at the go-ahead", [](ProgramSetup&) {}, nullptr, 3,
       kBanner + "\n" + testing::kNothingChanged, "", Weeks::kUnchanged},
      {"input ends at the confirmation", [](ProgramSetup& s) { s.input = "y\nw\n"; }, nullptr, 3,
       up_to_confirmation + "\n" + testing::kNothingChanged, "", Weeks::kUnchanged},
      // Missing week files.
      {"PWEEK-05 missing", [&](ProgramSetup& s) { s.input = answers; },
       [](const TempDir& d) { std::filesystem::remove(d / "PWEEK-05"); }, 1,
       kBanner + testing::CheckedNames(5) + missing,
       "zentharo: PWEEK-05: No such file or directory (in @DIR)\n", Weeks::kUnchanged},
      {"PWEEK-05 a directory", [&](ProgramSetup& s) { s.input = answers; },
       [](const TempDir& d) {
         // The name has to be free first, as create_directory does not replace a regular file.
         std::filesystem::remove(d / "PWEEK-05");
         std::filesystem::create_directory(d / "PWEEK-05");
       },
       1, kBanner + testing::CheckedNames(5) + missing, "zentharo: PWEEK-05: is a directory (in @DIR)\n",
       Weeks::kUnchanged},
      {"PWEEK-05 a FIFO", [&](ProgramSetup& s) { s.input = answers; },
       [](const TempDir& d) {
         std::filesystem::remove(d / "PWEEK-05");
         ::mkfifo((d / "PWEEK-05").c_str(), 0644);
       },
       1, kBanner + testing::CheckedNames(5) + missing, "zentharo: PWEEK-05: not a regular file (in @DIR)\n",
       Weeks::kUnchanged},
      {"PWEEK-05 a dangling link", [&](ProgramSetup& s) { s.input = answers; },
       [](const TempDir& d) {
         std::filesystem::remove(d / "PWEEK-05");
         // A relative target is looked up in the link's own folder, where nothing has that name.
         std::filesystem::create_symlink("PWEEK-05.orig", d / "PWEEK-05");
       },
       1, kBanner + testing::CheckedNames(5) + missing,
       "zentharo: PWEEK-05: dangling symbolic link (in @DIR)\n", Weeks::kUnchanged},
      {"PWEEK-05 a link to itself", [&](ProgramSetup& s) { s.input = answers; },
       [](const TempDir& d) {
         std::filesystem::remove(d / "PWEEK-05");
         // Following this link leads back to itself until the system gives up with ELOOP, whose
         // text the row expects.
         std::filesystem::create_symlink("PWEEK-05", d / "PWEEK-05");
       },
       1, kBanner + testing::CheckedNames(5) + missing,
       "zentharo: PWEEK-05: Too many levels of symbolic links (in @DIR)\n", Weeks::kUnchanged},
      // Arguments shown safely.
      {"zentharo $'\\e[2J'", [](ProgramSetup& s) { s.arguments = {"\x1b[2J"}; }, nullptr, 2, "",
       "zentharo: takes no arguments but options (-C DIR names another folder): "
       "''$'\\033''[2J'\nTry 'zentharo --help'.\n",
       Weeks::kUnchanged},
      {"zentharo -$'\\e]0;title\\a'", [](ProgramSetup& s) { s.arguments = {"-\x1b]0;title\a"}; },
       nullptr, 2, "",
       "zentharo: unknown option '-'$'\\033'']0;title'$'\\a'\nTry 'zentharo --help'.\n",
       Weeks::kUnchanged},
  };

  const bool have_strace = HaveStrace();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    testing::WriteWeekSet(dir);
    // Rows that pass nullptr leave this function empty, and calling an empty one would throw.
    if (row.change_weeks) row.change_weeks(dir);
    // Taken after the change, so a link or directory must still be one after the run. It also
    // gives the entry count expected below: 17 - 1 = 16 with PWEEK-05 removed, 17 + 1 = 18 after a
    // conversion with its journal.
    const std::vector<std::string> before = WeekEntries(dir);

    ProgramSetup setup;
    row.setup(setup);
    if (row.input_file != nullptr) {
      // The rows share this path, so the file is written for the row about to run.
      testing::WriteBytes(input_path, row.input_file);
      setup.input_path = input_path;
    }
    // Without strace the row counts as a failure, not as a skip, and the remaining rows still run.
    if (!setup.wrapper.empty() && !have_strace) {
      ADD_FAILURE() << "this case needs strace (Debian package strace)";
      continue;
    }

    const testing::ProgramRun run = testing::RunProgram(dir.path(), setup);
    EXPECT_EQ(run.exit_status, row.status);
    EXPECT_EQ(run.out, row.out);
    // A missing file's message names the folder, written @DIR above.
    std::string err = row.err;
    // The message is expected to hold the folder's resolved path, which differs from dir.path()
    // when the temporary folder is reached through a link.
    if (const std::size_t at = err.find("@DIR"); at != std::string::npos) {
      err.replace(at, 4, std::filesystem::canonical(dir.path()).string());
    }
    // Lines are broken only after the real path is in place, because its length decides where the
    // breaks fall.
    EXPECT_EQ(run.err, BreakIntoLines(err));
    EXPECT_EQ(WeekEntries(dir), row.weeks == Weeks::kWestern ? WesternWeekSet() : before);
    // A conversion leaves its journal beside the week files, and nothing else does.
    EXPECT_EQ(testing::EntriesBesideTheLock(dir.path()),
              WEEK_COUNT - std::count(before.begin(), before.end(), "(missing)") +
                  (row.weeks == Weeks::kWestern ? 1 : 0))
        << "a file was created";
  }
}

// Ctrl-D at the go-ahead ends the input there. The prompt's line is ended,
// so the shell's prompt that follows starts on a line of its own.
TEST(StreamsAtTerminal, CtrlDAtThePromptEndsItsLine) {
  TempDir dir;
  const std::vector<std::string> originals = testing::WriteWeekSet(dir);
  // Starts at a value no exit status has, so one that was never filled in cannot pass for the
  // expected 3.
  int status = -1;
  // Byte 0x04 is Ctrl-D. On an empty line the terminal turns it into a read of no bytes, which a
  // program takes as the end of its input.
  const std::string screen =
      testing::RunAtTerminal(dir.path(), "dumb", "OK to proceed? (y/N): ", "\x04", &status);
  EXPECT_EQ(status, 3);
  // Only the end of the screen is compared. The terminal shows a newline as "\r\n"; the first one
  // after the prompt ends the prompt's line and the second leaves a blank line before the message.
  EXPECT_TRUE(
      screen.ends_with("Be sure to keep an original copy of the files aside JUST IN "
                       "CASE!\r\n\r\nOK to proceed? (y/N): \r\n\r\nNothing was changed.\r\n"))
      << screen;
  EXPECT_EQ(WeekEntries(dir), originals);
}

}  // namespace
}  // namespace zentharo

// The built program against what can still go wrong on a real disk: a run
// killed in the middle of a week, two runs at once, two names for one
// file, its own output sent into a week file, and signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "dialogue/line_breaking.h"
#include "journal/format.h"
#include "dialogue_transcripts.h"
#include "test_support.h"
#include "core/schedule_record.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::ReadBytes;
using testing::Record;
using testing::RunProgram;
using testing::TempDir;

// Week files large enough that a run takes a while, each with every
// byte outside the hour characters telling the records apart.
class LargeSet {
 public:
  explicit LargeSet(const TempDir& dir) : dir_(dir) {
    constexpr int kRecords = 150000;  // about 10 MiB a file
    for (int i = 0; i < kRecords; ++i) {
      original_ += Record(i % 3 ? "1345" : "0115", i);
      western_ += Record(i % 3 ? "1045" : "2215", i);
    }
    for (int week = 1; week <= WEEK_COUNT; ++week) Reset(week);
  }
  void Reset(int week) const {
    testing::WriteBytes(dir_ / WeekFileName(week), original_ + WeekFileName(week));
  }
  // Weeks 1 to `last` are exactly converted to Western time once, and the
  // others exactly as they were; but for week `partly`, if not 0, whose
  // first `converted` records are converted and the rest as they were.
  void ExpectThrough(int last, int partly = 0, std::uint64_t converted = 0) const {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(WeekFileName(week));
      const std::string expected =
          week == partly ? western_.substr(0, converted * RECORD_LENGTH) +
                               original_.substr(converted * RECORD_LENGTH)
                         : week <= last ? western_ : original_;
      EXPECT_TRUE(ReadBytes(dir_ / WeekFileName(week)) == expected + WeekFileName(week));
    }
  }

 private:
  const TempDir& dir_;
  std::string original_, western_;
};

// The program killed with SIGKILL while it converts, as a power cut or a
// crash would stop it: nothing it could catch.
void KillWhileConverting(const TempDir& dir) {
  bool killed = false;
  const std::string second = dir / "PWEEK-02";
  const std::string before = testing::FirstRecord(second);
  const testing::ProgramRun run =
      testing::RunProgramWatching(dir.path(), "y\nw\ny\n", [&](const std::string& out, int pid) {
        // Once the second week is being written.
        if (!killed && out.find("Is this correct? (y/N): ") != std::string::npos) {
          killed = true;
          testing::SignalOnceWritten(second, before, pid, SIGKILL);
        }
      });
  ASSERT_TRUE(killed);
  ASSERT_EQ(run.exit_status, 128 + SIGKILL);
  ASSERT_EQ(run.out.find("Time changes completed."), std::string::npos) << "killed too late";
}

// The week the state line after "did not finish." calls partly converted,
// if any, and how many of its records are converted (its 1 in 3 records at
// 0115 cross midnight; they and the others convert alike).
int PartlyInStateLine(const std::string& out, std::uint64_t* converted) {
  const std::size_t at = out.find(" is partly converted (");
  if (at == std::string::npos) return 0;
  *converted = std::stoull(out.substr(at + 22));
  return std::stoi(out.substr(at - 2, 2));
}

// How many weeks the state line after "did not finish." calls converted.
int ConvertedInStateLine(const std::string& out) {
  const std::size_t line = out.find("did not finish.\nPWEEK-01 ");
  if (line == std::string::npos) return -1;
  const std::string state = out.substr(line + 16, 40);
  if (state.starts_with("PWEEK-01 is converted")) return 1;
  if (state.starts_with("PWEEK-01 and PWEEK-02 are converted")) return 2;
  if (!state.starts_with("PWEEK-01 to PWEEK-")) return -1;
  return std::stoi(state.substr(18, 2));
}

TEST(ProgramKilled, TheNextRunSaysWhereTheSetStandsAndFinishesIt) {
  TempDir dir;
  LargeSet set(dir);
  KillWhileConverting(dir);
  // Declining to finish leaves the set as the run says it is.
  const testing::ProgramRun look = RunProgram(dir.path(), {}, "y\nn\n");
  EXPECT_EQ(look.exit_status, 3) << look.err;
  const int converted = ConvertedInStateLine(look.out);
  ASSERT_GE(converted, 1) << look.out;
  EXPECT_NE(look.out.find("Finish the conversion to WESTERN TIME ZONE? (y/N): "), std::string::npos);
  std::uint64_t records = 0;
  const int partly = PartlyInStateLine(look.out, &records);
  if (partly != 0) {
    EXPECT_EQ(partly, converted + 1) << look.out;
  }
  set.ExpectThrough(converted, partly, records);

  const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\ny\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with(
      "\nWeek # 17  changed\n" +
      BreakIntoLines("Note: 50000 times moved to the evening before; mend their dates where the "
                     "records carry one (records 1, 4, 7, 10, 13 and 49995 more; zentharo "
                     "--status lists them all).") +
      "\n\nTime changes completed.\n"))
      << run.out;
  set.ExpectThrough(WEEK_COUNT);
}

TEST(ProgramKilled, UndoBringsBackEveryEasternTime) {
  TempDir dir;
  LargeSet set(dir);
  KillWhileConverting(dir);
  const testing::ProgramRun run = RunProgram(dir.path(), {"--undo"}, "y\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("  restored\n\nEastern times restored.\n")) << run.out;
  set.ExpectThrough(0);
  EXPECT_EQ(testing::EntriesBesideTheLock(dir.path()), WEEK_COUNT);
}

// A second run started while the first is converting stops at once.
TEST(ProgramTwoRuns, TheSecondRunInAFolderWritesNothing) {
  TempDir dir;
  LargeSet set(dir);
  testing::ProgramRun second;
  bool started = false;
  const std::string week2 = dir / "PWEEK-02";
  const std::string before = testing::FirstRecord(week2);
  const testing::ProgramRun first =
      testing::RunProgramWatching(dir.path(), "y\nw\ny\n", [&](const std::string& out, int) {
        // Once the first run writes its second week.
        if (!started && out.find("Is this correct? (y/N): ") != std::string::npos) {
          started = true;
          testing::WaitUntilWritten(week2, before);
          second = RunProgram(dir.path(), {}, "y\nw\ny\n");
        }
      });
  ASSERT_TRUE(started);
  EXPECT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.out, testing::kBanner);
  EXPECT_EQ(second.err, "zentharo: another zentharo run is using this folder; nothing was written.\n");
  set.ExpectThrough(WEEK_COUNT);
}

// The earlier versions of the program locked the folder with flock alone;
// this one takes that lock too, and a record lock on .zentharo-lock, the
// lock that the Windows program and other machines on a share see.
TEST(ProgramTwoRuns, EachLockOfARunKeepsOutTheEarlierVersionAndIsSeenByRecordLocks) {
  TempDir dir;
  LargeSet set(dir);
  // A run of the earlier version holds the folder's flock: this one stops.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
  const testing::ProgramRun kept_out = RunProgram(dir.path(), {}, "y\nw\ny\n");
  EXPECT_EQ(kept_out.exit_status, 1);
  EXPECT_EQ(kept_out.err, "zentharo: another zentharo run is using this folder; nothing was written.\n");
  set.ExpectThrough(0);
  ASSERT_EQ(::flock(folder, LOCK_UN), 0);

  // While this version converts, the earlier one's flock is refused, and
  // the first byte of .zentharo-lock is write-locked by another process.
  bool looked = false;
  int flock_error = 0;
  struct flock range = {};
  const std::string week2 = dir / "PWEEK-02";
  const std::string before = testing::FirstRecord(week2);
  const testing::ProgramRun run =
      testing::RunProgramWatching(dir.path(), "y\nw\ny\n", [&](const std::string& out, int) {
        if (looked || out.find("Is this correct? (y/N): ") == std::string::npos) return;
        looked = true;
        testing::WaitUntilWritten(week2, before);
        flock_error = ::flock(folder, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        const int lock_file = ::open((dir / ".zentharo-lock").c_str(), O_RDWR | O_CLOEXEC);
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_len = 1;
        if (lock_file < 0 || ::fcntl(lock_file, F_GETLK, &range) != 0) range.l_type = -1;
        if (lock_file >= 0) ::close(lock_file);
      });
  ::close(folder);
  ASSERT_TRUE(looked);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(flock_error, EWOULDBLOCK) << "the folder's flock was not held";
  EXPECT_EQ(range.l_type, F_WRLCK) << "the lock file's first byte was not locked";
  set.ExpectThrough(WEEK_COUNT);
}

// The lock file stays after a run; one left in the folder keeps no run
// out, but one that cannot be opened is said as such.
TEST(ProgramLeftoverLock, OnlyALockFileThatCannotBeOpenedStopsTheRun) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* label;
    std::function<void(const std::string&)> leave;
    const char* err;  // empty: the run converts the set
    bool for_root;
  } cases[] = {
      {"an empty one, as a run leaves it", [](const std::string& path) { testing::WriteBytes(path, ""); },
       "", true},
      {"one with bytes in it", [](const std::string& path) { testing::WriteBytes(path, "12345"); },
       "", true},
      {"one this user may not write",
       [](const std::string& path) {
         testing::WriteBytes(path, "");
         ::chmod(path.c_str(), 0444);
       },
       "zentharo: .zentharo-lock: Permission denied; nothing was written.\n", false},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "zentharo: .zentharo-lock: Is a directory; nothing was written.\n", true},
      {"a symbolic link", [](const std::string& path) { std::filesystem::create_symlink("PWEEK-01", path); },
       "zentharo: .zentharo-lock is a symbolic link; remove it (rm .zentharo-lock), and the next "
       "run makes the lock file anew; nothing was written.\n",
       true},
  };
  for (const auto& c : cases) {
    if (root && !c.for_root) continue;
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::vector<std::string> originals = testing::WriteWeekSet(dir);
    c.leave(dir / ".zentharo-lock");
    const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\nw\ny\n");
    EXPECT_EQ(run.err, BreakIntoLines(c.err));
    EXPECT_EQ(run.exit_status, *c.err ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(dir / ".zentharo-journal"), !*c.err);
    if (*c.err) {
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        EXPECT_EQ(ReadBytes(dir / WeekFileName(week)), originals[week - 1]);
      }
    }
  }
}

TEST(ProgramLinks, TwoNamesForOneFileAreRefused) {
  const struct {
    const char* label;
    bool symbolic;
  } cases[] = {{"symbolic link", true}, {"hard link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::vector<std::string> originals = testing::WriteWeekSet(dir);
    std::filesystem::remove(dir / "PWEEK-02");
    if (c.symbolic) {
      std::filesystem::create_symlink("PWEEK-01", dir / "PWEEK-02");
    } else {
      std::filesystem::create_hard_link(dir / "PWEEK-01", dir / "PWEEK-02");
    }
    const testing::ProgramRun run = RunProgram(dir.path(), {}, "y\nw\ny\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "zentharo: PWEEK-02 is the same file as PWEEK-01; no week file was changed.\n");
    EXPECT_EQ(ReadBytes(dir / "PWEEK-01"), originals[0]);
    EXPECT_FALSE(std::filesystem::exists(dir / ".zentharo-journal"));
  }
}

// `zentharo >> PWEEK-17` must not write the dialogue into the week file.
TEST(ProgramOutput, AStreamIntoAWeekFileIsRefusedBeforeAnythingIsShown) {
  const struct {
    const char* arguments;
    const char* redirection;
    const char* refusal;
    const char* refused_on;  // the stream that carries the refusal
  } cases[] = {
      {"", ">>PWEEK-17", "zentharo: standard output is PWEEK-17; nothing was written.\n", "err"},
      {"", "2>>PWEEK-03", "zentharo: standard error is PWEEK-03; nothing was written.\n", "out"},
      {"--help", ">>PWEEK-09", "zentharo: standard output is PWEEK-09; nothing was written.\n",
       "err"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirection);
    TempDir dir, logs;
    const std::vector<std::string> originals = testing::WriteWeekSet(dir);
    // The redirection into the week file comes last, so it wins for its stream.
    const std::string command = "cd '" + dir.path() + "' && printf 'y\\nw\\ny\\n' | '" +
                                testing::ProgramPath() + "' " + c.arguments + " >>'" +
                                (logs / "out") + "' 2>>'" + (logs / "err") + "' " + c.redirection;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const bool on_err = std::string(c.refused_on) == "err";
    const std::string log = logs / (on_err ? "err" : "out");
    EXPECT_EQ(std::filesystem::exists(log) ? ReadBytes(log) : "", c.refusal);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      EXPECT_EQ(ReadBytes(dir / WeekFileName(week)), originals[week - 1]);
    }
  }
}

// Ctrl-C and SIGQUIT are held: the week in hand is finished, and every file
// is then wholly converted or untouched, as the week lines and the message
// say. A hangup that nohup told the program to ignore stays ignored, and the
// run completes.
TEST(ProgramSignals, AreHeldBetweenWeeksAndAnIgnoredHangupStaysIgnored) {
  const struct {
    int signal_number;
    int ignored;
    int status;
  } cases[] = {{SIGINT, 0, 130}, {SIGQUIT, 0, 128 + SIGQUIT}, {SIGHUP, SIGHUP, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    TempDir dir;
    LargeSet set(dir);
    bool sent = false;
    // Once the third week is being written, its first record changed.
    const std::string third = dir / "PWEEK-03";
    const std::string before = testing::FirstRecord(third);
    const testing::ProgramRun run = testing::RunProgramWatching(
        dir.path(), "y\nw\ny\n",
        [&](const std::string& out, int pid) {
          if (!sent && out.find("Is this correct? (y/N): ") != std::string::npos) {
            sent = true;
            testing::SignalOnceWritten(third, before, pid, c.signal_number);
          }
        },
        {}, c.ignored);
    ASSERT_TRUE(sent);
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    if (c.status == 0) {
      set.ExpectThrough(WEEK_COUNT);
      continue;
    }

    int shown = 0;
    while (run.out.find("Week # " + std::to_string(shown + 1) + "  changed") != std::string::npos) {
      ++shown;
    }
    ASSERT_GE(shown, 3);
    ASSERT_LT(shown, WEEK_COUNT) << "the run ended before the signal came";
    EXPECT_EQ(run.out.find("Time changes completed."), std::string::npos);
    EXPECT_EQ(run.err, BreakIntoLines("zentharo: interrupted; " +
                           (shown == 1 ? std::string("PWEEK-01 is")
                                       : "PWEEK-01" + std::string(shown == 2 ? " and " : " to ") +
                                             WeekFileName(shown) + " are") +
                           " converted; " + WeekFileName(shown + 1) +
                           " to PWEEK-17 are unchanged.\n"
                           "zentharo: run zentharo again to finish, or 'zentharo --undo' to "
                           "bring back the Eastern times.\n"));
    set.ExpectThrough(shown);
    // Finishing gives the whole converted set.
    EXPECT_EQ(RunProgram(dir.path(), {}, "y\ny\n").exit_status, 0);
    set.ExpectThrough(WEEK_COUNT);
  }
}

// A journal whose opening part is whole, with its checksum, but whose
// sizes put the rest of it past where any file reaches: it is said to be
// damaged for that, not for an argument the system refused.
TEST(ProgramDamagedJournal, ImpossibleSizesAreSaidAsSuch) {
  namespace jf = journal_format;
  for (const std::uint32_t version : {4u, jf::kVersion}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TempDir dir;
    testing::WriteWeekSet(dir);
    ASSERT_EQ(RunProgram(dir.path(), {}, "y\nC\ny\n").exit_status, 0);
    const std::string path = dir / ".zentharo-journal";
    std::string bytes = testing::ReadBytes(path);
    jf::Header header;
    ASSERT_EQ(jf::DecodeHeader(bytes, &header), jf::HeaderProblem::kNone);
    header.version = version;
    for (int week = 1; week <= WEEK_COUNT; ++week) header.before[week].size = ~0ull;
    const std::string encoded = jf::EncodeHeader(&header);
    bytes.replace(0, jf::HeaderLength(jf::kVersion), encoded);
    testing::WriteBytes(path, bytes);
    const testing::ProgramRun status = RunProgram(dir.path(), {"--status"}, "");
    EXPECT_EQ(status.exit_status, 1);
    EXPECT_EQ(status.out, "");
    EXPECT_TRUE(status.err.starts_with(BreakIntoLines(
        "zentharo: .zentharo-journal is damaged (its opening part gives sizes that no journal "
        "can have); nothing was written.\n")))
        << status.err;
  }
}

}  // namespace
}  // namespace zentharo

// The built program over the cases where the conversion, the finish and
// the undo must behave as one: the same checks before the first question
// and before the first write, the same aim for every record, and the same
// words for the state of the set. Then the journal's saved hours tied to
// their place, journals of earlier versions read and kept, and SIGTERM
// held until the week in hand is done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/schedule_record.h"
#include "core/week_files.h"
#include "dialogue/run_outcome.h"
#include "test_support.h"
#include "weekset/record_stream.h"

namespace zentharo {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteBytes;

const std::string kJournal = ".zentharo-journal";
const std::string kZoneQuestion = "Enter your time zone";
const std::string kUndoQuestion = "Bring back their Eastern times? (y/N): ";

ProgramRun RunIn(const TempDir& dir, const std::string& input, const std::vector<std::string>& arguments = {}) {
  return RunProgram(dir.path(), arguments, input);
}

// The run ended as a finished one does.
void ExpectDone(const ProgramRun& run) {
  EXPECT_EQ(run.exit_status, kStatusDone) << run.out << run.err;
}

// The run wrote nothing: it was declined, or found nothing to do.
void ExpectNothingChanged(const ProgramRun& run, int status) {
  EXPECT_EQ(run.exit_status, status) << run.out << run.err;
  EXPECT_TRUE(run.out.ends_with("\nNothing was changed.\n")) << run.out;
}

// The bytes of every week file and of the journal, by name; "<none>" for
// a name that leads to no file.
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const TempDir& dir) {
  Snapshot files;
  std::vector<std::string> names = {kJournal};
  for (int week = 1; week <= WEEK_COUNT; ++week) names.push_back(WeekFileName(week));
  for (const std::string& name : names) {
    files[name] = fs::exists(dir / name) ? ReadBytes(dir / name) : "<none>";
  }
  return files;
}
void ExpectSame(const Snapshot& before, const Snapshot& after) {
  std::string written;
  for (const auto& [name, bytes] : before) {
    if (after.at(name) != bytes) written += " " + name;
  }
  EXPECT_EQ(written, "") << "these files were written";
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])} << (8 * i);
  }
  return value;
}
std::uint64_t Get64(const std::string& bytes, std::size_t at) {
  return Get32(bytes, at) | std::uint64_t{Get32(bytes, at + 4)} << 32;
}
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}
std::string Le64(std::uint64_t value) {
  return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

// Where the saved hours lie in a journal of version 3 or 4, as its header
// says: a header of 428 bytes, the weeks' sizes from byte 152, then for
// each week its chunks, each of the hours of its records (and in version 4
// their identities) followed by a crc32, then marks of 48 bytes.
struct Layout {
  std::uint32_t version = 0;
  std::uint32_t chunk_records = 0;
  std::size_t header = 0;
  std::size_t entries[WEEK_COUNT + 1] = {};  // bytes a record takes in a chunk of the week
  std::uint64_t records[WEEK_COUNT + 1] = {};
  std::size_t hours_end = 0;

  // Version 5 has week entries of 32 bytes, the week's identity kind at
  // byte 17 of each; versions 3 and 4 entries of 16 bytes.
  explicit Layout(const std::string& journal) {
    version = Get32(journal, 8);
    EXPECT_TRUE(version >= 3 && version <= 5) << "not a journal of version 3, 4 or 5";
    chunk_records = Get32(journal, 12);
    header = version == 5 ? 700 : 428;
    hours_end = header;
    const std::size_t week_entry = version == 5 ? 32 : 16;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const std::size_t at = 152 + static_cast<std::size_t>(week - 1) * week_entry;
      records[week] = Get64(journal, at) / RECORD_LENGTH;
      const bool identities = version == 4 || (version == 5 && journal[at + 17] != 0);
      entries[week] = identities ? 4 : HOUR_LENGTH;
      hours_end += static_cast<std::size_t>(records[week] * entries[week] + Chunks(week) * 4);
    }
  }
  std::uint64_t Chunks(int week) const { return (records[week] + chunk_records - 1) / chunk_records; }
  // The records chunk `index` of `week` covers.
  std::size_t ChunkRecords(int week, std::uint64_t index) const {
    const std::uint64_t left = records[week] - index * chunk_records;
    return static_cast<std::size_t>(left < chunk_records ? left : chunk_records);
  }
  // The offset and length of chunk `index` of `week`, its crc32 included.
  std::size_t ChunkAt(int week, std::uint64_t index) const {
    std::size_t at = header;
    for (int earlier = 1; earlier < week; ++earlier) {
      at += static_cast<std::size_t>(records[earlier] * entries[earlier] + Chunks(earlier) * 4);
    }
    return at + static_cast<std::size_t>(index * (chunk_records * entries[week] + 4));
  }
  std::size_t ChunkLength(int week, std::uint64_t index) const {
    return ChunkRecords(week, index) * entries[week] + 4;
  }
};

struct OldMark {
  std::uint32_t kind;
  std::uint32_t week;
};

// The journal that a conversion made, as a program of version 1 or 2
// would have written it: the short header (one conversion: its letter at
// 16, its time at 24, the weeks from 32, the crc32 at 304), the same saved
// hours without identities, each chunk with the crc32 of its week, index
// and hours, and its marks in 32 bytes each (kind, week, size, time,
// index, and a crc32 begun from the header's), then `extra` marks.
std::string AsOldJournal(const std::string& journal, std::uint32_t version,
                         const std::vector<OldMark>& extra = {}) {
  EXPECT_EQ(Get32(journal, 16), 1u) << "an old journal holds one conversion";
  const Layout layout(journal);
  std::string header = journal.substr(0, 8) + Le32(version) + Le32(layout.chunk_records) +
                       journal[24] + std::string(7, '\0') + journal.substr(32, 8);
  const std::size_t week_entry = layout.version == 5 ? 32 : 16;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    header += journal.substr(152 + static_cast<std::size_t>(week - 1) * week_entry, 16);
  }
  const std::uint32_t header_crc = Crc32(0, header.data(), header.size());
  std::string old = header + Le32(header_crc);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    for (std::uint64_t index = 0; index < layout.Chunks(week); ++index) {
      const std::string hours =
          journal.substr(layout.ChunkAt(week, index), layout.ChunkRecords(week, index) * HOUR_LENGTH);
      const std::string place = Le32(static_cast<std::uint32_t>(week)) + Le32(static_cast<std::uint32_t>(index));
      old += hours + Le32(Crc32(Crc32(0, place.data(), place.size()), hours.data(), hours.size()));
    }
  }
  std::uint32_t index = 0;
  auto append = [&](std::uint32_t kind, std::uint32_t week, std::uint64_t size, std::uint64_t time) {
    std::string mark = Le32(kind) + Le32(week) + Le64(size) + Le64(time) + Le32(index++);
    old += mark + Le32(Crc32(header_crc, mark.data(), mark.size()));
  };
  for (std::size_t at = layout.hours_end; at + 48 <= journal.size(); at += 48) {
    if (Get32(journal, at) == 6) continue;  // "done": a mark those versions never wrote
    append(Get32(journal, at), Get32(journal, at + 4), Get64(journal, at + 8), Get64(journal, at + 16));
  }
  for (const OldMark& mark : extra) append(mark.kind, mark.week, 0, 0);
  return old;
}

// Runs the program in `dir` with `first` on its standard input; once its
// output shows `prompt`, calls `between`, then feeds `rest` and closes the
// input. This is how a user changes the folder while a question waits.
ProgramRun RunInTwoStages(const TempDir& dir, const std::vector<std::string>& arguments,
                          const std::string& first, const std::string& prompt,
                          const std::function<void()>& between, const std::string& rest) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  std::vector<std::string> argv_text = {testing::ProgramPath()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::signal(SIGPIPE, SIG_IGN);
  // The answers are a few bytes: they fit in the pipe at once.
  int in_fd = in_pipe[1];
  auto feed = [&](const std::string& text) {
    if (in_fd >= 0 && !text.empty() && ::write(in_fd, text.data(), text.size()) < 0) {
      ADD_FAILURE() << "the program closed its input";
    }
  };
  feed(first);
  ProgramRun run;
  bool fed = false;
  int fds_open[2] = {out_pipe[0], err_pipe[0]};
  while (fds_open[0] >= 0 || fds_open[1] >= 0) {
    pollfd fds[2] = {{fds_open[0], POLLIN, 0}, {fds_open[1], POLLIN, 0}};
    ::poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds_open[i], buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds_open[i]);
        fds_open[i] = -1;
        continue;
      }
      (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
    }
    if (!fed && (run.out.find(prompt) != std::string::npos || fds_open[0] < 0)) {
      fed = true;
      if (run.out.find(prompt) != std::string::npos) between();
      feed(rest);
      ::close(in_fd);
      in_fd = -1;
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_NE(run.out.find(prompt), std::string::npos) << "the program never asked: " << run.out;
  return run;
}

// Runs the program with `input` under strace, which kills it with SIGKILL,
// as a crash would stop it, at its second write into PWEEK-02, once its
// output shows `prompt`: the weeks after it are as they were. A kill sent
// from here once PWEEK-02 showed written could come after the last week,
// on a busy machine.
ProgramRun KilledAt(const TempDir& dir, const std::string& input, const std::string& prompt,
                    const std::vector<std::string>& arguments = {}) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "this case needs strace (Debian package strace)";
    return {};
  }
  testing::ProgramSetup killed;
  killed.input = input;
  killed.arguments = arguments;
  killed.wrapper = {"strace", "-qq", "-o", "/dev/null", "-P", dir / "PWEEK-02",
                    "-e", "trace=pwrite64", "-e", "inject=pwrite64:signal=SIGKILL:when=2"};
  const ProgramRun run = RunProgram(dir.path(), killed);
  EXPECT_NE(run.out.find(prompt), std::string::npos) << run.out;
  EXPECT_EQ(run.exit_status, 128 + SIGKILL) << run.out << run.err;
  EXPECT_EQ(run.out.find("Week # 2  "), std::string::npos) << "killed after PWEEK-02: " << run.out;
  return run;
}

// How many records of the file are of no time, such as "TBA ".
std::uint64_t ScheduledRecords(const std::string& week) {
  std::uint64_t count = 0;
  for (std::size_t at = 0; at + RECORD_LENGTH <= week.size(); at += RECORD_LENGTH) {
    count += week.compare(at + TIME_FIELD_OFFSET, 4, "TBA ") != 0;
  }
  return count;
}

// What the program said, with the lines that it broke to fit the screen
// joined again.
std::string Said(const ProgramRun& run) {
  std::string said = run.out + run.err;
  for (std::size_t at; (at = said.find("\n      ")) != std::string::npos;) said.replace(at, 7, " ");
  return said;
}

void ExpectShown(const ProgramRun& run, const std::string& text) {
  EXPECT_NE(Said(run).find(text), std::string::npos) << text << "\nnot in:\n" << run.out << run.err;
}
void ExpectNotShown(const ProgramRun& run, const std::string& text) {
  EXPECT_EQ(Said(run).find(text), std::string::npos) << text << "\nin:\n" << run.out << run.err;
}

// --undo refuses two names for one week file before its question, as the
// conversion does.
void UndoWithTwoNames(bool symbolic) {
  TempDir dir;
  testing::MakeWeekFiles(dir);
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  fs::remove(dir / "PWEEK-02");
  if (symbolic) {
    fs::create_symlink("PWEEK-01", dir / "PWEEK-02");
  } else {
    fs::create_hard_link(dir / "PWEEK-01", dir / "PWEEK-02");
  }
  const Snapshot before = Take(dir);
  const ProgramRun run = RunIn(dir, "y\n", {"--undo"});
  EXPECT_EQ(run.exit_status, 1);
  ExpectShown(run, "PWEEK-02 is the same file as PWEEK-01");
  ExpectNotShown(run, kUndoQuestion);
  ExpectSame(before, Take(dir));
}

// A week file replaced by a link to a file of another folder while
// `question` waits is refused by the checks before the first write.
void LinkedAwayWhileAsked(bool undo) {
  TempDir dir, other;
  testing::MakeWeekFiles(dir);
  if (undo) ExpectDone(RunIn(dir, "y\nC\ny\n"));
  fs::copy_file(dir / "PWEEK-05", other / "PWEEK-05");
  const std::string elsewhere = ReadBytes(other / "PWEEK-05");
  Snapshot before;
  const ProgramRun run = RunInTwoStages(
      dir, undo ? std::vector<std::string>{"--undo"} : std::vector<std::string>{}, undo ? "" : "y\n",
      undo ? kUndoQuestion : kZoneQuestion,
      [&] {
        fs::remove(dir / "PWEEK-05");
        fs::create_symlink(other / "PWEEK-05", dir / "PWEEK-05");
        before = Take(dir);
      },
      undo ? "y\n" : "C\ny\n");
  EXPECT_EQ(run.exit_status, 1);
  ExpectShown(run, "PWEEK-05 is a link to a file in another folder");
  EXPECT_TRUE(ReadBytes(other / "PWEEK-05") == elsewhere) << "the other folder's file was written";
  ExpectSame(before, Take(dir));
}

// An undo of a journal of an earlier version, killed, is remembered: a
// plain run says so and writes nothing, and the next undo finishes it.
void UndoCutShortOnAnOldJournal(std::uint32_t version) {
  TempDir dir;
  testing::MakeWeekFiles(dir, 40000);
  const Snapshot eastern = Take(dir);
  ExpectDone(RunIn(dir, "y\nW\ny\n"));
  WriteBytes(dir / kJournal, AsOldJournal(ReadBytes(dir / kJournal), version));
  KilledAt(dir, "y\n", "Bring back their Eastern times? (y/N): ", {"--undo"});

  const Snapshot stopped = Take(dir);
  const ProgramRun plain = RunIn(dir, "y\nn\n");
  EXPECT_EQ(plain.exit_status, 1);
  ExpectShown(plain, "an undo did not finish");
  ExpectNotShown(plain, "Finish the conversion");
  ExpectSame(stopped, Take(dir));

  ExpectDone(RunIn(dir, "y\n", {"--undo"}));
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_TRUE(ReadBytes(dir / WeekFileName(week)) == eastern.at(WeekFileName(week)))
        << WeekFileName(week) << " is not back at Eastern time";
  }
}

// After two conversions, an Eastern copy of a week put back is a new week
// file: the usual answers convert it once, to the zone chosen. Where the
// second conversion never said it was done (its last mark lost, as a
// power cut leaves it), the week is taken to the last conversion's level
// by finishing, in one write a buffer, and then nothing is left to finish.
void PutBackAfterTwoConversions() {
  TempDir dir;
  testing::MakeWeekFiles(dir);
  const std::string eastern = ReadBytes(dir / "PWEEK-03");
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  ExpectDone(RunIn(dir, "y\ny\nM\ny\n"));
  const Snapshot twice = Take(dir);
  const std::string journal = ReadBytes(dir / kJournal);
  WriteBytes(dir / "PWEEK-03", eastern);

  const ProgramRun anew = RunIn(dir, "y\nC\ny\n");
  ExpectDone(anew);
  ExpectShown(anew, "PWEEK-03 is a new week file and will be converted;");
  ExpectShown(anew, "Note: PWEEK-01, PWEEK-02 and PWEEK-04 to PWEEK-17 stay in the times of 2 conversions (to CENTRAL TIME ZONE, then to MOUNTAIN TIME ZONE), not CENTRAL TIME ZONE.");
  ExpectShown(anew, "\nWeek # 3  changed\n");
  ExpectNotShown(anew, "\nWeek # 4  changed\n");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (week == 3) continue;
    EXPECT_TRUE(ReadBytes(dir / WeekFileName(week)) == twice.at(WeekFileName(week)))
        << WeekFileName(week) << " is not as the two conversions leave it";
  }
  EXPECT_TRUE(ReadBytes(dir / "PWEEK-03") != twice.at("PWEEK-03") &&
              ReadBytes(dir / "PWEEK-03") != eastern)
      << "PWEEK-03 is not converted once";

  WriteBytes(dir / "PWEEK-03", eastern);
  WriteBytes(dir / kJournal, journal.substr(0, journal.size() - 48));

  // Under strace, to count the writes into PWEEK-03: each buffer of the
  // week is written once, not once for each conversion.
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "this case needs strace (Debian package strace)";
    return;
  }
  testing::ProgramSetup traced;
  traced.input = "y\ny\n";
  traced.wrapper = {"strace", "-qq", "-o", dir / "trace", "-P", dir / "PWEEK-03",
                    "-e", "trace=write,pwrite64,writev,pwritev,pwritev2"};
  const ProgramRun finish = RunProgram(dir.path(), traced);
  ExpectDone(finish);
  const std::string trace = ReadBytes(dir / "trace");
  fs::remove(dir / "trace");
  // One write a buffer of records, however many conversions it moves them by.
  const std::size_t records = eastern.size() / RECORD_LENGTH;
  const auto buffers = static_cast<std::ptrdiff_t>((records + kRecordsPerBuffer - 1) / kRecordsPerBuffer);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), buffers) << trace;
  ExpectShown(finish, "Finish the conversion");
  ExpectShown(finish, "\nWeek # 3  changed\n");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_TRUE(ReadBytes(dir / WeekFileName(week)) == twice.at(WeekFileName(week)))
        << WeekFileName(week) << " is not as the two conversions leave it";
  }
  const Snapshot finished = Take(dir);
  const ProgramRun again = RunIn(dir, "y\nn\n");
  ExpectNothingChanged(again, kStatusNothingToDo);
  ExpectNotShown(again, "Finish the conversion");
  ExpectShown(again, "Convert them again anyway?");
  ExpectSame(finished, Take(dir));
}

// A second conversion killed: the weeks it never reached are as the first
// left them, and a TBA record is counted in no number.
void SecondConversionCutShort() {
  TempDir dir;
  testing::MakeWeekFiles(dir, 40000);
  std::uint64_t scheduled[WEEK_COUNT + 1] = {};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string bytes = ReadBytes(dir / WeekFileName(week));
    scheduled[week] = ScheduledRecords(bytes);
    ASSERT_LT(scheduled[week], bytes.size() / RECORD_LENGTH) << "no TBA record in " << WeekFileName(week);
  }
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  KilledAt(dir, "y\ny\nW\ny\n", "Is this correct? (y/N): ");

  const ProgramRun look = RunIn(dir, "y\nn\n");
  ExpectNothingChanged(look, kStatusDeclined);
  ExpectNotShown(look, "(0 records converted");
  const std::string said = Said(look);
  EXPECT_TRUE(std::regex_search(said, std::regex("PWEEK-17 (is|are) as an earlier conversion left (it|them)")))
      << look.out;
  static const std::regex partly(R"((PWEEK-\d\d) is partly converted \((\d+) records? converted, (\d+) not\))");
  for (std::sregex_iterator match(said.begin(), said.end(), partly), end; match != end; ++match) {
    const int week = std::stoi((*match)[1].str().substr(6));
    SCOPED_TRACE((*match)[0].str());
    EXPECT_GT(std::stoull((*match)[2]), 0u);
    EXPECT_EQ(std::stoull((*match)[2]) + std::stoull((*match)[3]), scheduled[week]);
  }
}

void NinthConversion() {
  TempDir dir;
  testing::MakeWeekFiles(dir);
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  for (int conversion = 2; conversion <= 8; ++conversion) {
    SCOPED_TRACE(conversion);
    ExpectDone(RunIn(dir, "y\ny\nC\ny\n"));
  }
  const Snapshot before = Take(dir);
  const ProgramRun ninth = RunIn(dir, "y\ny\nC\ny\n");
  EXPECT_EQ(ninth.exit_status, 1);
  ExpectShown(ninth,
              "These week files have been converted 8 times, the most that the journal records; run "
              "zentharo --undo first.");
  ExpectNotShown(ninth, kZoneQuestion);
  ExpectSame(before, Take(dir));
}

void LeftoverDirectory() {
  TempDir dir;
  testing::MakeWeekFiles(dir);
  fs::create_directory(dir / ".zentharo-journal.new");
  const Snapshot before = Take(dir);
  const ProgramRun run = RunIn(dir, "y\nC\ny\n");
  EXPECT_EQ(run.exit_status, 1);
  ExpectShown(run, ".zentharo-journal.new");
  ExpectNotShown(run, kZoneQuestion);
  ExpectSame(before, Take(dir));
  EXPECT_TRUE(fs::is_directory(dir / ".zentharo-journal.new"));
}

void UndoWithAWeekMissing() {
  TempDir dir;
  testing::MakeWeekFiles(dir);
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  fs::remove(dir / "PWEEK-05");
  const Snapshot before = Take(dir);
  const ProgramRun run = RunIn(dir, "y\n", {"--undo"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(std::regex_search(run.err, std::regex("PWEEK-05[^\n]*No such file or directory"))) << run.err;
  ExpectNotShown(run, "cannot follow its link");
  ExpectNotShown(run, kUndoQuestion);
  ExpectSame(before, Take(dir));
}

TEST(EngineCases, EachBehavesAsOnePassWithOneSetOfChecks) {
  const struct {
    const char* what;
    std::function<void()> play;
  } cases[] = {
      {"--undo with two names for one week: a symbolic link", [] { UndoWithTwoNames(true); }},
      {"--undo with two names for one week: a hard link", [] { UndoWithTwoNames(false); }},
      {"a week linked to another folder while the zone question waits", [] { LinkedAwayWhileAsked(false); }},
      {"a week linked to another folder while the undo question waits", [] { LinkedAwayWhileAsked(true); }},
      {"an undo cut short on a journal of version 1", [] { UndoCutShortOnAnOldJournal(1); }},
      {"an undo cut short on a journal of version 2", [] { UndoCutShortOnAnOldJournal(2); }},
      {"an Eastern week put back after two conversions is finished", PutBackAfterTwoConversions},
      {"a second conversion cut short", SecondConversionCutShort},
      {"the ninth conversion", NinthConversion},
      {"a directory named .zentharo-journal.new", LeftoverDirectory},
      {"--undo with a week file missing", UndoWithAWeekMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.play();
  }
}

// Each chunk of saved hours is tied to its week and its place in the week:
// a chunk moved elsewhere is damage, and the journal is refused.
TEST(EngineJournal, AChunkOfSavedHoursMovedToAnotherPlaceIsDamage) {
  TempDir dir;
  testing::MakeWeekFiles(dir, 8192);  // two chunks a week at 4096 records a chunk
  ExpectDone(RunIn(dir, "y\nC\ny\n"));
  const std::string whole = ReadBytes(dir / kJournal);
  const Layout layout(whole);
  ASSERT_GE(layout.Chunks(3), 2u) << "the rows below need two chunks a week";
  const struct {
    const char* what;
    int week_a;
    std::uint64_t chunk_a;
    int week_b;
    std::uint64_t chunk_b;
  } cases[] = {
      {"PWEEK-01's and PWEEK-02's first chunks swapped", 1, 0, 2, 0},
      {"PWEEK-03's two chunks swapped", 3, 0, 3, 1},
      {"PWEEK-04's last chunk and PWEEK-05's first swapped", 4, 1, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t a = layout.ChunkAt(c.week_a, c.chunk_a), b = layout.ChunkAt(c.week_b, c.chunk_b);
    const std::size_t length = layout.ChunkLength(c.week_a, c.chunk_a);
    ASSERT_EQ(layout.ChunkLength(c.week_b, c.chunk_b), length);
    std::string moved = whole;
    moved.replace(a, length, whole.substr(b, length));
    moved.replace(b, length, whole.substr(a, length));
    ASSERT_NE(moved, whole) << "the chunks hold the same hours";
    WriteBytes(dir / kJournal, moved);
    const Snapshot before = Take(dir);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--undo"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(arguments.empty() ? "a plain run" : "--undo");
      const ProgramRun run = RunIn(dir, "y\ny\nC\ny\n", arguments);
      EXPECT_EQ(run.exit_status, 1) << run.out;
      ExpectShown(run, "zentharo: .zentharo-journal is damaged (");
      ExpectShown(run, "are unreadable");
      ExpectSame(before, Take(dir));
    }
  }
}

// Old journals hold marks this version no longer writes: "put back",
// "resumed" and "restored". They are read and passed over.
TEST(EngineJournal, AnOldJournalWithPutBackAndRestoredMarksIsRead) {
  for (const std::uint32_t version : {1u, 2u}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TempDir dir;
    testing::MakeWeekFiles(dir);
    const Snapshot eastern = Take(dir);
    ExpectDone(RunIn(dir, "y\nC\ny\n"));
    WriteBytes(dir / kJournal,
               AsOldJournal(ReadBytes(dir / kJournal), version, {{2, 3}, {3, 0}, {5, 4}, {2, 17}, {5, 1}}));

    const ProgramRun look = RunIn(dir, "y\nn\n");
    ExpectNothingChanged(look, kStatusNothingToDo);
    EXPECT_EQ(look.err, "");
    ExpectShown(look, "These week files were converted to CENTRAL TIME ZONE");
    ExpectShown(look, "Convert them again anyway?");

    const ProgramRun undo = RunIn(dir, "y\n", {"--undo"});
    ExpectDone(undo);
    EXPECT_TRUE(undo.out.ends_with("\nEastern times restored.\n")) << undo.out;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      EXPECT_TRUE(ReadBytes(dir / WeekFileName(week)) == eastern.at(WeekFileName(week)))
          << WeekFileName(week) << " is not back at Eastern time";
    }
  }
}

// SIGTERM, as `kill` sends it, is held as Ctrl-C is: the week in hand is
// finished, and every week file is then wholly at one level or the other.
TEST(EngineSignals, SigtermIsHeldUntilTheWeekInHandEnds) {
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "an undo" : "a conversion");
    TempDir dir;
    testing::MakeWeekFiles(dir, 100000);
    const Snapshot eastern = Take(dir);
    Snapshot converted;
    if (undo) {
      ExpectDone(RunIn(dir, "y\nW\ny\n"));
      converted = Take(dir);
    }
    const char* const done = undo ? "  restored" : "  changed";
    bool sent = false;
    // Once the third week is being written, its first record changed.
    const std::string third = dir / "PWEEK-03";
    const std::string before = testing::FirstRecord(third);
    const ProgramRun run = testing::RunProgramWatching(
        dir.path(), undo ? "y\n" : "y\nW\ny\n",
        [&](const std::string& out, int pid) {
          if (!sent && out.find(undo ? "Bring back their Eastern times? (y/N): "
                                     : "Is this correct? (y/N): ") != std::string::npos) {
            sent = true;
            testing::SignalOnceWritten(third, before, pid, SIGTERM);
          }
        },
        undo ? std::vector<std::string>{"--undo"} : std::vector<std::string>{});
    ASSERT_TRUE(sent);
    EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.err;
    int shown = 0;
    while (run.out.find("Week # " + std::to_string(shown + 1) + done) != std::string::npos) ++shown;
    ASSERT_GE(shown, 3);
    ASSERT_LT(shown, WEEK_COUNT) << "the run ended before the signal came";
    EXPECT_TRUE(run.err.starts_with("zentharo: interrupted; ")) << run.err;

    const Snapshot stopped = Take(dir);
    if (undo) {
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        const std::string name = WeekFileName(week);
        EXPECT_TRUE(stopped.at(name) == (week <= shown ? eastern : converted).at(name))
            << name << " is not wholly " << (week <= shown ? "restored" : "converted");
      }
      continue;
    }
    // The weeks shown are wholly converted: finishing leaves them as they are.
    for (int week = shown + 1; week <= WEEK_COUNT; ++week) {
      EXPECT_TRUE(stopped.at(WeekFileName(week)) == eastern.at(WeekFileName(week)))
          << WeekFileName(week) << " was written after the signal";
    }
    ExpectDone(RunIn(dir, "y\ny\n"));
    const Snapshot finished = Take(dir);
    for (int week = 1; week <= shown; ++week) {
      EXPECT_TRUE(stopped.at(WeekFileName(week)) == finished.at(WeekFileName(week)))
          << WeekFileName(week) << " was not wholly converted at the signal";
      EXPECT_FALSE(stopped.at(WeekFileName(week)) == eastern.at(WeekFileName(week)));
    }
  }
}

}  // namespace
}  // namespace zentharo

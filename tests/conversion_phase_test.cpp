#include "dialogue/conversion_phase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "dialogue/stream_faults.h"
#include "dialogue_transcripts.h"
#include "failing_streams.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "dialogue/journal_dialogue.h"
#include "journal/reader.h"
#include "weekset/journal_opening.h"
#include "weekset/record_stream.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using Moment = testing::FakeFileSystem::Moment;
using Op = testing::FakeFileSystem::Op;
using testing::Record;

using testing::ScriptedInterrupts;

// 2026-12-23 10:32 UTC, when the runs of these tests begin.
constexpr std::int64_t kRunTime = 1798021920;

using testing::kHowToGoOn;
using testing::kHowToGoOnUnknown;
using testing::WeekLine;

// Answers that run `action` as the last of them is typed, as a user who
// changes the folder while the last question waits would.
class AnswersThen final : public std::streambuf {
 public:
  AnswersThen(std::string answers, std::function<void()> action)
      : answers_(std::move(answers)), action_(std::move(action)) {}

 protected:
  int_type underflow() override {
    if (at_ >= answers_.size()) return traits_type::eof();
    if (at_ + 1 == answers_.size() && action_) std::exchange(action_, nullptr)();
    current_ = answers_[at_++];
    setg(&current_, &current_, &current_ + 1);
    return traits_type::to_int_type(current_);
  }

 private:
  std::string answers_;
  std::function<void()> action_;
  std::size_t at_ = 0;
  char current_ = 0;
};

class ConversionTest : public ::testing::Test {
 protected:
  ConversionTest() { ResetFiles(); }

  static std::string Original(int week) {
    return Record("1500", week) + Record("0020", -week) + "\x1a";
  }
  static std::string Western(int week) {
    return Record("1200", week) + Record("2120", -week) + "\x1a";
  }

  RunOutcome Run(std::istream& in, Interrupts& interrupts) {
    Console console(in, out_, false);
    return RunConversion(console, err_, files_, interrupts, [] { return kRunTime; });
  }
  RunOutcome Run(const std::string& answers, Interrupts& interrupts) {
    std::istringstream in(answers);
    return Run(in, interrupts);
  }
  RunOutcome Run(const std::string& answers) {
    ScriptedInterrupts none;
    return Run(answers, none);
  }

  // Every name of the folder and its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : files_.Names()) files[name] = files_.Contents(name);
    return files;
  }

  void ResetFiles() {
    files_ = testing::FakeFileSystem();
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files_.AddFile(WeekFileName(week), Original(week));
    }
    out_.str("");
    err_.str("");
  }

  // Weeks up to `last_converted` are converted to Western time; the rest
  // are as they were.
  void ExpectConvertedThrough(int last_converted) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(WeekFileName(week));
      EXPECT_TRUE(files_.Contents(WeekFileName(week)) ==
                  (week <= last_converted ? Western(week) : Original(week)));
    }
    EXPECT_EQ(files_.open_files(), 0);
  }

  testing::FakeFileSystem files_;
  std::ostringstream out_, err_;
};

TEST_F(ConversionTest, AFullRunConvertsEveryWeekAndSaysSo) {
  const RunOutcome outcome = Run("y\nw\ny\n");
  EXPECT_EQ(outcome.ending, Ending::kCompleted);
  std::string expected = testing::UpToConfirmation("WESTERN");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    expected += WeekLine(week) + "Note: 1 time moved to the evening before; mend its date where the record\n"
                "      carries one (record 2).\n";
  }
  expected += "\nTime changes completed.\n";
  EXPECT_EQ(out_.str(), expected);
  EXPECT_EQ(err_.str(), "");
  ExpectConvertedThrough(WEEK_COUNT);
}

TEST_F(ConversionTest, NoNoteWhenNoTimeCrossesMidnight) {
  files_.AddFile("PWEEK-09", Record("2200") + Record("TBA "));
  EXPECT_EQ(Run("y\nc\ny\n").ending, Ending::kCompleted);
  EXPECT_NE(out_.str().find(WeekLine(9) + WeekLine(10)), std::string::npos);
  EXPECT_EQ(files_.Contents("PWEEK-09"), Record("2100") + Record("TBA "));
}

// A week on disk whose close then fails is converted: its line is shown,
// a warning names the file, and the run goes on.
TEST_F(ConversionTest, AFailedCloseAfterTheFlushIsOnlyAWarning) {
  // Closed after the presence check, the two checks before writing (a
  // look and a try for update each) and the saving of its hours, then
  // after its conversion.
  files_.FailOn(Op::kClose, "PWEEK-04", EIO, Moment::kOnceFlushed);
  EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kCompleted);
  EXPECT_TRUE(out_.str().ends_with("\nTime changes completed.\n"));
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-04: cannot close: Input/output error (its conversion is on disk)\n");
  ExpectConvertedThrough(WEEK_COUNT);
}

// A no at any question leaves every file as it was, and no journal.
TEST_F(ConversionTest, DecliningWritesNothing) {
  for (const char* answers : {"n\n", "y\nw\nn\n", "y\nq\ny\n"}) {
    SCOPED_TRACE(answers);
    Run(answers);
    ExpectConvertedThrough(0);
    EXPECT_EQ(files_.Names().size(), std::size_t{WEEK_COUNT});
  }
}

// What would stop the conversion is found right after the presence check
// and said before the zone question, with every file as it was and no
// journal made.
TEST_F(ConversionTest, WhatWouldStopTheConversionIsSaidBeforeTheZoneQuestion) {
  const std::string no_record =
      "\nSomething is wrong...\n"
      "PWEEK-05 holds no complete record; no week file was changed.\n"
      "\nGet fresh copies of the 'PWEEKnn' files and start over.\n";
  const struct {
    const char* label;
    std::function<void(testing::FakeFileSystem&)> prepare;
    Ending ending;
    std::string out;  // after the presence check
    std::string err;
  } cases[] = {
      {"read-only", [](auto& f) { f.FailOn(Op::kOpenUpdate, "PWEEK-07", EACCES); },
       Ending::kWeekFileUnusable, "",
       "zentharo: PWEEK-07: cannot open for update: Permission denied\n"
       "zentharo: no week file was changed.\n"
       "zentharo: make PWEEK-07 writable (chmod u+w PWEEK-07), then run zentharo again.\n"},
      {"immutable", [](auto& f) { f.FailOn(Op::kOpenUpdate, "PWEEK-07", EPERM); },
       Ending::kWeekFileUnusable, "",
       "zentharo: PWEEK-07: cannot open for update: Operation not permitted\n"
       "zentharo: no week file was changed.\n"
       "zentharo: lift the lock against changes of PWEEK-07 (chattr -i PWEEK-07, as root), then "
       "run zentharo again.\n"},
      {"three read-only, each named",
       [](auto& f) {
         for (const char* name : {"PWEEK-03", "PWEEK-07", "PWEEK-17"}) {
           f.FailOn(Op::kOpenUpdate, name, EACCES);
         }
       },
       Ending::kWeekFileUnusable, "",
       "zentharo: PWEEK-03: cannot open for update: Permission denied\n"
       "zentharo: PWEEK-07: cannot open for update: Permission denied\n"
       "zentharo: PWEEK-17: cannot open for update: Permission denied\n"
       "zentharo: no week file was changed.\n"
       "zentharo: make PWEEK-03, PWEEK-07 and PWEEK-17 writable (chmod u+w PWEEK-03 PWEEK-07 "
       "PWEEK-17), then run zentharo again.\n"},
      {"vanished", [](auto& f) { f.FailOn(Op::kOpenUpdate, "PWEEK-12", ENOENT); },
       Ending::kWeekFileUnusable, "",
       "zentharo: PWEEK-12: cannot open for update: No such file or directory\n"
       "zentharo: no week file was changed.\n"},
      {"no whole record", [](auto& f) { f.AddFile("PWEEK-05", std::string(69, '7')); },
       Ending::kWeekFileUnusable, no_record, ""},
      {"two names for one file",
       [](auto& f) {
         f.RemoveName("PWEEK-09");
         f.AddHardLink("PWEEK-09", "PWEEK-03");
       },
       Ending::kWeekFileUnusable, "",
       "zentharo: PWEEK-09 is the same file as PWEEK-03; no week file was changed.\n"},
      {"read-only folder", [](auto& f) { f.RefuseCreates(EACCES); }, Ending::kFileFault, "",
       "zentharo: cannot write in this folder (/srv/schedules): Permission denied; nothing was "
       "written.\n"
       "zentharo: the journal (.zentharo-journal) and the lock file (.zentharo-lock) need "
       "writing there: make the folder writable, then run zentharo again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetFiles();
    c.prepare(files_);
    const std::map<std::string, std::string> before = Snapshot();
    const RunOutcome outcome = Run("y\nw\ny\n");
    EXPECT_EQ(outcome.ending, c.ending);
    EXPECT_EQ(ExitStatus(outcome), 1);
    EXPECT_EQ(out_.str(), testing::UpToPresence() + c.out);
    EXPECT_EQ(err_.str(), c.err);
    EXPECT_EQ(Snapshot(), before) << "a file was written, made or removed";
    EXPECT_EQ(files_.open_files(), 0);
  }
}

// The files may change while the user answers: just before the first
// write they are checked again, with the same words.
TEST_F(ConversionTest, WhatChangedWhileTheUserAnsweredStopsTheRunBeforeTheFirstWrite) {
  const struct {
    const char* label;
    Op op;
    std::string name;
    std::function<void(testing::FakeFileSystem&)> change;
    Ending ending;
    std::string err;
  } cases[] = {
      {"a week made read-only", Op::kOpenUpdate, "PWEEK-07",
       [](auto& f) { f.FailOn(Op::kOpenUpdate, "PWEEK-07", EACCES); }, Ending::kWeekFileUnusable,
       "zentharo: PWEEK-07: cannot open for update: Permission denied\n"
       "zentharo: no week file was changed.\n"
       "zentharo: make PWEEK-07 writable (chmod u+w PWEEK-07), then run zentharo again.\n"},
      {"the folder made read-only", Op::kProbeCreate, ".",
       [](auto& f) { f.RefuseCreates(EROFS); }, Ending::kFileFault,
       "zentharo: cannot write in this folder (/srv/schedules): Read-only file system; nothing "
       "was written.\n"
       "zentharo: the journal (.zentharo-journal) and the lock file (.zentharo-lock) need "
       "writing there: make the folder writable, then run zentharo again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetFiles();
    // While the user answers the last question.
    AnswersThen answers("y\nw\ny\n", [&] { c.change(files_); });
    std::istream in(&answers);
    ScriptedInterrupts none;
    const std::map<std::string, std::string> before = Snapshot();
    EXPECT_EQ(Run(in, none).ending, c.ending);
    EXPECT_EQ(out_.str(), testing::UpToConfirmation("WESTERN"));
    EXPECT_EQ(err_.str(), c.err);
    EXPECT_EQ(Snapshot(), before);
  }
}

std::string WesternLines(int first, int last) {
  std::string lines;
  for (int week = first; week <= last; ++week) {
    lines += WeekLine(week) + "Note: 1 time moved to the evening before; mend its date where the record\n"
                "      carries one (record 2).\n";
  }
  return lines;
}

// A fault in the middle of a week stops the run with every record as far
// as it got: the message says exactly where the set stands, and the next
// run finishes it. A week whose flush failed may be on disk only in part;
// the flushes of every week written are in flight together, so the weeks
// after it are written, on disk and converted, but none of them is marked,
// and the next run reads them all and finds nothing to finish.
TEST_F(ConversionTest, AFaultInAWeekSaysExactlyWhereTheSetStandsAndTheNextRunFinishes) {
  const struct {
    Op op;
    Moment moment;
    Error error;
    std::string fault;
    std::string state;
    bool finishes = true;  // the next run has weeks to finish
  } cases[] = {
      // The second write of the week: its first record is written.
      {Op::kWrite, Moment::kOnceWritten, ENOSPC, "cannot write: No space left on device",
       "PWEEK-07 is partly converted (1 record converted, 1 not); PWEEK-08 to PWEEK-17 are "
       "unchanged."},
      // Week 7's hours are saved before the journal takes its name: its
      // first read after that is the conversion's.
      {Op::kRead, Moment::kJournalNamed, EIO, "cannot read: Input/output error",
       "PWEEK-07 to PWEEK-17 are unchanged."},
      {Op::kFlush, Moment::kFirst, EIO, "cannot flush to disk: Input/output error",
       "PWEEK-07 may be partly converted; PWEEK-08 to PWEEK-17 are converted.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ResetFiles();
    files_.LimitTransfers(RECORD_LENGTH);  // so that a week takes several writes
    files_.FailOn(c.op, "PWEEK-07", c.error, c.moment);
    EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kFileFault);
    EXPECT_EQ(out_.str(), testing::UpToConfirmation("WESTERN") + WesternLines(1, 6));
    EXPECT_EQ(err_.str(), "zentharo: PWEEK-07: " + c.fault +
                              "\nzentharo: PWEEK-01 to PWEEK-06 are converted; " + c.state + "\n" +
                              (c.finishes ? kHowToGoOn : kHowToGoOnUnknown));
    if (c.op == Op::kWrite) {
      EXPECT_EQ(files_.Contents("PWEEK-07").substr(0, RECORD_LENGTH), Western(7).substr(0, RECORD_LENGTH));
      EXPECT_EQ(files_.Contents("PWEEK-07").substr(RECORD_LENGTH), Original(7).substr(RECORD_LENGTH));
    }

    out_.str("");
    err_.str("");
    if (c.finishes) {
      EXPECT_EQ(Run("y\ny\n").ending, Ending::kCompleted) << err_.str();
    } else {
      EXPECT_EQ(Run("y\nn\n").ending, Ending::kAlreadyConverted) << err_.str();
      EXPECT_NE(out_.str().find("Convert them again anyway?"), std::string::npos) << out_.str();
    }
    EXPECT_EQ(err_.str(), "");
    ExpectConvertedThrough(WEEK_COUNT);
  }
}

// Another program empties PWEEK-04 after both checks have passed it, as
// PWEEK-03 is written: its records are gone, so nothing of it is written,
// and the run goes on.
TEST_F(ConversionTest, RecordsGoneAfterTheCheckAreNamedAndTheRunGoesOn) {
  files_.BeforeCall(Op::kWrite, "PWEEK-03", Moment::kJournalNamed,
                    [this] { files_.AddFile("PWEEK-04", ""); });
  EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kRecordsLeft);
  EXPECT_NE(out_.str().find("\nWeek # 4  not converted\n"
                            "Note: the file holds 2 records fewer than the journal saved.\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(err_.str(),
            "zentharo: some week files hold fewer records than the journal saved; see the "
            "notes above. The journal keeps their Eastern times.\n");
  EXPECT_EQ(files_.Contents("PWEEK-04"), "");
  files_.AddFile("PWEEK-04", Western(4));
  ExpectConvertedThrough(WEEK_COUNT);
}

// Ctrl-C while week 4 is written, weeks 1 to 3 in flight to the disk: the
// run finishes week 4, lands all four, each with its line and its mark,
// and then stops.
TEST_F(ConversionTest, AnInterruptWaitsForTheFlushInFlight) {
  ScriptedInterrupts interrupts;
  files_.BeforeCall(Op::kWrite, "PWEEK-04", Moment::kFirst, [&] { interrupts.Raise(SIGINT); });
  const RunOutcome outcome = Run("y\nw\ny\n", interrupts);
  EXPECT_EQ(outcome.ending, Ending::kInterrupted);
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_EQ(ExitStatus(outcome), 130);
  EXPECT_EQ(err_.str(),
            "zentharo: interrupted; PWEEK-01 to PWEEK-04 are converted; PWEEK-05 to PWEEK-17 are "
            "unchanged.\n" +
                std::string(kHowToGoOn));
  EXPECT_TRUE(out_.str().ends_with(
      WeekLine(4) + "Note: 1 time moved to the evening before; mend its date where the record\n"
                "      carries one (record 2).\n"));
  ExpectConvertedThrough(4);
  std::unique_ptr<JournalReader> journal;
  JournalDamage problem;
  ASSERT_EQ(OpenJournal(files_, &journal, &problem), JournalReader::Opening::kRead) << DamageWords(problem);
  EXPECT_TRUE(journal->contents().LooksConverted(4, files_.StatusOf("PWEEK-04")));
  EXPECT_FALSE(journal->contents().LooksConverted(5, files_.StatusOf("PWEEK-05")));
  EXPECT_TRUE(journal->contents().holds_hours[17]);
}

// The weeks after week 7 are written while week 7's flush is in flight.
// When that flush fails, week 7 may be on disk only in part, the weeks
// after it are said as they stand, and none of them is marked: the next
// run reads them, and takes none for converted at a first look.
TEST_F(ConversionTest, AFlushFailureAmongWeeksInFlightMarksNoneAfterIt) {
  files_.FailOn(Op::kFlush, "PWEEK-07", EIO);
  const std::int64_t week8_before = files_.StatusOf("PWEEK-08").modified_ns;
  EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kFileFault);
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-07: cannot flush to disk: Input/output error\n"
            "zentharo: PWEEK-01 to PWEEK-06 are converted; PWEEK-07 may be partly converted; "
            "PWEEK-08 to PWEEK-17 are converted.\n" +
                std::string(kHowToGoOnUnknown));
  EXPECT_EQ(out_.str(), testing::UpToConfirmation("WESTERN") + WesternLines(1, 6));
  EXPECT_NE(files_.StatusOf("PWEEK-08").modified_ns, week8_before) << "week 8 was not written";
  EXPECT_EQ(files_.open_files(), 0);
  std::unique_ptr<JournalReader> journal;
  JournalDamage problem;
  ASSERT_EQ(OpenJournal(files_, &journal, &problem), JournalReader::Opening::kRead) << DamageWords(problem);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_EQ(journal->contents().marked[week], week <= 6) << WeekFileName(week);
  }
  EXPECT_FALSE(journal->contents().done);
}

TEST_F(ConversionTest, EveryFaultOfAPassIsTold) {
  // PWEEK-03 is still to reach the disk when PWEEK-04 cannot be written;
  // the pass then finds that PWEEK-03's flush fails too.
  files_.FailOn(Op::kFlush, "PWEEK-03", EIO);
  files_.FailOn(Op::kWrite, "PWEEK-04", ENOSPC);
  EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kFileFault);
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-04: cannot write: No space left on device\n"
            "zentharo: PWEEK-03: cannot flush to disk: Input/output error\n"
            "zentharo: PWEEK-01 and PWEEK-02 are converted; PWEEK-03 may be partly converted; "
            "PWEEK-04 to PWEEK-17 are unchanged.\n" +
                std::string(kHowToGoOnUnknown));
  EXPECT_EQ(files_.open_files(), 0);
}

// The in-memory folder with every week's flush on a thread of its own, as
// on a real disk, each call into it made one at a time. Once PWEEK-03 is
// written, the first read of PWEEK-04 waits until PWEEK-03 is closed after
// its failed flush, and a little more, so that the pass learns of that
// flush once PWEEK-04 is written.
class FlushesOnThreads final : public FileSystem {
 public:
  explicit FlushesOnThreads(testing::FakeFileSystem& files) : files_(files) {}

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Error error = files_.Open(name, access, file);
    if (error == 0) *file = std::make_unique<OneAtATime>(*this, name, std::move(*file));
    return error;
  }
  Error Create(const std::string& name, std::unique_ptr<File>* file) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Error error = files_.Create(name, file);
    if (error == 0) *file = std::make_unique<OneAtATime>(*this, name, std::move(*file));
    return error;
  }
  Error Status(const std::string& name, FileStatus* status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.Status(name, status);
  }
  Error Rename(const std::string& from, const std::string& to, bool replace) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.Rename(from, to, replace);
  }
  Error Remove(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.Remove(name);
  }
  Error FlushFolder() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.FlushFolder();
  }
  Error LockFolder() override { return files_.LockFolder(); }
  Error LockFolderShared() override { return files_.LockFolderShared(); }
  Error EntryKind(const std::string& name, FileKind* kind) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.EntryKind(name, kind);
  }
  Error InThisFolder(const std::string& name, bool* here) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.InThisFolder(name, here);
  }
  Error CurrentFolder(std::string* path) override { return files_.CurrentFolder(path); }
  Error ProbeCreate() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.ProbeCreate();
  }
  bool FlushesAlongside() const override { return true; }

 private:
  class OneAtATime final : public File {
   public:
    OneAtATime(FlushesOnThreads& owner, std::string name, std::unique_ptr<File> file)
        : owner_(owner), name_(std::move(name)), file_(std::move(file)) {}
    Error Status(FileStatus* status) override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      return file_->Status(status);
    }
    Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                 std::size_t* done) override {
      std::unique_lock<std::mutex> wait(owner_.mutex_);
      if (name_ == "PWEEK-04" && owner_.week3_written_ && !owner_.waited_) {
        owner_.waited_ = true;
        owner_.week3_closed_.wait_for(wait, std::chrono::seconds(10), [&] { return owner_.closed_; });
        // Its thread has only to hand back what became of it, and the
        // threads of the weeks before to end theirs.
        wait.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wait.lock();
      }
      return file_->ReadAt(offset, buffer, length, done);
    }
    Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                  std::size_t* done) override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      if (name_ == "PWEEK-03") owner_.week3_written_ = true;
      return file_->WriteAt(offset, buffer, length, done);
    }
    Error Flush() override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      const Error error = file_->Flush();
      flush_failed_ = error != 0;
      return error;
    }
    Error Close() override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      const Error error = file_->Close();
      if (name_ == "PWEEK-03" && flush_failed_) {
        owner_.closed_ = true;
        owner_.week3_closed_.notify_all();
      }
      return error;
    }

   private:
    FlushesOnThreads& owner_;
    std::string name_;
    std::unique_ptr<File> file_;
    bool flush_failed_ = false;
  };

  testing::FakeFileSystem& files_;
  std::mutex mutex_;
  std::condition_variable week3_closed_;
  bool week3_written_ = false;  // by the pass: the checks before it only read
  bool closed_ = false;         // PWEEK-03, after its flush failed
  bool waited_ = false;         // the first read of PWEEK-04 since has waited for it
};

TEST_F(ConversionTest, AFlushFoundFailedBetweenWeeksStopsThePassThere) {
  // Weeks of a buffer's records or more have their flushes on threads.
  std::string records[WEEK_COUNT + 1];
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    for (std::size_t i = 0; i < kRecordsPerBuffer; ++i) records[week] += Record("1500", week);
    files_.AddFile(WeekFileName(week), records[week]);
  }
  files_.FailOn(Op::kFlush, "PWEEK-03", EIO);
  FlushesOnThreads threaded(files_);
  std::istringstream in("y\nw\ny\n");
  Console console(in, out_, false);
  ScriptedInterrupts none;
  EXPECT_EQ(RunConversion(console, err_, threaded, none, [] { return kRunTime; }).ending,
            Ending::kFileFault);
  EXPECT_EQ(err_.str().rfind("zentharo: PWEEK-03: cannot flush to disk: Input/output error\n", 0), 0u)
      << err_.str();
  EXPECT_EQ(files_.open_files(), 0);
  // The week after it was being written when the pass learnt of it; none
  // after that one is touched.
  for (int week = 5; week <= WEEK_COUNT; ++week) {
    EXPECT_TRUE(files_.Contents(WeekFileName(week)) == records[week]) << WeekFileName(week);
  }
  std::unique_ptr<JournalReader> journal;
  JournalDamage problem;
  ASSERT_EQ(OpenJournal(files_, &journal, &problem), JournalReader::Opening::kRead)
      << DamageWords(problem);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_EQ(journal->contents().marked[week], week <= 2) << WeekFileName(week);
  }
}

TEST_F(ConversionTest, AnInterruptBeforeTheFirstWeekChangesNothing) {
  // A termination signal while the journal is being written.
  ScriptedInterrupts interrupts;
  files_.BeforeCall(Op::kCreate, ".zentharo-journal.new", Moment::kFirst,
                    [&] { interrupts.Raise(SIGTERM); });
  const RunOutcome outcome = Run("y\nw\ny\n", interrupts);
  EXPECT_EQ(ExitStatus(outcome), 128 + SIGTERM);
  EXPECT_EQ(err_.str(), "zentharo: interrupted; no week file was changed.\n");
  ExpectConvertedThrough(0);
  EXPECT_FALSE(files_.Has(".zentharo-journal"));
}

// A signal once the last week is being written or flushed stops nothing:
// it is answered on standard error, piped or not, the set is converted
// whole, and the run ends as a conversion does.
TEST_F(ConversionTest, ALateInterruptIsAnsweredAndStopsNothing) {
  const struct {
    const char* what;
    Op op;
  } cases[] = {{"during the last week's write", Op::kWrite}, {"during its flush", Op::kFlush}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFiles();
    ScriptedInterrupts interrupts;
    files_.BeforeCall(c.op, "PWEEK-17", Moment::kFirst, [&] {
      interrupts.Raise(SIGINT);
      interrupts.Raise(SIGINT);
    });
    const RunOutcome outcome = Run("y\nw\ny\n", interrupts);
    EXPECT_EQ(outcome.ending, Ending::kCompleted);
    EXPECT_EQ(err_.str(), "zentharo: interrupted, but PWEEK-17 is the last week file to write: "
                          "nothing is left to stop; the run ends once it is on disk...\n");
    EXPECT_TRUE(out_.str().ends_with("\nTime changes completed.\n")) << out_.str();
    ExpectConvertedThrough(WEEK_COUNT);
  }
}

// The screen as a terminal leaves it: a carriage return goes back to the
// start of the line, and "\x1b[K" erases the line from there on.
std::string Screen(const std::string& shown) {
  std::string screen;
  std::size_t line = 0;   // where the current line starts in `screen`
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 3, "\x1b[K") == 0) {
      screen.erase(cursor);
      i += 2;
    } else if (shown[i] == '\r') {
      cursor = line;
    } else {
      if (cursor < screen.size()) {
        screen[cursor] = shown[i];
      } else {
        screen.push_back(shown[i]);
      }
      ++cursor;
      if (shown[i] == '\n') line = cursor;
    }
  }
  return screen;
}

// A week of several buffers at a terminal whose clock moves a fifth of a
// second each time it is read: its progress is shown while it is written,
// the screen ends as the piped transcript, and a Ctrl-C is answered at
// once. In a pipe the transcript has nothing of it.
TEST_F(ConversionTest, ALongWeekShowsItsProgressOnlyAtATerminalAndCtrlCIsAnsweredAtOnce) {
  std::string long_week;
  for (std::size_t record = 0; record < 4 * kRecordsPerBuffer; ++record) long_week += Record("1500", 1);
  for (const bool interrupted : {false, true}) {
    std::string transcript[2], errors[2];
    for (const bool at_terminal : {false, true}) {
      SCOPED_TRACE(std::string(interrupted ? "Ctrl-C, " : "") + (at_terminal ? "terminal" : "pipe"));
      ResetFiles();
      files_.AddFile("PWEEK-05", long_week);
      ScriptedInterrupts interrupts;
      // During the second buffer of week 5.
      if (interrupted) {
        files_.BeforeCall(Op::kWrite, "PWEEK-05", Moment::kOnceWritten,
                          [&] { interrupts.Raise(SIGINT); });
      }
      std::int64_t now = 0;
      std::istringstream in("y\nw\ny\n");
      Console console(in, out_, at_terminal, [&] { return now += 200'000'000; });
      const RunOutcome outcome =
          RunConversion(console, err_, files_, interrupts, [] { return kRunTime; });
      EXPECT_EQ(outcome.ending, interrupted ? Ending::kInterrupted : Ending::kCompleted);
      transcript[at_terminal] = out_.str();
      errors[at_terminal] = err_.str();
      EXPECT_EQ(files_.Contents("PWEEK-06"), interrupted ? Original(6) : Western(6));
    }
    SCOPED_TRACE(interrupted ? "Ctrl-C" : "no Ctrl-C");
    EXPECT_EQ(transcript[0].find('\r'), std::string::npos);
    const std::string& shown = transcript[1];
    // The week's size, as its first progress line gives it; a whole run
    // shows all of it walked before the week's line.
    const std::size_t first = shown.find("\rPWEEK-05  ");
    ASSERT_NE(first, std::string::npos) << shown;
    const std::size_t of = shown.find(" of ", first), end_of_line = shown.find("\x1b[K", first);
    ASSERT_LT(of, end_of_line);
    const std::string size = shown.substr(of + 4, end_of_line - of - 4);
    if (!interrupted) {
      EXPECT_NE(shown.find("\rPWEEK-05  " + size + " of " + size + "\x1b[K"), std::string::npos)
          << shown;
    }
    EXPECT_EQ(shown.find("\rPWEEK-04"), std::string::npos) << "a short week shows no progress";
    // Every progress line is redrawn in place or erased before the next text.
    for (std::size_t at = shown.find("\rPWEEK-"); at != std::string::npos;
         at = shown.find("\rPWEEK-", at + 1)) {
      const std::size_t end = shown.find("\x1b[K", at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_TRUE(shown.compare(end + 3, 4, "\r\x1b[K") == 0 ||
                  shown.compare(end + 3, 7, "\rPWEEK-") == 0)
          << shown.substr(at, 60);
    }
    EXPECT_EQ(Screen(shown), "\x1b[H\x1b[2J" + transcript[0]);
    const std::string stop =
        "zentharo: interrupted; PWEEK-01 to PWEEK-05 are converted; PWEEK-06 to PWEEK-17 are "
        "unchanged.\n" + std::string(kHowToGoOn);
    EXPECT_EQ(errors[0], interrupted ? stop : "");
    EXPECT_EQ(errors[1], interrupted ? "zentharo: stopping once PWEEK-05 is on disk...\n" + stop : "");
  }
}

// The output fails after the first `taken` bytes of the transcript, as a
// disk that fills up or a reader that goes away would make it. Before the
// zone is confirmed that stops the run with no file opened for writing;
// once the conversion has begun, the whole set is converted. Either way the
// end of the run reports the failure.
TEST_F(ConversionTest, ALostTranscriptStopsTheRunOnlyBeforeTheConversion) {
  const std::string up_to_zone =
      testing::kBanner + testing::CheckedNames(WEEK_COUNT) + testing::kZonePrompt;
  const std::string up_to_confirmation = testing::UpToConfirmation("WESTERN");
  const struct {
    const char* what;
    std::size_t taken;
    int converted;
  } cases[] = {
      {"at the banner", 0, 0},
      {"at the go-ahead prompt", testing::kBanner.size() - 1, 0},
      {"at the zone prompt", up_to_zone.size() - 1, 0},
      {"at the confirmation prompt", up_to_confirmation.size() - 1, 0},
      {"after the confirmation", up_to_confirmation.size(), WEEK_COUNT},
      {"after the first week's line", up_to_confirmation.size() + WeekLine(1).size(), WEEK_COUNT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFiles();
    testing::FailingOutput output(c.taken, EPIPE);
    std::ostream out(&output);
    std::istringstream in("y\nw\ny\n");
    Console console(in, out, false);
    ScriptedInterrupts none;
    const RunOutcome outcome = RunConversion(console, err_, files_, none, [] { return kRunTime; });
    EXPECT_EQ(files_.Has(".zentharo-journal"), c.converted != 0);
    ExpectConvertedThrough(c.converted);
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(ReportStreamFaults(console, err_, outcome).ending, Ending::kOutputFailed);
    EXPECT_EQ(err_.str(), "zentharo: write error: Broken pipe\n");
  }
}

// The disk fills once every week is written, before the journal records
// that the conversion ended: the run says the fault, and that every week
// is converted, not that there is more to finish; the next run finds the
// set converted, and asks before converting it again.
TEST_F(ConversionTest, EveryWeekWrittenButTheEndNotRecordedIsSaidConverted) {
  // Every write of the journal fails from then on: a full disk. The
  // journal was made under its temporary name, which its handle keeps.
  std::function<void()> full = [&] {
    files_.FailOn(Op::kWrite, journal_format::kJournalTempName, ENOSPC);
    files_.BeforeCall(Op::kWrite, journal_format::kJournalTempName, Moment::kFirst, full);
  };
  files_.BeforeCall(Op::kFlush, "PWEEK-17", Moment::kFirst, full);
  EXPECT_EQ(Run("y\nw\ny\n").ending, Ending::kFileFault);
  EXPECT_EQ(err_.str(),
            "zentharo: .zentharo-journal: cannot write: No space left on device\n"
            "zentharo: PWEEK-01 to PWEEK-17 are converted.\n"
            "zentharo: every week file is converted; only the journal's record of the end was "
            "not written, which the next run does not need.\n") << out_.str();
  ExpectConvertedThrough(WEEK_COUNT);
  out_.str("");
  err_.str("");
  EXPECT_EQ(Run("y\nn\n").ending, Ending::kAlreadyConverted);
  EXPECT_NE(out_.str().find("Convert them again anyway? (y/N): "), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("did not finish"), std::string::npos) << out_.str();
  ExpectConvertedThrough(WEEK_COUNT);
}

}  // namespace
}  // namespace zentharo

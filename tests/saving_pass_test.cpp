// The first reading of the weeks, their hours saved into a new journal, on
// several threads: the same journal, byte for byte, as one thread makes,
// and any fault told as one thread tells it.
#include <gtest/gtest.h>

#include <errno.h>

#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "dialogue/conversion_phase.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "core/week_files.h"
#include "journal/format.h"
#include "weekset/saving_pass.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;
using testing::Record;
using Op = FakeFileSystem::Op;
using Moment = FakeFileSystem::Moment;

// Weeks of several records, of different lengths.
std::string Week(int week) {
  std::string bytes;
  for (int i = 0; i < 3 + week % 4; ++i) bytes += Record(i % 2 ? "0020" : "1500", week * 10 + i);
  return bytes;
}

struct Outcome {
  Ending ending;
  std::string out, err;
  FakeFileSystem files;
};

// A conversion to Western time of the weeks above, with `faults` set, its
// hours read on one thread or on several.
Outcome Convert(bool together, const std::function<void(FakeFileSystem&)>& faults) {
  Outcome run{Ending::kDeclined, "", "", {}};
  for (int week = 1; week <= WEEK_COUNT; ++week) run.files.AddFile(WeekFileName(week), Week(week));
  run.files.ReadOneAtATime(!together);
  faults(run.files);
  std::istringstream in("y\nw\ny\n");
  std::ostringstream out, err;
  Console console(in, out, false);
  testing::ScriptedInterrupts interrupts;
  run.ending = RunConversion(console, err, run.files, interrupts, [] { return 1798021920; }).ending;
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(SavingPassTest, TheWeeksAreReadOnSeveralThreadsIntoTheSameJournal) {
  std::mutex mutex;
  std::set<std::thread::id> readers;
  const Outcome together = Convert(true, [&](FakeFileSystem& files) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files.BeforeCall(Op::kRead, WeekFileName(week), Moment::kFirst, [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        readers.insert(std::this_thread::get_id());
      });
    }
  });
  EXPECT_EQ(readers.size(), static_cast<std::size_t>(kSavingThreads));
  const Outcome alone = Convert(false, [](FakeFileSystem&) {});
  ASSERT_EQ(together.ending, Ending::kCompleted) << together.err;
  EXPECT_EQ(together.out, alone.out);
  EXPECT_TRUE(together.files.Contents(journal_format::kJournalName) ==
              alone.files.Contents(journal_format::kJournalName));
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_TRUE(together.files.Contents(WeekFileName(week)) ==
                alone.files.Contents(WeekFileName(week)))
        << week;
  }
}

// Whatever fault the threads meet, and on which of them, the run tells the
// same as with one thread, and leaves the same folder.
TEST(SavingPassTest, FaultsOfTheThreadsAreToldAsOneThreadTellsThem) {
  const char* const journal = journal_format::kJournalTempName;
  const struct {
    const char* label;
    std::function<void(FakeFileSystem&)> faults;
  } cases[] = {
      {"two weeks unreadable, on two threads",
       [](FakeFileSystem& f) {
         f.FailOn(Op::kRead, "PWEEK-09", EIO);
         f.FailOn(Op::kRead, "PWEEK-04", EIO);
       }},
      {"two weeks unreadable, on one thread",
       [](FakeFileSystem& f) {
         f.FailOn(Op::kRead, "PWEEK-16", EIO);
         f.FailOn(Op::kRead, "PWEEK-13", EACCES);
       }},
      {"the last week unreadable", [](FakeFileSystem& f) { f.FailOn(Op::kRead, "PWEEK-17", EIO); }},
      {"the journal full", [&](FakeFileSystem& f) { f.FailOn(Op::kWrite, journal, ENOSPC, Moment::kOnceWritten); }},
      {"a week emptied once read",
       [](FakeFileSystem& f) {
         f.BeforeCall(Op::kRead, "PWEEK-11", Moment::kFirst, [&f] { f.AddFile("PWEEK-11", ""); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome together = Convert(true, c.faults);
    const Outcome alone = Convert(false, c.faults);
    EXPECT_EQ(together.ending, Ending::kFileFault);
    EXPECT_EQ(together.ending, alone.ending);
    EXPECT_EQ(together.out, alone.out);
    EXPECT_EQ(together.err, alone.err);
    EXPECT_EQ(together.files.Names(), alone.files.Names());
    EXPECT_EQ(together.files.open_files(), 0);
  }
}

}  // namespace
}  // namespace zentharo

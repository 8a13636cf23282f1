// Each week file is opened once, at the last checks, and held to its last
// write: another program that swaps a week for a link to another folder's
// file, puts another file under its name, or writes other content into it,
// at any moment between that opening and the week's first write, finds
// nothing of its own written, by a conversion or an undo.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "dialogue/conversion_phase.h"
#include "dialogue/undo_phase.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;
using testing::Record;
using Op = FakeFileSystem::Op;

constexpr char kWeek[] = "PWEEK-05";
constexpr char kOutside[] = "../elsewhere/PWEEK-05";  // a file of another folder

std::string Original(int week) { return Record("1500", week) + Record("0020", -week); }
std::string Western(int week) { return Record("1200", week) + Record("2120", -week); }
// What another program brings: next week's records, in Eastern time.
std::string Delivery() { return Record("1500", 40) + Record("0020", 41); }

RunOutcome Convert(FakeFileSystem& files) {
  std::istringstream in("y\nw\ny\n");
  std::ostringstream out, err;
  Console console(in, out, false);
  testing::ScriptedInterrupts interrupts;
  return RunConversion(console, err, files, interrupts, [] { return 0; });
}

RunOutcome Undo(FakeFileSystem& files) {
  std::istringstream in("y\n");
  std::ostringstream out, err;
  Console console(in, out, false);
  testing::ScriptedInterrupts interrupts;
  return RunUndo(console, err, files, interrupts);
}

// The numbers (from 1, as FakeFileSystem::calls counts them) of the last
// opening of PWEEK-05 for update before its first write, and of that write.
std::pair<std::size_t, std::size_t> HoldAndFirstWrite(const FakeFileSystem& files) {
  const auto& calls = files.calls();
  std::size_t hold = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == std::make_pair(Op::kWrite, std::string(kWeek))) return {hold, i + 1};
    if (calls[i] == std::make_pair(Op::kOpenUpdate, std::string(kWeek))) hold = i + 1;
  }
  return {hold, 0};
}

TEST(HeldWeeksTest, AWeekSwappedAfterItsOpeningIsNeverWrittenThroughItsName) {
  const struct {
    const char* label;
    std::function<void(FakeFileSystem&)> swap;
    // What the folder and the outside file must then hold.
    std::string week, outside;
  } swaps[] = {
      {"a link to another folder's file",
       [](FakeFileSystem& f) {
         f.RemoveName(kWeek);
         f.AddSymlink(kWeek, kOutside);
       },
       "", Delivery()},
      {"another file under its name",
       [](FakeFileSystem& f) {
         f.RemoveName(kWeek);
         f.AddFile(kWeek, Delivery());
       },
       Delivery(), Delivery()},
      {"other content written into it", [](FakeFileSystem& f) { f.AddFile(kWeek, Delivery()); },
       Delivery(), Delivery()},
  };
  for (const bool undo : {false, true}) {
    // The set as the run begins, and that run without any swap.
    FakeFileSystem start;
    for (int week = 1; week <= WEEK_COUNT; ++week) start.AddFile(WeekFileName(week), Original(week));
    start.AddFile(kOutside, Delivery());
    if (undo) {
      ASSERT_EQ(Convert(start).ending, Ending::kCompleted);
    }
    // A copy shares no file with `start`.
    const auto copy = [&] { return start.AfterCrash(FakeFileSystem::Survivors::kAll); };
    FakeFileSystem dry = copy();
    const std::size_t before = dry.calls().size();
    ASSERT_EQ(undo ? Undo(dry).ending : Convert(dry).ending,
              undo ? Ending::kRestored : Ending::kCompleted);
    const auto [hold, write] = HoldAndFirstWrite(dry);
    ASSERT_GT(hold, before);
    ASSERT_GT(write, hold + 1);
    for (const auto& swap : swaps) {
      for (std::size_t moment = hold + 1; moment < write; ++moment) {
        SCOPED_TRACE(std::string(undo ? "undo, " : "conversion, ") + swap.label + ", before call " +
                     std::to_string(moment - before) + " of the run");
        FakeFileSystem files = copy();
        files.BeforeCallNumber(moment, [&] { swap.swap(files); });
        const RunOutcome outcome = undo ? Undo(files) : Convert(files);
        // Refused by the last checks, which it met; stopped at the week; or,
        // where the walk finds the records are not the journal's, left as
        // they are while the other weeks are done.
        const bool refused = outcome.ending == Ending::kWeekFileUnusable;
        const bool stopped = outcome.ending == Ending::kFileFault;
        EXPECT_TRUE(refused || stopped || outcome.ending == Ending::kRecordsLeft);
        EXPECT_EQ(files.Contents(kOutside), swap.outside);
        if (!swap.week.empty()) {
          EXPECT_EQ(files.Contents(kWeek), swap.week);
        }
        for (int week = 1; week <= WEEK_COUNT; ++week) {
          if (week == 5) continue;
          const bool done = !refused && (!stopped || week < 5);
          EXPECT_EQ(files.Contents(WeekFileName(week)),
                    done != undo ? Western(week) : Original(week))
              << WeekFileName(week);
        }
        EXPECT_EQ(files.open_files(), 0);
      }
    }
  }
}

}  // namespace
}  // namespace zentharo

// Power cuts at every step of a run. The fake folder is stopped after each
// change it is asked to make, and what a crash then leaves on disk (the
// flushed state plus none, all, every other, or all but the last of the
// unflushed writes of each file, or those of the journal alone) is handed
// to the next run. Whatever the moment, every record must then be exactly
// as it was or exactly converted once, the next run must say which, week
// by week, without writing, and finishing or undoing must give the whole
// converted or the whole original set.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "dialogue/conversion_phase.h"
#include "dialogue/undo_phase.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "weekset/week_walk.h"
#include "core/text_rules.h"
#include "dialogue/line_breaking.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;
using testing::Record;

std::string Original(int week) {
  return Record("1500", week) + Record("0020", -week) + Record("TBA ", week) + "\x1a";
}
std::string Western(int week) {
  return Record("1200", week) + Record("2120", -week) + Record("TBA ", week) + "\x1a";
}

struct Transcript {
  Ending ending;
  std::string out, err;
};

// How many records' hours the runs save to the journal at once: every
// week's at the start, or a week at a time, as for large week files.

Transcript Convert(FakeFileSystem& files, const std::string& answers) {
  std::istringstream in(answers);
  std::ostringstream out, err;
  Console console(in, out, false);
  testing::ScriptedInterrupts interrupts;
  const RunOutcome outcome =
      RunConversion(console, err, files, interrupts, [] { return 0; });
  return {outcome.ending, out.str(), err.str()};
}

Transcript Undo(FakeFileSystem& files) {
  std::istringstream in("y\n");
  std::ostringstream out, err;
  Console console(in, out, false);
  testing::ScriptedInterrupts interrupts;
  const RunOutcome outcome = RunUndo(console, err, files, interrupts);
  return {outcome.ending, out.str(), err.str()};
}

// How many weeks, counted from the first, are converted; -1 when the set
// is not wholly made of converted weeks followed by original ones.
int ConvertedWeeks(const FakeFileSystem& files) {
  int converted = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string& bytes = files.Contents(WeekFileName(week));
    if (bytes == Western(week) && converted == week - 1) {
      ++converted;
    } else if (bytes != Original(week)) {
      return -1;
    }
  }
  return converted;
}

// The state of the set as the files hold it, record by record, in the
// words of the program: "PWEEK-01 to PWEEK-04 are converted; PWEEK-05 is
// partly converted (1 record converted, 1 not); ...". Empty when a record
// is neither original nor converted once; *any and *all tell whether any
// or every time is converted.
std::string StateFromTheFiles(const FakeFileSystem& files, bool* any, bool* all) {
  std::string words[WEEK_COUNT + 1];
  *any = false;
  *all = true;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string& bytes = files.Contents(WeekFileName(week));
    const std::string original = Original(week), western = Western(week);
    if (bytes.size() != original.size() || bytes.back() != original.back()) return "";
    int converted = 0, timed = 0;
    for (std::size_t at = 0; at + RECORD_LENGTH <= bytes.size(); at += RECORD_LENGTH) {
      const std::string record = bytes.substr(at, RECORD_LENGTH);
      const std::string before = original.substr(at, RECORD_LENGTH);
      const std::string after = western.substr(at, RECORD_LENGTH);
      if (before == after) {
        if (record != before) return "";
        continue;
      }
      ++timed;
      if (record == after) {
        ++converted;
      } else if (record != before) {
        return "";
      }
    }
    *any = *any || converted > 0;
    *all = *all && converted == timed;
    words[week] = converted == 0       ? "unchanged"
                  : converted == timed ? "converted"
                                       : "partly converted (" + std::to_string(converted) +
                                             (converted == 1 ? " record" : " records") +
                                             " converted, " + std::to_string(timed - converted) +
                                             " not)";
  }
  std::string line;
  for (int first = 1; first <= WEEK_COUNT;) {
    int last = first;
    const bool alone = words[first].starts_with("partly");
    while (!alone && last < WEEK_COUNT && words[last + 1] == words[first]) ++last;
    if (!line.empty()) line += "; ";
    line += WeekFileName(first) +
            (first == last       ? " is "
             : last == first + 1 ? " and " + WeekFileName(last) + " are "
                                 : " to " + WeekFileName(last) + " are ") +
            words[first];
    first = last + 1;
  }
  return line + ".";
}

// Recovers the folder a crash left, and checks what every run then says and does.
void ExpectRecovery(const FakeFileSystem& crashed) {
  // A first run reads where every record stands, says so, and is declined
  // at whatever it asks next, writing nothing.
  FakeFileSystem files = crashed.AfterCrash(FakeFileSystem::Survivors::kAll);
  bool any = false, all = false;
  const std::string state = StateFromTheFiles(files, &any, &all);
  ASSERT_NE(state, "") << "a record is neither original nor converted once";
  std::vector<std::string> before;
  for (int week = 1; week <= WEEK_COUNT; ++week) before.push_back(files.Contents(WeekFileName(week)));
  const Transcript look = Convert(files, "y\nn\n");
  if (look.ending == Ending::kUndoUnfinished) {
    // An undo cut short: only the next undo may write, and it brings back
    // every Eastern time.
    EXPECT_EQ(look.err, "zentharo: an undo did not finish; run 'zentharo --undo' to finish it.\n");
    const Transcript undo = Undo(files);
    EXPECT_EQ(undo.ending, Ending::kRestored) << undo.err;
    EXPECT_EQ(ConvertedWeeks(files), 0) << undo.out << undo.err;
    return;
  }
  EXPECT_EQ(look.err, "");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    EXPECT_TRUE(files.Contents(WeekFileName(week)) == before[static_cast<std::size_t>(week - 1)])
        << "the first run wrote " << WeekFileName(week);
  }
  if (all) {
    EXPECT_NE(look.out.find("These week files were converted to WESTERN"), std::string::npos);
  } else if (any) {
    EXPECT_NE(look.out.find("did not finish.\n" + BreakIntoLines(state) + "\n"), std::string::npos)
        << look.out << "\nexpected " << state;
  } else {
    EXPECT_EQ(look.out.find("did not finish"), std::string::npos);
    EXPECT_NE(look.out.find("Invalid input..."), std::string::npos);
  }

  FakeFileSystem finishing = files.AfterCrash(FakeFileSystem::Survivors::kAll);
  const char* answers = all ? "y\nn\n" : any ? "y\ny\n" : "y\nw\ny\n";
  const Transcript finish = Convert(finishing, answers);
  EXPECT_EQ(finish.err, "");
  EXPECT_EQ(ConvertedWeeks(finishing), WEEK_COUNT) << finish.out;

  FakeFileSystem undoing = files.AfterCrash(FakeFileSystem::Survivors::kAll);
  const Transcript undo = Undo(undoing);
  // With nothing converted, an undo that had begun is finished by removing
  // its journal; any other journal there describes nothing to undo.
  if (any) {
    EXPECT_EQ(undo.ending, Ending::kRestored) << undo.err;
  } else {
    EXPECT_TRUE(undo.ending == Ending::kRestored || undo.ending == Ending::kNothingToUndo) << undo.err;
  }
  EXPECT_EQ(ConvertedWeeks(undoing), 0) << undo.out << undo.err;
  // Only a journal that described nothing converted may stay.
  const bool kept = undo.ending == Ending::kNothingToUndo && files.Has(".zentharo-journal");
  EXPECT_EQ(undoing.Names().size(), std::size_t{WEEK_COUNT} + kept);
}

// Recovers the folder a crash left after one byte outside the hours of a
// record that reads as converted was edited, as a user mends a record:
// each crash moment edits another record among them and another byte of
// it, so that the sweep edits every byte outside the hours. The edited
// record must be left as it is by every run and named, and every other
// record must end exactly converted by a finish, or exactly as it was by
// an undo.
void ExpectRecoveryAfterAnEdit(const FakeFileSystem& crashed) {
  static int turn = 0;
  FakeFileSystem files = crashed.AfterCrash(FakeFileSystem::Survivors::kAll);
  std::vector<std::pair<int, std::size_t>> converted;  // week, and record from 0
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string& bytes = files.Contents(WeekFileName(week));
    const std::string original = Original(week), western = Western(week);
    for (std::size_t at = 0; at + RECORD_LENGTH <= bytes.size() && at + RECORD_LENGTH <= original.size();
         at += RECORD_LENGTH) {
      if (original.compare(at, RECORD_LENGTH, western, at, RECORD_LENGTH) != 0 &&
          bytes.compare(at, RECORD_LENGTH, western, at, RECORD_LENGTH) == 0) {
        converted.emplace_back(week, at / RECORD_LENGTH);
      }
    }
  }
  if (converted.empty()) return;  // no record to edit: the plain sweep covers this moment
  const int pick = turn++;
  // Plain names, not a structured binding: the lambdas below capture them.
  const int week = converted[static_cast<std::size_t>(pick) % converted.size()].first;
  const std::size_t index = converted[static_cast<std::size_t>(pick) % converted.size()].second;
  std::size_t byte = static_cast<std::size_t>(pick) % (RECORD_LENGTH - HOUR_LENGTH);
  if (byte >= TIME_FIELD_OFFSET) byte += HOUR_LENGTH;
  const std::string name = WeekFileName(week);
  std::string bytes = files.Contents(name);
  bytes[index * RECORD_LENGTH + byte] ^= 0x20;
  files.AddFile(name, bytes);
  const std::string edited = bytes.substr(index * RECORD_LENGTH, RECORD_LENGTH);
  const std::size_t number = index + 1;
  SCOPED_TRACE(name + " record " + std::to_string(number) + " byte " + std::to_string(byte) + " edited");
  const std::string note = "Note: 1 record changed since the conversion is left as it is (record " +
                           std::to_string(number) + ").";

  // Every week as `form` gives it, but for the edited record.
  auto expect_all = [&](const FakeFileSystem& now, std::string (*form)(int), const Transcript& run) {
    for (int w = 1; w <= WEEK_COUNT; ++w) {
      std::string want = form(w);
      if (w == week) want.replace(index * RECORD_LENGTH, RECORD_LENGTH, edited);
      EXPECT_TRUE(now.Contents(WeekFileName(w)) == want)
          << WeekFileName(w) << " is not as expected\n" << run.out << run.err;
    }
  };
  // The edited record is named: under its week's line, or, when an undo
  // has nothing more to bring back, by the count that --status lists.
  auto expect_named = [&](const Transcript& run, const char* done) {
    const std::string line = "\nWeek # " + std::to_string(week) + "  " + done + "\n";
    const std::size_t at = run.out.find(line);
    const std::string notes = at == std::string::npos ? "" : run.out.substr(at, run.out.find("\n\n", at + 1) - at);
    const bool under_its_line = notes.find(note) != std::string::npos;
    const bool counted = run.err.find("but for 1 record changed since the conversion") != std::string::npos;
    EXPECT_TRUE(under_its_line || counted) << "the edited record is not named\n" << run.out << run.err;
  };

  const Transcript look = Convert(files, "y\nn\n");
  for (int w = 1; w <= WEEK_COUNT; ++w) {
    const std::string& now = files.Contents(WeekFileName(w));
    const std::string& was = w == week ? bytes : crashed.Contents(WeekFileName(w));
    EXPECT_TRUE(now == was) << "the first run wrote " << WeekFileName(w) << "\n" << look.out;
  }
  if (look.ending != Ending::kUndoUnfinished) {
    // Answered as the program asks: to finish, to convert again, or, for a
    // set it takes for new, as on a first run.
    FakeFileSystem finishing = files.AfterCrash(FakeFileSystem::Survivors::kAll);
    const bool finish = look.out.find("Finish the conversion") != std::string::npos;
    const bool again = look.out.find("Convert them again anyway?") != std::string::npos;
    const Transcript done = Convert(finishing, finish ? "y\ny\n" : again ? "y\nn\n" : "y\nw\ny\n");
    expect_all(finishing, Western, done);
    if (done.out.find("\nWeek # " + std::to_string(week) + "  changed\n") != std::string::npos) {
      expect_named(done, "changed");
    }
  }
  FakeFileSystem undoing = files.AfterCrash(FakeFileSystem::Survivors::kAll);
  const Transcript undo = Undo(undoing);
  expect_all(undoing, Original, undo);
  expect_named(undo, "restored");
  EXPECT_TRUE(undoing.Has(".zentharo-journal")) << "the journal that holds its Eastern time is gone";
}

// After a crash during an undo of a finished conversion: once any record
// is back at Eastern while others are still converted, the undo's mark is
// on disk, since it is flushed before the undo's first write, and a plain
// run refuses to take the set for a conversion to finish.
void ExpectRecoveryOfAnUndo(const FakeFileSystem& crashed) {
  FakeFileSystem files = crashed.AfterCrash(FakeFileSystem::Survivors::kAll);
  bool any = false, all = false;
  ASSERT_NE(StateFromTheFiles(files, &any, &all), "");
  if (any && !all) {
    const Transcript look = Convert(files, "y\ny\n");
    EXPECT_EQ(look.ending, Ending::kUndoUnfinished) << look.out << look.err;
  }
  ExpectRecovery(crashed);
}

// Runs `action` on a fresh set once to count its changes, then again with a
// crash after each number of them, under each choice of survivors.
void SweepCrashesOnce(const std::function<void(FakeFileSystem&)>& prepare,
                      const std::function<void(FakeFileSystem&)>& action,
                      const std::function<void(const FakeFileSystem&)>& recover) {
  auto fresh = [&] {
    FakeFileSystem files;
    for (int week = 1; week <= WEEK_COUNT; ++week) files.AddFile(WeekFileName(week), Original(week));
    prepare(files);
    // Short transfers, so that records and marks are written in pieces.
    files.LimitTransfers(20);
    return files;
  };
  FakeFileSystem counting = fresh();
  const int start = counting.changes();
  action(counting);
  const int changes = counting.changes() - start;
  ASSERT_GT(changes, 50) << "the action wrote too little for the sweep to mean much";

  for (int after = 0; after <= changes; ++after) {
    for (const auto survivors : {FakeFileSystem::Survivors::kNone, FakeFileSystem::Survivors::kAll,
                                 FakeFileSystem::Survivors::kEveryOther,
                                 FakeFileSystem::Survivors::kAllButLast,
                                 FakeFileSystem::Survivors::kOwnFilesFirst}) {
      SCOPED_TRACE("crash after change " + std::to_string(after) + " of " +
                   std::to_string(changes) + ", survivors " +
                   std::to_string(static_cast<int>(survivors)));
      FakeFileSystem files = fresh();
      files.CrashAfter(after);
      action(files);
      recover(files.AfterCrash(survivors));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The sweep. A conversion saves every week's hours before it writes any
// week, whatever its runs would save a week at a time for a journal of an
// earlier version, so one sweep covers both.
void SweepCrashes(const std::function<void(FakeFileSystem&)>& prepare,
                  const std::function<void(FakeFileSystem&)>& action,
                  const std::function<void(const FakeFileSystem&)>& recover = ExpectRecovery) {
  SweepCrashesOnce(prepare, action, recover);
}

TEST(Crash, DuringAConversion) {
  SweepCrashes([](FakeFileSystem&) {},
               [](FakeFileSystem& files) { Convert(files, "y\nw\ny\n"); });
}

TEST(Crash, DuringTheFinishingOfAConversion) {
  // A first run stopped by a full disk in the middle of week 9.
  SweepCrashes(
      [](FakeFileSystem& files) {
        files.LimitTransfers(RECORD_LENGTH);
        files.FailOn(FakeFileSystem::Op::kWrite, "PWEEK-09", ENOSPC,
                     FakeFileSystem::Moment::kOnceWritten);
        Convert(files, "y\nw\ny\n");
      },
      [](FakeFileSystem& files) { Convert(files, "y\ny\n"); });
}

TEST(Crash, DuringAConversionThenARecordEditedOutsideItsHours) {
  SweepCrashes([](FakeFileSystem&) {},
               [](FakeFileSystem& files) { Convert(files, "y\nw\ny\n"); },
               ExpectRecoveryAfterAnEdit);
}

TEST(Crash, DuringAnUndo) {
  SweepCrashes([](FakeFileSystem& files) { Convert(files, "y\nw\ny\n"); },
               [](FakeFileSystem& files) { Undo(files); }, ExpectRecoveryOfAnUndo);
}

}  // namespace
}  // namespace zentharo

// A later run meets the journal of an earlier one: it finishes a conversion
// cut short, will not convert a converted set again unasked, refuses a
// journal it cannot trust, and --undo brings back the Eastern times.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "dialogue/conversion_phase.h"
#include "dialogue/journal_dialogue.h"
#include "dialogue/status_report.h"
#include "dialogue/undo_phase.h"
#include "dialogue_transcripts.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "weekset/week_walk.h"
#include "journal/format.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using Moment = testing::FakeFileSystem::Moment;
using Op = testing::FakeFileSystem::Op;
using testing::Record;
using testing::ScriptedInterrupts;
namespace jf = journal_format;

using testing::kHowToGoOn;
const std::string kUpToZone = testing::UpToPresence();
constexpr auto Lines = testing::WeekLines;

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() {
    testing::UseTimeZone("UTC");
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files_.AddFile(WeekFileName(week), Original(week));
    }
  }

  static std::string Original(int week) { return Record("1500", week) + Record("1020", -week); }
  static std::string Western(int week) { return Record("1200", week) + Record("0720", -week); }
  static std::string Central(int week) { return Record("1400", week) + Record("0920", -week); }

  // A run of the dialogue with `answers`; `interrupts` may send it signals.
  RunOutcome Convert(const std::string& answers, ScriptedInterrupts* interrupts = nullptr) {
    Clear();
    std::istringstream in(answers);
    Console console(in, out_, false);
    return RunConversion(console, err_, files_, interrupts ? *interrupts : no_signals_,
                         [] { return 1798021920; }, hours_ahead_);
  }
  RunOutcome Status() {
    Clear();
    std::istringstream in;
    Console console(in, out_, false);
    return RunStatus(console, err_, files_);
  }
  RunOutcome Undo(const std::string& answers, ScriptedInterrupts* interrupts = nullptr) {
    Clear();
    std::istringstream in(answers);
    Console console(in, out_, false);
    return RunUndo(console, err_, files_, interrupts ? *interrupts : no_signals_);
  }
  void Clear() {
    out_.str("");
    err_.str("");
  }

  // A conversion to Western time stopped by Ctrl-C while week `last` was
  // being written: weeks 1 to `last` are converted.
  void InterruptAfter(int last) {
    ScriptedInterrupts interrupts;
    files_.BeforeCall(Op::kWrite, WeekFileName(last), Moment::kJournalNamed,
                      [&] { interrupts.Raise(SIGINT); });
    ASSERT_EQ(Convert("y\nw\ny\n", &interrupts).ending, Ending::kInterrupted);
  }
  // A conversion to Western time cut short in the middle of week `week`:
  // its first record is converted, its second is not.
  void CutShortIn(int week) {
    const std::string name = WeekFileName(week);
    files_.LimitTransfers(RECORD_LENGTH);
    files_.FailOn(Op::kWrite, name, EIO, Moment::kOnceWritten);
    ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kFileFault);
    files_.LimitTransfers(0);
    ASSERT_EQ(files_.Contents(name), Record("1200", week) + Record("1020", -week));
  }

  // Each week is as `expected` gives it.
  void ExpectWeeks(const std::function<std::string(int)>& expected) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(WeekFileName(week));
      EXPECT_TRUE(files_.Contents(WeekFileName(week)) == expected(week));
    }
    EXPECT_EQ(files_.open_files(), 0);
  }

  testing::FakeFileSystem files_;
  std::ostringstream out_, err_;
  ScriptedInterrupts no_signals_;
  std::uint64_t hours_ahead_ = kAheadRecords;  // how the runs save hours
};

TEST_F(RecoveryTest, AnInterruptedConversionIsFinishedForItsZone) {
  InterruptAfter(5);
  EXPECT_EQ(Convert("y\ny\n").ending, Ending::kCompleted);
  EXPECT_EQ(out_.str(),
            kUpToZone +
                "An earlier conversion to WESTERN TIME ZONE did not finish.\n"
                "PWEEK-01 to PWEEK-05 are converted; PWEEK-06 to PWEEK-17 are unchanged.\n"
                "\nFinish the conversion to WESTERN TIME ZONE? (y/N): " +
                Lines("changed", 6, 17) + "\nTime changes completed.\n");
  EXPECT_EQ(err_.str(), "");
  ExpectWeeks(Western);
}

// A question declined writes nothing: the week cut short stays as far as
// it got, and the record says exactly how far. A yes finishes it.
TEST_F(RecoveryTest, AWeekCutShortIsShownRecordByRecordAndFinished) {
  CutShortIn(6);
  const std::string record =
      kUpToZone +
      "An earlier conversion to WESTERN TIME ZONE did not finish.\n"
      "PWEEK-01 to PWEEK-05 are converted; PWEEK-06 is partly converted (1 record\n"
      "      converted, 1 not); PWEEK-07 to PWEEK-17 are unchanged.\n"
      "\nFinish the conversion to WESTERN TIME ZONE? (y/N): ";
  const std::string cut = files_.Contents("PWEEK-06");
  for (const char* answers : {"y\nn\n", "y\n"}) {
    SCOPED_TRACE(answers);
    EXPECT_EQ(Convert(answers).ending, Ending::kDeclined);
    // The end of the input ends the prompt's line.
    EXPECT_EQ(out_.str(),
              record + (std::string(answers) == "y\n" ? "\n" : "") + testing::kNothingChanged);
    ExpectWeeks([&](int week) { return week <= 5 ? Western(week) : week == 6 ? cut : Original(week); });
    EXPECT_TRUE(files_.Has(jf::kJournalName));
  }
  EXPECT_EQ(Convert("y\ny\n").ending, Ending::kCompleted);
  EXPECT_EQ(out_.str(), record + Lines("changed", 6, 17) + "\nTime changes completed.\n");
  ExpectWeeks(Western);
}

// A crash after the journal was made, before any week was written.
TEST_F(RecoveryTest, ARunStoppedBeforeAnyWeekWasConvertedStartsAfresh) {
  // The machine stops as week 1 is first written.
  files_.BeforeCall(Op::kWrite, "PWEEK-01", Moment::kJournalNamed, [&] { files_.CrashAfter(0); });
  Convert("y\nw\ny\n");
  files_ = files_.AfterCrash(testing::FakeFileSystem::Survivors::kNone);
  ASSERT_TRUE(files_.Has(jf::kJournalName));
  EXPECT_EQ(Convert("y\nc\ny\n").ending, Ending::kCompleted);
  EXPECT_TRUE(out_.str().starts_with(
      kUpToZone + "Note: an earlier run stopped before it converted any week file.\n\n" +
      "Enter your time zone"));
  ExpectWeeks(Central);
}

TEST_F(RecoveryTest, AJournalLeftHalfWrittenIsRemoved) {
  files_.AddFile(jf::kJournalTempName, "ZNTH");
  EXPECT_EQ(Convert("y\nc\ny\n").ending, Ending::kCompleted);
  EXPECT_TRUE(out_.str().starts_with(
      kUpToZone + "Note: an earlier run stopped before it changed any week file.\n\n" +
      "Enter your time zone"));
  EXPECT_FALSE(files_.Has(jf::kJournalTempName));
  ExpectWeeks(Central);
}

// Sizes and times are only a quick first look: a week written anew with
// the same bytes, or touched, is read record by record and goes on as its
// records say. A record changed by hand is never written over.
TEST_F(RecoveryTest, WeeksWrittenAnewGoOnAsTheirRecordsSay) {
  InterruptAfter(5);
  files_.AddFile("PWEEK-04", Western(4));    // converted, written anew
  files_.AddFile("PWEEK-09", Original(9));   // not yet converted, written anew
  files_.AddFile("PWEEK-10", Record("1500", 10) + Record("1120", -10));  // an edit
  EXPECT_EQ(Convert("y\ny\n").ending, Ending::kRecordsLeft);
  EXPECT_NE(out_.str().find("PWEEK-01 to PWEEK-05 are converted; PWEEK-06 to PWEEK-09 are "
                            "unchanged;\n      PWEEK-10 holds 1 record changed since the conversion "
                            "(record 2); PWEEK-11\n      to PWEEK-17 are unchanged.\n"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("\nWeek # 10  changed\nNote: 1 record changed since the conversion "
                            "is left as it is (record 2).\n"),
            std::string::npos);
  EXPECT_EQ(err_.str(), std::string(kChangedRecordsLeft) + "\n");
  const std::string edited = Record("1200", 10) + Record("1120", -10);
  ExpectWeeks([&](int week) { return week == 10 ? edited : Western(week); });
  // The week that holds the record left is not marked converted: a first
  // look would take it for converted, and lose sight of the record.
  EXPECT_EQ(Status().ending, Ending::kCompleted);
  EXPECT_NE(out_.str().find("PWEEK-10 holds 1 record changed since the\n      conversion (record 2)"),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("PWEEK-10 record 2: changed"), std::string::npos) << out_.str();

  EXPECT_EQ(Undo("y\n").ending, Ending::kRecordsLeft);
  ExpectWeeks([&](int week) { return week == 10 ? Record("1500", 10) + Record("1120", -10) : Original(week); });
}

// Every week's hours are in the journal before any week is written: a
// fault while they are saved stops the run with no week written and no
// journal left, and the next run converts the set as on a first run.
TEST_F(RecoveryTest, AFaultWhileTheHoursAreSavedWritesNoWeek) {
  const struct {
    const char* label;
    std::function<void()> fault;
    std::string message;
  } cases[] = {
      {"a week unreadable", [&] { files_.FailOn(Op::kRead, "PWEEK-07", EIO); },
       "zentharo: PWEEK-07: cannot read: Input/output error\n"},
      {"journal full", [&] { files_.FailOn(Op::kWrite, jf::kJournalTempName, ENOSPC); },
       "zentharo: .zentharo-journal: cannot write: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_ = testing::FakeFileSystem();
    for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), Original(week));
    c.fault();
    EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kFileFault);
    EXPECT_EQ(err_.str(), c.message + "zentharo: no week file was changed.\n");
    ExpectWeeks(Original);
    EXPECT_FALSE(files_.Has(jf::kJournalName));
    EXPECT_FALSE(files_.Has(jf::kJournalTempName));
    EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
    ExpectWeeks(Western);
  }
}

TEST_F(RecoveryTest, AConvertedSetIsNotConvertedAgainUnasked) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  const std::string question =
      kUpToZone +
      "These week files were converted to WESTERN TIME ZONE on 2026-12-23 at 10:32.\n"
      "Converting again would shift the times of PWEEK-01 to PWEEK-17 twice.\n"
      "To bring back their Eastern times, run: zentharo --undo\n"
      "\nConvert them again anyway? (y/N): ";
  // The same piped answers a second time convert nothing.
  EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kAlreadyConverted);
  EXPECT_EQ(out_.str(), question + testing::kNothingChanged);
  ExpectWeeks(Western);

  // Asked for, a second conversion goes ahead; the journal records both,
  // and an undo brings back the Eastern times.
  EXPECT_EQ(Convert("y\ny\nc\ny\n").ending, Ending::kCompleted);
  EXPECT_TRUE(out_.str().starts_with(question + "\nEnter your time zone"));
  ExpectWeeks([](int week) { return Record("1100", week) + Record("0620", -week); });
  EXPECT_EQ(Convert("y\nn\n").ending, Ending::kAlreadyConverted);
  EXPECT_TRUE(out_.str().starts_with(
      kUpToZone +
      "These week files were converted to WESTERN TIME ZONE on 2026-12-23 at 10:32,\n"
      "and then to CENTRAL TIME ZONE on 2026-12-23 at 10:32.\n"
      "Converting again would shift the times of PWEEK-01 to PWEEK-17 twice.\n"))
      << out_.str();
  ASSERT_EQ(Undo("y\n").ending, Ending::kRestored);
  // The undo's screen speaks of bringing the times back, not of converting.
  EXPECT_EQ(out_.str().find("To bring back"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("Converting"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("and then to CENTRAL TIME ZONE"), std::string::npos);
  ExpectWeeks(Original);
}

TEST_F(RecoveryTest, ARecordThatNoLongerMatchesIsReplaced) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), Original(week));
  // Nothing in the files reads as converted, so there is nothing to undo.
  EXPECT_EQ(Undo("y\n").ending, Ending::kNothingToUndo);
  EXPECT_EQ(err_.str(), "zentharo: no record of the week files reads as converted; nothing to undo.\n");
  ExpectWeeks(Original);
  EXPECT_EQ(Convert("y\nc\ny\n").ending, Ending::kCompleted);
  EXPECT_TRUE(out_.str().starts_with(
      kUpToZone +
      "Note: PWEEK-01 to PWEEK-17 are new week files and will be converted; the\n"
      "      journal of an earlier conversion no longer matches them and will be\n"
      "      replaced.\n\n"
      "Enter your time zone"));
  ExpectWeeks(Central);
  ASSERT_EQ(Undo("y\n").ending, Ending::kRestored);
  ExpectWeeks(Original);
}

TEST_F(RecoveryTest, ADamagedJournalStopsEveryRunWithNothingWritten) {
  InterruptAfter(5);
  std::string bytes = files_.Contents(jf::kJournalName);
  bytes[jf::kHeaderLength + 3] ^= 1;  // one of the saved hours of PWEEK-01
  files_.AddFile(jf::kJournalName, bytes);
  const std::string refusal =
      "zentharo: .zentharo-journal is damaged (the Eastern times it saved for PWEEK-01 are "
      "unreadable, and PWEEK-01 is not as they were saved from it); nothing was written.\n"
      "zentharo: the week files may already be converted. Keep them and the journal as they are, "
      "and compare the files with your Eastern copy: a run without the journal would convert "
      "them again. Once the week files are the Eastern copy again, remove .zentharo-journal.\n";
  EXPECT_EQ(Convert("y\ny\nw\ny\n").ending, Ending::kJournalDamaged);
  EXPECT_EQ(out_.str(), kUpToZone);
  EXPECT_EQ(err_.str(), refusal);
  EXPECT_EQ(Undo("y\n").ending, Ending::kJournalDamaged);
  EXPECT_EQ(out_.str(), "Zentharo - Time Zone Utility\n\n");
  EXPECT_EQ(err_.str(), refusal);
  EXPECT_TRUE(files_.Contents(jf::kJournalName) == bytes);
  ExpectWeeks([](int week) { return week <= 5 ? Western(week) : Original(week); });
}

TEST_F(RecoveryTest, AFolderLockNotTakenStopsTheRunBeforeItReadsAnything) {
  const struct {
    const char* label;
    Error error;
    const char* message;
    const char* status_message;  // --status, which never writes
  } cases[] = {
      {"another run holds it", EWOULDBLOCK,
       "zentharo: another zentharo run is using this folder; nothing was written.\n",
       "zentharo: another zentharo run is using this folder; run zentharo --status again once it "
       "has ended.\n"},
      {"the lock file cannot be opened", FailedIn(SystemCall::kOpen, EACCES),
       "zentharo: .zentharo-lock: Permission denied; nothing was written.\n",
       "zentharo: .zentharo-lock: Permission denied.\n"},
      {"the lock file cannot be locked", FailedIn(SystemCall::kFcntl, ENOLCK),
       "zentharo: .zentharo-lock: cannot lock: fcntl: No locks available; nothing was written.\n",
       "zentharo: .zentharo-lock: cannot lock: fcntl: No locks available.\n"},
      {"the lock file is a link", FailedIn(SystemCall::kOpen, ELOOP),
       "zentharo: .zentharo-lock is a symbolic link; remove it (rm .zentharo-lock), and the next "
       "run makes the lock file anew; nothing was written.\n",
       "zentharo: .zentharo-lock is a symbolic link; remove it (rm .zentharo-lock), and the next "
       "run makes the lock file anew.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_.FailLock(c.error);
    EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kFolderBusy);
    EXPECT_EQ(out_.str(), testing::kBanner);
    EXPECT_EQ(err_.str(), c.message);
    EXPECT_EQ(Undo("y\n").ending, Ending::kFolderBusy);
    EXPECT_EQ(err_.str(), c.message);
    // --status reads nothing of a set that another run is writing.
    EXPECT_EQ(Status().ending, Ending::kFolderBusy);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), c.status_message);
    EXPECT_EQ(files_.update_opens(), 0);
  }
}

TEST_F(RecoveryTest, TwoNamesForOneFileAreRefused) {
  const struct {
    const char* label;
    std::function<void()> link;
    std::string refusal;
  } cases[] = {
      {"hard link", [&] { files_.AddHardLink("PWEEK-02", "PWEEK-01"); },
       "zentharo: PWEEK-02 is the same file as PWEEK-01; no week file was changed.\n"},
      {"symbolic link", [&] { files_.AddSymlink("PWEEK-17", "PWEEK-09"); },
       "zentharo: PWEEK-17 is the same file as PWEEK-09; no week file was changed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.link();
    EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kWeekFileUnusable);
    EXPECT_EQ(err_.str(), c.refusal);
    EXPECT_EQ(files_.Contents("PWEEK-01"), Original(1));
    EXPECT_EQ(files_.Contents("PWEEK-09"), Original(9));
    EXPECT_FALSE(files_.Has(jf::kJournalName));
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files_.RemoveName(WeekFileName(week));
      files_.AddFile(WeekFileName(week), Original(week));
    }
  }
}

TEST_F(RecoveryTest, UndoBringsBackTheEasternTimesOfAFinishedConversion) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  EXPECT_EQ(Undo("y\n").ending, Ending::kRestored);
  EXPECT_EQ(out_.str(),
            "Zentharo - Time Zone Utility\n\n"
            "These week files were converted to WESTERN TIME ZONE on 2026-12-23 at 10:32.\n"
            "\nBring back their Eastern times? (y/N): " +
                Lines("restored", 1, 17) + "\nEastern times restored.\n");
  EXPECT_EQ(err_.str(), "");
  ExpectWeeks(Original);
  EXPECT_EQ(files_.Names().size(), std::size_t{WEEK_COUNT});
}

// A week emptied since the conversion holds nothing to restore: the undo
// restores the others and names its records as left, where a conversion
// would refuse the week.
TEST_F(RecoveryTest, UndoRestoresTheOtherWeeksOfOneEmptiedSince) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  files_.AddFile("PWEEK-05", "");
  EXPECT_EQ(Undo("y\n").ending, Ending::kRecordsLeft);
  EXPECT_NE(out_.str().find("Week # 4  restored\n\nWeek # 5  not restored\n"
                            "Note: the file holds 2 records fewer than the journal saved.\n"
                            "\nWeek # 6  restored\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(err_.str(),
            "zentharo: some week files hold fewer records than the journal saved; see the "
            "notes above. The journal keeps their Eastern times.\n");
  ExpectWeeks([](int week) { return week == 5 ? std::string() : Original(week); });
}

// The week a conversion was cut short in is restored with the others,
// record by record.
TEST_F(RecoveryTest, UndoOfAConversionCutShortRestoresTheWeekInHandToo) {
  CutShortIn(6);
  EXPECT_EQ(Undo("y\n").ending, Ending::kRestored);
  EXPECT_EQ(out_.str(), "Zentharo - Time Zone Utility\n\n"
                        "An earlier conversion to WESTERN TIME ZONE did not finish.\n"
                        "PWEEK-01 to PWEEK-05 are converted; PWEEK-06 is partly converted (1 "
                        "record\n      converted, 1 not); PWEEK-07 to PWEEK-17 are unchanged.\n"
                        "\nBring back their Eastern times? (y/N): " +
                            Lines("restored", 1, 6) + "\nEastern times restored.\n");
  ExpectWeeks(Original);
}

// A week that cannot be written stops the finish of a conversion before
// its question, and says where the set stands.
TEST_F(RecoveryTest, AWeekThatCannotBeWrittenStopsTheFinishBeforeItsQuestion) {
  InterruptAfter(5);
  files_.FailOn(Op::kOpenUpdate, "PWEEK-11", EACCES);
  EXPECT_EQ(Convert("y\ny\n").ending, Ending::kWeekFileUnusable);
  EXPECT_EQ(out_.str(), kUpToZone);
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-11: cannot open for update: Permission denied\n"
            "zentharo: PWEEK-01 to PWEEK-05 are converted; PWEEK-06 to PWEEK-17 are unchanged.\n"
            "zentharo: make PWEEK-11 writable (chmod u+w PWEEK-11), then run zentharo again.\n" +
                std::string(kHowToGoOn));
  ExpectWeeks([](int week) { return week <= 5 ? Western(week) : Original(week); });
  EXPECT_TRUE(files_.Has(jf::kJournalName));
}

// What would stop an undo part-way, a week that cannot be written or a
// folder where the journal cannot be removed at the end, is said before
// its question, with nothing restored.
TEST_F(RecoveryTest, WhatWouldStopAnUndoIsSaidBeforeItsQuestion) {
  const struct {
    const char* label;
    std::function<void()> make;
    std::string err;
  } cases[] = {
      {"a read-only week", [&] { files_.FailOn(Op::kOpenUpdate, "PWEEK-04", EACCES); },
       "zentharo: PWEEK-04: cannot open for update: Permission denied\n"
       "zentharo: nothing was restored.\n"
       "zentharo: make PWEEK-04 writable (chmod u+w PWEEK-04), then run zentharo --undo "
       "again.\n"},
      {"a read-only folder", [&] { files_.RefuseCreates(EACCES); },
       "zentharo: cannot write in this folder (/srv/schedules): Permission denied; nothing was "
       "restored.\n"
       "zentharo: the journal (.zentharo-journal) and the lock file (.zentharo-lock) need "
       "writing there: make the folder writable, then run zentharo again.\n"},
  };
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.make();
    EXPECT_EQ(ExitStatus(Undo("y\n")), 1);
    EXPECT_EQ(out_.str(), "Zentharo - Time Zone Utility\n\n");
    EXPECT_EQ(err_.str(), c.err);
    files_.RefuseCreates(0);
    ExpectWeeks(Western);
  }
  EXPECT_EQ(Undo("y\n").ending, Ending::kRestored);
  ExpectWeeks(Original);
}

TEST_F(RecoveryTest, UndoWithoutAJournalOrAYesWritesNothing) {
  EXPECT_EQ(Undo("y\n").ending, Ending::kNothingToUndo);
  EXPECT_EQ(err_.str(), "zentharo: no conversion is recorded in this folder; nothing to undo.\n");
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  for (const char* answers : {"", "n\n", "yes\n"}) {
    SCOPED_TRACE(answers);
    EXPECT_EQ(Undo(answers).ending, Ending::kDeclined);
    ExpectWeeks(Western);
  }
}

// A restore whose flush fails may be on disk only in part, and says so;
// the weeks after it were written meanwhile and say how they stand. The
// next undo finds every week back, and finishes by removing the journal.
TEST_F(RecoveryTest, AnUndoWhoseFlushFailsSaysTheWeekMayBePartlyRestored) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  files_.FailOn(Op::kFlush, "PWEEK-03", EIO);
  EXPECT_EQ(Undo("y\n").ending, Ending::kFileFault);
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-03: cannot flush to disk: Input/output error\n"
            "zentharo: PWEEK-01 and PWEEK-02 are restored; PWEEK-03 may be partly restored; "
            "PWEEK-04 to PWEEK-17 are restored.\n"
            "zentharo: run 'zentharo --undo' again to finish bringing back the Eastern times.\n");
  EXPECT_EQ(Undo("y\n").ending, Ending::kRestored);
  EXPECT_TRUE(out_.str().ends_with("\nEastern times restored.\n")) << out_.str();
  ExpectWeeks(Original);
  EXPECT_FALSE(files_.Has(jf::kJournalName));
}

// An undo stopped part-way is finished by the next undo, and until then
// a plain run writes nothing.
TEST_F(RecoveryTest, AnUndoCutShortIsFinishedByTheNextUndo) {
  ASSERT_EQ(Convert("y\nw\ny\n").ending, Ending::kCompleted);
  // Ctrl-C while week 4 is written, weeks 1 to 3 in flight; then a fault
  // in the middle of week 5.
  ScriptedInterrupts interrupts;
  files_.BeforeCall(Op::kWrite, "PWEEK-04", Moment::kFirst, [&] { interrupts.Raise(SIGINT); });
  EXPECT_EQ(Undo("y\n", &interrupts).ending, Ending::kInterrupted);
  EXPECT_EQ(err_.str(),
            "zentharo: interrupted; PWEEK-01 to PWEEK-04 are restored; PWEEK-05 to PWEEK-17 are "
            "converted.\n"
            "zentharo: run 'zentharo --undo' again to finish bringing back the Eastern times.\n");

  files_.LimitTransfers(RECORD_LENGTH);
  files_.FailOn(Op::kWrite, "PWEEK-05", EIO, Moment::kOnceWritten);
  EXPECT_EQ(Undo("y\n").ending, Ending::kFileFault);
  files_.LimitTransfers(0);
  EXPECT_EQ(err_.str(),
            "zentharo: PWEEK-05: cannot write: Input/output error\n"
            "zentharo: PWEEK-01 to PWEEK-04 are restored; PWEEK-05 is partly restored (1 record "
            "restored, 1 not); PWEEK-06 to PWEEK-17 are converted.\n"
            "zentharo: run 'zentharo --undo' again to finish bringing back the Eastern times.\n");

  EXPECT_EQ(Convert("y\nw\ny\n").ending, Ending::kUndoUnfinished);
  EXPECT_EQ(err_.str(), "zentharo: an undo did not finish; run 'zentharo --undo' to finish it.\n");

  EXPECT_EQ(Undo("y\n").ending, Ending::kRestored);
  EXPECT_EQ(out_.str(), "Zentharo - Time Zone Utility\n\n"
                        "An undo of the conversion to WESTERN TIME ZONE did not finish.\n"
                        "PWEEK-01 to PWEEK-04 are restored; PWEEK-05 is partly restored (1 "
                        "record\n      restored, 1 not); PWEEK-06 to PWEEK-17 are converted.\n"
                        "\nBring back their Eastern times? (y/N): " +
                            Lines("restored", 5, 17) + "\nEastern times restored.\n");
  ExpectWeeks(Original);
  EXPECT_FALSE(files_.Has(jf::kJournalName));
}

// At a terminal only the conversion's dialogue clears the screen: an undo
// keeps what the terminal showed before it, such as the run it undoes.
TEST_F(RecoveryTest, OnlyTheConversionClearsTheScreen) {
  const auto at_terminal = [&](const std::string& answers, bool undo) {
    Clear();
    std::istringstream in(answers);
    Console console(in, out_, true);
    const RunOutcome outcome = undo ? RunUndo(console, err_, files_, no_signals_)
                                    : RunConversion(console, err_, files_, no_signals_,
                                                    [] { return 1798021920; }, hours_ahead_);
    console.Flush();
    return outcome;
  };
  EXPECT_EQ(at_terminal("y\nw\ny\n", false).ending, Ending::kCompleted) << err_.str();
  EXPECT_TRUE(out_.str().starts_with("\x1b[H\x1b[2JZentharo - Time Zone Utility\n")) << out_.str();
  EXPECT_EQ(at_terminal("y\n", true).ending, Ending::kRestored) << err_.str();
  EXPECT_TRUE(out_.str().starts_with("Zentharo - Time Zone Utility\n")) << out_.str();
  EXPECT_EQ(out_.str().find("\x1b[2J"), std::string::npos) << out_.str();
  ExpectWeeks(Original);
}

}  // namespace
}  // namespace zentharo

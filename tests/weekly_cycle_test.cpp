// The weekly cycle over the in-memory file system: each week file is taken
// by itself. New week files copied in beside converted ones, a corrected
// or longer delivery of the same Eastern weeks, a date mended and undone,
// records alike but for their hours moved, edits that a sum of the bytes
// would not see, and a journal cut short while the week files' times are
// set back. Every week is compared byte for byte, and the words with what
// was done.
#include <gtest/gtest.h>

#include <cctype>

#include <cerrno>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/record_identity.h"
#include "core/schedule_record.h"
#include "core/week_files.h"
#include "dialogue/conversion_phase.h"
#include "dialogue/status_report.h"
#include "dialogue/undo_phase.h"
#include "fake_file_system.h"
#include "journal/format.h"
#include "scripted_interrupts.h"
#include "test_support.h"

namespace zentharo {
namespace {

namespace jf = journal_format;
using Weeks = ByWeek<std::string>;

// A record: its date, its time, and a title that tells it from others.
std::string Rec(int date, const std::string& time, const std::string& title) {
  std::string record = std::to_string(date) + time + title;
  record.resize(RECORD_LENGTH - 1, '.');
  return record + "\n";
}

// The week's records moved back by `shift` hours, past midnight to the
// evening before; hours that are not two digits stay as they are.
std::string Shifted(std::string week, int shift) {
  for (std::size_t at = 0; at + RECORD_LENGTH <= week.size(); at += RECORD_LENGTH) {
    if (!std::isdigit(static_cast<unsigned char>(week[at + TIME_FIELD_OFFSET])) ||
        !std::isdigit(static_cast<unsigned char>(week[at + TIME_FIELD_OFFSET + 1]))) {
      continue;
    }
    const int hour = (week[at + TIME_FIELD_OFFSET] - '0') * 10 + week[at + TIME_FIELD_OFFSET + 1] - '0';
    const int moved = (hour - shift + 24) % 24;
    week[at + TIME_FIELD_OFFSET] = static_cast<char>('0' + moved / 10);
    week[at + TIME_FIELD_OFFSET + 1] = static_cast<char>('0' + moved % 10);
  }
  return week;
}
Weeks Shifted(const Weeks& weeks, int shift) {
  Weeks shifted;
  for (int week = 1; week <= WEEK_COUNT; ++week) shifted[week] = Shifted(weeks[week], shift);
  return shifted;
}

// A delivery: five records a week, dated `first` onwards, each titled
// apart; the first record of each week at midnight.
Weeks Delivery(int first) {
  Weeks weeks;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const int date = first + week;
    for (int i = 0; i < 5; ++i) {
      const int hour = i == 0 ? 0 : 6 + 3 * i + week % 3;
      weeks[week] += Rec(date, (hour < 10 ? "0" : "") + std::to_string(hour) + "30",
                         "SHOW " + std::to_string(week) + "-" + std::to_string(i));
    }
  }
  return weeks;
}

class WeeklyCycle : public ::testing::Test {
 protected:
  WeeklyCycle() { testing::UseTimeZone("UTC"); }

  void Put(const Weeks& weeks) {
    for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), weeks[week]);
  }
  Weeks Now() const {
    Weeks weeks;
    for (int week = 1; week <= WEEK_COUNT; ++week) weeks[week] = files_.Contents(WeekFileName(week));
    return weeks;
  }
  // Each week as `expected`, byte for byte.
  void Expect(const Weeks& expected) {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(WeekFileName(week));
      EXPECT_EQ(files_.Contents(WeekFileName(week)), expected[week]);
    }
    EXPECT_EQ(files_.open_files(), 0);
  }

  int Convert(const std::string& answers, std::uint64_t hours_ahead = kAheadRecords) {
    std::istringstream in(answers);
    return Finish([&](Console& console) {
      return RunConversion(console, err_, files_, no_signals_, [] { return 1798021920; },
                           hours_ahead);
    }, in);
  }
  int Undo() {
    std::istringstream in("y\n");
    return Finish([&](Console& console) { return RunUndo(console, err_, files_, no_signals_); }, in);
  }
  int Status() {
    std::istringstream in;
    return Finish([&](Console& console) { return RunStatus(console, err_, files_); }, in);
  }
  // What the run said, its broken lines joined again.
  std::string Said() const {
    std::string said = out_.str() + err_.str();
    for (std::size_t at; (at = said.find("\n      ")) != std::string::npos;) said.replace(at, 7, " ");
    return said;
  }
  void ExpectSaid(const std::string& text) const {
    EXPECT_NE(Said().find(text), std::string::npos) << text << "\nnot in:\n" << Said();
  }
  void ExpectNotSaid(const std::string& text) const {
    EXPECT_EQ(Said().find(text), std::string::npos) << text << "\nin:\n" << Said();
  }

  testing::FakeFileSystem files_;
  std::ostringstream out_, err_;
  testing::ScriptedInterrupts no_signals_;

 private:
  int Finish(const std::function<RunOutcome(Console&)>& run, std::istringstream& in) {
    out_.str("");
    err_.str("");
    Console console(in, out_, false);
    return ExitStatus(run(console));
  }
};

// Case by case: the weeks before, what the user does, and what must follow.
TEST_F(WeeklyCycle, SomeWeeksOfTheNextDeliveryAreConvertedByThemselves) {
  const struct {
    const char* what;
    const char* answers;
    int shift;  // of the zone chosen for the new weeks
    const char* note;
  } cases[] = {
      {"the same zone", "y\nC\ny\n", 1, nullptr},
      {"another zone", "y\nW\ny\n", 3,
       "Note: PWEEK-01, PWEEK-02, PWEEK-04 to PWEEK-06, PWEEK-08 to PWEEK-11 and PWEEK-13 to "
       "PWEEK-17 stay in CENTRAL TIME ZONE, not WESTERN TIME ZONE."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    const Weeks eastern = Delivery(20270100), next = Delivery(20270107);
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
    Weeks now = Shifted(eastern, 1), back = eastern;
    for (const int week : {3, 7, 12}) {
      files_.AddFile(WeekFileName(week), next[week]);
      now[week] = Shifted(next[week], c.shift);
      back[week] = next[week];
    }
    EXPECT_EQ(Convert(c.answers), 0) << Said();
    ExpectSaid("PWEEK-03, PWEEK-07 and PWEEK-12 are new week files and will be converted;");
    ExpectNotSaid("Convert them again anyway?");
    ExpectNotSaid("did not finish");
    if (c.note != nullptr) ExpectSaid(c.note);
    ExpectSaid("\nWeek # 7  changed\n");
    ExpectNotSaid("\nWeek # 8  changed\n");
    ExpectSaid("\nTime changes completed.\n");
    Expect(now);
    // The same answers again convert nothing: every week stands converted.
    const Weeks converted = Now();
    EXPECT_EQ(Convert(c.answers), kStatusNothingToDo);
    ExpectSaid("Convert them again anyway? (y/N): \nNothing was changed.\n");
    ExpectSaid("Convert them again anyway?");
    Expect(converted);

    EXPECT_EQ(Undo(), 0) << Said();
    ExpectSaid("\nEastern times restored.\n");
    Expect(back);
    EXPECT_FALSE(files_.Has(jf::kJournalName));
  }
}

// Only the weeks a run will write must open for update: a kept week that
// is read-only is neither refused nor named with one that is.
TEST_F(WeeklyCycle, OnlyTheWeeksToWriteMustOpenForUpdate) {
  const Weeks eastern = Delivery(20270100), next = Delivery(20270107);
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  for (const int week : {3, 7}) files_.AddFile(WeekFileName(week), next[week]);
  files_.FailOn(testing::FakeFileSystem::Op::kOpenUpdate, "PWEEK-03", EACCES);
  files_.FailOn(testing::FakeFileSystem::Op::kOpenUpdate, "PWEEK-12", EACCES);
  EXPECT_EQ(Convert("y\nC\ny\n"), 1);
  EXPECT_EQ(err_.str().substr(0, err_.str().find('\n') + 1),
            "zentharo: PWEEK-03: cannot open for update: Permission denied\n");
  ExpectNotSaid("PWEEK-12: cannot");

  // A fault of the folder double comes once: PWEEK-03 opens now.
  EXPECT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  Weeks now = Shifted(eastern, 1);
  for (const int week : {3, 7}) now[week] = Shifted(next[week], 1);
  Expect(now);
}

// Weeks delivered again, corrected or longer, after a finished conversion:
// they stand at Eastern, and the usual answers convert every record, those
// whose times were corrected too: no record of such a week stands at a
// conversion's hours, and no undo left any.
TEST_F(WeeklyCycle, ACorrectedOrLongerDeliveryOfTheSameWeeksIsConverted) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  Weeks again = eastern;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    again[week][RECORD_LENGTH * 2 + 20] = '!';  // a title corrected
  }
  again[5] += Rec(20270105, "2145", "LATE SHOW") + Rec(20270105, "2300", "LATER SHOW");
  again[2].replace(RECORD_LENGTH + TIME_FIELD_OFFSET, 4, "1745");      // was 1130
  again[4].replace(RECORD_LENGTH * 3 + TIME_FIELD_OFFSET, 2, "07");    // was 1630
  Put(again);
  EXPECT_EQ(Status(), 0) << Said();
  ExpectSaid("PWEEK-01 to PWEEK-17 are new week files");
  EXPECT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  ExpectNotSaid("did not finish");
  ExpectNotSaid("changed since");
  Expect(Shifted(again, 1));
  EXPECT_EQ(Undo(), 0) << Said();
  Expect(again);
}

// A record moved past midnight has its date mended, as the note asks: it
// is still the journal's record, converted. No note names it changed, and
// the runs end as for a set left as the conversion left it. The undo
// brings back its Eastern time, keeps the user's date, and says to mend
// it back.
TEST_F(WeeklyCycle, AMendedDateIsKnownAsOne) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ASSERT_EQ(Convert("y\nW\ny\n"), 0);
  Weeks mended = Shifted(eastern, 3);
  mended[1].replace(0, 8, "20261231");  // record 1 moved to 2130 of the evening before
  Put(mended);
  EXPECT_EQ(Status(), 0);
  ExpectSaid("PWEEK-01 to PWEEK-17 are converted.");
  ExpectSaid("PWEEK-01 record 1: crossed midnight, its date mended (Eastern 0030, now 2130)");
  EXPECT_EQ(Convert("y\nn\n"), kStatusNothingToDo) << Said();
  ExpectSaid("Convert them again anyway?");
  ExpectNotSaid("changed since");
  Expect(mended);

  EXPECT_EQ(Undo(), 0) << Said();
  ExpectSaid("\nWeek # 1  restored\nNote: 1 record whose date was mended has its Eastern time "
             "back; mend its date back as well (record 1).\n");
  ExpectNotSaid("changed since");
  Weeks undone = eastern;
  undone[1].replace(0, 8, "20261231");
  Expect(undone);
  EXPECT_FALSE(files_.Has(jf::kJournalName));
}

// Records alike but for their hours, an hourly bulletin: once one is
// deleted or two are swapped, no one of them is known for certain. None
// of them is written, each is named, and none counts as restored.
TEST_F(WeeklyCycle, ABulletinWhoseRecordsMovedIsLeftAndNamed) {
  Weeks eastern = Delivery(20270100);
  for (int hour = 3; hour <= 6; ++hour) {
    eastern[2] += Rec(20270102, "0" + std::to_string(hour) + "00", "NEWS");
  }
  const std::string before = eastern[2].substr(0, 5 * RECORD_LENGTH);
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> move;  // of the converted week
    const char* note;
  } cases[] = {
      {"one deleted",
       [](const std::string& week) { return week.substr(0, 5 * RECORD_LENGTH) + week.substr(6 * RECORD_LENGTH); },
       // the three left; the one the journal has no more is told apart
       "Note: 3 records changed since the conversion are left as they are (records 6, 7, 8).\n"
       "Note: the file holds 1 record fewer than the journal saved."},
      {"two swapped",
       [](const std::string& week) {
         return week.substr(0, 5 * RECORD_LENGTH) + week.substr(6 * RECORD_LENGTH, RECORD_LENGTH) +
                week.substr(5 * RECORD_LENGTH, RECORD_LENGTH) + week.substr(7 * RECORD_LENGTH);
       },
       "Note: 4 records changed since the conversion are left as they are (records 6, 7, 8, 9)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0);
    const std::string moved = c.move(Shifted(eastern[2], 1));
    files_.AddFile("PWEEK-02", moved);
    EXPECT_EQ(Undo(), 1) << Said();
    ExpectSaid(c.note);
    // The other records of the week are back; the bulletin is as it was left.
    EXPECT_EQ(files_.Contents("PWEEK-02"), before + moved.substr(5 * RECORD_LENGTH));
    Weeks rest = eastern;
    rest[2] = files_.Contents("PWEEK-02");
    Expect(rest);
    // --status lists each of them, one a line.
    EXPECT_EQ(Status(), 0);
    for (const int record : {6, 7, 8}) {
      ExpectSaid("PWEEK-02 record " + std::to_string(record) + ": changed (");
    }
  }
}

// A converted week of eight records with seven of them edited, their
// dates and hours both: still the journal's week, so the one record left
// as converted is not shifted again. With all eight edited it is another
// file, and converted as new.
TEST_F(WeeklyCycle, AWeekIsAnotherFileOnlyWhenNearlyAllItsRecordsAre) {
  Weeks eastern = Delivery(20270100);
  for (int i = 5; i < 8; ++i) eastern[6] += Rec(20270106, "1" + std::to_string(i) + "00", "MORE " + std::to_string(i));
  ASSERT_EQ(eastern[6].size(), 8 * RECORD_LENGTH);
  for (const std::size_t edited : {std::size_t{7}, std::size_t{8}}) {
    SCOPED_TRACE(std::to_string(edited) + " of 8 edited");
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0);
    Weeks now = Shifted(eastern, 1);
    for (std::size_t record = 0; record < edited; ++record) {
      std::string& week = now[6];
      week.replace(record * RECORD_LENGTH, 8, "20280106");  // a year later
      week.replace(record * RECORD_LENGTH + TIME_FIELD_OFFSET, 2, "05");
    }
    Put(now);
    Convert("y\nC\ny\n");
    if (edited == 7) {
      ExpectNotSaid("new week file");
      EXPECT_EQ(files_.Contents("PWEEK-06").substr(7 * RECORD_LENGTH),
                now[6].substr(7 * RECORD_LENGTH))
          << "the converted record was shifted again";
    } else {
      ExpectSaid("PWEEK-06 is a new week file and will be converted;");
      EXPECT_EQ(files_.Contents("PWEEK-06"), Shifted(now[6], 1));
    }
  }
}

// --status over sets as runs and the user leave them: what it lists of a
// week, and which opening it gives.
TEST_F(WeeklyCycle, StatusListsOnlyTheJournalsRecords) {
  const Weeks eastern = Delivery(20270100), next = Delivery(20270107);
  const struct {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> said, not_said;
  } cases[] = {
      {"a record edited, one appended",
       [&] {
         std::string week = files_.Contents("PWEEK-05");
         week.replace(RECORD_LENGTH + TIME_FIELD_OFFSET, 2, "~\x7f");
         files_.AddFile("PWEEK-05", week + Rec(20270105, "2200", "ADDED"));
       },
       {"PWEEK-05 record 2: changed (Eastern 1130, converted 1030, now ~?30)",
        "PWEEK-05 record 6: added"},
       {}},
      {"a week replaced by another file",
       [&] { files_.AddFile("PWEEK-06", next[6]); },
       {"PWEEK-06 is a new week file"},
       {"PWEEK-06 record"}},
      {"every week replaced", [&] { Put(next); },
       {"PWEEK-01 to PWEEK-17 are new week files: no record reads as converted"},
       {": changed", ": crossed midnight", ": added"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
    c.make();
    EXPECT_EQ(Status(), 0) << Said();
    for (const std::string& text : c.said) ExpectSaid(text);
    for (const std::string& text : c.not_said) ExpectNotSaid(text);
  }
}

// Runs stopped by a fault: the weeks the run never reached are not listed,
// and a set that a run wrote to is never said to be untouched.
TEST_F(WeeklyCycle, StatusAfterARunStoppedByAFault) {
  const Weeks eastern = Delivery(20270100);
  const char* const untouched = "but no week file was converted.";
  const struct {
    const char* what;
    const char* week;               // whose write or flush fails
    testing::FakeFileSystem::Op op;
    bool eastern_again;             // the user then copies the Eastern files back
  } cases[] = {
      {"week 1 written, not flushed", "PWEEK-01", testing::FakeFileSystem::Op::kFlush, false},
      {"weeks 1 to 3 converted, then put back", "PWEEK-04", testing::FakeFileSystem::Op::kWrite,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    files_.FailOn(c.op, c.week, EIO);
    EXPECT_NE(Convert("y\nC\ny\n", 1), 0) << Said();
    if (c.eastern_again) Put(eastern);
    EXPECT_EQ(Status(), 0) << Said();
    ExpectNotSaid(untouched);
    // The weeks the run never reached list nothing.
    ExpectNotSaid(": added");
  }
}

// Records taken out of a converted week, or added to it: the records
// after them no longer line up with the journal's, and are matched to the
// saved ones by their identities, so that the undo brings every one of
// them back, and leaves the added one as it is.
TEST_F(WeeklyCycle, RecordsTakenOutOrAddedAreMatchedByTheirIdentities) {
  Weeks eastern = Delivery(20270100);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    for (int i = 5; i < 12; ++i) {
      eastern[week] += Rec(20270100 + week, std::to_string(10 + i) + "15", "LATER " + std::to_string(i));
    }
  }
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // of the converted week
    std::function<std::string(const std::string&, const std::string&)> undone;  // of Eastern, converted
    const char* note;
  } cases[] = {
      {"record 3 taken out",
       [](const std::string& w) { return w.substr(0, 2 * RECORD_LENGTH) + w.substr(3 * RECORD_LENGTH); },
       [](const std::string& e, const std::string&) {
         return e.substr(0, 2 * RECORD_LENGTH) + e.substr(3 * RECORD_LENGTH);
       },
       "Note: the file holds 1 record fewer than the journal saved."},
      {"a record added after record 3",
       [](const std::string& w) {
         return w.substr(0, 3 * RECORD_LENGTH) + Rec(20270104, "0745", "ADDED") + w.substr(3 * RECORD_LENGTH);
       },
       [](const std::string& e, const std::string&) {
         return e.substr(0, 3 * RECORD_LENGTH) + Rec(20270104, "0745", "ADDED") + e.substr(3 * RECORD_LENGTH);
       },
       "Note: 1 record changed since the conversion is left as it is (record 4)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0);
    const Weeks central = Shifted(eastern, 1);
    files_.AddFile("PWEEK-04", c.edit(central[4]));
    // The record added is left as it is; the Eastern time of the one gone
    // is kept in the journal, should the week as converted come back.
    EXPECT_EQ(Undo(), 1) << Said();
    EXPECT_TRUE(files_.Has(jf::kJournalName));
    ExpectSaid(c.note);
    Weeks undone = eastern;
    undone[4] = c.undone(eastern[4], central[4]);
    Expect(undone);
  }
}

// Edits that keep a sum of the record's bytes: two bytes swapped, a title
// moved by eight columns. The undo sees each one and leaves it.
TEST_F(WeeklyCycle, EditsThatKeepASumOfTheBytesAreSeen) {
  const Weeks eastern = Delivery(20270100);
  const struct {
    const char* what;
    std::function<void(std::string&)> edit;
  } cases[] = {
      {"two bytes 14 apart swapped", [](std::string& r) { std::swap(r[12], r[26]); }},
      {"the title moved by 8 columns", [](std::string& r) { r.replace(12, 16, "        " + r.substr(12, 8)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0);
    Weeks edited = Shifted(eastern, 1);
    std::string record = edited[4].substr(RECORD_LENGTH, RECORD_LENGTH);
    c.edit(record);
    ASSERT_NE(record, edited[4].substr(RECORD_LENGTH, RECORD_LENGTH));
    edited[4].replace(RECORD_LENGTH, RECORD_LENGTH, record);
    Put(edited);
    EXPECT_EQ(Undo(), 1) << Said();
    ExpectSaid("Note: 1 record changed since the conversion is left as it is (record 2).");
    Weeks undone = eastern;
    undone[4].replace(RECORD_LENGTH, RECORD_LENGTH, record);
    Expect(undone);
  }
}

// A journal cut short inside the saved hours, with every week file's time
// set back to what it was before the conversion (a copy that keeps times,
// or FAT's 2-second clock): the week files' own bytes show they are not as
// saved, so the journal is damaged, and nothing is converted a second time.
TEST_F(WeeklyCycle, AJournalCutShortIsDamageWhateverTheFilesTimes) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ByWeek<std::int64_t> times{};
  for (int week = 1; week <= WEEK_COUNT; ++week) times[week] = files_.StatusOf(WeekFileName(week)).modified_ns;
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  const std::string journal = files_.Contents(jf::kJournalName);
  for (std::size_t length = jf::kHeaderLength; length < journal.size(); length += 37) {
    SCOPED_TRACE(length);
    auto cut = [&] {
      Put(Shifted(eastern, 1));
      for (int week = 1; week <= WEEK_COUNT; ++week) files_.SetModified(WeekFileName(week), times[week]);
      files_.AddFile(jf::kJournalName, journal.substr(0, length));
    };
    // The usual answers, and a yes to whatever is asked second.
    for (const char* answers : {"y\nC\ny\n", "y\ny\n"}) {
      SCOPED_TRACE(answers);
      cut();
      Convert(answers);
      Expect(Shifted(eastern, 1));
    }
    cut();
    Undo();
    const Weeks now = Now();
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      EXPECT_TRUE(now[week] == eastern[week] || now[week] == Shifted(eastern[week], 1)) << WeekFileName(week);
    }
  }
}

// The journal of a finished conversion cut at every length short of its
// own, and with one byte of each week's saved hours changed: a plain run
// (with the usual answers, and with a yes to whatever is asked second)
// and an undo may refuse the journal or read the set from the files, but
// never shift a record twice, write a wrong hour, or say the times are
// restored while a week is not.
TEST_F(WeeklyCycle, EveryCutOrDamagedJournalIsReadSafely) {
  const Weeks eastern = Delivery(20270100), central = Shifted(eastern, 1);
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  const std::string journal = files_.Contents(jf::kJournalName);
  // The header, then each week's one chunk: 5 records of hours and
  // identities, and a crc32; then the marks, one a week and one for the end.
  const std::size_t hours_end = jf::kHeaderLength + WEEK_COUNT * (5 * 4 + 4);
  ASSERT_EQ(journal.size(), hours_end + (WEEK_COUNT + 1) * jf::kMarkLength);
  struct Damage {
    std::string what, journal;
    bool whole_hours;
  };
  std::vector<Damage> damages;
  for (std::size_t length = 0; length < journal.size(); ++length) {
    damages.push_back({"cut to " + std::to_string(length), journal.substr(0, length), length >= hours_end});
  }
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    std::string damaged = journal;
    damaged[jf::kHeaderLength + static_cast<std::size_t>(week - 1) * 24] ^= 0x04;
    damages.push_back({"a saved hour of " + WeekFileName(week) + " changed", damaged, false});
  }
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    for (const char* answers : {"y\ny\n", "y\nc\ny\n"}) {
      SCOPED_TRACE(answers);
      Put(central);
      files_.AddFile(jf::kJournalName, damage.journal);
      const int status = Convert(answers);
      Expect(central);
      ExpectNotSaid("Time changes completed.");
      if (damage.whole_hours) {
        ExpectSaid("These week files were converted to CENTRAL TIME ZONE");
        ExpectSaid("Convert them again anyway?");
      } else {
        EXPECT_EQ(status, 1);
        ExpectSaid("zentharo: .zentharo-journal is damaged (");
      }
    }
    Put(central);
    files_.AddFile(jf::kJournalName, damage.journal);
    const int status = Undo();
    if (damage.whole_hours) {
      EXPECT_EQ(status, 0) << Said();
      ExpectSaid("Eastern times restored.");
      Expect(eastern);
      EXPECT_FALSE(files_.Has(jf::kJournalName));
    } else {
      EXPECT_EQ(status, 1);
      ExpectNotSaid("Eastern times restored.");
      ExpectSaid("zentharo: .zentharo-journal is damaged (");
      Expect(central);
    }
    if (HasFailure()) return;  // one damage that fails is shown in full
  }
}

// The words of runs that write nothing: the journal of another conversion
// of the same files, and a conversion stopped before its first week.
TEST_F(WeeklyCycle, RunsThatWriteNothingSaySo) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ASSERT_EQ(Convert("y\nW\ny\n"), 0);
  const std::string western_journal = files_.Contents(jf::kJournalName);
  files_ = testing::FakeFileSystem();
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  files_.AddFile(jf::kJournalName, western_journal);
  Undo();
  ExpectNotSaid("Eastern times restored.");
  ExpectNotSaid("  restored\n");
  Expect(Shifted(eastern, 1));

  // Killed before its first week: the journal whole, without a mark.
  files_ = testing::FakeFileSystem();
  Put(eastern);
  ASSERT_EQ(Convert("y\nW\ny\n"), 0);
  const std::string journal = files_.Contents(jf::kJournalName);
  files_.AddFile(jf::kJournalName, journal.substr(0, journal.size() - (WEEK_COUNT + 1) * jf::kMarkLength));
  Put(eastern);
  Expect(eastern);
  EXPECT_EQ(Status(), 0);
  ExpectSaid("A conversion to WESTERN TIME ZONE was begun here, but no week file was converted.");
  ExpectNotSaid("were converted");
}

// What users do between runs that once made a run shift a record twice,
// lose its Eastern time or drop the journal it needed: each case, byte
// for byte after every run, with the journal kept while any record
// stands away from its Eastern hours.
class EvidenceCases : public WeeklyCycle {
 protected:
  // A week of 24 hourly bulletins, alike but for their hours, a week of
  // three records, a week of one, and one of bulletins apart.
  static Weeks WithBulletins() {
    Weeks weeks = Delivery(20270100);
    weeks[8].clear();
    for (int hour = 0; hour < 24; ++hour) {
      weeks[8] += Rec(20270108, (hour < 10 ? "0" : "") + std::to_string(hour) + "00", "NEWS");
    }
    weeks[9] = Rec(20270109, "0600", "NEWS") + Rec(20270109, "0630", "WEATHER") +
               Rec(20270109, "0700", "NEWS");
    weeks[10] = weeks[10].substr(0, 3 * RECORD_LENGTH);
    weeks[11] = weeks[11].substr(0, RECORD_LENGTH);
    // Bulletins apart, shows between them.
    weeks[12].clear();
    const char* const week12[][2] = {{"2300", "NEWS"},   {"TBA ", "SHOW A"}, {"1230", "SHOW B"},
                                     {"0645", "SHOW C"}, {"1630", "SHOW D"}, {"0000", "NEWS"},
                                     {"0145", "SHOW E"}, {"0100", "NEWS"},   {"0215", "SHOW F"},
                                     {"0745", "SHOW G"}, {"0200", "NEWS"}};
    for (const auto& [time, title] : week12) weeks[12] += Rec(20270112, time, title);
    return weeks;
  }
  static std::string RecordOf(const std::string& week, int number) {
    return week.substr((number - 1) * RECORD_LENGTH, RECORD_LENGTH);
  }
  static std::string Swapped(const std::string& week, int a, int b) {
    std::string swapped = week;
    swapped.replace((a - 1) * RECORD_LENGTH, RECORD_LENGTH, RecordOf(week, b));
    swapped.replace((b - 1) * RECORD_LENGTH, RECORD_LENGTH, RecordOf(week, a));
    return swapped;
  }
  // Whether `record` is one of the records of `week`, wherever it stands.
  static bool HoldsRecord(const std::string& week, const std::string& record) {
    for (std::size_t at = 0; at < week.size(); at += RECORD_LENGTH) {
      if (week.compare(at, RECORD_LENGTH, record) == 0) return true;
    }
    return false;
  }
  // A record of PWEEK-09, unscheduled, whose identity is that of `record`
  // by chance.
  static std::string SharingItsIdentity(const std::string& record) {
    std::string like;
    for (int n = 0; like.empty() || RecordIdentity(like.data()) != RecordIdentity(record.data()); ++n) {
      like = Rec(20270109, "09A ", "SHOW " + std::to_string(n));
    }
    return like;
  }
  static std::string LastFirst(const std::string& week) {
    const std::size_t last = week.size() - RECORD_LENGTH;
    return week.substr(last) + week.substr(0, last);
  }
};

TEST_F(EvidenceCases, NoRecordIsShiftedTwiceNorItsEasternTimeLost) {
  const Weeks eastern = WithBulletins();
  const struct {
    const char* what;
    const char* zone;  // of the first conversion
    int shift;
    // What the user does to the converted weeks; gives the weeks as they
    // then stand.
    std::function<void(Weeks*)> edit;
  } cases[] = {
      {"the last record of a week moved to the front", "W", 3,
       [](Weeks* w) { (*w)[3] = LastFirst((*w)[3]); }},
      {"every date of a week mended", "C", 1,
       [](Weeks* w) {
         for (std::size_t at = 0; at < (*w)[4].size(); at += RECORD_LENGTH) (*w)[4].replace(at, 8, "20280104");
       }},
      {"a date mended, then the record's hours changed by hand", "M", 2,
       [](Weeks* w) { (*w)[4].replace(0, TIME_FIELD_OFFSET + 2, "2027010301"); }},
      {"one byte of a bulletin edited", "C", 1, [](Weeks* w) { (*w)[8][5 * RECORD_LENGTH + 30] = '!'; }},
      {"a bulletin deleted", "C", 1,
       [](Weeks* w) { (*w)[8].erase(6 * RECORD_LENGTH, RECORD_LENGTH); }},
      {"a record moved in a week of three", "M", 2, [](Weeks* w) { (*w)[10] = LastFirst((*w)[10]); }},
      {"alike records apart swapped", "C", 1, [](Weeks* w) { (*w)[9] = Swapped((*w)[9], 1, 3); }},
      {"a week cut to two records", "C", 1, [](Weeks* w) { (*w)[1].resize(2 * RECORD_LENGTH); }},
      {"a week emptied", "W", 3, [](Weeks* w) { (*w)[2].clear(); }},
      // PWEEK-01's second record's Eastern time is 1030.
      {"a week cut to one record, another put second at that place's Eastern hours", "C", 1,
       [](Weeks* w) { (*w)[1] = (*w)[1].substr(0, RECORD_LENGTH) + Rec(20271228, "1010", "ADDED"); }},
      {"a record put before the only record of a week", "W", 3,
       [](Weeks* w) { (*w)[11] = Rec(20271228, "1510", "ADDED") + (*w)[11]; }},
      // The only record's Eastern time is 0030: the one put before it
      // stands at its place's Eastern hours.
      {"a record at the Eastern hours put before the only record of a week", "W", 3,
       [](Weeks* w) { (*w)[11] = Rec(20271228, "0010", "ADDED") + (*w)[11]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert(std::string("y\n") + c.zone + "\ny\n"), 0) << Said();
    Weeks edited = Shifted(eastern, c.shift);
    c.edit(&edited);
    Put(edited);
    // The usual answers, to the same zone and to another: nothing of the
    // week edited is written again, and no other week either.
    for (const char* answers : {"y\nC\ny\n", "y\nM\ny\n"}) {
      SCOPED_TRACE(answers);
      Convert(answers);
      ExpectNotSaid("did not finish");
      Expect(edited);
      EXPECT_TRUE(files_.Has(jf::kJournalName));
    }
    // The undo brings back every record it can and keeps the journal for
    // the others; a second undo and the usual answers change nothing more.
    EXPECT_EQ(Undo(), 1) << Said();
    const Weeks undone = Now();
    EXPECT_TRUE(files_.Has(jf::kJournalName)) << Said();
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (edited[week] == Shifted(eastern, c.shift)[week]) {
        EXPECT_EQ(undone[week], eastern[week]) << WeekFileName(week);
      }
    }
    for (const char* answers : {"undo", "y\nC\ny\n", "y\nW\ny\n", "undo"}) {
      SCOPED_TRACE(answers);
      const int status = answers == std::string("undo") ? Undo() : Convert(answers);
      // An undo ends with the journal kept for the records it left, or,
      // once a run has taken their weeks anew, with every week as the
      // first undo left it and no journal.
      if (answers == std::string("undo") && status == 0) {
        Expect(undone);
        EXPECT_FALSE(files_.Has(jf::kJournalName));
      } else {
        // Records left, or, once they are all that is left, nothing to do.
        if (answers == std::string("undo")) {
          EXPECT_TRUE(status == kStatusError || status == kStatusNothingToDo) << status << Said();
        }
        EXPECT_TRUE(files_.Has(jf::kJournalName)) << Said();
      }
      // A record that the undo left is never written; the others are at
      // Eastern, or at the zone of a conversion.
      const Weeks now = Now();
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        ASSERT_EQ(now[week].size(), undone[week].size()) << WeekFileName(week);
        for (std::size_t at = 0; at < now[week].size(); at += RECORD_LENGTH) {
          SCOPED_TRACE(WeekFileName(week) + " record " + std::to_string(at / RECORD_LENGTH + 1));
          const std::string record = now[week].substr(at, RECORD_LENGTH);
          const std::string left = undone[week].substr(at, RECORD_LENGTH);
          if (!HoldsRecord(eastern[week], left)) {
            EXPECT_EQ(record, left);
          } else {
            EXPECT_TRUE(record == left || record == Shifted(left, 1) || record == Shifted(left, 3))
                << record;
          }
        }
      }
    }
  }
}

// A journal whose opening part is one conversion's and whose hours are
// another's, each chunk whole: the header's sums of two weeks are not
// those of their chunks, and the journal is damaged. Nothing is written.
TEST_F(EvidenceCases, AJournalWhoseHoursAreAnothersIsDamaged) {
  const Weeks eastern = Delivery(20270100);
  Weeks other = eastern;
  for (const int week : {4, 11}) other[week] = Delivery(20270107)[week];
  Put(other);
  ASSERT_EQ(Convert("y\nW\ny\n"), 0);
  const std::string western = files_.Contents(jf::kJournalName);
  files_ = testing::FakeFileSystem();
  Put(eastern);
  ASSERT_EQ(Convert("y\nM\ny\n"), 0);
  const std::string spliced = files_.Contents(jf::kJournalName).substr(0, jf::kHeaderLength) +
                              western.substr(jf::kHeaderLength);
  files_.AddFile(jf::kJournalName, spliced);
  for (const char* answers : {"undo", "y\nC\ny\n", "status"}) {
    SCOPED_TRACE(answers);
    const int status = answers == std::string("undo")     ? Undo()
                       : answers == std::string("status") ? Status()
                                                          : Convert(answers);
    EXPECT_EQ(status, 1) << Said();
    ExpectSaid(".zentharo-journal is damaged");
    Expect(Shifted(eastern, 2));
    EXPECT_EQ(files_.Contents(jf::kJournalName), spliced);
  }
}

// A conversion cut short once PWEEK-09 was written, before its mark; then
// its alike records apart (NEWS, WEATHER, NEWS) swapped. One NEWS record
// stands at the other's Eastern hours: the finish leaves both, where it
// took the one for a record the cut left at Eastern and shifted it again.
TEST_F(EvidenceCases, AlikeRecordsApartSwappedInAWeekNotMarkedAreLeft) {
  const Weeks eastern = WithBulletins();
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> edit;
  } cases[] = {
      {"swapped", [](const std::string& w) { return Swapped(w, 1, 3); }},
      {"one edited, then swapped",
       [](const std::string& w) {
         std::string edited = w;
         edited[47] = 'L';
         return Swapped(edited, 1, 3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool tried = false;
    for (int changes = 2; changes <= 60 && !tried; ++changes) {
      files_ = testing::FakeFileSystem();
      Put(eastern);
      files_.CrashAfter(changes);
      Convert("y\nC\ny\n");
      files_ = files_.AfterCrash(testing::FakeFileSystem::Survivors::kAll);
      const Weeks cut = Now();
      if (cut[9] != Shifted(eastern, 1)[9] || cut[17] != eastern[17]) continue;
      tried = true;
      SCOPED_TRACE(std::to_string(changes) + " changes before the cut");
      const std::string edited = c.edit(cut[9]);
      files_.AddFile(WeekFileName(9), edited);
      EXPECT_EQ(Convert("y\ny\n"), kStatusError) << Said();
      ExpectSaid("changed since");
      EXPECT_EQ(Now()[9], edited);
      EXPECT_EQ(Now()[17], Shifted(eastern, 1)[17]);
    }
    EXPECT_TRUE(tried) << "no cut left PWEEK-09 written and PWEEK-17 not";
  }
}

// A week marked converted, its Eastern copy put back, then a finish cut
// part-way through that week: the records at Eastern are the finish's to
// convert, not changes of the user's bound by the old mark.
TEST_F(EvidenceCases, AFinishCutInAWeekPutBackAtEasternIsFinished) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  // The conversion's last mark lost: it did not finish.
  const std::string journal = files_.Contents(jf::kJournalName);
  files_.AddFile(jf::kJournalName, journal.substr(0, journal.size() - jf::kMarkLength));
  files_.AddFile(WeekFileName(1), eastern[1]);
  const testing::FakeFileSystem before = files_;
  bool tried = false;
  for (int changes = 1; changes <= 40 && !tried; ++changes) {
    files_ = before;
    files_.LimitTransfers(RECORD_LENGTH);
    files_.CrashAfter(changes);
    Convert("y\ny\n");
    files_ = files_.AfterCrash(testing::FakeFileSystem::Survivors::kAll);
    const std::string cut = Now()[1];
    if (cut == eastern[1] || cut == Shifted(eastern, 1)[1]) continue;
    tried = true;
    SCOPED_TRACE(std::to_string(changes) + " changes before the cut");
    EXPECT_EQ(Status(), 0) << Said();
    ExpectNotSaid("changed since");
    EXPECT_EQ(Convert("y\ny\n"), 0) << Said();
    ExpectNotSaid("changed since");
    Expect(Shifted(eastern, 1));
  }
  EXPECT_TRUE(tried) << "no cut left PWEEK-01 part converted";
}

// Bulletins apart, their week rotated after the conversion: matched out
// of line, a bulletin may be matched to its like. The undo leaves every
// bulletin and names it, and a conversion once more after it, answered
// yes, shifts none of them again.
TEST_F(EvidenceCases, BulletinsApartInAWeekRotatedAreLeftAndNamed) {
  const Weeks eastern = WithBulletins();
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  const auto rotate = [](const std::string& week) {
    return week.substr(5 * RECORD_LENGTH) + week.substr(0, 5 * RECORD_LENGTH);
  };
  const std::string truly_eastern = rotate(eastern[12]);  // each place's record at Eastern
  Weeks rotated = Shifted(eastern, 1);
  rotated[12] = rotate(rotated[12]);
  Put(rotated);
  EXPECT_EQ(Undo(), kStatusError) << Said();
  const std::string undone = Now()[12];
  ASSERT_EQ(undone.size(), truly_eastern.size());
  // The records --status lists for PWEEK-12, as the undo's note says.
  ExpectSaid("zentharo --status lists");
  EXPECT_EQ(Status(), 0) << Said();
  const std::string said = Said();
  std::string named = ",";
  const std::regex listed("PWEEK-12 record ([0-9]+): ");
  for (auto it = std::sregex_iterator(said.begin(), said.end(), listed); it != std::sregex_iterator(); ++it) {
    named += (*it)[1].str() + ",";
  }
  std::vector<bool> restored;
  for (std::size_t at = 0; at < undone.size(); at += RECORD_LENGTH) {
    SCOPED_TRACE("record " + std::to_string(at / RECORD_LENGTH + 1));
    const std::string record = undone.substr(at, RECORD_LENGTH);
    restored.push_back(record == truly_eastern.substr(at, RECORD_LENGTH));
    if (!restored.back()) {
      EXPECT_EQ(record, rotated[12].substr(at, RECORD_LENGTH));
      EXPECT_NE(named.find("," + std::to_string(at / RECORD_LENGTH + 1) + ","), std::string::npos)
          << "not listed: " << said;
    }
  }
  EXPECT_EQ(Convert("y\ny\nW\ny\n"), kStatusError) << Said();
  const std::string now = Now()[12];
  for (std::size_t at = 0; at < now.size(); at += RECORD_LENGTH) {
    SCOPED_TRACE("record " + std::to_string(at / RECORD_LENGTH + 1));
    const std::string left = undone.substr(at, RECORD_LENGTH);
    const std::string record = now.substr(at, RECORD_LENGTH);
    if (restored[at / RECORD_LENGTH]) {
      EXPECT_TRUE(record == left || record == Shifted(left, 3)) << record;
    } else {
      EXPECT_EQ(record, left);
    }
  }
}

// A conversion once more, asked for with a yes, over a week whose records
// are in doubt or changed by hand: the week keeps the conversions it had,
// so that no hours of it read as the new conversion's, and neither that
// run nor the undo after it writes any of its records.
TEST_F(EvidenceCases, AConversionOnceMoreLeavesAWeekInDoubtAsItIs) {
  const Weeks eastern = WithBulletins();
  const struct {
    const char* what;
    int week;
    int changed;  // the one record the undo leaves; 0 for every one
    std::function<void(std::string*)> edit;
  } cases[] = {
      {"hourly bulletins rotated by one", 8, 0, [](std::string* w) { *w = LastFirst(*w); }},
      // 2 hours before its Eastern time: the hours a second hour earlier make.
      {"a record's hours changed to the second conversion's", 1, 2,
       [](std::string* w) {
         const std::string eastern_hours = w->substr(RECORD_LENGTH + TIME_FIELD_OFFSET, 2);
         const int hour = (std::stoi(eastern_hours) + 24 - 1) % 24;  // from Central, one more
         w->replace(RECORD_LENGTH + TIME_FIELD_OFFSET, 2, (hour < 10 ? "0" : "") + std::to_string(hour));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
    Weeks edited = Shifted(eastern, 1);
    c.edit(&edited[c.week]);
    Put(edited);
    EXPECT_EQ(Convert("y\ny\nC\ny\n"), kStatusError) << Said();
    EXPECT_EQ(Now()[c.week], edited[c.week]);
    EXPECT_EQ(Undo(), kStatusError) << Said();
    std::string left = edited[c.week];
    if (c.changed != 0) {
      left = eastern[c.week];
      left.replace((c.changed - 1) * RECORD_LENGTH, RECORD_LENGTH, RecordOf(edited[c.week], c.changed));
    }
    EXPECT_EQ(Now()[c.week], left);
    EXPECT_EQ(Now()[2], eastern[2]);
    EXPECT_TRUE(files_.Has(jf::kJournalName));
  }
}

// An undo stopped after it restored PWEEK-01, on a disk that kept the
// week's bytes but not its new time: the mark that the conversion left
// still fits the file's size and time, and says nothing of it now.
TEST_F(EvidenceCases, AMarkFromBeforeAnUndoIsNoFirstLook) {
  const Weeks eastern = Delivery(20270100);
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  const FileStatus converted = files_.StatusOf("PWEEK-01");
  files_.FailOn(testing::FakeFileSystem::Op::kWrite, "PWEEK-02", EIO);
  EXPECT_EQ(Undo(), 1) << Said();
  files_.SetModified("PWEEK-01", converted.modified_ns);
  ASSERT_TRUE(files_.StatusOf("PWEEK-01").size == converted.size);
  EXPECT_EQ(Status(), 0);
  ExpectSaid("PWEEK-01 is restored; PWEEK-02 to PWEEK-17 are converted.");
  EXPECT_EQ(Undo(), 0) << Said();
  ExpectSaid("\nWeek # 2  restored\n");
  ExpectNotSaid("\nWeek # 1  restored\n");
  Expect(eastern);
  EXPECT_FALSE(files_.Has(jf::kJournalName));
}

// --status says as many records changed as it lists, one a line, in a
// week of bulletins with one deleted or one edited.
TEST_F(EvidenceCases, StatusCountsTheRecordsItLists) {
  const Weeks eastern = WithBulletins();
  const struct {
    const char* what;
    std::function<void(std::string*)> edit;
  } cases[] = {
      {"a bulletin deleted", [](std::string* w) { w->erase(6 * RECORD_LENGTH, RECORD_LENGTH); }},
      {"a bulletin edited", [](std::string* w) { (*w)[5 * RECORD_LENGTH + 30] = '!'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0);
    std::string week = files_.Contents("PWEEK-08");
    c.edit(&week);
    files_.AddFile("PWEEK-08", week);
    EXPECT_EQ(Status(), 0);
    const std::string said = Said();
    std::smatch count;
    ASSERT_TRUE(std::regex_search(said, count, std::regex("(\\d+) records? changed since"))) << said;
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = said.find(": changed (", at)) != std::string::npos; ++at) ++listed;
    EXPECT_EQ(std::to_string(listed), count[1].str()) << said;
    EXPECT_EQ(said.find("did not finish"), std::string::npos) << said;
  }
}

// A conversion cut short by a power cut, in a set whose PWEEK-09 holds
// two neighbours that share their identity by chance, one of them
// unscheduled (hours that no conversion changes), and hourly bulletins
// alike but for their hours: the weeks the cut pass never reached are
// Eastern for certain, a week it cut among the bulletins is in the shape
// a cut pass leaves, and the finish converts every record of them, as a
// pass would have. Each record is a write of its own, so that the cuts
// fall between any two.
TEST_F(EvidenceCases, AWeekAPassNeverReachedIsConvertedWhole) {
  Weeks eastern = Delivery(20270100);
  const std::string unscheduled = Rec(20270109, "TBA ", "LATE FILM");
  const std::string neighbour = SharingItsIdentity(unscheduled);
  std::string bulletins;
  for (int hour = 10; hour < 16; ++hour) bulletins += Rec(20270109, std::to_string(hour) + "00", "NEWS");
  eastern[9] += unscheduled + neighbour + bulletins;
  std::string converted_neighbour = neighbour;
  converted_neighbour.replace(TIME_FIELD_OFFSET, 2, "08");
  for (int changes = 6; changes <= 120; changes += 3) {
    SCOPED_TRACE(std::to_string(changes) + " changes before the cut");
    files_ = testing::FakeFileSystem();
    Put(eastern);
    files_.LimitTransfers(RECORD_LENGTH);
    files_.CrashAfter(changes);
    Convert("y\nC\ny\n");
    files_ = files_.AfterCrash(testing::FakeFileSystem::Survivors::kEveryOther);
    if (!files_.Has(jf::kJournalName)) continue;  // cut before the journal took its name
    // The finish; or, cut before the first week, the conversion afresh;
    // or, cut once every week was written, nothing to do.
    Convert("y\ny\n");
    if (Said().find("Invalid input...") != std::string::npos) Convert("y\nC\ny\n");
    ExpectNotSaid("changed since");
    Weeks expected = Shifted(eastern, 1);
    expected[9] = Shifted(Delivery(20270100)[9], 1) + unscheduled + converted_neighbour +
                  Shifted(bulletins, 1);
    Expect(expected);
  }
}

// The words of the cycle, each on the stream it belongs to: a row sets
// the folder up from a conversion to Central time, runs the program, and
// names what standard output and standard error must say, neither saying
// what the other does.
TEST_F(WeeklyCycle, EachThingIsSaidInOneWordingOnItsOwnStream) {
  const Weeks eastern = Delivery(20270100), next = Delivery(20270107);
  enum class Run { kConvert, kConvertWest, kUndo, kStatus };
  const struct {
    const char* what;
    std::function<void()> change;
    Run run;
    std::vector<std::string> out, err, not_said;
  } rows[] = {
      {"a new week file, in --status as in a run",
       [&] { files_.AddFile("PWEEK-06", next[6]); }, Run::kStatus,
       {"PWEEK-01 to PWEEK-05 and PWEEK-07 to PWEEK-17 were converted to CENTRAL TIME ZONE on",
        "PWEEK-01 to PWEEK-05 are converted; PWEEK-06 is a new week file; PWEEK-07 to PWEEK-17 "
        "are converted."},
       {},
       {"These week files were converted", "not the file"}},
      {"an Eastern copy put back is a new week file in --status too",
       [&] { files_.AddFile("PWEEK-03", eastern[3]); }, Run::kStatus,
       {"PWEEK-01, PWEEK-02 and PWEEK-04 to PWEEK-17 were converted to CENTRAL TIME ZONE on",
        "PWEEK-01 and PWEEK-02 are converted; PWEEK-03 is a new week file; PWEEK-04 to PWEEK-17 "
        "are converted."},
       {},
       {"did not finish", "PWEEK-03 is unchanged"}},
      {"new week files named apart from the converted ones",
       [&] { for (const int week : {3, 7}) files_.AddFile(WeekFileName(week), next[week]); },
       Run::kConvert,
       {"PWEEK-01, PWEEK-02, PWEEK-04 to PWEEK-06 and PWEEK-08 to PWEEK-17 were converted to "
        "CENTRAL TIME ZONE on",
        "PWEEK-03 and PWEEK-07 are new week files and will be converted;"},
       {},
       {"These week files were converted"}},
      {"the zone that the weeks left stand in",
       [&] { files_.AddFile("PWEEK-03", next[3]); }, Run::kConvertWest,
       {"Note: PWEEK-01, PWEEK-02 and PWEEK-04 to PWEEK-17 stay in CENTRAL TIME ZONE, not "
        "WESTERN TIME ZONE."},
       {},
       {"earlier conversion, not"}},
      {"a week whose every record was changed by hand is not restored",
       [&] {
         std::string week = files_.Contents("PWEEK-04");
         for (std::size_t at = 0; at < week.size(); at += RECORD_LENGTH) {
           week.replace(at + TIME_FIELD_OFFSET, 2, "77");
         }
         files_.AddFile("PWEEK-04", week);
       },
       Run::kUndo,
       {"\nWeek # 4  not restored\nNote: 5 records changed since the conversion are left as "
        "they are (records 1, 2, 3, 4, 5).\n"},
       {"zentharo: some records were changed since the conversion"},
       {"Week # 4  unchanged", "Week # 4  restored"}},
      {"a converted week emptied names no record of it as changed",
       [&] { files_.AddFile("PWEEK-01", ""); }, Run::kConvert,
       {"PWEEK-01 holds no complete record; PWEEK-02 to PWEEK-17 are converted.\n"},
       {},
       {"PWEEK-01 holds 5 records"}},
      {"a read-only week, with what to do",
       [&] { files_.FailOn(testing::FakeFileSystem::Op::kOpenUpdate, "PWEEK-03", EACCES); },
       Run::kConvert, {},
       {"zentharo: PWEEK-03: cannot open for update: Permission denied\n",
        "zentharo: make PWEEK-03 writable (chmod u+w PWEEK-03), then run zentharo again.\n"},
       {}},
      {"--status beside another run, which it never writes for",
       [&] { files_.LockedByAnother(true); }, Run::kStatus, {},
       {"zentharo: another zentharo run is using this folder; run zentharo --status again "
        "once it has ended.\n"},
       {"nothing was written"}},
      {"a lock file that is a symbolic link",
       [&] { files_.FailLock(FailedIn(SystemCall::kOpen, ELOOP)); }, Run::kConvert, {},
       {"zentharo: .zentharo-lock is a symbolic link; remove it (rm .zentharo-lock), and the "
        "next run makes the lock file anew; nothing was written.\n"},
       {"Too many levels"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    files_ = testing::FakeFileSystem();
    Put(eastern);
    ASSERT_EQ(Convert("y\nC\ny\n"), 0) << Said();
    row.change();
    switch (row.run) {
      case Run::kConvert: Convert("y\nC\ny\n"); break;
      case Run::kConvertWest: Convert("y\nW\nn\n"); break;
      case Run::kUndo: Undo(); break;
      case Run::kStatus: Status(); break;
    }
    const auto joined = [](std::string text) {
      for (std::size_t at; (at = text.find("\n      ")) != std::string::npos;) text.replace(at, 7, " ");
      return text;
    };
    const std::string out = joined(out_.str()), err = joined(err_.str());
    for (const std::string& text : row.out) {
      EXPECT_NE(out.find(text), std::string::npos) << text << "\nnot on standard output:\n" << out;
      EXPECT_EQ(err.find(text), std::string::npos) << text << "\non standard error too";
    }
    for (const std::string& text : row.err) {
      EXPECT_NE(err.find(text), std::string::npos) << text << "\nnot on standard error:\n" << err;
      EXPECT_EQ(out.find(text), std::string::npos) << text << "\non standard output too";
    }
    for (const std::string& text : row.not_said) ExpectNotSaid(text);
  }
}

// A record taken out of a week whose last records are bulletins alike but
// for their hours: the records after it are matched out of line, and one
// bulletin left at its old zone reads, matched to its alike neighbour, as
// a later conversion's. It is in doubt: no run writes it.
TEST_F(EvidenceCases, AlikeRecordsMatchedOutOfLineAreInDoubt) {
  Weeks eastern = Delivery(20270100);
  eastern[11] = Rec(20270112, "1730", "SHOW A") + Rec(20270112, "1300", "NEWS") +
                Rec(20270112, "1100", "SHOW B") + Rec(20270112, "0600", "SHOW C") +
                Rec(20270112, "2345", "SHOW D") + Rec(20270112, "1400", "NEWS") +
                Rec(20270112, "1500", "NEWS");
  Put(eastern);
  ASSERT_EQ(Convert("y\nW\ny\n"), 0);
  const std::string western = files_.Contents("PWEEK-11");
  files_.AddFile("PWEEK-11", western.substr(0, 4 * RECORD_LENGTH) + western.substr(5 * RECORD_LENGTH));
  EXPECT_EQ(Undo(), 1) << Said();
  ASSERT_EQ(Convert("y\nM\ny\n"), 1) << Said();
  const std::string bulletins = western.substr(5 * RECORD_LENGTH);  // at 1100 and 1200
  EXPECT_EQ(files_.Contents("PWEEK-11").substr(4 * RECORD_LENGTH), bulletins);
  EXPECT_EQ(Status(), 0);
  ExpectSaid("PWEEK-11 record 6: changed (");
  Undo();
  EXPECT_EQ(files_.Contents("PWEEK-11").substr(4 * RECORD_LENGTH), bulletins);
  EXPECT_TRUE(files_.Has(jf::kJournalName));
}

// Two cases of records that share an identity, each once read wrongly.
// An Eastern copy put back over a marked week where an unscheduled record
// shares its identity with its neighbour by chance: its hours read at
// every level, so the week stands at Eastern and is converted anew. And
// bulletins apart from one another, converted twice, the first and the
// last swapped: the undo cannot tell which is which, and writes neither.
TEST_F(EvidenceCases, RecordsSharingAnIdentityAreReadForWhatTheyCanTell) {
  Weeks eastern = Delivery(20270100);
  const std::string unscheduled = Rec(20270109, "TBA ", "LATE FILM");
  const std::string neighbour = SharingItsIdentity(unscheduled);
  eastern[9] += unscheduled + neighbour;
  eastern[4] = Rec(20270104, "1400", "NEWS") + Rec(20270104, "2045", "SHOW") +
               Rec(20270104, "1500", "NEWS") + Rec(20270104, "1600", "NEWS");
  Put(eastern);
  ASSERT_EQ(Convert("y\nC\ny\n"), 0);
  Put(eastern);
  EXPECT_EQ(Convert("y\nC\ny\n"), 0) << Said();
  ExpectNotSaid("changed since");
  ExpectSaid("\nWeek # 9  changed\n");
  EXPECT_EQ(files_.Contents("PWEEK-09").substr(5 * RECORD_LENGTH, RECORD_LENGTH), unscheduled);

  ASSERT_EQ(Convert("y\ny\nM\ny\n"), 0) << Said();  // once more, to Mountain
  const std::string twice = files_.Contents("PWEEK-04");  // 1100, 1745, 1200, 1300
  const std::string swapped = twice.substr(3 * RECORD_LENGTH) + twice.substr(RECORD_LENGTH, 2 * RECORD_LENGTH) +
                              twice.substr(0, RECORD_LENGTH);
  files_.AddFile("PWEEK-04", swapped);
  EXPECT_EQ(Undo(), 1) << Said();
  const std::string undone = files_.Contents("PWEEK-04");
  EXPECT_EQ(undone.substr(0, RECORD_LENGTH), swapped.substr(0, RECORD_LENGTH));
  EXPECT_EQ(undone.substr(3 * RECORD_LENGTH), swapped.substr(3 * RECORD_LENGTH));
  EXPECT_TRUE(files_.Has(jf::kJournalName));
}

}  // namespace
}  // namespace zentharo

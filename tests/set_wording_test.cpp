// The sentences that say where the set stands, and the notes under a week.
#include "dialogue/set_wording.h"

#include <gtest/gtest.h>

#include <functional>

namespace zentharo {
namespace {

// A tally of `compared` records, `converted` of them as converted and the
// rest as saved, and `changed` more changed since, from record `first`.
RecordTally Tally(std::uint64_t compared, std::uint64_t converted, std::uint64_t changed = 0,
                  std::uint64_t first = 1) {
  RecordTally tally;
  // Changed records are counted on top of `compared`, so the three kinds add up to the total:
  // Tally(5, 0, 1, 2) compares 6 records, 5 as saved and record 2 changed.
  tally.compared = compared + changed;
  tally.as_converted = converted;
  // The counts are unsigned, so `converted` must not exceed `compared`, or this difference wraps
  // to a huge number.
  tally.as_saved = compared - converted;
  for (std::uint64_t i = 0; i < changed; ++i) tally.AddChanged(first + i);
  return tally;
}

TEST(SetWording, DescribesTheSetInRunsOfTheSameState) {
  const struct {
    const char* label;
    std::function<void(SetState&)> fill;
    std::string sentence;
  } cases[] = {
      {"nothing", [](SetState&) {}, "no week file was changed."},
      {"a run and the rest",
       [](SetState& l) {
         // Weeks 7 to 17 are left untouched, which shows that a week nobody recorded reads as
         // unchanged and still joins a run.
         for (int week = 1; week <= 6; ++week) l.Record(week, Tally(3, 3));
       },
       "PWEEK-01 to PWEEK-06 are converted; PWEEK-07 to PWEEK-17 are unchanged."},
      {"one week of each",
       [](SetState& l) {
         l.SetConverted(1);
         // 15 of 40 converted leaves 25 as saved, the two figures the sentence gives.
         l.Record(2, Tally(40, 15));
         l.Record(3, Tally(5, 0, 1, 2));
         l.SetUnknown(4);
         for (int week = 5; week <= 16; ++week) l.SetConverted(week);
       },
       "PWEEK-01 is converted; PWEEK-02 is partly converted (15 records converted, 25 not); "
       "PWEEK-03 holds 1 record changed since the conversion (record 2); PWEEK-04 may be partly "
       "converted; PWEEK-05 to PWEEK-16 are converted; PWEEK-17 is unchanged."},
      {"a second conversion under way",
       [](SetState& l) {
         // Every week starts as an earlier conversion left it, and the calls below override weeks
         // 1 and 2. Two weeks in a run are joined by "and", a longer run by "to".
         for (int week = 1; week <= WEEK_COUNT; ++week) l.SetEarlier(week);
         l.SetConverted(1);
         l.SetConverted(2);
         l.SetEarlier(17);
       },
       "PWEEK-01 and PWEEK-02 are converted; PWEEK-03 to PWEEK-17 are as an earlier conversion "
       "left them."},
      {"an undo under way",
       [](SetState& l) {
         // Once undoing is set, weeks 1 and 2, never recorded, read as restored rather than
         // unchanged.
         l.SetUndoing();
         for (int week = 3; week <= WEEK_COUNT; ++week) l.SetConverted(week);
         // This tally replaces the converted state the loop gave week 3. Its 4 converted records
         // are those not yet restored, and the 6 as saved are the restored ones.
         l.Record(3, Tally(10, 4));
       },
       "PWEEK-01 and PWEEK-02 are restored; PWEEK-03 is partly restored (6 records restored, 4 "
       "not); PWEEK-04 to PWEEK-17 are converted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetState state;
    c.fill(state);
    EXPECT_EQ(DescribeSet(state), c.sentence);
  }
  // A single week in the middle splits the converted run and takes the singular wording, "is" and
  // "left it".
  SetState one;
  for (int week = 1; week <= WEEK_COUNT; ++week) one.SetConverted(week);
  one.SetEarlier(9);
  EXPECT_NE(DescribeSet(one).find("; PWEEK-09 is as an earlier conversion left it; "), std::string::npos)
      << DescribeSet(one);
}

// A note that cannot name every record points to the listing of them all.
TEST(SetWording, NotesNameUpToFiveRecords) {
  EXPECT_EQ(ChangedRecordsNote(Tally(3, 3)), "");
  EXPECT_EQ(ChangedRecordsNote(Tally(3, 3, 1, 2)),
            "Note: 1 record changed since the conversion is left as it is (record 2).");
  // Records 10 to 16 are changed: five are named, leaving 2 more.
  EXPECT_EQ(ChangedRecordsNote(Tally(3, 3, 7, 10)),
            "Note: 7 records changed since the conversion are left as they are (records 10, 11, "
            "12, 13, 14 and 2 more; zentharo --status lists them all).");
  RecordTally crossed;
  EXPECT_EQ(MidnightNote(crossed), "");
  for (std::uint64_t number : {12u, 57u, 203u}) crossed.AddCrossed(number);
  EXPECT_EQ(MidnightNote(crossed),
            "Note: 3 times moved to the evening before; mend their dates where the records carry "
            "one (records 12, 57, 203).");
  // The loop adds 2741 numbers, 300 to 3040, to the three already there, making 2744. With five
  // named, 2739 remain.
  for (std::uint64_t number = 300; number < 3041; ++number) crossed.AddCrossed(number);
  EXPECT_EQ(MidnightNote(crossed),
            "Note: 2744 times moved to the evening before; mend their dates where the records "
            "carry one (records 12, 57, 203, 300, 301 and 2739 more; zentharo --status lists "
            "them all).");
  // The state sentence is no note: --status lists the records under it.
  SetState ledger;
  // The same tally as in the note above, so only the pointer to --status may differ in the list of
  // records.
  ledger.Record(17, Tally(3, 3, 7, 10));
  EXPECT_TRUE(DescribeSet(ledger).ends_with("(records 10, 11, 12, 13, 14 and 2 more).")) << DescribeSet(ledger);
}

}  // namespace
}  // namespace zentharo

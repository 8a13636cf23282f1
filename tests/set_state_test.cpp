// How a week's tally of records decides the state of the week and of the
// set: another file, at Eastern, converted, and whether the journal may go.
#include "weekset/set_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zentharo {
namespace {

// A week is another file when more than 7 of 8 of the records it holds
// are others, or appended beyond the journal's, unless three in four of
// its records held read as converted, or one in eight or more is found a
// few places off. Records gone are no evidence: a converted week cut short
// is still the journal's. Each bound is tried on both sides, from a tally
// of 16 records.
TEST(SetState, AWeekIsAnotherFileOnlyPastEachBound) {
  const struct {
    const char* label;
    std::uint64_t foreign, gone, appended, foreign_converted, foreign_near;
    bool different;
  } cases[] = {
      {"15 of 16 others", 15, 0, 0, 0, 0, true},
      {"14 of 16 others", 14, 0, 0, 0, 0, false},
      {"8 others and 8 gone", 8, 8, 0, 0, 0, true},
      {"7 others, one the journal's, and 8 gone", 7, 8, 0, 0, 0, false},
      {"all but 2 gone", 0, 14, 0, 0, 0, false},
      {"2 held, 14 appended", 1, 0, 14, 0, 0, true},
      {"4 held, 12 appended", 0, 0, 12, 0, 0, false},
      {"11 of 16 others read as converted", 16, 0, 0, 11, 0, true},
      {"12 of 16 others read as converted", 16, 0, 0, 12, 0, false},
      {"2 of 16 others a few places off", 16, 0, 0, 0, 2, true},
      {"3 of 16 others a few places off", 16, 0, 0, 0, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordTally tally;
    tally.compared = 16;
    tally.beyond = c.gone + c.appended;
    tally.gone = c.gone;
    tally.changed = c.foreign + tally.beyond;
    tally.foreign = c.foreign;
    tally.foreign_converted = c.foreign_converted;
    tally.foreign_near = c.foreign_near;
    tally.as_saved = tally.compared - tally.changed;
    SetState set;
    set.Read(3, tally);
    EXPECT_EQ(set.state(3) == WeekState::kDifferent, c.different);
    EXPECT_EQ(set.AnyDifferent(), c.different);
    EXPECT_EQ(set.RecordsChanged(), c.different ? 0 : tally.changed - c.gone);
    // Others at the saved hours of their places hold no converted time,
    // those at a conversion's hours may; records gone keep the journal for
    // their Eastern times.
    EXPECT_EQ(set.MayDropJournal(), c.different || (c.gone == 0 && c.foreign_converted == 0));
    // A walk afterwards, whatever it counts, leaves the decision as the
    // reading made it: an undo whose walk takes every record for another
    // keeps a week of the journal's the journal's, and its journal.
    RecordTally walked;
    walked.compared = walked.changed = walked.foreign = 16;
    set.Record(3, walked);
    EXPECT_EQ(set.state(3) == WeekState::kDifferent, c.different);
    EXPECT_EQ(set.MayDropJournal(), c.different);
  }
}

// A week too short to tell by proportions, two records both others: a new
// delivery when neither reads at a conversion's hours of its place, the
// journal's week edited when one does.
TEST(SetState, AShortWeekIsAnotherFileOnlyWithoutConvertedHours) {
  for (const std::uint64_t converted : {0u, 1u}) {
    SCOPED_TRACE(std::to_string(converted) + " of 2 at a conversion's hours");
    RecordTally tally;
    tally.compared = tally.changed = tally.foreign = tally.foreign_moved = 2;
    tally.foreign_converted = converted;
    SetState set;
    set.Read(4, tally);
    EXPECT_EQ(set.state(4) == WeekState::kDifferent, converted == 0);
    EXPECT_EQ(set.MayDropJournal(), converted == 0);
  }
}

// What one record of ten, as a reading finds it, makes of its week: taken
// anew only when every record it holds stands at its saved Eastern hours
// (or is appended), converted anew beside what is left when some do and
// none stands at a conversion's hours, and the journal dropped only when no
// record stands away from its Eastern hours or is gone.
TEST(SetState, OneRecordDecidesWhetherAWeekStandsAtEastern) {
  const struct {
    const char* label;
    std::function<void(RecordTally*)> record;
    bool eastern, eastern_but_for, may_drop;
  } cases[] = {
      {"at Eastern", [](RecordTally* t) { ++t->as_saved; }, true, false, true},
      {"unscheduled, no conversion changes it",
       [](RecordTally* t) { ++t->as_saved, ++t->as_converted, ++t->as_both; }, true, false, true},
      {"at the conversion's hours", [](RecordTally* t) { ++t->as_converted; }, false, false, false},
      {"at an earlier conversion's", [](RecordTally* t) { ++t->between; }, false, false, false},
      {"the journal's, at no level", [](RecordTally* t) { ++t->changed; }, false, true, false},
      {"another at its place's Eastern hours",
       [](RecordTally* t) { ++t->changed, ++t->foreign; }, true, false, true},
      {"another at other hours",
       [](RecordTally* t) { ++t->changed, ++t->foreign, ++t->foreign_moved; }, false, true, false},
      {"another at a conversion's hours",
       [](RecordTally* t) { ++t->changed, ++t->foreign, ++t->foreign_moved, ++t->foreign_converted; },
       false, true, false},
      {"placed nowhere", [](RecordTally* t) { ++t->changed, ++t->foreign, ++t->unplaced; }, false,
       true, false},
      {"appended", [](RecordTally* t) { ++t->changed, ++t->beyond; }, true, false, true},
      {"gone", [](RecordTally* t) { ++t->changed, ++t->beyond, ++t->gone; }, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordTally tally;
    tally.compared = 10;
    tally.as_saved = 9;
    c.record(&tally);
    SetState set;
    set.Read(6, tally);
    EXPECT_EQ(set.StandsAtEastern(6), c.eastern);
    EXPECT_EQ(set.EasternButFor(6), c.eastern_but_for);
    EXPECT_EQ(set.MayDropJournal(), c.may_drop);
    // After a walk that wrote, another record's hours are not known.
    if (tally.foreign > 0) {
      set.Record(6, tally);
      EXPECT_FALSE(set.StandsAtEastern(6));
      EXPECT_FALSE(set.MayDropJournal());
    }
  }
}

// How a week's records read, during a conversion and during an undo, and
// whether the set then holds something converted or changed: 10 records
// at Eastern, as the last conversion left them, as an earlier one did, or
// a mix.
TEST(SetState, AWeekStandsAsItsRecordsRead) {
  const struct {
    const char* label;
    std::uint64_t as_saved, as_converted, between;
    WeekState converting, undoing;
    bool any_converted;
  } cases[] = {
      {"at Eastern", 10, 0, 0, WeekState::kUnchanged, WeekState::kRestored, false},
      {"converted", 0, 10, 0, WeekState::kConverted, WeekState::kConverted, true},
      {"as an earlier conversion", 0, 0, 10, WeekState::kEarlier, WeekState::kEarlier, true},
      {"partly", 4, 6, 0, WeekState::kPartlyConverted, WeekState::kPartlyRestored, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordTally tally;
    tally.compared = 10;
    tally.as_saved = c.as_saved;
    tally.as_converted = c.as_converted;
    tally.between = c.between;
    SetState set;
    set.Record(5, tally);
    EXPECT_EQ(set.state(5), c.converting);
    EXPECT_EQ(set.AnyConverted(), c.any_converted);
    EXPECT_EQ(set.AnyChanged(), c.converting != WeekState::kUnchanged);
    set.SetUndoing();
    EXPECT_EQ(set.state(5), c.undoing);
    EXPECT_EQ(set.AnyChanged(), c.undoing != WeekState::kRestored);
  }
}

}  // namespace
}  // namespace zentharo

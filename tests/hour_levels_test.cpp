// The record walk against saved hours, for every aim and any number of
// conversions, checked record by record against the one-record rule.
#include "core/hour_levels.h"

#include "core/record_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "core/schedule_record.h"

namespace zentharo {
namespace {

using namespace std::string_literals;
using testing::Record;

std::string HoursOf(const std::string& record) { return record.substr(TIME_FIELD_OFFSET, HOUR_LENGTH); }

// `record` after the first `level` of `shifts`, one ShiftRecord at a time,
// and whether any of them moved it back past midnight.
std::string AtLevel(std::string record, const std::vector<int>& shifts, int level, bool* crossed) {
  *crossed = false;
  for (int i = 0; i < level; ++i) {
    const std::string before = record;
    *crossed = (ShiftRecord(record.data(), shifts[static_cast<std::size_t>(i)]) ==
                    TimeShift::kCrossedMidnight &&
                record != before) ||
               *crossed;
  }
  return record;
}

// What a walk must do, worked out record by record from the rule.
// With `identities`, a record whose bytes other than the hours are not
// those of its saved record is changed since, whatever its hours.
RecordTally ReferenceWalk(WalkAim aim, const std::vector<int>& shifts, std::string* records,
                          const std::string& saved_records, std::uint64_t first_number,
                          bool identities) {
  RecordTally tally;
  const int last = static_cast<int>(shifts.size());
  for (std::size_t at = 0; at < records->size(); at += RECORD_LENGTH) {
    const std::uint64_t number = first_number + at / RECORD_LENGTH;
    std::vector<std::string> levels;
    bool crossed = false;
    for (int level = 0; level <= last; ++level) {
      levels.push_back(HoursOf(AtLevel(saved_records.substr(at, RECORD_LENGTH), shifts, level, &crossed)));
    }
    const std::string now = records->substr(at + TIME_FIELD_OFFSET, HOUR_LENGTH);
    std::string other_bytes = records->substr(at, RECORD_LENGTH);
    std::string saved_other_bytes = saved_records.substr(at, RECORD_LENGTH);
    other_bytes.replace(TIME_FIELD_OFFSET, HOUR_LENGTH, "");
    saved_other_bytes.replace(TIME_FIELD_OFFSET, HOUR_LENGTH, "");
    if (identities && other_bytes != saved_other_bytes) {
      ++tally.compared;
      ++tally.foreign;
      tally.AddChanged(number);
      continue;
    }
    int level = now == levels[last] ? last : now == levels[0] ? 0 : -1;
    for (int earlier = 1; level < 0 && earlier < last; ++earlier) {
      if (now == levels[earlier]) level = earlier;
    }
    ++tally.compared;
    if (level < 0) {
      tally.AddChanged(number);
      continue;
    }
    int target = level;
    if (aim == WalkAim::kConvert && level < last && now != levels[last]) target = last;
    if (aim == WalkAim::kRestore && level > 0 && now != levels[0]) target = 0;
    if (target != level) {
      records->replace(at + TIME_FIELD_OFFSET, HOUR_LENGTH, levels[target]);
      ++tally.written;
    }
    const std::string& after = levels[target];
    if (aim == WalkAim::kConvert && target == last && crossed) {
      tally.AddCrossed(number);
    }
    tally.as_saved += after == levels[0];
    tally.as_converted += after == levels[last];
    tally.as_both += after == levels[0] && after == levels[last];
    tally.between += after != levels[0] && after != levels[last];
  }
  return tally;
}

void ExpectSameTally(const RecordTally& got, const RecordTally& want) {
  EXPECT_EQ(got.compared, want.compared);
  EXPECT_EQ(got.as_saved, want.as_saved);
  EXPECT_EQ(got.as_converted, want.as_converted);
  EXPECT_EQ(got.as_both, want.as_both);
  EXPECT_EQ(got.between, want.between);
  EXPECT_EQ(got.changed, want.changed);
  EXPECT_EQ(got.written, want.written);
  EXPECT_EQ(got.crossed, want.crossed);
  EXPECT_EQ(got.foreign, want.foreign);
  EXPECT_EQ(got.changed_at, want.changed_at);
  EXPECT_EQ(got.crossed_at, want.crossed_at);
}

// Buffers of many lengths, with hours of every kind, and records as saved,
// as converted by some of the conversions, and changed, at every place.
TEST(HourLevels, EveryWalkFollowsTheRuleRecordByRecord) {
  const std::vector<std::string> times = {
      "1345", "0000", "TBA ", "2359", "0130", " 930", "9:30", "\0\0\0\0"s, "0245",
      "    ", "2400", ".530", "9900", "-100", "1015", "AB12", "0200", "9 30",
  };
  const std::vector<std::string> crossing = {"0100", "0000", "0259"};
  // What happened to record i since its hours were saved: as saved, moved
  // by the first `level` conversions, its hours edited by hand, or one of
  // its other bytes edited at the first or the last level.
  enum Since { kAsSaved, kFirstLevel, kLastLevel, kEdited, kOtherByteSaved, kOtherByteConverted };
  const struct {
    const char* name;
    const std::vector<std::string>& times;
    std::size_t count;
    std::vector<Since> pattern;  // repeated over the records
  } buffers[] = {
      {"none", times, 0, {kAsSaved}},
      {"one", times, 1, {kAsSaved}},
      {"all as saved", times, 1022, {kAsSaved}},
      {"all as saved, 1023", times, 1023, {kAsSaved}},
      {"all crossing", crossing, 4099, {kAsSaved}},
      {"mixed", times, 4099, {kAsSaved, kAsSaved, kFirstLevel, kAsSaved, kEdited, kLastLevel, kAsSaved}},
      {"mostly converted", crossing, 2050, {kLastLevel, kLastLevel, kAsSaved, kEdited}},
      {"other bytes edited", times, 4099,
       {kAsSaved, kOtherByteSaved, kLastLevel, kOtherByteConverted, kFirstLevel, kOtherByteSaved}},
  };
  const std::vector<std::vector<int>> conversions = {{1}, {3}, {2, 3}, {1, 1, 1}};
  for (const std::vector<int>& shifts : conversions) {
    const HourLevels levels(shifts);
    for (const auto& b : buffers) {
      std::string saved_records, records;
      for (std::size_t i = 0; i < b.count; ++i) {
        const std::string record = Record(b.times[(i * 7 + 3) % b.times.size()], static_cast<int>(i));
        saved_records += record;
        bool crossed = false;
        switch (b.pattern[i % b.pattern.size()]) {
          case kAsSaved: records += record; break;
          case kFirstLevel: records += AtLevel(record, shifts, 1, &crossed); break;
          case kLastLevel: records += AtLevel(record, shifts, static_cast<int>(shifts.size()), &crossed); break;
          case kEdited: records += Record("x" + std::to_string(i % 10) + "00", static_cast<int>(i)); break;
          case kOtherByteSaved:
          case kOtherByteConverted: {
            const bool converted = b.pattern[i % b.pattern.size()] == kOtherByteConverted;
            std::string edited = AtLevel(record, shifts, converted ? static_cast<int>(shifts.size()) : 0, &crossed);
            // A byte of the date, the minutes or the tail, in turn.
            const std::size_t places[] = {0, 7, 10, 11, 12, 40, RECORD_LENGTH - 1};
            const std::size_t at = places[i % std::size(places)];
            edited[at] = static_cast<char>(edited[at] ^ (1 + i % 200));
            records += edited;
            break;
          }
        }
      }
      std::string saved(b.count * HOUR_LENGTH, '\0');
      CopyHours(saved_records.data(), b.count, saved.data());
      std::string identities(b.count * IDENTITY_LENGTH, '\0');
      RecordIdentities(saved_records.data(), b.count, identities.data());
      for (const bool with_identities : {false, true})
      for (const WalkAim aim : {WalkAim::kConvert, WalkAim::kRestore, WalkAim::kRead}) {
        // Twice over: the first time the tables meet odd bytes for the first time.
        for (int pass = 0; pass < 2; ++pass) {
          SCOPED_TRACE(std::string(b.name) + ", " + std::to_string(shifts.size()) +
                       " conversions starting with " + std::to_string(shifts[0]) + ", aim " +
                       std::to_string(static_cast<int>(aim)) + ", pass " + std::to_string(pass) +
                       (with_identities ? ", with identities" : ""));
          std::string walked = records, expected = records;
          RecordTally tally;
          const bool wrote =
              levels.Walk(aim, walked.data(), saved.data(),
                          with_identities ? identities.data() : nullptr, b.count, 11, &tally);
          const RecordTally want =
              ReferenceWalk(aim, shifts, &expected, saved_records, 11, with_identities);
          EXPECT_TRUE(walked == expected);
          EXPECT_EQ(wrote, want.written > 0);
          ExpectSameTally(tally, want);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The tally of a later stretch adds to that of an earlier one, and the
// records a note names stay the first ones.
TEST(HourLevels, TalliesOfStretchesAddUp) {
  RecordTally first, later;
  for (std::uint64_t n : {3u, 8u, 9u}) first.AddChanged(n);
  for (std::uint64_t n : {20u, 21u, 22u, 23u}) later.AddChanged(n);
  first.AddCrossed(4);
  later.AddCrossed(30);
  later.written = 5;
  first.Add(later);
  EXPECT_EQ(first.changed, 7u);
  EXPECT_EQ(first.changed_at, (std::array<std::uint64_t, RecordTally::kNamed>{3, 8, 9, 20, 21}));
  EXPECT_EQ(first.crossed, 2u);
  EXPECT_EQ(first.crossed_at[1], 30u);
  EXPECT_EQ(first.written, 5u);
}

}  // namespace
}  // namespace zentharo

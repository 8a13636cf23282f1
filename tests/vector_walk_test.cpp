// The first conversion's walk, with its AVX2 pass and without it, over the
// same weeks: the same bytes and the same counts on every path.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/hour_levels.h"
#include "core/vector_walk.h"
#include "test_support.h"

namespace zentharo {
namespace {

struct Walked {
  std::string records;
  RecordTally tally;
};

Walked WalkOnce(bool vectors, int shift, std::string records, const std::string& saved) {
  const bool before = UseVectorWalk(vectors);
  Walked walked{std::move(records), {}};
  const HourLevels levels({shift});
  levels.Walk(WalkAim::kConvert, walked.records.data(), saved.data(), nullptr,
              walked.records.size() / RECORD_LENGTH, 1, &walked.tally);
  UseVectorWalk(before);
  return walked;
}

// The records of a test week, and their saved hours.
struct Week {
  std::string records, saved;
};

// `count` records, of which, in a mixed week, most hold their saved hours
// and some hold others, some bytes that are no hours (entries not known
// yet), some cross midnight; in a clean week every record holds its saved
// hours, none of which crosses midnight by `shift`, so that the quick pass
// alone tells the counts.
Week MakeWeek(std::mt19937& random, bool mixed, int shift, std::size_t count) {
  Week week;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned kind = mixed ? random() % 16 : 16;
    unsigned hour = kind == 0 ? random() % 3 : random() % 24;
    if (!mixed) hour = static_cast<unsigned>(shift) + random() % static_cast<unsigned>(24 - shift);
    std::string time = std::to_string(hour / 10) + std::to_string(hour % 10) + "30";
    if (kind == 1) time = "T" + std::to_string(random() % 10) + "00";
    std::string record = testing::Record(time, static_cast<int>(i));
    week.saved += record.substr(TIME_FIELD_OFFSET, HOUR_LENGTH);
    if (kind == 2) record[TIME_FIELD_OFFSET] = '2', record[TIME_FIELD_OFFSET + 1] = '9';
    week.records += record;
  }
  return week;
}

TEST(VectorWalk, GivesTheBytesAndCountsOfTheRecordByRecordWalk) {
  if (!UseVectorWalk(true)) {
    std::cout << "this processor has no AVX2: only the record by record walk is tried\n";
  }
  std::mt19937 random(7);
  // Every tail of a round of thirty-two, runs of the walk's greatest length
  // and longer ones, a block of the vector sums and what follows it.
  const std::vector<std::size_t> counts = {0,  1,  7,  8,  9,  15,  16,  17,  23,   24,   31,  32,
                                           33, 40, 47, 48, 55, 63,  64,  992, 1000, 1023, 1024,
                                           1031, 2047, 5000};
  for (const bool mixed : {true, false}) {
    for (const int shift : {1, 2, 3, 5, 23}) {
      for (const std::size_t count : counts) {
        const Week week = MakeWeek(random, mixed, shift, count);
        SCOPED_TRACE(std::string(mixed ? "mixed" : "clean") + ", shift " + std::to_string(shift) +
                     ", " + std::to_string(count) + " records");
        const Walked vector = WalkOnce(true, shift, week.records, week.saved);
        const Walked scalar = WalkOnce(false, shift, week.records, week.saved);
        EXPECT_TRUE(vector.records == scalar.records);
        EXPECT_EQ(vector.tally.compared, scalar.tally.compared);
        EXPECT_EQ(vector.tally.as_saved, scalar.tally.as_saved);
        EXPECT_EQ(vector.tally.as_converted, scalar.tally.as_converted);
        EXPECT_EQ(vector.tally.changed, scalar.tally.changed);
        EXPECT_EQ(vector.tally.written, scalar.tally.written);
        EXPECT_EQ(vector.tally.crossed, scalar.tally.crossed);
        EXPECT_EQ(vector.tally.changed_at, scalar.tally.changed_at);
        EXPECT_EQ(vector.tally.crossed_at, scalar.tally.crossed_at);
        if (count > 100) {
          EXPECT_GT(scalar.tally.written, 0u);
          EXPECT_EQ(scalar.tally.changed > 0, mixed);
          EXPECT_EQ(scalar.tally.crossed > 0, mixed);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zentharo

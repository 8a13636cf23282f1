/*
 * Checks the move from Eastern time to Central, Mountain and Western in widening steps: the zone
 * lookup, fields picked by hand, then all 65,536 values of the two hour bytes. The last test works
 * out each expected record from ReadLeadingNumber and TwoDigitText, then holds both ShiftRecord,
 * one record at a time, and an HourLevels walk over one large buffer to that answer. ShiftRecord's
 * results are compared one by one, the walk's counts as totals.
 */
#include "core/schedule_record.h"

#include "core/hour_levels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_file_system.h"
#include "test_support.h"
#include "core/text_rules.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::Record;

// ZoneByLetter gives null for a letter it does not know, so pass only C, M or W here.
const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

TEST(ZoneChoice, LettersNamesAndShifts) {
  EXPECT_STREQ(Zone('C').name, "CENTRAL");
  EXPECT_EQ(HourShift(Zone('C')), 1);
  EXPECT_STREQ(Zone('M').name, "MOUNTAIN");
  EXPECT_EQ(HourShift(Zone('M')), 2);
  EXPECT_STREQ(Zone('W').name, "WESTERN");
  EXPECT_EQ(HourShift(Zone('W')), 3);
  // A valid reply is exactly one capital letter; lower case, a second letter and the full name
  // find nothing.
  for (const char* reply : {"", "c", "CM", "X", "CENTRAL"}) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(ZoneByLetter(reply), nullptr);
  }
}

TEST(ShiftRecord, MovesTheHourAndKeepsTheMinutes) {
  // The hour is read from the first two bytes and written back as two digits. In "9:30" to
  // Central, "9:" reads as 9 and becomes "08", which replaces the colon and leaves "30". In "0130"
  // to Western, 1 - 3 is -2, and 24 more makes 22.
  const struct {
    const char* before;
    char zone;
    const char* after;
    TimeShift result;
  } cases[] = {
      {"1345", 'M', "1145", TimeShift::kShifted},
      {"0800", 'C', "0700", TimeShift::kShifted},
      {"2030", 'W', "1730", TimeShift::kShifted},
      {"1015", 'W', "0715", TimeShift::kShifted},
      {"2359", 'C', "2259", TimeShift::kShifted},
      {" 930", 'C', "0830", TimeShift::kShifted},
      {"9:30", 'C', "0830", TimeShift::kShifted},
      {"9 30", 'C', "0830", TimeShift::kShifted},
      {"0300", 'W', "0000", TimeShift::kShifted},
      // Before midnight: the evening before.
      {"0130", 'W', "2230", TimeShift::kCrossedMidnight},
      {"0000", 'C', "2300", TimeShift::kCrossedMidnight},
      {"0159", 'M', "2359", TimeShift::kCrossedMidnight},
      {"0245", 'W', "2345", TimeShift::kCrossedMidnight},
      {" 0 0", 'C', "23 0", TimeShift::kCrossedMidnight},
      // Hours past the day are shifted as written.
      {"2400", 'C', "2300", TimeShift::kShifted},
      {"9900", 'W', "9600", TimeShift::kShifted},
      // A fraction is cut to the whole hour below.
      {"9.30", 'C', "0830", TimeShift::kShifted},
      {".530", 'C', "2330", TimeShift::kCrossedMidnight},
      // No time at all: left as it was.
      {"    ", 'C', "    ", TimeShift::kNotATime},
      {"AB12", 'W', "AB12", TimeShift::kNotATime},
      {"TBA ", 'M', "TBA ", TimeShift::kNotATime},
      {"-100", 'C', "-100", TimeShift::kNotATime},
      {"- 5 ", 'C', "- 5 ", TimeShift::kNotATime},
      {"+ 00", 'C', "+ 00", TimeShift::kNotATime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.before + "' to " + Zone(c.zone).name);
    std::string record = Record(c.before);
    // ShiftRecord works in place, so the untouched bytes need a copy to be compared with.
    const std::string original = record;
    EXPECT_EQ(ShiftRecord(record.data(), HourShift(Zone(c.zone))), c.result);
    EXPECT_EQ(record.substr(TIME_FIELD_OFFSET, TIME_FIELD_LENGTH), c.after);
    EXPECT_EQ(record.substr(0, TIME_FIELD_OFFSET), original.substr(0, TIME_FIELD_OFFSET));
    EXPECT_EQ(record.substr(TIME_FIELD_OFFSET + 2), original.substr(TIME_FIELD_OFFSET + 2));
  }
}

// Every value of the two hour bytes, for every zone, one record at a time
// and as one buffer: only those two bytes may change, and they follow the
// reading rule of the hour.
TEST(ShiftRecord, EveryHourByteValueFollowsTheRule) {
  for (const ZoneChoice& zone : kZoneChoices) {
    SCOPED_TRACE(zone.name);
    std::string before, expected;
    std::uint64_t expected_shifted = 0, expected_crossings = 0;
    int failures = 0;
    for (int value = 0; value < 65536; ++value) {
      std::string record = Record("0017", value);
      // The high byte of the value comes first: 12595 is 0x3133, the hour "13".
      record[TIME_FIELD_OFFSET] = static_cast<char>(value >> 8);
      record[TIME_FIELD_OFFSET + 1] = static_cast<char>(value & 0xff);
      // This must come before ShiftRecord changes the record, since the buffer passes start from
      // unshifted hours.
      before += record;

      std::string shifted_record = record;
      TimeShift expected_result = TimeShift::kNotATime;
      const LeadingReading hour = ReadLeadingNumber(record.substr(TIME_FIELD_OFFSET, 2));
      if (hour.has_digit && hour.whole >= 0) {
        int shifted = hour.whole - HourShift(zone);
        expected_result = shifted < 0 ? TimeShift::kCrossedMidnight : TimeShift::kShifted;
        // One day is enough: the hour is at least 0 and the shift at most 3, so the result is
        // never below -3.
        if (shifted < 0) shifted += 24;
        shifted_record.replace(TIME_FIELD_OFFSET, 2, TwoDigitText(shifted));
      }
      expected += shifted_record;
      // A crossing counts here too, so the shifted total includes the crossings.
      expected_shifted += expected_result != TimeShift::kNotATime;
      expected_crossings += expected_result == TimeShift::kCrossedMidnight;

      const TimeShift result = ShiftRecord(record.data(), HourShift(zone));
      // Only mismatches raise the count, which the buffer passes share, so a zone reports at most
      // five of them.
      if ((record != shifted_record || result != expected_result) && ++failures <= 5) {
        ADD_FAILURE() << "hour bytes " << (value >> 8) << "," << (value & 0xff) << " gave '"
                      << record.substr(TIME_FIELD_OFFSET, 4) << "', expected '"
                      << shifted_record.substr(TIME_FIELD_OFFSET, 4) << "'";
      }
    }

    // Twice over, as the first conversion of one buffer: the first time,
    // the table of the shift meets every odd pair of hour bytes for the
    // first time; the second time, it has learnt some of them.
    std::string saved(65536 * HOUR_LENGTH, '\0');
    // The hours are saved while the buffer still holds the Eastern ones; both walks are given this
    // same copy.
    CopyHours(before.data(), 65536, saved.data());
    for (const char* pass : {"first pass", "second pass"}) {
      SCOPED_TRACE(pass);
      std::string buffer = before;
      RecordTally tally;
      HourLevels({HourShift(zone)}).Walk(WalkAim::kConvert, buffer.data(), saved.data(), nullptr, 65536, 1,
                                                 &tally);
      EXPECT_EQ(tally.written, expected_shifted);
      EXPECT_EQ(tally.crossed, expected_crossings);
      for (std::size_t at = 0; at < buffer.size() && failures <= 5; at += RECORD_LENGTH) {
        // Whole records are compared, so a stray change outside the hour bytes fails as well.
        if (buffer.compare(at, RECORD_LENGTH, expected, at, RECORD_LENGTH) != 0 &&
            ++failures <= 5) {
          ADD_FAILURE() << "in a buffer, hour bytes '" << before.substr(at + TIME_FIELD_OFFSET, 2)
                        << "' gave '" << buffer.substr(at + TIME_FIELD_OFFSET, 4) << "'";
        }
      }
    }
  }
}

}  // namespace
}  // namespace zentharo

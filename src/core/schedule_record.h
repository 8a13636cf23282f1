// The schedule record, the zones, and the time shift of one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentharo {

// A week file is a run of fixed-length records with no header or trailer;
// bytes after the last whole record belong to no record and are never touched.
inline constexpr std::size_t RECORD_LENGTH = 70;     // bytes in one schedule record
inline constexpr std::size_t TIME_FIELD_OFFSET = 8;  // first byte of the time of day 'HHMM'
inline constexpr std::size_t TIME_FIELD_LENGTH = 4;  // two hour characters, then two of minutes

// A target zone: the letter the user types, its name, and how many hours
// it lies behind Eastern time.
struct ZoneChoice {
  char letter;
  const char* name;
  int hours_behind_eastern;
};

inline constexpr ZoneChoice kZoneChoices[] = {
    {'C', "CENTRAL", 1},
    {'M', "MOUNTAIN", 2},
    {'W', "WESTERN", 3},
};

// The zone whose letter is exactly `reply` ("C", "M" or "W"); null otherwise.
const ZoneChoice* ZoneByLetter(std::string_view reply);

constexpr int HourShift(const ZoneChoice& zone) { return zone.hours_behind_eastern; }

enum class TimeShift {
  kShifted,          // the hour was moved back within the same day
  kCrossedMidnight,  // the hour was moved back into the evening before
  kNotATime,         // the hour characters hold no number of 0 or more; left as they were
};

// Moves the time of the RECORD_LENGTH-byte record at `record` back by
// `hour_shift` hours (0 to 23). The hour is read from the first two
// characters of the time field by the LeadingNumber rule and rounded down,
// and rewritten as two digits; an hour below 0 after the shift wraps to
// the day before (hour + 24 - shift). Only the two hour bytes can change.
TimeShift ShiftRecord(char* record, int hour_shift);

// The bytes of a record that a shift can change: the hour characters.
inline constexpr std::size_t HOUR_LENGTH = 2;

// Copies the hour characters of `count` consecutive records into `hours`,
// HOUR_LENGTH bytes a record.
void CopyHours(const char* records, std::size_t count, char* hours);

}  // namespace zentharo

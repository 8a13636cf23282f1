// The schedule record, the zones, and the in-place time shift of a week file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "weekfiles/file_system.h"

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

// Applies ShiftRecord to `count` consecutive records and gives how many
// of them crossed midnight.
std::uint64_t ShiftRecords(char* records, std::size_t count, int hour_shift);

enum class WeekStatus {
  kOk,        // usable, or converted
  kNoRecord,  // opens for update but holds no whole record; nothing written
  kFault,     // see `fault`
};

struct WeekReport {
  WeekStatus status = WeekStatus::kOk;
  // With kFault: what failed and the system's reason, such as
  // "cannot open for update: Permission denied". Empty otherwise.
  std::string fault;
  std::uint64_t records = 0;             // whole records in the file
  std::uint64_t midnight_crossings = 0;  // after a conversion: records that crossed midnight
};

// Checks, writing nothing, that the week file opens for update without
// being created, is a regular file and holds at least one whole record.
// The file is closed again before it returns.
WeekReport CheckWeekFile(FileSystem& file_system, int week);

// Rewrites every whole record of the week file in place for `zone`, then
// flushes the file to disk and closes it. kOk means all records are
// converted and on disk. kNoRecord means nothing was written. kFault
// means the file may be partly converted.
WeekReport ShiftWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone);

}  // namespace zentharo

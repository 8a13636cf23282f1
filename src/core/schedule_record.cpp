#include "core/schedule_record.h"

#include <cstring>

#include "core/text_rules.h"

namespace zentharo {

const ZoneChoice* ZoneByLetter(std::string_view reply) {
  for (const ZoneChoice& zone : kZoneChoices) {
    if (reply.size() == 1 && reply[0] == zone.letter) return &zone;
  }
  return nullptr;
}

namespace {

// The hour as written, rounded down, when the field reads a number of 0 or more.
bool ReadHour(const char* hour_chars, int* hour) {
  const LeadingReading reading = ReadLeadingNumber(std::string_view(hour_chars, 2));
  if (!reading.has_digit || reading.whole < 0) return false;
  *hour = reading.whole;
  return true;
}

}  // namespace

TimeShift ShiftRecord(char* record, int hour_shift) {
  char* const hour_chars = record + TIME_FIELD_OFFSET;
  const unsigned tens = static_cast<unsigned char>(hour_chars[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(hour_chars[1]) - unsigned{'0'};
  int hour;
  if (tens < 10 && ones < 10) {
    hour = static_cast<int>(tens * 10 + ones);  // two plain digits: nearly every record
  } else if (!ReadHour(hour_chars, &hour)) {
    return TimeShift::kNotATime;
  }

  hour -= hour_shift;
  TimeShift result = TimeShift::kShifted;
  if (hour < 0) {
    hour += 24;
    result = TimeShift::kCrossedMidnight;
  }
  // The hour is now 0 to 99, so it always fits in two digits.
  hour_chars[0] = static_cast<char>('0' + hour / 10);
  hour_chars[1] = static_cast<char>('0' + hour % 10);
  return result;
}

void CopyHours(const char* records, std::size_t count, char* hours) {
  const char* const end = records + count * RECORD_LENGTH;
  // Unrolled, a record costs a load and a store.
#pragma GCC unroll 8
  for (const char* record = records; record != end; record += RECORD_LENGTH) {
    std::memcpy(hours, record + TIME_FIELD_OFFSET, HOUR_LENGTH);
    hours += HOUR_LENGTH;
  }
}

}  // namespace zentharo

#include "weekfiles/schedule_record.h"

#include <cstring>

#include "weekfiles/text_rules.h"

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

ShiftTally ShiftRecords(char* records, std::size_t count, int hour_shift) {
  // The new hour characters for each of the hours "00" to "99", worked out
  // once by the record rule, so that the common record costs a table look-up.
  struct alignas(4) NewHour {
    char characters[2];
    bool crossed_midnight;
  };
  NewHour new_hours[100];
  for (int hour = 0; hour < 100; ++hour) {
    char record[RECORD_LENGTH] = {};
    record[TIME_FIELD_OFFSET] = static_cast<char>('0' + hour / 10);
    record[TIME_FIELD_OFFSET + 1] = static_cast<char>('0' + hour % 10);
    const bool crossed = ShiftRecord(record, hour_shift) == TimeShift::kCrossedMidnight;
    new_hours[hour] = {{record[TIME_FIELD_OFFSET], record[TIME_FIELD_OFFSET + 1]}, crossed};
  }

  ShiftTally tally;
  char* const end = records + count * RECORD_LENGTH;
  for (char* record = records; record != end; record += RECORD_LENGTH) {
    char* const hour_chars = record + TIME_FIELD_OFFSET;
    const unsigned tens = static_cast<unsigned char>(hour_chars[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(hour_chars[1]) - unsigned{'0'};
    if (tens < 10 && ones < 10) {
      const NewHour& new_hour = new_hours[tens * 10 + ones];
      hour_chars[0] = new_hour.characters[0];
      hour_chars[1] = new_hour.characters[1];
      ++tally.shifted;
      tally.midnight_crossings += new_hour.crossed_midnight;
    } else {
      const TimeShift shift = ShiftRecord(record, hour_shift);
      tally.shifted += shift != TimeShift::kNotATime;
      tally.midnight_crossings += shift == TimeShift::kCrossedMidnight;
    }
  }
  return tally;
}

void CopyHours(const char* records, std::size_t count, char* hours) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(hours + i * HOUR_LENGTH, records + i * RECORD_LENGTH + TIME_FIELD_OFFSET,
                HOUR_LENGTH);
  }
}

bool PutHours(char* records, std::size_t count, const char* hours) {
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    char* const hour_chars = records + i * RECORD_LENGTH + TIME_FIELD_OFFSET;
    if (std::memcmp(hour_chars, hours + i * HOUR_LENGTH, HOUR_LENGTH) != 0) {
      std::memcpy(hour_chars, hours + i * HOUR_LENGTH, HOUR_LENGTH);
      changed = true;
    }
  }
  return changed;
}

}  // namespace zentharo

#include "weekfiles/schedule_record.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "weekfiles/text_rules.h"
#include "weekfiles/week_files.h"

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

std::uint64_t ShiftRecords(char* records, std::size_t count, int hour_shift) {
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

  std::uint64_t crossings = 0;
  char* const end = records + count * RECORD_LENGTH;
  for (char* record = records; record != end; record += RECORD_LENGTH) {
    char* const hour_chars = record + TIME_FIELD_OFFSET;
    const unsigned tens = static_cast<unsigned char>(hour_chars[0]) - unsigned{'0'};
    const unsigned ones = static_cast<unsigned char>(hour_chars[1]) - unsigned{'0'};
    if (tens < 10 && ones < 10) {
      const NewHour& new_hour = new_hours[tens * 10 + ones];
      hour_chars[0] = new_hour.characters[0];
      hour_chars[1] = new_hour.characters[1];
      crossings += new_hour.crossed_midnight;
    } else {
      crossings += ShiftRecord(record, hour_shift) == TimeShift::kCrossedMidnight;
    }
  }
  return crossings;
}

namespace {

// Whole records moved through memory at a time. The buffer is the only
// memory that grows with this number, and it does not grow with the file.
constexpr std::size_t kRecordsPerBuffer = 4096;

WeekReport Fault(std::string fault) {
  WeekReport report;
  report.status = WeekStatus::kFault;
  report.fault = std::move(fault);
  return report;
}

WeekReport Fault(const char* what, Error error) { return Fault(what + (": " + ErrorText(error))); }

// Opens the week file for update and counts its whole records. On kOk
// *file is open; otherwise it has been closed.
WeekReport OpenWeekFile(FileSystem& file_system, int week, std::unique_ptr<File>* file) {
  if (const Error error = file_system.Open(WeekFileName(week), FileSystem::Access::kUpdate, file)) {
    return Fault("cannot open for update", error);
  }
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  Error error = (*file)->Kind(&kind);
  if (!error && kind == FileKind::kRegular) error = (*file)->Size(&size);
  if (error || kind != FileKind::kRegular || size < RECORD_LENGTH) {
    (*file)->Close();  // nothing was written, so its outcome changes nothing
    file->reset();
    if (error) return Fault("cannot open for update", error);
    if (kind != FileKind::kRegular) return Fault("cannot open for update: not a regular file");
    WeekReport empty;
    empty.status = WeekStatus::kNoRecord;
    return empty;
  }
  WeekReport report;
  report.records = size / RECORD_LENGTH;
  return report;
}

}  // namespace

WeekReport CheckWeekFile(FileSystem& file_system, int week) {
  std::unique_ptr<File> file;
  WeekReport report = OpenWeekFile(file_system, week, &file);
  if (report.status != WeekStatus::kOk) return report;
  if (const Error error = file->Close()) return Fault("cannot close", error);
  return report;
}

WeekReport ShiftWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone) {
  std::unique_ptr<File> file;
  WeekReport report = OpenWeekFile(file_system, week, &file);
  if (report.status != WeekStatus::kOk) return report;

  const std::size_t buffer_records =
      static_cast<std::size_t>(std::min<std::uint64_t>(report.records, kRecordsPerBuffer));
  std::vector<char> buffer(buffer_records * RECORD_LENGTH);
  const int hour_shift = HourShift(zone);

  // Records are read, shifted and written back in file order, one buffer
  // at a time; nothing after the last whole record is read or written.
  for (std::uint64_t first = 0; first < report.records; first += buffer_records) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(report.records - first, buffer_records));
    const std::size_t length = count * RECORD_LENGTH;
    const std::uint64_t offset = first * RECORD_LENGTH;

    bool ended = false;
    if (const Error error = ReadFully(*file, offset, buffer.data(), length, &ended)) {
      return Fault("cannot read", error);
    }
    if (ended) return Fault("cannot read: the file became shorter during the conversion");
    report.midnight_crossings += ShiftRecords(buffer.data(), count, hour_shift);
    if (const Error error = WriteFully(*file, offset, buffer.data(), length)) {
      return Fault("cannot write", error);
    }
  }

  if (const Error error = file->Flush()) return Fault("cannot flush to disk", error);
  if (const Error error = file->Close()) return Fault("cannot close", error);
  return report;
}

}  // namespace zentharo

#include "weekfiles/record_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/system_calls.h"
#include "weekfiles/week_files.h"

namespace zentharo {

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kBufferBytes =
    (kRecordsPerBuffer * RECORD_LENGTH + kPageSize - 1) / kPageSize * kPageSize;

// The one buffer that every week file is streamed through. It starts on a
// page boundary, where the system copies fastest, and is allocated once
// and never filled with zeros.
char* RecordBuffer() {
  static const std::unique_ptr<char, decltype(&platform::AlignedFree)> buffer(
      static_cast<char*>(platform::AlignedAllocate(kPageSize, kBufferBytes)),
      &platform::AlignedFree);
  return buffer.get();
}

}  // namespace

std::string StreamRecords(File& file, std::uint64_t records, std::size_t per_buffer,
                          const RecordVisitor& visit, bool* wrote) {
  *wrote = false;
  const std::size_t buffer_records = static_cast<std::size_t>(
      std::min<std::uint64_t>(records, std::min(per_buffer, kRecordsPerBuffer)));
  char* const buffer = RecordBuffer();
  if (buffer == nullptr) return "cannot read: " + ErrorText(ENOMEM);
  for (std::uint64_t first = 0; first < records; first += buffer_records) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(records - first, buffer_records));
    const std::size_t length = count * RECORD_LENGTH;
    const std::uint64_t offset = first * RECORD_LENGTH;

    bool ended = false;
    if (const Error error = ReadFully(file, offset, buffer, length, &ended)) {
      return "cannot read: " + ErrorText(error);
    }
    if (ended) return "cannot read: the file became shorter during the conversion";
    // A buffer that did not change is not written back, so that the holes
    // of a sparse file stay holes and unchanged blocks are not rewritten.
    if (!visit(first, buffer, count)) continue;
    *wrote = true;
    if (const Error error = WriteFully(file, offset, buffer, length)) {
      return "cannot write: " + ErrorText(error);
    }
    file.StartWriteback(offset, length);
  }
  return "";
}

namespace {

WeekReport FaultReport(std::string fault) {
  WeekReport report;
  report.status = WeekStatus::kFault;
  report.fault = std::move(fault);
  return report;
}

WeekReport FaultReport(const char* what, Error error) { return FaultReport(what + (": " + ErrorText(error))); }

// Opens the week file for update and checks it as CheckWeekFile does. On
// kOk *file is open and the report gives the file's status and records;
// otherwise *file has been closed.
WeekReport OpenWeekFile(FileSystem& file_system, int week, std::unique_ptr<File>* file) {
  if (const Error error = file_system.Open(WeekFileName(week), FileSystem::Access::kUpdate, file)) {
    return FaultReport("cannot open for update", error);
  }
  WeekReport report;
  const Error error = (*file)->Status(&report.file);
  if (error || report.file.kind != FileKind::kRegular || report.file.size < RECORD_LENGTH) {
    (*file)->Close();  // nothing was written, so its outcome changes nothing
    file->reset();
    if (error) return FaultReport("cannot open for update", error);
    if (report.file.kind != FileKind::kRegular) {
      return FaultReport("cannot open for update: not a regular file");
    }
    report.status = WeekStatus::kNoRecord;
    return report;
  }
  report.records = report.file.size / RECORD_LENGTH;
  return report;
}

}  // namespace

WeekReport CheckWeekFile(FileSystem& file_system, int week) {
  std::unique_ptr<File> file;
  WeekReport report = OpenWeekFile(file_system, week, &file);
  if (report.status != WeekStatus::kOk) return report;
  if (const Error error = file->Close()) return FaultReport("cannot close", error);
  return report;
}

WeekReport WriteWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone,
                         std::unique_ptr<File>* file) {
  WeekReport report = OpenWeekFile(file_system, week, file);
  if (report.status != WeekStatus::kOk) return report;

  const int hour_shift = HourShift(zone);
  std::string fault = StreamRecords(
      **file, report.records, kRecordsPerBuffer,
      [&](std::uint64_t, char* records, std::size_t count) {
        const ShiftTally tally = ShiftRecords(records, count, hour_shift);
        report.midnight_crossings += tally.midnight_crossings;
        return tally.shifted > 0;
      },
      &report.wrote);
  if (!fault.empty()) {
    (*file)->Close();  // the fault is what the user is told
    file->reset();
    WeekReport failed = FaultReport(std::move(fault));
    failed.wrote = report.wrote;
    return failed;
  }
  return report;
}

WeekReport FinishWeekFile(std::unique_ptr<File> file, WeekReport written) {
  std::string fault;
  if (const Error error = file->Flush()) fault = "cannot flush to disk: " + ErrorText(error);
  if (fault.empty()) {
    if (const Error error = file->Status(&written.file)) {
      fault = "cannot read the file's status: " + ErrorText(error);
    }
  }
  if (!fault.empty()) {
    file->Close();  // the fault is what the user is told
    WeekReport failed = FaultReport(std::move(fault));
    failed.wrote = written.wrote;
    return failed;
  }
  if (const Error error = file->Close()) written.close_fault = "cannot close: " + ErrorText(error);
  return written;
}

WeekReport ShiftWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone) {
  std::unique_ptr<File> file;
  WeekReport report = WriteWeekFile(file_system, week, zone, &file);
  if (report.status != WeekStatus::kOk) return report;
  return FinishWeekFile(std::move(file), std::move(report));
}

}  // namespace zentharo

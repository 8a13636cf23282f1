// Reading and rewriting the records of a week file in place, one buffer of
// whole records at a time, and the conversion of a week file built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "weekfiles/file_system.h"
#include "weekfiles/schedule_record.h"

namespace zentharo {

// Whole records moved through memory at a time. The buffer is the only
// memory that grows with this number, and it does not grow with the file.
// A test build may set another number, to run every test with buffers
// smaller than its files.
#ifdef ZENTHARO_RECORDS_PER_BUFFER
inline constexpr std::size_t kRecordsPerBuffer = ZENTHARO_RECORDS_PER_BUFFER;
#else
inline constexpr std::size_t kRecordsPerBuffer = 4096;
#endif
static_assert(kRecordsPerBuffer > 0);

// Called with the number of the first record in the buffer (from 0), the
// records and how many there are; may change them, and gives true when it did.
using RecordVisitor = std::function<bool(std::uint64_t first, char* records, std::size_t count)>;

// Reads the first `records` whole records of `file` in file order,
// `per_buffer` (at most kRecordsPerBuffer) at a time, hands each buffer to
// `visit`, and writes a buffer back in place only when `visit` changed it,
// asking the system to start writing it to disk at once; no byte after the
// last of those records is read or written. Gives "" when every buffer was visited,
// or the fault, such as "cannot write: No space left on device". *wrote
// tells whether anything was written, on either outcome.
std::string StreamRecords(File& file, std::uint64_t records, std::size_t per_buffer,
                          const RecordVisitor& visit, bool* wrote);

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
  bool wrote = false;                    // whether any byte of the file was written
  FileStatus file;                       // the file as the check found it or the conversion left it
  std::uint64_t records = 0;             // whole records in the file
  std::uint64_t midnight_crossings = 0;  // after a conversion: records that crossed midnight
  // After a conversion that is on disk: why the file then failed to close,
  // or empty.
  std::string close_fault;
};

// Checks, writing nothing, that the week file opens for update without
// being created, is a regular file and holds at least one whole record.
// The file is closed again before it returns.
WeekReport CheckWeekFile(FileSystem& file_system, int week);

// Rewrites every whole record of the week file in place for `zone`, then
// flushes the file to disk and closes it. kOk means all records are
// converted and on disk, with `file` as the conversion left it. kNoRecord
// means nothing was written. kFault means the file may be partly
// converted when `wrote` is set, and is unchanged otherwise.
WeekReport ShiftWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone);

// The two halves of ShiftWeekFile. The first rewrites the records and, on
// kOk, leaves the file open in *file, written but not yet flushed; the
// second flushes and closes it and gives the report ShiftWeekFile would.
WeekReport WriteWeekFile(FileSystem& file_system, int week, const ZoneChoice& zone,
                         std::unique_ptr<File>* file);
WeekReport FinishWeekFile(std::unique_ptr<File> file, WeekReport written);

}  // namespace zentharo

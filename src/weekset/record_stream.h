// Reading and rewriting the records of a week file in place, one buffer of
// whole records at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/schedule_record.h"

namespace zentharo {

// Whole records moved through memory at a time. The record buffers, the
// run's own and one for each thread that saves hours, are the only memory
// that grows with this number, and none grows with the file.
// A test build may set another number, to run every test with buffers
// smaller than its files.
#ifdef ZENTHARO_RECORDS_PER_BUFFER
inline constexpr std::size_t kRecordsPerBuffer = ZENTHARO_RECORDS_PER_BUFFER;
#else
inline constexpr std::size_t kRecordsPerBuffer = 4096;
#endif
static_assert(kRecordsPerBuffer > 0);

// Writeback of the written records is started once they reach this many
// bytes since it was last started, and for the rest at the end of the file:
// a few ranges a file that the disk takes in long runs, rather than one
// small range a buffer.
inline constexpr std::uint64_t kWritebackBytes = std::uint64_t{8} << 20;

// Called with the number of the first record in the buffer (from 0), the
// records and how many there are; may change them, and gives true when it did.
using RecordVisitor = std::function<bool(std::uint64_t first, char* records, std::size_t count)>;

// Called after each buffer with the number of records done so far.
using BufferDone = std::function<void(std::uint64_t records_done)>;

// Reads the first `records` whole records of `file` in file order,
// `per_buffer` (at most kRecordsPerBuffer) at a time, hands each buffer to
// `visit`, and writes a buffer back in place only when `visit` changed it;
// no byte after the last of those records is read or written. The system
// is asked to start writing to disk what was written, kWritebackBytes at a
// time and the rest before returning, on either outcome. Gives no fault when every
// buffer was visited, or the fault, naming the file as `name`, such as
// "PWEEK-03: cannot write: No space left on device". *wrote
// tells whether anything was written, on either outcome. `done`, when
// given, is told after each buffer is visited and, if changed, written.
// `buffer`, when given, holds `per_buffer` records and is used instead of
// the buffer of the run's own thread, for a stream on another thread.
Fault StreamRecords(File& file, const std::string& name, std::uint64_t records,
                    std::size_t per_buffer, const RecordVisitor& visit, bool* wrote,
                    const BufferDone& done = {}, char* buffer = nullptr);

// A buffer of `records` whole records (at most kRecordsPerBuffer) of its
// own, page-aligned, for StreamRecords on another thread; null when the
// memory cannot be had.
using OwnBuffer = std::unique_ptr<char, void (*)(void*)>;
OwnBuffer NewRecordBuffer(std::size_t records);

}  // namespace zentharo

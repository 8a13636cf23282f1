// A week file read against the hours the journal saved for it, record by
// record: to learn how it stands, to convert it, or to restore it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/file_system.h"
#include "core/hour_levels.h"
#include "journal/journal.h"

namespace zentharo {

// How a week file stands before the first write.
struct WeekCheck {
  enum class Result {
    kUsable,    // opens for update, a regular file with a whole record
    kNoRecord,  // opens for update but holds no whole record
    kFault,     // see `fault`
  } result = Result::kUsable;
  Fault fault;  // such as "PWEEK-03: cannot open for update: Permission denied"
  FileStatus file;
};

// Checks, writing nothing, that the week file opens for update without
// being created, is a regular file and holds at least one whole record.
// The file is closed again before it returns.
WeekCheck CheckWeekFile(FileSystem& file_system, int week);

// Compares each record of week file `week` that the journal holds hours
// for with them, counting into *tally how the records stand, and for
// kConvert or kRestore rewrites in place the hours that `aim` moves (see
// HourLevels::Walk). Records the file holds beyond those, or lacks, count
// as changed, and are neither read nor written. On success a file that
// was written is left open in *file, not yet flushed; otherwise *file is
// empty. On a fault *file is empty and *tally counts the records up to it;
// the file may then be partly written, and *wrote tells whether it was.
// `progress`, when given, is told after each buffer how many bytes of the
// file's size are walked.
// `seen`, when given, is shown each stretch of records compared, once the
// walk has counted and rewritten them: `count` records at `records`,
// numbered from `first_number` (counted from 1), and their saved hours at
// `saved`, HOUR_LENGTH bytes a record.
using WalkProgress = std::function<void(std::uint64_t done, std::uint64_t size)>;
using RecordsSeen = std::function<void(std::uint64_t first_number, const char* records,
                                       const char* saved, std::size_t count)>;
Fault WalkWeekFile(FileSystem& file_system, Journal& journal, int week, WalkAim aim,
                   RecordTally* tally, std::unique_ptr<File>* file, bool* wrote,
                   const WalkProgress& progress = {}, const RecordsSeen& seen = {});

// Flushes a week file that WalkWeekFile wrote, and closes it. On success
// the file as it was left is in *after, and a failure to close it, which
// changes nothing on disk, in *close_fault.
Fault FinishWeekFile(int week, std::unique_ptr<File> file, FileStatus* after,
                     std::string* close_fault);

}  // namespace zentharo

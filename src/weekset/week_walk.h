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
#include "journal/reader.h"
#include "journal/writer.h"
#include "weekset/held_weeks.h"

namespace zentharo {

// How a week file stands before the first write.
struct WeekCheck {
  bool has_record = true;  // false: it opens for update but holds no whole record
  FileStatus file;
};

// Checks, writing nothing, that the week file opens for update without
// being created, is a regular file, and says in *check whether it holds
// at least one whole record. The file is closed again before it returns;
// a failure to close it is the fault only of a file that holds a record,
// the one a pass may write.
// The fault names the week file: such as "cannot open for update" with
// "Permission denied", or with a file that is not a regular one.
Fault CheckWeekFile(FileSystem& file_system, int week, WeekCheck* check);

// The walks of a week file against the hours the journal saved for it:
// each compares each record that the journal holds hours for with them,
// counting into *tally how the records stand. Records the file holds
// beyond those, or lacks, count as changed, and are never written; those
// beyond are read only where the week's records no longer line up with
// the journal's, to match them.

// Called after each stretch of records compared with their saved hours:
// the number of the first (from 1), the records, their saved hours
// (HOUR_LENGTH bytes a record) and identities (IDENTITY_LENGTH bytes a
// record, or null where the journal does not compare them), and how many.
using RecordsSeen = std::function<void(std::uint64_t first_number, const char* records,
                                       const char* saved_hours, const char* identities,
                                       std::size_t count)>;

// Told after each buffer how many bytes of the file's size are walked.
using WalkProgress = std::function<void(std::uint64_t done, std::uint64_t size)>;

// What a walk of a week file goes over, on which file, and what it tells
// as it goes; a caller gives what it uses.
struct WalkOrder {
  // What to walk: the week file, the level a writing walk takes its
  // records to (kConvert or kRestore; a reading walks as kRead whatever
  // this says), and the week's conversions.
  int week = 0;
  WalkAim aim = WalkAim::kRead;
  const HourLevels& levels;
  // Where: the week files the pass holds, if any. A writing walk of a
  // week that `held` holds goes over the held file, and checks it
  // (HeldWeeks::CheckBeforeWrite) before the first write to it; every
  // other walk opens the file itself.
  HeldWeeks* held = nullptr;
  // What to tell: `progress`, when given, after each buffer; `seen`, when
  // given, each stretch of records compared, once the walk has counted
  // them.
  WalkProgress progress = {};
  RecordsSeen seen = {};
};

// The reading walk: writes nothing, and leaves nothing open. On a fault
// *tally counts the records up to it.
Fault ReadWeekFile(FileSystem& file_system, JournalReader& journal, const WalkOrder& order,
                   RecordTally* tally);

// What the writing walk left of the week file.
struct WrittenWeek {
  // On success, the file when anything was written, left open and not yet
  // flushed (FinishWeekFile); otherwise empty.
  std::unique_ptr<File> file;
  // Whether anything was written, on either outcome: after a fault the
  // file may be partly written.
  bool wrote = false;
};

// The writing walk: rewrites in place the hours that `order.aim` moves
// (see HourLevels::Walk), and says in *written what it left. On a fault
// *tally counts the records up to it. A held week file is handed over to
// written->file; a fault of its check before the first write says that
// nothing was written.
Fault WriteWeekFile(FileSystem& file_system, JournalReader& journal, const WalkOrder& order,
                    RecordTally* tally, WrittenWeek* written);

// Whether `stored`, the identity that a walk over a week whose records no
// longer line up with the journal's gave the record at `record`, is the
// mark of a record matched to no saved one: its hours are then its own,
// not saved ones.
bool IsUnplaced(IdentityKind kind, const char* record, const char* stored);

// How many records SaveHoursAhead takes at once, unless told otherwise.
inline constexpr std::uint64_t kAheadRecords = std::uint64_t{1} << 20;

// Saves into `writer` the hour characters of the records of week file
// `week` as they are now, and those of the weeks after it whose hours are
// not saved, while all of them hold at most `most_records` records. A
// week file with fewer records than the journal counts for it is refused.
// The fault names the week file or the journal; a week whose hours are
// not saved whole then counts as not saved. Weeks that `held` holds are
// read on their held files.
Fault SaveHoursAhead(FileSystem& file_system, JournalWriter& writer, int week,
                     std::uint64_t most_records = kAheadRecords, HeldWeeks* held = nullptr);

// Saves into `writer` the hour characters of every week file of `weeks`
// as they are now, those that `held` holds read on their held files. The
// fault names the week file or the journal.
Fault SaveWeeks(FileSystem& file_system, JournalWriter& writer, const ByWeek<bool>& weeks,
                HeldWeeks* held = nullptr);

// Whether week file `week`, as `status` describes it, holds every record
// that `journal` counts for it; the fault names the week file.
Fault CheckHoursToSave(int week, const FileStatus& status, const JournalContents& journal);

// Reads the hours of every record that `hours` saves from `file`, in file
// order, `per_buffer` records at a time through `buffer` (null: the
// buffer of the run's own thread), into `hours`. The fault names the week file or
// the journal.
Fault ReadWeekHours(File& file, WeekHours& hours, char* buffer, std::size_t per_buffer);

// Flushes a week file that WriteWeekFile wrote, and closes it. On success
// the file as it was left is in *after, and a failure to close it, which
// changes nothing on disk, in *close_fault.
Fault FinishWeekFile(int week, std::unique_ptr<File> file, FileStatus* after,
                     Fault* close_fault);

}  // namespace zentharo

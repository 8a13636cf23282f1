// How a run ended, and the exit status that tells the endings apart.
#pragma once

namespace zentharo {

enum class Ending {
  kDeclined,          // the user said no to a question; nothing more was written
  kZoneConfirmed,     // the preparation ended with a zone to convert to
  kCompleted,         // every week file was converted
  kRestored,          // every week file has its Eastern times back
  kRecordsLeft,       // converted or restored, but for records changed since, left as they are
  kMissingWeekFile,   // a week file was not present
  kInvalidZone,       // the zone reply was none of the letters
  kWeekFileUnusable,  // a week file cannot be converted; nothing was written
  kFileFault,         // a file operation failed during the conversion or the undo
  kFolderBusy,        // another run holds the folder; nothing was written
  kJournalDamaged,    // the journal cannot be used; nothing was written
  kUndoUnfinished,    // an undo must be finished before anything else
  kTooManyConversions,  // the journal records as many conversions as it can; nothing was written
  kNothingToUndo,     // --undo found no journal, or no record to bring back
  kAlreadyConverted,  // every week stood converted, and converting again was not asked for
  kStreamIsWeekFile,  // standard output or error is a week file; nothing was written
  kInterrupted,       // a signal stopped the run between two weeks
  kUsageError,        // the command line was wrong
  kInputFailed,       // a reply could not be read from standard input
  kOutputFailed,      // the dialogue's text could not be written to standard output
};

struct RunOutcome {
  Ending ending;
  int signal = 0;  // with kInterrupted: the signal that stopped the run
};

// The exit statuses a script tells the endings apart by.
inline constexpr int kStatusDone = 0;          // the run did what was asked
inline constexpr int kStatusError = 1;         // records left as they are, or an error
inline constexpr int kStatusUsage = 2;         // a wrong command line
inline constexpr int kStatusDeclined = 3;      // a no to a question; nothing was written
inline constexpr int kStatusNothingToDo = 4;   // nothing needed writing; nothing was written

// The status of each ending; 128 + the signal for an interrupt.
int ExitStatus(const RunOutcome& outcome);

}  // namespace zentharo

/*
 * Maps the ending of a run to the exit status a script sees; many endings share one status, and
 * the outcome's signal counts only for an interrupt.
 */
#include "dialogue/run_outcome.h"

namespace zentharo {

int ExitStatus(const RunOutcome& outcome) {
  switch (outcome.ending) {
    case Ending::kZoneConfirmed:
    case Ending::kCompleted:
    case Ending::kRestored:
      return kStatusDone;
    case Ending::kDeclined:
      return kStatusDeclined;
    case Ending::kNothingToUndo:
    case Ending::kAlreadyConverted:
      return kStatusNothingToDo;
    case Ending::kRecordsLeft:
    case Ending::kMissingWeekFile:
    case Ending::kInvalidZone:
    case Ending::kWeekFileUnusable:
    case Ending::kFileFault:
    case Ending::kFolderBusy:
    case Ending::kJournalDamaged:
    case Ending::kUndoUnfinished:
    case Ending::kTooManyConversions:
    case Ending::kStreamIsWeekFile:
    case Ending::kInputFailed:
    case Ending::kOutputFailed:
      return kStatusError;
    case Ending::kUsageError:
      return kStatusUsage;
    case Ending::kInterrupted:
      // The shell's convention: SIGINT, signal 2, gives 130.
      return 128 + outcome.signal;
  }
  // Reached only by a value that is no enumerator, since each has its case above.
  return kStatusError;
}

}  // namespace zentharo

/*
 * Maps the way a run ended to the process's exit status.
 */
#include "dialogue/run_outcome.h"

namespace zentharo {

int ExitStatus(const RunOutcome& outcome) {
  switch (outcome.ending) {
    case Ending::kDeclined:
    case Ending::kZoneConfirmed:
    case Ending::kCompleted:
    case Ending::kRestored:
      return 0;
    case Ending::kRecordsLeft:
    case Ending::kMissingWeekFile:
    case Ending::kInvalidZone:
    case Ending::kWeekFileUnusable:
    case Ending::kFileFault:
    case Ending::kFolderBusy:
    case Ending::kJournalDamaged:
    case Ending::kUndoUnfinished:
    case Ending::kTooManyConversions:
    case Ending::kNothingToUndo:
    case Ending::kStreamIsWeekFile:
    case Ending::kInputFailed:
    case Ending::kOutputFailed:
      return 1;
    case Ending::kUsageError:
      return 2;
    // Signal 2 gives 130, the value a shell reports for a program that the signal killed.
    case Ending::kInterrupted:
      return 128 + outcome.signal;
  }
  // With no default above, a compiler can warn about an ending that has no case.
  return 1;
}

}  // namespace zentharo

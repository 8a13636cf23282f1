// How a run ended, and the exit status that tells the endings apart.
#pragma once

namespace zentharo {

enum class Ending {
  kDeclined,          // the user said no at the go-ahead or the zone confirmation
  kZoneConfirmed,     // the preparation ended with a confirmed zone
  kCompleted,         // every week file was converted
  kMissingWeekFile,   // a week file was not present
  kInvalidZone,       // the zone reply was none of the letters
  kWeekFileUnusable,  // a week file cannot be converted; nothing was written
  kFileFault,         // a file operation failed during the conversion
  kInterrupted,       // a signal stopped the run between two weeks
  kUsageError,        // the command line was wrong
  kInputFailed,       // a reply could not be read from standard input
  kOutputFailed,      // the dialogue's text could not be written to standard output
};

struct RunOutcome {
  Ending ending;
  int signal = 0;  // with kInterrupted: the signal that stopped the run
};

// 0 for a declined or successful run, 1 for an ending that reports an
// error, 2 for a command-line error, 128 + the signal for an interrupt.
int ExitStatus(const RunOutcome& outcome);

}  // namespace zentharo

#include "dialogue/stream_faults.h"

#include "dialogue/standard_streams.h"

namespace zentharo {
namespace {

// Whether `ending` stands on its own when a standard stream has failed too:
// it reported an error of its own, or came before any reply was asked for.
// The others follow from a reply the user gave or did not give, and so from
// a prompt that may not have been seen or a reply that could not be read.
bool StandsOnItsOwn(Ending ending) {
  switch (ending) {
    case Ending::kRecordsLeft:
    case Ending::kMissingWeekFile:
    case Ending::kWeekFileUnusable:
    case Ending::kFileFault:
    case Ending::kInterrupted:
    case Ending::kUsageError:
    case Ending::kInputFailed:
    case Ending::kOutputFailed:
    case Ending::kFolderBusy:
    case Ending::kJournalDamaged:
    case Ending::kUndoUnfinished:
    case Ending::kTooManyConversions:
    case Ending::kNothingToUndo:
    case Ending::kStreamIsWeekFile:
      return true;
    case Ending::kDeclined:
    case Ending::kAlreadyConverted:
    case Ending::kRestored:
    case Ending::kZoneConfirmed:
    case Ending::kCompleted:
    case Ending::kInvalidZone:
      return false;
  }
  return true;
}

RunOutcome OutputFailed(Error fault, std::ostream& errors, RunOutcome outcome) {
  if (fault == 0) return outcome;
  errors << "zentharo: write error: " << ErrorText(fault) << '\n';
  return StandsOnItsOwn(outcome.ending) ? outcome : RunOutcome{Ending::kOutputFailed};
}

}  // namespace

RunOutcome ReportStreamFaults(Console& console, std::ostream& errors, RunOutcome outcome) {
  console.Flush();
  if (const Error fault = console.InputFault()) {
    errors << "zentharo: standard input: " << ErrorText(fault) << '\n';
    if (!StandsOnItsOwn(outcome.ending)) outcome = {Ending::kInputFailed};
  }
  return OutputFailed(console.OutputFault(), errors, outcome);
}

RunOutcome ReportOutputFault(std::ostream& out, std::ostream& errors, RunOutcome outcome) {
  out.flush();
  return OutputFailed(StreamFault(out), errors, outcome);
}

}  // namespace zentharo

#include "dialogue/stream_faults.h"

#include <cstddef>
#include <iterator>

#include "dialogue/standard_streams.h"

namespace zentharo {
namespace {

struct EndingAlone {
  Ending ending;
  bool alone;
};
// Whether each ending, in the order of Ending, stands on its own when a
// standard stream has failed too: it reported an error of its own, or came
// before any reply was asked for. The others follow from a reply the user
// gave or did not give, and so from a prompt that may not have been seen
// or a reply that could not be read.
constexpr EndingAlone kAlone[] = {
    {Ending::kDeclined, false},          {Ending::kZoneConfirmed, false},
    {Ending::kCompleted, false},         {Ending::kRestored, false},
    {Ending::kRecordsLeft, true},        {Ending::kMissingWeekFile, true},
    {Ending::kInvalidZone, false},       {Ending::kWeekFileUnusable, true},
    {Ending::kFileFault, true},          {Ending::kFolderBusy, true},
    {Ending::kJournalDamaged, true},     {Ending::kUndoUnfinished, true},
    {Ending::kTooManyConversions, true}, {Ending::kNothingToUndo, true},
    {Ending::kStreamIsWeekFile, true},   {Ending::kInterrupted, true},
    {Ending::kUsageError, true},         {Ending::kInputFailed, true},
    {Ending::kOutputFailed, true},
};
static_assert(ListsEveryEnding(kAlone), "kAlone says of every ending whether it stands alone");

// Whether `ending` stands on its own, as kAlone says.
bool StandsOnItsOwn(Ending ending) {
  const auto place = static_cast<std::size_t>(ending);
  return place >= std::size(kAlone) || kAlone[place].alone;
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

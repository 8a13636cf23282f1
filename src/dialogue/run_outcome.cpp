#include "dialogue/run_outcome.h"

#include <cstddef>
#include <iterator>

namespace zentharo {

namespace {

struct EndingStatus {
  Ending ending;
  int status;
};

// The exit status of each ending, one entry for each, in the order of
// Ending. An interrupt adds its signal to its 128.
constexpr EndingStatus kStatuses[] = {
    {Ending::kDeclined, 0},           {Ending::kZoneConfirmed, 0},
    {Ending::kCompleted, 0},          {Ending::kRestored, 0},
    {Ending::kRecordsLeft, 1},        {Ending::kMissingWeekFile, 1},
    {Ending::kInvalidZone, 1},        {Ending::kWeekFileUnusable, 1},
    {Ending::kFileFault, 1},          {Ending::kFolderBusy, 1},
    {Ending::kJournalDamaged, 1},     {Ending::kUndoUnfinished, 1},
    {Ending::kTooManyConversions, 1}, {Ending::kNothingToUndo, 1},
    {Ending::kStreamIsWeekFile, 1},   {Ending::kInterrupted, 128},
    {Ending::kUsageError, 2},         {Ending::kInputFailed, 1},
    {Ending::kOutputFailed, 1},
};

static_assert(ListsEveryEnding(kStatuses), "kStatuses gives every ending its status");

}  // namespace

int ExitStatus(const RunOutcome& outcome) {
  const auto place = static_cast<std::size_t>(outcome.ending);
  if (place >= std::size(kStatuses)) return 1;
  if (outcome.ending == Ending::kInterrupted) return kStatuses[place].status + outcome.signal;
  return kStatuses[place].status;
}

}  // namespace zentharo

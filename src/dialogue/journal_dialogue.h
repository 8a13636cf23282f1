// What the conversion and the undo both say and check about the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "dialogue/console_dialogue.h"
#include "dialogue/interrupts.h"
#include "dialogue/run_outcome.h"
#include "dialogue/set_state.h"
#include "weekfiles/file_system.h"
#include "weekfiles/journal.h"

namespace zentharo {

// Gives the time of day in seconds since 1970.
using Clock = std::function<std::int64_t()>;

// Writes "zentharo: FILE: WHAT" on `errors`, after what the console shows.
void ReportFault(Console& console, std::ostream& errors, const Fault& fault);

// Takes the folder's lock for this run. Empty when it is held; otherwise
// the ending, after saying why on `errors`.
std::optional<Ending> LockTheFolder(Console& console, std::ostream& errors,
                                    FileSystem& file_system);

// Removes a journal that a run cut short left half-written, with a note.
void RemoveLeftoverJournal(Console& console, FileSystem& file_system);

// Says on `errors` that the journal cannot be used, and why.
void ReportDamagedJournal(Console& console, std::ostream& errors, const std::string& problem);

// "These week files were converted to CENTRAL TIME ZONE on 2026-12-23 at
// 10:32.", the run's start in local time.
std::string ConvertedOnLine(const Journal& journal);

// Shows what the journal records: the three lines of a finished
// conversion, or two lines for a conversion or an undo that did not
// finish, the second giving `states`.
void ShowRecord(Console& console, const Journal& journal, const SetStates& states);

// True when week file `week` still has the size and modification time
// that `stamp` records.
bool StillAsStamped(FileSystem& file_system, int week, const FileStamp& stamp);

// Puts week file `week` back as it was before the run and marks it so in
// the journal. (*states)[week] becomes kUnchanged, or on a fault, which is
// given, kMaybeConverted.
Fault PutBackWeek(FileSystem& file_system, Journal& journal, int week, SetStates* states);

// Holds signals with `interrupts`, and puts back each week that *states
// shows may be partly converted, as PutBackWeek does. Gives the fault
// that stopped it; or empty, with in *signal_number a signal that came
// meanwhile, or 0 when every such week is back. Signals stay held.
Fault PutBackWeeksInHand(FileSystem& file_system, Journal& journal, Interrupts& interrupts,
                         SetStates* states, int* signal_number);

// The first week file that is no longer the one the journal describes, or
// 0: a converted week must be as its conversion left it, a week no run
// began exactly as it was before the run, and any other week, one a
// conversion or an undo may be partway through included, must have the
// size it had before the run.
int FirstChangedWeek(FileSystem& file_system, const Journal& journal);

}  // namespace zentharo

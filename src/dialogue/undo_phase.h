// zentharo --undo: bringing back the Eastern times that a conversion
// recorded in its journal.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/interrupts.h"
#include "dialogue/run_outcome.h"
#include "weekfiles/file_system.h"

namespace zentharo {

// Shows what the journal records and, once the user agrees, writes back
// the hours of every converted week in order, a line for each week once it
// is on disk, and then removes the journal: kRestored. A week file that is
// no longer the one the journal describes ends it with kFilesChanged and
// nothing written; no journal gives kNothingToUndo. A fault, or a signal
// held by `interrupts` between two weeks, stops it with kFileFault or
// kInterrupted, saying on `errors` which weeks are restored; running it
// again finishes the undo.
RunOutcome RunUndo(Console& console, std::ostream& errors, FileSystem& file_system,
                   Interrupts& interrupts);

}  // namespace zentharo

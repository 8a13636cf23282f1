// zentharo --undo: bringing back the Eastern times that a conversion
// recorded in its journal.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "core/interrupts.h"
#include "dialogue/run_outcome.h"
#include "core/file_system.h"

namespace zentharo {

// Shows what the journal records and, once the user agrees, gives every
// record that reads as converted its saved hours back, week by week, with
// a line for each week once it is on disk, and then removes the journal:
// kRestored, or kRecordsLeft when records changed since the conversion
// were left as they are (each named in a note). No journal gives
// kNothingToUndo. A fault, or a signal held by `interrupts` between two
// weeks, stops it with kFileFault or kInterrupted, saying on `errors`
// where every week stands; running it again finishes the undo.
RunOutcome RunUndo(Console& console, std::ostream& errors, FileSystem& file_system,
                   Interrupts& interrupts);

}  // namespace zentharo

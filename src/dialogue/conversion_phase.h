// The whole run: the preparation dialogue, then the conversion of every week file.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/interrupts.h"
#include "dialogue/run_outcome.h"
#include "weekfiles/file_system.h"

namespace zentharo {

// Runs the dialogue and, once the user has confirmed a zone, converts week
// files 1 to 17 in order, showing a line for each week once it is on disk.
// Before the first write every week file is checked; one that cannot be
// converted ends the run with nothing written (kWeekFileUnusable). A file
// fault during the conversion ends it with kFileFault, and a signal held by
// `interrupts` ends it between two weeks with kInterrupted; both say on
// `errors` exactly which week files are converted and which are unchanged.
// When the console's output has failed by the time the zone is confirmed,
// the run ends with kOutputFailed and nothing written; a later failure of
// the output does not stop the conversion. A full run ends with kCompleted.
RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts);

}  // namespace zentharo

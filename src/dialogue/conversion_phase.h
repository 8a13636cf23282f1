// The whole run: the preparation dialogue, then the conversion of every week file.
#pragma once

#include <cstdint>
#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/interrupts.h"
#include "dialogue/journal_dialogue.h"
#include "dialogue/run_outcome.h"
#include "weekfiles/file_system.h"
#include "weekfiles/journal.h"

namespace zentharo {

// Runs the dialogue and, once the user has confirmed a zone, converts week
// files 1 to 17 in order, showing a line for each week once it is on disk.
//
// Before the first write every week file is checked; one that cannot be
// converted, or a name that leads to the same file as another week's,
// ends the run with nothing written (kWeekFileUnusable). A journal that
// can put every week back is then on disk, and each week is marked in it
// once converted. A journal found from an earlier run is checked against
// the files first: an unfinished conversion is offered to be finished,
// and a set already converted is not converted again without a question.
//
// A file fault ends the run with kFileFault, and a signal held by
// `interrupts` ends it between two weeks with kInterrupted; a week cut
// short is put back first, and `errors` says exactly which week files are
// converted and which are unchanged. When the console's output has failed
// by the time the zone is confirmed, the run ends with kOutputFailed and
// nothing written; a later failure of the output does not stop the
// conversion. A full run ends with kCompleted.
//
// The hours of the week files go into the journal some weeks at a time,
// together holding at most `hours_ahead` records, or one week.
RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock,
                         std::uint64_t hours_ahead = Journal::kAheadRecords);

}  // namespace zentharo

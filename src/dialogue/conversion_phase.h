// The whole run: the preparation dialogue, then the conversion of every week file.
#pragma once

#include <cstdint>
#include <ostream>

#include "dialogue/console_dialogue.h"
#include "core/interrupts.h"
#include "dialogue/journal_dialogue.h"
#include "dialogue/run_outcome.h"
#include "core/file_system.h"
#include "weekset/week_walk.h"

namespace zentharo {

// Runs the dialogue and, once the user has confirmed a zone, converts week
// files 1 to 17 in order, showing a line for each week once it is on disk.
//
// Before the zone question, and again before the first write, every week
// file is checked; one that cannot be converted, a name that leads to the
// same file as another week's or to a file in another folder, or a folder
// that takes no new file ends the run with nothing written. A journal
// that holds every record's hours before the first conversion is then on
// disk. A journal found from an earlier run is read with the files,
// record by record: an unfinished conversion is offered to be finished,
// and a set with converted records is not converted again without a
// question. Only records as saved are converted; a record changed since
// is left as it is and named in a note, and the run then ends with
// kRecordsLeft.
//
// A file fault ends the run with kFileFault, and a signal held by
// `interrupts` ends it between two weeks with kInterrupted; `errors` then
// says exactly where every week file stands. When the console's output
// has failed by the time the zone is confirmed, the run ends with
// kOutputFailed and nothing written; a later failure of the output does
// not stop the conversion. A full run ends with kCompleted.
//
// A new journal holds every week's hours before the first week is
// written. Weeks of a journal of an earlier version whose hours it does
// not hold yet go into it some weeks at a time as the run goes, together
// holding at most `hours_ahead` records, or one week.
RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock,
                         std::uint64_t hours_ahead = kAheadRecords);

}  // namespace zentharo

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
// How the conversion spreads its work over time. Either figure may be as
// small as 0, which means one week.
struct ConversionPace {
  // The most records whose hours go into the journal at once.
  std::uint64_t hours_ahead = Journal::kAheadRecords;
  // The most bytes of weeks written and not yet on disk, beside the week
  // being written.
  std::uint64_t bytes_in_flight = std::uint64_t{8} << 20;
};

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock,
                         const ConversionPace& pace = {});

}  // namespace zentharo

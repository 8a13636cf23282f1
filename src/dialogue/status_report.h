// zentharo --status: what the journal records of the week files of the
// current folder, and how every record of them reads, for a person or a
// script, with nothing written.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"
#include "core/file_system.h"

namespace zentharo {

// Tells on the console the record of the conversions and the state of the
// set in a run's words, then, after a blank line, one line for every
// record that the notes of a run would name, in week and record order:
//
//   PWEEK-01 record 26: crossed midnight (Eastern 0030, now 2330)
//   PWEEK-17 record 4: changed since the conversion (Eastern 1030, converted 0930, now 1145)
//   PWEEK-17 records 41 to 45: added since the conversion
//   PWEEK-17 records 41 to 99: gone since the conversion
//
// (a single record is "record 41"). The fields are the four characters of
// the time field with the saved hours, with the hours the conversions
// give them, and as the record holds them now; a byte that is no
// printable ASCII character shows as '?'. With no journal, one line says
// so, naming the folder. Ends with kCompleted.
//
// Writes nothing, creates no file (no journal and no lock), and removes
// nothing, not even a journal left half-written. Another run holding the
// folder (kFolderBusy), a week file that is not there (kMissingWeekFile),
// a link to another folder (kWeekFileUnusable), a damaged journal
// (kJournalDamaged) or a file that cannot be read (kFileFault) is told on
// `errors` in the words of a run.
RunOutcome RunStatus(Console& console, std::ostream& errors, FileSystem& file_system);

}  // namespace zentharo

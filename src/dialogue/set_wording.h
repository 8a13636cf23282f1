// The sentences that say where the week files of a set stand, and the
// notes after a week's line.
#pragma once

#include <string>

#include "weekset/set_state.h"

namespace zentharo {

// The weeks in runs of the same state, such as "PWEEK-01 to PWEEK-06 are
// converted; PWEEK-07 is partly converted (15 records converted, 25
// not); PWEEK-08 to PWEEK-17 are unchanged.", with two weeks of a run
// named both ("PWEEK-01 and PWEEK-02 are converted"), or "no week file
// was changed." when none was. A week that is another file than the
// journal's is a new week file, as the run names it. Week `except`, when
// given, is left out, for a sentence that has said what it is; the weeks
// of `new_files`, when given, are new week files as a run names them.
std::string DescribeSet(const SetState& set, int except = 0,
                        const ByWeek<bool>* new_files = nullptr);

// "Note: 1 record changed since the conversion is left as it is (record
// 2).", or with more records than it names "... are left as they are
// (records 2, 5, 9, 11, 12 and 4 more; zentharo --status lists them
// all)."; empty when the tally holds no changed record.
std::string ChangedRecordsNote(const RecordTally& tally);

// "Note: the file holds 3 records fewer than the journal saved."; empty
// when none of the journal's records is gone.
std::string GoneRecordsNote(const RecordTally& tally);

// After an undo: "Note: 2 records whose dates were mended have their
// Eastern times back; mend their dates back as well (records 26, 51).",
// ending as ChangedRecordsNote does when it cannot name them all; empty
// when no record's date was mended.
std::string MendedDatesNote(const RecordTally& tally);

// "Note: 3 times moved to the evening before; mend their dates where the
// records carry one (records 12, 57, 203).", ending as ChangedRecordsNote
// does when it cannot name them all; empty when no record crossed
// midnight.
std::string MidnightNote(const RecordTally& tally);

}  // namespace zentharo

// The wording of where the set of week files stands, as the stop messages
// and the journal's questions give it.
#pragma once

#include <array>
#include <string>

#include "weekfiles/journal.h"
#include "weekfiles/week_files.h"

namespace zentharo {

// One state for each week, 1 to WEEK_COUNT; index 0 is not used.
using SetStates = std::array<WeekState, WEEK_COUNT + 1>;

// The weeks of `states` in runs of the same state, such as "PWEEK-01 to
// PWEEK-06 are converted; PWEEK-07 may be partly converted; PWEEK-08 to
// PWEEK-17 are unchanged.", or "no week file was changed." when none was.
std::string SetState(const SetStates& states);

// The states the journal gives for every week.
SetStates StatesOf(const Journal& journal);

// True when some week is not as it was before the run.
bool AnyChanged(const SetStates& states);

}  // namespace zentharo

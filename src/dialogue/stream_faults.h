// The end of a run whose standard input or output failed: the message on
// standard error, and the ending it gives.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"

namespace zentharo {

// Writes out what the console still holds and gives the run's outcome. A
// reply that could not be read is reported on `errors` as
// "zentharo: standard input: REASON", and text that could not be written
// out as "zentharo: write error: REASON". Such a failure gives the ending
// kInputFailed or kOutputFailed (the input's first, when both failed) in
// place of an ending that came from the user's replies: declined, an
// invalid zone, or a run completed after the output was lost. An ending
// that reported an error of its own, an interrupt or a usage error, is
// kept. With no failure the outcome is unchanged and nothing is written to
// `errors`.
RunOutcome ReportStreamFaults(Console& console, std::ostream& errors, RunOutcome outcome);

// The same for text written to `out` without a console, such as the
// --help text.
RunOutcome ReportOutputFault(std::ostream& out, std::ostream& errors, RunOutcome outcome);

}  // namespace zentharo

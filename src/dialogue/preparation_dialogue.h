// Everything the user sees before the first week file is written.
#pragma once

#include <optional>
#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"
#include "core/file_system.h"
#include "core/schedule_record.h"

namespace zentharo {

struct Preparation {
  Ending ending;                     // kZoneConfirmed, or how the dialogue ended
  const ZoneChoice* zone = nullptr;  // with kZoneConfirmed: the zone to convert to
};

// What the run does at two points of the dialogue.
class PreparationSteps {
 public:
  virtual ~PreparationSteps() = default;
  // Once the user has given the go-ahead, before the files are checked:
  // empty to go on, or the ending of the run.
  virtual std::optional<Ending> AfterGoAhead() { return std::nullopt; }
  // Once every week file is present: empty to go on to the zone question,
  // or the preparation's result without it.
  virtual std::optional<Preparation> AfterPresence() { return std::nullopt; }
  // Once the zone is shown, before it is confirmed: what the user should
  // know of it.
  virtual void BeforeConfirmation(const ZoneChoice& /*zone*/) {}
};

// Shows the banner and warnings, takes the go-ahead, checks that all week
// files are present and has the user choose and confirm a zone, with
// `steps` taken at their points. Writes no file itself. Ends with
// kZoneConfirmed and the zone, or with kDeclined, kMissingWeekFile or
// kInvalidZone after showing their texts, or with what `steps` gave; for a
// missing week file, `errors` also gets "zentharo: PWEEK-nn: REASON (in
// /path/of/the/folder)".
Preparation PrepareRun(Console& console, std::ostream& errors, FileSystem& file_system,
                       PreparationSteps& steps);

// The line that closes the transcript of a run that wrote nothing,
// declined or with nothing to do.
inline constexpr char kNothingChanged[] = "Nothing was changed.";

// Ends a run declined at a question, or with nothing to do once one was
// answered: the prompt's line is ended, as after every answer, and
// kNothingChanged closes the transcript. Gives `ending`.
Ending NothingChanged(Console& console, Ending ending);
Preparation PrepareRun(Console& console, std::ostream& errors, FileSystem& file_system);

}  // namespace zentharo

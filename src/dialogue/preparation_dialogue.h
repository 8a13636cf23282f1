// Everything the user sees before the first week file is written.
#pragma once

#include <ostream>

#include "dialogue/console_dialogue.h"
#include "dialogue/run_outcome.h"
#include "weekfiles/file_system.h"
#include "weekfiles/schedule_record.h"

namespace zentharo {

struct Preparation {
  Ending ending;                     // kZoneConfirmed, or how the dialogue ended
  const ZoneChoice* zone = nullptr;  // with kZoneConfirmed: the confirmed zone
};

// Shows the banner and warnings, takes the go-ahead, checks that all week
// files are present and has the user choose and confirm a zone. Writes no
// file on any path. Ends with kZoneConfirmed and the zone, or with
// kDeclined, kMissingWeekFile or kInvalidZone after showing their texts;
// for a missing week file, `errors` also gets "zentharo: PWEEK-nn: REASON".
Preparation PrepareRun(Console& console, std::ostream& errors, FileSystem& file_system);

}  // namespace zentharo

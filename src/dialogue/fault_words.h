// The words for what failed and why, from the facts the lower layers give.
#pragma once

#include <string>

#include "core/status.h"

namespace zentharo {

// Why, in the system's words or ours: "Permission denied", "is a
// directory", "not a regular file", "dangling symbolic link", "is in the
// way".
std::string CauseWords(const Cause& cause);

// What failed and why, after the file's name: "cannot open for update:
// Permission denied", "cannot flush to disk: Input/output error", or for
// the journal "cut short before the Eastern times of PWEEK-03". Empty for
// a Fault that is success.
std::string FaultWords(const Fault& fault);

// "PWEEK-07: cannot open for update: Permission denied".
std::string FileAndFaultWords(const Fault& fault);

// What is wrong with the Eastern times the journal saved for `week`, with
// kCutShort or kFailsChecksum: "cut short before the Eastern times of
// PWEEK-03", "the Eastern times it saved for PWEEK-03 are unreadable".
std::string SavedHoursWords(Cause::Found found, int week);

}  // namespace zentharo

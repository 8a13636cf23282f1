// The texts of the dialogue, as the user sees them with piped answers.
#pragma once

#include <string>

#include "core/week_files.h"

namespace zentharo::testing {

inline const std::string kBanner =
    "Zentharo - Time Zone Utility\n"
    "\n"
    "Converts 'PWEEK-nn' data files to your time zone (if other than Eastern).\n"
    "YOU CANNOT RUN THIS CONVERSION MORE THAN ONCE ON A SET OF DATA FILES!!!\n"
    "\n"
    "\n"
    "Be sure to keep an original copy of the files aside JUST IN CASE!\n"
    "\n"
    "OK to proceed? (y/N): ";

// The file names listed by the presence check, weeks 1 to `last`.
inline std::string CheckedNames(int last) {
  std::string text = "\nChecking data files...\n";
  for (int week = 1; week <= last; ++week) text += WeekFileName(week) + "\n";
  return text;
}

inline const std::string kAllPresent = "\nAll are present and accounted for!\n\n\n";

inline const std::string kZonePrompt =
    kAllPresent + "Enter your time zone (C=Central, M=Mountain, W=Western): ";

// Everything shown up to the end of the presence check.
inline std::string UpToPresence() { return kBanner + CheckedNames(WEEK_COUNT) + kAllPresent; }

inline std::string Confirmation(const std::string& zone_name) {
  return "\nConvert files to " + zone_name + " TIME ZONE\nIs this correct? (y/N): ";
}

// Everything shown up to and including the zone confirmation prompt.
inline std::string UpToConfirmation(const std::string& zone_name) {
  return kBanner + CheckedNames(WEEK_COUNT) + kZonePrompt + Confirmation(zone_name);
}

// "Week # N  WHAT" after a blank line, for weeks `first` to `last`.
inline std::string WeekLines(const char* what, int first, int last) {
  std::string lines;
  for (int week = first; week <= last; ++week) {
    lines += "\nWeek # " + std::to_string(week) + "  " + what + "\n";
  }
  return lines;
}
inline std::string WeekLine(int week) { return WeekLines("changed", week, week); }

// How a run declined at a question, or with nothing to do once one was
// answered, ends after the prompt: its line ended, then the closing line.
inline const std::string kNothingChanged = "\nNothing was changed.\n";

// The line after a stop that leaves some week converted.
inline const std::string kHowToGoOn =
    "zentharo: run zentharo again to finish, or 'zentharo --undo' to bring back the Eastern "
    "times.\n";
// The same after a week whose flush failed, which may be on disk whole.
inline const std::string kHowToGoOnUnknown =
    "zentharo: run zentharo again: it finishes the conversion where the files need it, or "
    "finds it done; 'zentharo --undo' brings back the Eastern times.\n";

}  // namespace zentharo::testing

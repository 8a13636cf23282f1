/*
 * Gives a finished week its line on the console, and a message on the error stream when its file
 * did not close cleanly.
 */
#include "dialogue/pass_screen.h"

#include "dialogue/journal_dialogue.h"

namespace zentharo {

void PassScreen::WeekDone(int week, const RecordTally& tally, const std::string& close_fault) {
  if (every_week_ || tally.written > 0) {
    ShowWeekLine(console_, week, done_, tally);
  } else if (tally.changed > 0) {
    ShowWeekLine(console_, week, "unchanged", tally);
  }
  if (!close_fault.empty()) {
    // Puts the week's line ahead of the message when both streams share a terminal.
    console_.Flush();
    errors_ << "zentharo: " << WeekFileName(week) << ": " << close_fault << " (its " << what_
            << " is on disk)\n";
  }
}

}  // namespace zentharo

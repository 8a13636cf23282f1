#include "dialogue/pass_screen.h"

#include "dialogue/fault_words.h"
#include "dialogue/journal_dialogue.h"

namespace zentharo {

void PassScreen::Plans(const ByWeek<bool>& weeks) {
  int last = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (weeks[week]) last = week;
  }
  progress_.SetLastWeek(last);
}

void PassScreen::WeekDone(int week, const RecordTally& tally, const Fault& close_fault) {
  // A week that nothing was written to and no record of which stands
  // where the pass takes them is not said to be done.
  const bool restoring = std::string(what_) == "restore";
  const std::uint64_t at_aim = (restoring ? tally.as_saved : tally.as_converted) - tally.as_both;
  const bool done = tally.written > 0 || at_aim > 0 || tally.changed == 0;
  if ((every_week_ && done) || tally.written > 0) {
    ShowWeekLine(console_, week, done_, tally, restoring);
  } else if (tally.changed > 0) {
    ShowWeekLine(console_, week, not_done_, tally, restoring);
  }
  if (close_fault) {
    console_.Flush();
    errors_ << "zentharo: " << FileAndFaultWords(close_fault) << " (its " << what_
            << " is on disk)\n";
  }
}

void PassScreen::Failed(const Fault& fault) { ReportFault(console_, errors_, fault); }

}  // namespace zentharo

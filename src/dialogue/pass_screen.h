// What the console shows while the week pass writes the week files: the
// progress of a long week, the answer to a signal, and a line for each
// week once it is on disk.
#pragma once

#include <ostream>
#include <string>

#include "core/interrupts.h"
#include "dialogue/console_dialogue.h"
#include "dialogue/week_progress.h"
#include "weekset/week_pass.h"

namespace zentharo {

class PassScreen final : public PassListener {
 public:
  // `done` is the week line's word ("changed", "restored"), `not_done`
  // its word for a week that nothing was written to and that holds
  // records changed since ("not converted"), and `what` the name of what
  // reaches the disk ("conversion", "restore"). With
  // `every_week`, each week of the pass gets its line; otherwise only a
  // week whose records were written, or that holds records left as they are.
  PassScreen(Console& console, std::ostream& errors, HeldSignals& signals, const char* done,
             const char* not_done, const char* what, bool every_week)
      : console_(console),
        errors_(errors),
        progress_(console, errors, signals),
        done_(done),
        not_done_(not_done),
        what_(what),
        every_week_(every_week) {}

  void Plans(const ByWeek<bool>& weeks) override;
  void WeekBegins(int week) override { progress_.Begin(week); }
  void Walked(std::uint64_t done, std::uint64_t size) override { progress_.Walked(done, size); }
  void WillWaitFor(int week) override { progress_.AnswerSignal(week); }
  void WeekDone(int week, const RecordTally& tally, const Fault& close_fault) override;
  void Failed(const Fault& fault) override;

 private:
  Console& console_;
  std::ostream& errors_;
  WeekProgress progress_;
  const char* done_;
  const char* not_done_;
  const char* what_;
  bool every_week_;
};

}  // namespace zentharo

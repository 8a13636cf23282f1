// What a person at the terminal sees while a long week file is written.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "dialogue/console_dialogue.h"
#include "core/interrupts.h"

namespace zentharo {

// "1.1 GB", "140 MB", "512 B": a size in decimal units, with one decimal
// below ten.
std::string ByteCount(std::uint64_t bytes);

// At a terminal, and for a week that has taken more than half a second,
// one line on the console, "PWEEK-05  1.1 GB of 1.8 GB", kept current at
// most ten times a second and never more than one line of the terminal
// ("PWEEK-05  1.1 GB" where the whole does not fit); the console erases it
// before whatever it shows next. And, at a terminal, the first signal held
// is answered at once on `errors`, before the week in hand is on disk, and
// so is each one after it. Elsewhere nothing is shown.
class WeekProgress {
 public:
  WeekProgress(Console& console, std::ostream& errors, HeldSignals& signals)
      : console_(console), errors_(errors), signals_(signals) {}

  // The walk of week file `week` begins.
  void Begin(int week);
  // After each buffer of the week: `done` of its `size` bytes are walked.
  void Walked(std::uint64_t done, std::uint64_t size);
  // The last week file that the run writes: a signal during its walk, or
  // after it, stops nothing.
  void SetLastWeek(int week) { last_week_ = week; }
  // When a signal is held and not yet answered, says at a terminal that
  // the run stops once week file `week` is on disk; for a signal after the
  // first, that it is still stopping. For the last week file it says,
  // wherever the errors go, since nothing else would tell the signal was
  // seen, that nothing is left to stop and the run ends once it is on disk.
  void AnswerSignal(int week);

  static constexpr std::int64_t kQuietNs = 500'000'000;  // before a week shows progress
  static constexpr std::int64_t kEveryNs = 100'000'000;  // between two updates

 private:
  Console& console_;
  std::ostream& errors_;
  HeldSignals& signals_;
  int week_ = 0;
  std::int64_t began_ = 0;
  std::int64_t shown_ = 0;
  bool showing_ = false;
  int answered_ = 0;  // signals answered so far
  int last_week_ = 0;
};

}  // namespace zentharo

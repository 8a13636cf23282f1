// The one pass over the week files that writes them, for the conversion,
// its finish and the undo alike: they differ only in the aim, the level
// every record is taken to.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/file_system.h"
#include "core/hour_levels.h"
#include "core/interrupts.h"
#include "core/week_files.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "weekset/held_weeks.h"
#include "weekset/set_state.h"
#include "weekset/week_walk.h"

namespace zentharo {

// What the pass tells as it goes; the dialogue shows it.
class PassListener {
 public:
  virtual ~PassListener() = default;
  // Before the first week: the weeks the pass is to write.
  virtual void Plans(const ByWeek<bool>& /*weeks*/) {}
  // The walk of week file `week` begins.
  virtual void WeekBegins(int /*week*/) {}
  // `done` of the week's `size` bytes are walked.
  virtual void Walked(std::uint64_t /*done*/, std::uint64_t /*size*/) {}
  // The pass may wait next for week file `week` to reach the disk: a
  // signal held now is answered by the listener. Once every planned week is written, the
  // pass says so again and again while it waits for them to reach the
  // disk, so that a signal, which then stops nothing, is answered at once.
  virtual void WillWaitFor(int /*week*/) {}
  // Week file `week` is written as `tally` says and on disk, or needed no
  // writing; `close_fault` is a failure to close it afterwards, which
  // changes nothing on disk.
  virtual void WeekDone(int /*week*/, const RecordTally& /*tally*/,
                        const Fault& /*close_fault*/) {}
  // Each fault of the pass, as it is found. The first stops the pass,
  // which gives it; a later one, such as the failed flush of a week still
  // in flight when a later week cannot be written, is found as the weeks
  // in flight land.
  virtual void Failed(const Fault& /*fault*/) {}
};

struct PassPlan {
  WalkAim aim = WalkAim::kConvert;  // kConvert: to the last conversion; kRestore: to Eastern
  ByWeek<bool> weeks{};  // the weeks to walk
  // The hours of week files not yet saved go into the journal some weeks
  // at a time, together at most this many records, or one week.
  std::uint64_t hours_ahead = kAheadRecords;
  // The week files the last checks opened and hold, read and written on
  // those openings; null where the pass opens each week itself.
  HeldWeeks* held = nullptr;
};

// Takes every record of the planned weeks, in week order, from whatever
// level it reads at to the plan's aim, each week by its own conversions,
// and leaves a record changed since as it is. A conversion that lands
// every planned week is marked done in the journal. Before the first
// write of an undo, `writer` marks it begun; a week's hours are saved and
// on disk before the week is written, and a week is marked converted only
// once it is on disk. Each week is flushed while the next one is written.
// Signals held in `signals` stop the pass between two weeks, once the
// week in hand is on disk: *stopped_by then gives the signal, and is 0
// otherwise. *state follows every week as it is left, and says on any
// ending where each one stands and which records were left as they are.
// The fault is the first that stopped the pass.
Fault RunWeekPass(FileSystem& file_system, JournalReader& reader, JournalWriter& writer,
                  const PassPlan& plan, HeldSignals& signals, PassListener& listener,
                  SetState* state, int* stopped_by);

}  // namespace zentharo

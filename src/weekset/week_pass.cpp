#include "weekset/week_pass.h"

#include <chrono>
#include <memory>

#include "weekset/weeks_in_flight.h"
#include "weekset/record_stream.h"

namespace zentharo {
namespace {

// How often a signal is looked for while the last flushes are waited for.
constexpr std::chrono::milliseconds kAnswerEvery{50};

class WeekPass {
 public:
  WeekPass(FileSystem& file_system, JournalReader& reader, JournalWriter& writer,
           const PassPlan& plan, HeldSignals& signals, PassListener& listener, SetState* state)
      : file_system_(file_system),
        reader_(reader),
        writer_(writer),
        plan_(plan),
        signals_(signals),
        listener_(listener),
        state_(*state) {}

  Fault Run(int* stopped_by) {
    const bool restoring = plan_.aim == WalkAim::kRestore;
    if (restoring) {
      // From here on a plain run leaves the set to the undo.
      if (!writer_.contents().undo_begun) {
        if (Fault fault = writer_.MarkUndoBegun()) return Failed(std::move(fault));
      }
      state_.SetUndoing();
    }
    // Write-ahead rule 4: a week is marked converted only once its own
    // flush has returned, marks go in week order, and none follows a
    // flush that failed; the flushes of the weeks written are in flight
    // together meanwhile, and every way out waits for them all
    // (ConversionTest.AFlushFailureAmongWeeksInFlightMarksNoneAfterIt fails
    // without it).
    WeeksInFlight flights;
    listener_.Plans(plan_.weeks);
    for (int week = Next(0); week != 0; week = Next(week)) {
      if (const int signal_number = signals_.Pending()) {
        if (!flights.empty()) listener_.WillWaitFor(flights.last());
        if (Fault fault = LandAll(flights)) return fault;
        *stopped_by = signal_number;
        return {};
      }
      if (Fault fault = WriteWeek(week, flights)) return fault;
    }
    // Every week is written: a signal now stops nothing, but is answered
    // as soon as it comes, while the last flushes are waited for.
    const int last = flights.last();
    while (!flights.empty()) {
      while (!flights.OldestReady(kAnswerEvery)) listener_.WillWaitFor(flights.last());
      if (Fault fault = LandOne(flights)) {
        LandUnmarked(flights);
        return fault;
      }
    }
    // A flush done here, where no thread could be had, is answered after it.
    if (last != 0) listener_.WillWaitFor(last);
    // The marks of converted weeks are only a quick first look, and the
    // files say the rest; the mark that the whole conversion is on disk
    // tells the next run that no week waits for it.
    if (plan_.aim == WalkAim::kConvert) {
      if (Fault fault = writer_.MarkDone()) return Failed(std::move(fault));
    }
    return {};
  }

 private:
  // Saves the hours the week needs, walks it, and leaves it to its flush;
  // lands the weeks whose flushes are done. The fault is the one that
  // stops the pass there.
  Fault WriteWeek(int week, WeeksInFlight& flights) {
    if (!writer_.contents().holds_hours[week]) {
      if (Fault fault = Save(week)) return Stop(flights, std::move(fault));
    }
    if (Fault fault = writer_.ReadyToWrite(week)) return Stop(flights, std::move(fault));

    WrittenWeek written;
    tallies_[week] = RecordTally();
    listener_.WeekBegins(week);
    // Each week by its own conversions.
    const HourLevels levels = LevelsOf(reader_.contents(), state_, week);
    const WalkOrder order{
        .week = week,
        .aim = plan_.aim,
        .levels = levels,
        .held = plan_.held,
        .progress = [&](std::uint64_t done, std::uint64_t size) { listener_.Walked(done, size); },
    };
    if (Fault fault = WriteWeekFile(file_system_, reader_, order, &tallies_[week], &written)) {
      // The weeks before stand as they are reported.
      const Fault stopped = Stop(flights, std::move(fault));
      if (written.wrote) ReadWeekAgain(file_system_, reader_, week, &state_);
      return stopped;
    }
    // A signal that came during the last buffer is answered before the
    // week is left to its flush.
    listener_.WillWaitFor(week);
    // A week that needed no writing lands in its turn, with no flush.
    flights.Submit(week, std::move(written.file),
                   file_system_.FlushesAlongside() &&
                       reader_.contents().records(week) >= kRecordsPerBuffer);
    // Weeks whose flushes are done are said and marked, in week order.
    if (Fault fault = LandReady(flights)) return fault;
    // The hours of the next week go into the journal, when they are not
    // there yet (journals of earlier versions).
    const int next = Next(week);
    if (next != 0 && !writer_.contents().holds_hours[next]) {
      if (Fault fault = Save(next)) return Stop(flights, std::move(fault));
    }
    return {};
  }

  // Stops the pass for `fault` once the weeks in flight have landed, and
  // gives `fault`: a flush that failed among them is told, not given.
  Fault Stop(WeeksInFlight& flights, Fault fault) {
    Failed(fault);
    LandAll(flights);
    return fault;
  }

  // The next planned week after `week`, or 0.
  int Next(int week) const {
    while (++week <= WEEK_COUNT) {
      if (plan_.weeks[week]) return week;
    }
    return 0;
  }

  // Saves the hours of `week`, and of weeks after it while they fit; the
  // reader shares what the writer keeps of them.
  Fault Save(int week) {
    return SaveHoursAhead(file_system_, writer_, week, plan_.hours_ahead, plan_.held);
  }

  // Tells every fault as it is found, and gives it back. The first stops
  // the pass; later ones are found as the weeks in flight land.
  Fault Failed(Fault fault) {
    listener_.Failed(fault);
    return fault;
  }

  // Lands the weeks whose flushes are done, oldest first, up to the first
  // still in flight. The fault is that of the first flush that failed.
  Fault LandReady(WeeksInFlight& flights) { return Land(flights, false); }
  // Waits for every week in flight, oldest first. The fault is that of
  // the first flush that failed.
  Fault LandAll(WeeksInFlight& flights) { return Land(flights, true); }

  Fault Land(WeeksInFlight& flights, bool all) {
    while (all ? !flights.empty() : flights.OldestReady()) {
      if (Fault fault = LandOne(flights)) {
        LandUnmarked(flights);
        return fault;
      }
    }
    return {};
  }

  // Once a flush has failed, that week may be partly on disk, and none
  // after it is marked: the weeks still in flight are waited for, each
  // standing as its tally says, or as it is read again
  // (ConversionTest.AFlushFoundFailedBetweenWeeksStopsThePassThere fails
  // without it where the failure is found between two weeks).
  void LandUnmarked(WeeksInFlight& flights) {
    while (!flights.empty()) {
      const WeeksInFlight::Landed landed = flights.LandOldest();
      if (landed.fault) {
        state_.SetUnknown(landed.week);
        Failed(landed.fault);
      } else {
        state_.Record(landed.week, tallies_[landed.week]);
      }
    }
  }

  // Lands the oldest week in flight: said and marked once on disk. The
  // fault is that of its flush.
  Fault LandOne(WeeksInFlight& flights) {
    const WeeksInFlight::Landed landed = flights.LandOldest();
    if (landed.fault) {
      state_.SetUnknown(landed.week);
      return Failed(landed.fault);
    }
    Landed(landed.week, landed.written ? &landed.after : nullptr, landed.close_fault);
    return {};
  }

  // The week is written and on disk, as *after describes it when given.
  void Landed(int week, const FileStatus* after, const Fault& close_fault) {
    state_.Record(week, tallies_[week]);
    // Write-ahead rule 3: the mark follows the flush, so that a week that
    // looks converted to a later run's first look is on disk, even where
    // the system writes the journal's pages back before the week's
    // (Crash.DuringAConversion fails without it when the journal's writes
    // survive and the week's do not). A mark that cannot be written costs
    // only a reading of the week by the next run.
    // A week that holds records changed since is not marked: a quick look
    // would take it for converted and lose sight of them.
    if (after != nullptr && plan_.aim == WalkAim::kConvert && tallies_[week].changed == 0) {
      writer_.MarkConverted(week, *after);
    }
    listener_.WeekDone(week, tallies_[week], close_fault);
  }

  FileSystem& file_system_;
  JournalReader& reader_;
  JournalWriter& writer_;
  const PassPlan& plan_;
  HeldSignals& signals_;
  PassListener& listener_;
  SetState& state_;
  ByWeek<RecordTally> tallies_{};  // of each week written, until it lands
};

}  // namespace

Fault RunWeekPass(FileSystem& file_system, JournalReader& reader, JournalWriter& writer,
                  const PassPlan& plan, HeldSignals& signals, PassListener& listener,
                  SetState* state, int* stopped_by) {
  *stopped_by = 0;
  return WeekPass(file_system, reader, writer, plan, signals, listener, state).Run(stopped_by);
}

}  // namespace zentharo

#include "dialogue/conversion_phase.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "dialogue/preparation_dialogue.h"
#include "dialogue/set_state.h"
#include "weekfiles/journal.h"
#include "weekfiles/record_stream.h"
#include "weekfiles/week_files.h"

namespace zentharo {
namespace {

constexpr char kHowToGoOn[] =
    "zentharo: run zentharo again to finish, or 'zentharo --undo' to bring back the Eastern "
    "times.";

class ConversionRun final : public PreparationSteps {
 public:
  ConversionRun(Console& console, std::ostream& errors, FileSystem& file_system,
                Interrupts& interrupts, const Clock& clock, const ConversionPace& pace)
      : console_(console),
        errors_(errors),
        file_system_(file_system),
        interrupts_(interrupts),
        clock_(clock),
        pace_(pace) {
    states_.fill(WeekState::kUnchanged);
  }

  RunOutcome Run() {
    const Preparation preparation = PrepareRun(console_, errors_, file_system_, *this);
    if (stopped_) return *stopped_;
    if (preparation.ending != Ending::kZoneConfirmed) return {preparation.ending};
    // A transcript that is already lost stops the run before any week file is written.
    if (console_.OutputFault() != 0) return {Ending::kOutputFailed};
    const ZoneChoice& zone = *preparation.zone;

    interrupts_.Hold();
    if (const std::optional<Ending> ending = CheckAllWeekFiles()) return {*ending};
    if (!resuming_) {
      if (const int signal_number = interrupts_.Pending()) {
        return Stop(Ending::kInterrupted, signal_number);
      }
      std::unique_ptr<Journal> journal;
      if (const Fault fault = Journal::Create(file_system_, zone, clock_(), replace_, &journal,
                                              pace_.hours_ahead)) {
        ReportFault(console_, errors_, fault);
        errors_ << "zentharo: " << SetState(states_) << '\n';
        return {Ending::kFileFault};
      }
      journal_ = std::move(journal);
    } else {
      const int first = NextToConvert(0);
      Fault fault = journal_->saved(first)
                        ? Fault{}
                        : journal_->SaveAhead(file_system_, first, pace_.hours_ahead);
      if (!fault) fault = journal_->MarkResumed();
      if (fault) {
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
    }
    return Convert(zone);
  }

  // One run at a time in a folder.
  std::optional<Ending> AfterGoAhead() override {
    return LockTheFolder(console_, errors_, file_system_);
  }

  // What a journal from an earlier run asks of this one.
  std::optional<Preparation> AfterPresence() override {
    RemoveLeftoverJournal(console_, file_system_);
    std::string problem;
    switch (Journal::Open(file_system_, &journal_, &problem)) {
      case Journal::Found::kNone:
        return std::nullopt;
      case Journal::Found::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return Preparation{Ending::kJournalDamaged};
      case Journal::Found::kFound:
        break;
    }
    replace_ = true;
    if (journal_->undo_begun()) {
      console_.Flush();
      errors_ << "zentharo: an undo did not finish; run 'zentharo --undo' to finish it.\n";
      return Preparation{Ending::kUndoUnfinished};
    }
    if (journal_->Finished()) return AfterFinishedConversion();
    return AfterUnfinishedConversion();
  }

 private:
  // A second conversion would shift the times twice: it takes a yes.
  std::optional<Preparation> AfterFinishedConversion() {
    bool converted = false;
    for (int week = 1; week <= WEEK_COUNT && !converted; ++week) {
      converted = StillAsStamped(file_system_, week, journal_->after(week));
    }
    if (!converted) {
      console_.ShowLine(
          "Note: the record of an earlier conversion no longer matches these files; it will be "
          "replaced.");
    } else {
      ShowRecord(console_, *journal_, StatesOf(*journal_));
      console_.ShowLine("");
      if (!IsYes(console_.AskLine("Convert them again anyway? (y/N): "))) {
        return Preparation{Ending::kDeclined};
      }
    }
    console_.ShowLine("");
    journal_.reset();
    return std::nullopt;
  }

  // The week in hand is put back, and the user may then finish the rest.
  std::optional<Preparation> AfterUnfinishedConversion() {
    if (const int week = FirstChangedWeek(file_system_, *journal_)) {
      console_.Flush();
      errors_ << "zentharo: " << WeekFileName(week)
              << ": changed since the earlier run; nothing was written.\n";
      return Preparation{Ending::kFilesChanged};
    }
    states_ = StatesOf(*journal_);
    interrupts_.Hold();
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (states_[week] != WeekState::kMaybeConverted) continue;
      if (const Fault fault = PutBack(week)) {
        ReportFault(console_, errors_, fault);
        stopped_ = Stop(Ending::kFileFault);
        return Preparation{stopped_->ending};
      }
      if (const int signal_number = interrupts_.Pending()) {
        stopped_ = Stop(Ending::kInterrupted, signal_number);
        return Preparation{stopped_->ending};
      }
    }
    interrupts_.Release();  // the question that follows can be answered with Ctrl-C
    if (!AnyChanged(states_)) {
      console_.ShowLine("Note: an earlier run stopped before it converted any week file.");
      console_.ShowLine("");
      journal_->Remove(file_system_);  // if it stays, the new journal replaces it
      journal_.reset();
      return std::nullopt;
    }

    const std::string zone = std::string(journal_->zone().name) + " TIME ZONE";
    ShowRecord(console_, *journal_, states_);
    console_.ShowLine("");
    if (!IsYes(console_.AskLine("Finish the conversion to " + zone + "? (y/N): "))) {
      return Preparation{Ending::kDeclined};
    }
    resuming_ = true;
    return Preparation{Ending::kZoneConfirmed, &journal_->zone()};
  }

  // Nothing is written unless every week file can be converted, and each
  // of them is a file of its own.
  std::optional<Ending> CheckAllWeekFiles() {
    FileStatus files[WEEK_COUNT + 1];
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const WeekReport report = CheckWeekFile(file_system_, week);
      if (report.status == WeekStatus::kNoRecord) {
        console_.ShowLine("");
        console_.ShowLine("Something is wrong...");
        console_.ShowLine(WeekFileName(week) + " holds no complete record; " + SetState(states_));
        console_.ShowLine("");
        console_.ShowLine("Get fresh copies of the 'PWEEKnn' files and start over.");
        return Ending::kWeekFileUnusable;
      }
      if (report.status == WeekStatus::kFault) {
        ReportFault(console_, errors_, {WeekFileName(week), report.fault});
        return Stop(Ending::kWeekFileUnusable).ending;
      }
      files[week] = report.file;
      for (int earlier = 1; earlier < week; ++earlier) {
        if (!files[week].SameFile(files[earlier])) continue;
        console_.Flush();
        errors_ << "zentharo: " << WeekFileName(week) << " is the same file as "
                << WeekFileName(earlier) << "; " << SetState(states_) << '\n';
        if (AnyChanged(states_)) errors_ << kHowToGoOn << '\n';
        return Ending::kWeekFileUnusable;
      }
    }
    return std::nullopt;
  }

  // The first week after `week` that is still to be converted, or 0.
  int NextToConvert(int week) const {
    while (++week <= WEEK_COUNT) {
      if (states_[week] != WeekState::kConverted) return week;
    }
    return 0;
  }

  // A week written and on its way to the disk.
  struct InFlight {
    int week = 0;
    std::unique_ptr<File> file;  // its flush started
    WeekReport written;
  };
  // Week by week: each week's flush is started once it is written, and
  // the program goes on to the next ones while the disk takes it; the
  // weeks land, each with its mark and its line, in order. Meanwhile the
  // hours of the week after the one written are saved, with some more,
  // when they are not yet, and flushed before that week is written.
  RunOutcome Convert(const ZoneChoice& zone) {
    std::deque<InFlight> in_flight;
    std::uint64_t bytes_in_flight = 0;
    for (int week = NextToConvert(0); week != 0; week = NextToConvert(week)) {
      if (const int signal_number = interrupts_.Pending()) {
        if (!LandAll(&in_flight)) return Stop(Ending::kFileFault);
        return Stop(Ending::kInterrupted, signal_number);
      }

      std::unique_ptr<File> file;
      const WeekReport report = WriteWeekFile(file_system_, week, zone, &file);
      if (report.status != WeekStatus::kOk) {
        LandAll(&in_flight);  // the weeks before stand as they are reported
        ReportFault(console_, errors_,
                    {WeekFileName(week), report.status == WeekStatus::kNoRecord
                                             ? "holds no complete record"
                                             : report.fault});
        if (report.wrote) PutBackAfterFault(week);
        return Stop(Ending::kFileFault);
      }
      states_[week] = WeekState::kMaybeConverted;
      file->StartFlush();
      const std::uint64_t bytes = report.file.size;
      const int next = NextToConvert(week);
      const bool saves = next != 0 && !journal_->saved(next);
      Fault saving = saves ? journal_->SaveAhead(file_system_, next, pace_.hours_ahead) : Fault{};
      bool landed = true;
      // Weeks written and not yet on disk: as many as fit the pace, and at
      // least the one before this.
      while (landed && !in_flight.empty() && bytes_in_flight + bytes > pace_.bytes_in_flight) {
        bytes_in_flight -= in_flight.front().written.file.size;
        landed = LandFirst(&in_flight);
      }
      if (!landed) {
        file->FinishFlush();  // it is put back at once, whatever the flush gave
        file->Close();
        PutBackAfterFault(week);
        return Stop(Ending::kFileFault);
      }
      if (saves && !saving) saving = journal_->Flush();
      in_flight.push_back({week, std::move(file), report});
      bytes_in_flight += bytes;
      if (saving) {
        LandAll(&in_flight);
        ReportFault(console_, errors_, saving);
        return Stop(Ending::kFileFault);
      }
    }
    if (!LandAll(&in_flight)) return Stop(Ending::kFileFault);
    if (const Fault fault = journal_->Flush()) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }

    console_.ShowLine("");
    console_.ShowLine("Time changes completed.");
    console_.Flush();
    return {Ending::kCompleted};
  }

  // Lands every week in flight, in order; false when one of them failed.
  bool LandAll(std::deque<InFlight>* in_flight) {
    while (!in_flight->empty()) {
      if (!LandFirst(in_flight)) return false;
    }
    return true;
  }

  // Waits for the first week in flight. On disk and marked, it is
  // converted and its line is shown. Otherwise its fault is reported, it
  // is put back, and so is every week in flight after it, and the answer
  // is false.
  bool LandFirst(std::deque<InFlight>* in_flight) {
    InFlight first = std::move(in_flight->front());
    in_flight->pop_front();
    const int week = first.week;
    const WeekReport report = FinishWeekFile(std::move(first.file), first.written);
    // A week converted that the journal cannot mark is put back too, so
    // that no later run can convert it a second time.
    const Fault fault = report.status != WeekStatus::kOk
                            ? Fault{WeekFileName(week), report.fault}
                            : journal_->MarkConverted(week, StampOf(report.file));
    if (fault) {
      ReportFault(console_, errors_, fault);
      PutBackAfterFault(week);
      for (InFlight& later : *in_flight) {
        later.file->FinishFlush();  // it is put back, whatever the flush gave
        later.file->Close();
        PutBackAfterFault(later.week);
      }
      in_flight->clear();
      return false;
    }
    states_[week] = WeekState::kConverted;

    console_.ShowLine("");
    console_.ShowText("Week #");
    console_.ShowNumber(week);
    console_.ShowLine(" changed");
    if (report.midnight_crossings > 0) {
      console_.ShowLine("Note: " + std::to_string(report.midnight_crossings) +
                        " time(s) crossed midnight; their dates are unchanged.");
    }
    console_.Flush();
    if (!report.close_fault.empty()) {
      errors_ << "zentharo: " << WeekFileName(week) << ": " << report.close_fault
              << " (its conversion is on disk)\n";
    }
    return true;
  }

  // Puts the week back as it was before the run and marks it so.
  Fault PutBack(int week) {
    FileStamp after;
    if (Fault fault = journal_->PutBack(file_system_, week, &after)) {
      states_[week] = WeekState::kMaybeConverted;
      return fault;
    }
    states_[week] = WeekState::kUnchanged;
    journal_->MarkPutBack(week);  // without the mark, the next run puts it back again
    return {};
  }

  void PutBackAfterFault(int week) {
    if (const Fault fault = PutBack(week)) {
      errors_ << "zentharo: " << fault.file << ": cannot be put back as it was: " << fault.what
              << '\n';
    }
  }

  // Says where the set stands. A journal that no week depends on any more
  // is removed.
  RunOutcome Stop(Ending ending, int signal_number = 0) {
    console_.Flush();
    errors_ << "zentharo: " << (signal_number != 0 ? "interrupted; " : "") << SetState(states_)
            << '\n';
    if (AnyChanged(states_)) {
      errors_ << kHowToGoOn << '\n';
      if (journal_ != nullptr) journal_->Flush();  // the marks of what it says, where it can
    } else if (journal_ != nullptr) {
      journal_->Remove(file_system_);
      journal_.reset();
    }
    return {ending, signal_number};
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  Interrupts& interrupts_;
  const Clock& clock_;
  const ConversionPace pace_;
  std::unique_ptr<Journal> journal_;
  SetStates states_{};
  std::optional<RunOutcome> stopped_;  // how the run ended inside the dialogue
  bool replace_ = false;   // a journal of an earlier run is there to be replaced
  bool resuming_ = false;  // the conversion goes on from the journal found
};

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock, const ConversionPace& pace) {
  return ConversionRun(console, errors, file_system, interrupts, clock, pace).Run();
}

}  // namespace zentharo

#include "dialogue/conversion_phase.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "dialogue/preparation_dialogue.h"
#include "dialogue/set_state.h"
#include "platform/system_calls.h"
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
                Interrupts& interrupts, const Clock& clock, std::uint64_t hours_ahead)
      : console_(console),
        errors_(errors),
        file_system_(file_system),
        interrupts_(interrupts),
        clock_(clock),
        hours_ahead_(hours_ahead) {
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
                                              hours_ahead_)) {
        ReportFault(console_, errors_, fault);
        errors_ << "zentharo: " << SetState(states_) << '\n';
        return {Ending::kFileFault};
      }
      journal_ = std::move(journal);
    } else {
      const int first = NextToConvert(0);
      Fault fault =
          journal_->saved(first) ? Fault{} : journal_->SaveAhead(file_system_, first, hours_ahead_);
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
    int interrupted = 0;
    if (const Fault fault =
            PutBackWeeksInHand(file_system_, *journal_, interrupts_, &states_, &interrupted)) {
      ReportFault(console_, errors_, fault);
      stopped_ = Stop(Ending::kFileFault);
      return Preparation{stopped_->ending};
    }
    if (interrupted != 0) {
      stopped_ = Stop(Ending::kInterrupted, interrupted);
      return Preparation{stopped_->ending};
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
    std::shared_ptr<std::packaged_task<WeekReport()>> finish;  // flush and close
    std::future<WeekReport> finished;
    std::thread thread;  // not joinable when the flush is left for Land
  };

  // Week by week: each week is written while the one before it is flushed,
  // and meanwhile the hours of the week after it are saved, with some
  // more, when they are not yet. A week's mark follows its flush; the
  // saved hours are flushed before the week they belong to is written.
  RunOutcome Convert(const ZoneChoice& zone) {
    std::optional<InFlight> in_flight;
    for (int week = NextToConvert(0); week != 0; week = NextToConvert(week)) {
      if (const int signal_number = interrupts_.Pending()) {
        if (!Land(&in_flight)) return Stop(Ending::kFileFault);
        return Stop(Ending::kInterrupted, signal_number);
      }

      std::unique_ptr<File> file;
      const WeekReport report = WriteWeekFile(file_system_, week, zone, &file);
      if (report.status != WeekStatus::kOk) {
        Land(&in_flight);  // the week before stands as it is reported
        ReportFault(console_, errors_,
                    {WeekFileName(week), report.status == WeekStatus::kNoRecord
                                             ? "holds no complete record"
                                             : report.fault});
        if (report.wrote) PutBackAfterFault(week);
        return Stop(Ending::kFileFault);
      }
      states_[week] = WeekState::kMaybeConverted;
      const int next = NextToConvert(week);
      const bool saves = next != 0 && !journal_->saved(next);
      Fault saving = saves ? journal_->SaveAhead(file_system_, next, hours_ahead_) : Fault{};
      if (!Land(&in_flight)) {
        file->Close();  // written but never flushed: it is put back at once
        PutBackAfterFault(week);
        return Stop(Ending::kFileFault);
      }
      if (saves && !saving) saving = journal_->Flush();
      in_flight = Launch(week, std::move(file), report);
      if (saving) {
        Land(&in_flight);
        ReportFault(console_, errors_, saving);
        return Stop(Ending::kFileFault);
      }
    }
    if (!Land(&in_flight)) return Stop(Ending::kFileFault);
    if (const Fault fault = journal_->Flush()) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }

    console_.ShowLine("");
    console_.ShowLine("Time changes completed.");
    console_.Flush();
    return {Ending::kCompleted};
  }

  // Starts the flush and close of a written week: on a thread of its own
  // when the file system allows it, the week is large enough to gain by
  // it and a thread can be had; otherwise when Land waits for it.
  InFlight Launch(int week, std::unique_ptr<File> file, const WeekReport& written) {
    InFlight in_flight;
    in_flight.week = week;
    in_flight.finish = std::make_shared<std::packaged_task<WeekReport()>>(
        [file = std::move(file), written]() mutable {
          return FinishWeekFile(std::move(file), written);
        });
    in_flight.finished = in_flight.finish->get_future();
    if (file_system_.FlushesAlongside() && written.records >= kRecordsPerBuffer) {
      // The thread takes no signal: they stay for the run to see between weeks.
      const platform::NoSignalsOnNewThreads no_signals;
      try {
        in_flight.thread = std::thread([finish = in_flight.finish] { (*finish)(); });
      } catch (const std::system_error&) {
        // No thread to be had: the flush is done when it is waited for.
      }
    }
    return in_flight;
  }

  // Waits for the week in flight, if any. On disk and marked, it is
  // converted and its line is shown; otherwise its fault is reported, it
  // is put back, and the answer is false.
  bool Land(std::optional<InFlight>* in_flight) {
    if (!*in_flight) return true;
    const int week = (*in_flight)->week;
    if ((*in_flight)->thread.joinable()) {
      (*in_flight)->thread.join();
    } else {
      (*(*in_flight)->finish)();
    }
    const WeekReport report = (*in_flight)->finished.get();
    in_flight->reset();
    // A week converted that the journal cannot mark is put back too, so
    // that no later run can convert it a second time.
    if (const Fault fault = report.status != WeekStatus::kOk
                                ? Fault{WeekFileName(week), report.fault}
                                : journal_->MarkConverted(week, StampOf(report.file))) {
      ReportFault(console_, errors_, fault);
      PutBackAfterFault(week);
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

  void PutBackAfterFault(int week) {
    if (const Fault fault = PutBackWeek(file_system_, *journal_, week, &states_)) {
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
  const std::uint64_t hours_ahead_;
  std::unique_ptr<Journal> journal_;
  SetStates states_{};
  std::optional<RunOutcome> stopped_;  // how the run ended inside the dialogue
  bool replace_ = false;   // a journal of an earlier run is there to be replaced
  bool resuming_ = false;  // the conversion goes on from the journal found
};

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock, std::uint64_t hours_ahead) {
  return ConversionRun(console, errors, file_system, interrupts, clock, hours_ahead).Run();
}

}  // namespace zentharo

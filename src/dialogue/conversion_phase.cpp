#include "dialogue/conversion_phase.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "dialogue/preparation_dialogue.h"
#include "weekset/set_state.h"
#include "dialogue/week_progress.h"
#include "weekset/flush_alongside.h"
#include "journal/journal.h"
#include "weekset/record_stream.h"
#include "core/week_files.h"
#include "weekset/week_walk.h"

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
    to_convert_.fill(true);
  }

  RunOutcome Run() {
    const Preparation preparation = PrepareRun(console_, errors_, file_system_, *this);
    if (preparation.ending != Ending::kZoneConfirmed) return {preparation.ending};
    // A transcript that is already lost stops the run before any week file is written.
    if (console_.OutputFault() != 0) return {Ending::kOutputFailed};
    const ZoneChoice& zone = *preparation.zone;

    HeldSignals signals(interrupts_);
    // Once more: the files may have changed while the user answered.
    if (const std::optional<Ending> ending = CheckBeforeWriting()) return {*ending};
    if (const int signal_number = signals.Pending()) return Stop(Ending::kInterrupted, signal_number);
    if (!resuming_) {
      std::unique_ptr<Journal> journal;
      const Fault fault =
          again_ ? Journal::CreateAgain(file_system_, *journal_, zone, clock_(), &journal)
                 : Journal::Create(file_system_, zone, clock_(), replace_, &journal, hours_ahead_);
      if (fault) {
        ReportFault(console_, errors_, fault);
        errors_ << "zentharo: " << ledger_.Describe() << '\n';
        return {Ending::kFileFault};
      }
      journal_ = std::move(journal);
      created_ = true;
      if (again_) {
        for (int week = 1; week <= WEEK_COUNT; ++week) ledger_.SetEarlier(week);
      }
    }
    return Convert(signals);
  }

  // One run at a time in a folder.
  std::optional<Ending> AfterGoAhead() override {
    return LockTheFolder(console_, errors_, file_system_);
  }

  // What a journal from an earlier run, and the week files it describes,
  // ask of this run.
  std::optional<Preparation> AfterPresence() override {
    if (const std::optional<Ending> ending = RefuseWeeksElsewhere(console_, errors_, file_system_)) {
      return Preparation{*ending};
    }
    RemoveLeftoverJournal(console_, file_system_);
    std::string problem;
    switch (Journal::Open(file_system_, &journal_, &problem)) {
      case Journal::Found::kNone:
        return CheckedBeforeAsking();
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
    if (const Fault fault = ReadTheSet(file_system_, *journal_, &ledger_)) {
      ReportFault(console_, errors_, fault);
      errors_ << "zentharo: no week file was changed.\n";
      return Preparation{Ending::kFileFault};
    }

    // Nothing in the files is converted: the journal no longer describes them.
    if (!ledger_.AnyConverted()) {
      const bool marked = journal_->AnyMarkedConverted();
      ledger_ = WeekLedger();
      journal_.reset();
      if (std::optional<Preparation> stop = CheckedBeforeAsking()) return stop;
      console_.ShowLine(marked ? "Note: the record of an earlier conversion no longer matches "
                                 "these files; it will be replaced."
                               : "Note: an earlier run stopped before it converted any week file.");
      console_.ShowLine("");
      return std::nullopt;
    }

    bool finished = true;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      to_convert_[week] = WaitsForConversion(*journal_, ledger_, week);
      finished = finished && !to_convert_[week];
    }
    // Finishing the conversion goes on in the journal found; converting
    // the set again makes a new one.
    resuming_ = !finished;
    if (std::optional<Preparation> stop = CheckedBeforeAsking()) return stop;
    ShowRecord(console_, *journal_, ledger_, false);
    console_.ShowLine("");
    if (finished) {
      // A second conversion would shift the times twice: it takes a yes.
      if (!IsYes(console_.AskLine("Convert them again anyway? (y/N): "))) {
        return Preparation{Ending::kDeclined};
      }
      console_.ShowLine("");
      again_ = true;
      to_convert_.fill(true);
      return std::nullopt;
    }
    const std::string zone = std::string(journal_->zone().name) + " TIME ZONE";
    if (!IsYes(console_.AskLine("Finish the conversion to " + zone + "? (y/N): "))) {
      return Preparation{Ending::kDeclined};
    }
    return Preparation{Ending::kZoneConfirmed, &journal_->zone()};
  }

 private:
  // What would stop the conversion is said before the user is asked
  // anything more, with nothing written.
  std::optional<Preparation> CheckedBeforeAsking() {
    if (const std::optional<Ending> ending = CheckBeforeWriting()) return Preparation{*ending};
    return std::nullopt;
  }

  // Nothing is written unless every week file can be converted, each of
  // them is a file of its own, and the folder takes the journal when one
  // is to be made.
  std::optional<Ending> CheckBeforeWriting() {
    if (const std::optional<Ending> ending = CheckAllWeekFiles()) return ending;
    if (resuming_) return std::nullopt;
    return CheckTheFolder(console_, errors_, file_system_, "nothing was written");
  }

  std::optional<Ending> CheckAllWeekFiles() {
    FileStatus files[WEEK_COUNT + 1];
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const WeekCheck check = CheckWeekFile(file_system_, week);
      if (check.result == WeekCheck::Result::kNoRecord) {
        console_.ShowLine("");
        console_.ShowLine("Something is wrong...");
        console_.ShowLine(WeekFileName(week) + " holds no complete record; " + ledger_.Describe());
        console_.ShowLine("");
        console_.ShowLine("Get fresh copies of the 'PWEEKnn' files and start over.");
        return Ending::kWeekFileUnusable;
      }
      if (check.result == WeekCheck::Result::kFault) {
        ReportFault(console_, errors_, check.fault);
        return Stop(Ending::kWeekFileUnusable).ending;
      }
      files[week] = check.file;
      for (int earlier = 1; earlier < week; ++earlier) {
        if (!files[week].SameFile(files[earlier])) continue;
        console_.Flush();
        errors_ << "zentharo: " << WeekFileName(week) << " is the same file as "
                << WeekFileName(earlier) << "; " << ledger_.Describe() << '\n';
        if (ledger_.AnyChanged()) errors_ << kHowToGoOn << '\n';
        return Ending::kWeekFileUnusable;
      }
    }
    return std::nullopt;
  }

  // The first week after `week` that is still to be converted, or 0.
  int NextToConvert(int week) const {
    while (++week <= WEEK_COUNT) {
      if (to_convert_[week]) return week;
    }
    return 0;
  }

  // Week by week: each week is written while the one before it is
  // flushed, and meanwhile the hours of the weeks after it are saved,
  // when they are not yet.
  RunOutcome Convert(HeldSignals& signals) {
    FlushAlongside flushing;
    WeekProgress progress(console_, errors_, signals);
    for (int week = NextToConvert(0); week != 0; week = NextToConvert(week)) {
      if (const int signal_number = signals.Pending()) {
        if (flushing.busy()) progress.AnswerSignal(flushing.week());
        if (!Land(flushing)) return Stop(Ending::kFileFault);
        return Stop(Ending::kInterrupted, signal_number);
      }
      // Write-ahead rule 2: the week's hours are on disk before its first
      // byte is written (Crash.DuringAConversion, with hours saved a week
      // at a time, fails without it).
      if (!journal_->saved(week)) {
        Fault fault = journal_->SaveAhead(file_system_, week, hours_ahead_);
        if (!fault) fault = journal_->Flush();
        if (fault) {
          Land(flushing);
          ReportFault(console_, errors_, fault);
          return Stop(Ending::kFileFault);
        }
      }

      std::unique_ptr<File> file;
      bool wrote = false;
      tallies_[week] = RecordTally();
      progress.Begin(week);
      if (const Fault fault = WalkWeekFile(
              file_system_, *journal_, week, WalkAim::kConvert, &tallies_[week], &file, &wrote,
              [&](std::uint64_t done, std::uint64_t size) { progress.Walked(done, size); })) {
        Land(flushing);  // the week before stands as it is reported
        ReportFault(console_, errors_, fault);
        if (wrote) ReadWeekAgain(file_system_, *journal_, week, &ledger_);
        return Stop(Ending::kFileFault);
      }
      // A signal that came during the last buffer is answered before the
      // wait for the week before.
      progress.AnswerSignal(week);
      const int next = NextToConvert(week);
      const bool saves = next != 0 && !journal_->saved(next);
      Fault saving = saves ? journal_->SaveAhead(file_system_, next, hours_ahead_) : Fault{};
      if (!Land(flushing)) {
        if (file != nullptr) {
          file->Close();  // written but never flushed
          ledger_.SetUnknown(week);
        }
        return Stop(Ending::kFileFault);
      }
      // Write-ahead rule 2 again, for the weeks whose hours were just saved.
      if (saves && !saving) saving = journal_->Flush();
      if (file != nullptr) {
        flushing.Submit(week, std::move(file),
                        file_system_.FlushesAlongside() &&
                            journal_->records(week) >= kRecordsPerBuffer);
      } else {
        Landed(week, nullptr, "");  // nothing in it needed writing
      }
      if (saving) {
        Land(flushing);
        ReportFault(console_, errors_, saving);
        return Stop(Ending::kFileFault);
      }
    }
    if (!Land(flushing)) return Stop(Ending::kFileFault);
    // The journal is not flushed again: the marks of converted weeks are
    // only a quick first look, and the files say the rest.

    console_.ShowLine("");
    console_.ShowLine("Time changes completed.");
    console_.Flush();
    if (records_left_) {
      errors_ << kChangedRecordsLeft << '\n';
      return {Ending::kRecordsLeft};
    }
    return {Ending::kCompleted};
  }

  // Waits for the week being flushed, if any, and shows its line once it
  // is on disk. False, after saying why, when its flush failed.
  bool Land(FlushAlongside& flushing) {
    if (!flushing.busy()) return true;
    const FlushAlongside::Landed landed = flushing.Wait();
    if (landed.fault) {
      ReportFault(console_, errors_, landed.fault);
      ledger_.SetUnknown(landed.week);
      return false;
    }
    Landed(landed.week, &landed.after, landed.close_fault);
    return true;
  }

  // The week is converted and on disk, as *after describes it when given.
  void Landed(int week, const FileStatus* after, const std::string& close_fault) {
    ledger_.Record(week, tallies_[week]);
    // Write-ahead rule 3: the mark follows the flush, so that a week that
    // looks converted to a later run's first look is on disk, even where
    // the system writes the journal's pages back before the week's
    // (Crash.DuringAConversion fails without it when the journal's writes
    // survive and the week's do not). A mark that cannot be written costs
    // only a reading of the week by the next run.
    if (after != nullptr) journal_->MarkConverted(week, *after);
    ShowWeekLine(console_, week, "changed", tallies_[week]);
    records_left_ = records_left_ || tallies_[week].changed > 0;
    if (!close_fault.empty()) {
      errors_ << "zentharo: " << WeekFileName(week) << ": " << close_fault
              << " (its conversion is on disk)\n";
    }
  }

  // Says where the set stands. A journal that this run made and that no
  // week depends on is removed.
  RunOutcome Stop(Ending ending, int signal_number = 0) {
    console_.Flush();
    errors_ << "zentharo: " << (signal_number != 0 ? "interrupted; " : "") << ledger_.Describe()
            << '\n';
    if (ledger_.AnyChanged()) {
      errors_ << kHowToGoOn << '\n';
    } else if (journal_ != nullptr && created_) {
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
  WeekLedger ledger_;
  ByWeek<bool> to_convert_{};
  ByWeek<RecordTally> tallies_{};  // of each week written, until it lands
  bool replace_ = false;       // a journal of an earlier run is there to be replaced
  bool again_ = false;         // the set is converted, and is to be converted once more
  bool resuming_ = false;      // the conversion goes on from the journal found
  bool created_ = false;       // this run made the journal
  bool records_left_ = false;  // some record was changed since, and left as it is
};

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock, std::uint64_t hours_ahead) {
  return ConversionRun(console, errors, file_system, interrupts, clock, hours_ahead).Run();
}

}  // namespace zentharo

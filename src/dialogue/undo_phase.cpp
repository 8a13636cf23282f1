#include "dialogue/undo_phase.h"

#include <memory>
#include <string>

#include "dialogue/journal_dialogue.h"
#include "weekset/set_state.h"
#include "dialogue/week_progress.h"
#include "journal/journal.h"
#include "core/week_files.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

class UndoRun {
 public:
  UndoRun(Console& console, std::ostream& errors, FileSystem& file_system,
          Interrupts& interrupts)
      : console_(console), errors_(errors), file_system_(file_system), interrupts_(interrupts) {}

  RunOutcome Run() {
    console_.ClearScreen();
    console_.ShowLine("Zentharo - Time Zone Utility");
    console_.ShowLine("");
    if (const std::optional<Ending> ending = LockTheFolder(console_, errors_, file_system_)) {
      return {*ending};
    }
    if (const std::optional<Ending> ending = RefuseWeeksElsewhere(console_, errors_, file_system_)) {
      return {*ending};
    }
    RemoveLeftoverJournal(console_, file_system_);
    std::string problem;
    switch (Journal::Open(file_system_, &journal_, &problem)) {
      case Journal::Found::kNone:
        console_.Flush();
        errors_ << "zentharo: no conversion is recorded in this folder; nothing to undo.\n";
        return {Ending::kNothingToUndo};
      case Journal::Found::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return {Ending::kJournalDamaged};
      case Journal::Found::kFound:
        break;
    }
    if (journal_->undo_begun()) ledger_.SetUndoing();
    if (const Fault fault = ReadTheSet(file_system_, *journal_, &ledger_)) {
      ReportFault(console_, errors_, fault);
      errors_ << "zentharo: nothing was restored.\n";
      return {Ending::kFileFault};
    }
    // A transcript that is already lost stops the undo before anything is written.
    if (console_.OutputFault() != 0) return {Ending::kOutputFailed};
    // Not one record reads as converted: the journal no longer describes
    // these files, and there is nothing to bring back. It is left as it is.
    if (!ledger_.AnyConverted() && !journal_->undo_begun()) {
      console_.Flush();
      errors_ << "zentharo: no record of the week files reads as converted; nothing to undo.\n";
      return {Ending::kNothingToUndo};
    }

    // What would stop the undo part-way is said before the question.
    if (const std::optional<Ending> ending = CheckBeforeWriting()) return {*ending};

    ShowRecord(console_, *journal_, ledger_, true);
    console_.ShowLine("");
    if (!IsYes(console_.AskLine("Bring back their Eastern times? (y/N): "))) {
      return {Ending::kDeclined};
    }

    HeldSignals signals(interrupts_);
    // From here on a plain run leaves the set to the undo. The mark is on
    // disk before the first week file is written.
    if (!journal_->undo_begun()) {
      if (const Fault fault = journal_->MarkUndoBegun()) {
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
    }
    ledger_.SetUndoing();

    bool records_left = false;
    WeekProgress progress(console_, errors_, signals);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (!ToRestore(week)) continue;
      if (const int signal_number = signals.Pending()) {
        return Stop(Ending::kInterrupted, signal_number);
      }
      RecordTally tally;
      std::unique_ptr<File> file;
      bool wrote = false;
      progress.Begin(week);
      Fault fault = WalkWeekFile(
          file_system_, *journal_, week, WalkAim::kRestore, &tally, &file, &wrote,
          [&](std::uint64_t done, std::uint64_t size) { progress.Walked(done, size); });
      progress.AnswerSignal(week);  // before the wait for the disk
      if (fault) {
        ReportFault(console_, errors_, fault);
        if (wrote) ReadWeekAgain(file_system_, *journal_, week, &ledger_);
        return Stop(Ending::kFileFault);
      }
      FileStatus after;
      std::string close_fault;
      if (file != nullptr) {
        if (const Fault flush = FinishWeekFile(week, std::move(file), &after, &close_fault)) {
          // Written, but whether it reached the disk is not known.
          ReportFault(console_, errors_, flush);
          ledger_.SetUnknown(week);
          return Stop(Ending::kFileFault);
        }
      }
      ledger_.Record(week, tally);
      ShowWeekLine(console_, week, "restored", tally);
      records_left = records_left || tally.changed > 0;
      if (!close_fault.empty()) {
        errors_ << "zentharo: " << WeekFileName(week) << ": " << close_fault
                << " (its restore is on disk)\n";
      }
    }

    if (const Fault fault = journal_->Remove(file_system_)) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }
    console_.ShowLine("");
    console_.ShowLine("Eastern times restored.");
    console_.Flush();
    if (records_left) {
      errors_ << kChangedRecordsLeft << '\n';
      return {Ending::kRecordsLeft};
    }
    return {Ending::kRestored};
  }

 private:
  // Every week file to be restored opens for update, and the folder lets
  // the journal be removed at the end.
  std::optional<Ending> CheckBeforeWriting() {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (!ToRestore(week)) continue;
      // A week without a whole record is only read: its records count as changed.
      const WeekCheck check = CheckWeekFile(file_system_, week);
      if (check.result != WeekCheck::Result::kFault) continue;
      ReportFault(console_, errors_, check.fault);
      errors_ << "zentharo: nothing was restored.\n";
      return Ending::kWeekFileUnusable;
    }
    return CheckTheFolder(console_, errors_, file_system_, "nothing was restored");
  }

  // A week never written, or with every record as it was, is passed over.
  bool ToRestore(int week) const {
    return journal_->saved(week) && ledger_.state(week) != WeekState::kRestored;
  }

  RunOutcome Stop(Ending ending, int signal_number = 0) {
    console_.Flush();
    errors_ << "zentharo: " << (signal_number != 0 ? "interrupted; " : "") << ledger_.Describe()
            << '\n'
            << "zentharo: run 'zentharo --undo' again to finish bringing back the Eastern "
               "times.\n";
    return {ending, signal_number};
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  Interrupts& interrupts_;
  std::unique_ptr<Journal> journal_;
  WeekLedger ledger_;
};

}  // namespace

RunOutcome RunUndo(Console& console, std::ostream& errors, FileSystem& file_system,
                   Interrupts& interrupts) {
  return UndoRun(console, errors, file_system, interrupts).Run();
}

}  // namespace zentharo

#include "dialogue/undo_phase.h"

#include <memory>
#include <string>

#include "dialogue/journal_dialogue.h"
#include "dialogue/set_state.h"
#include "weekfiles/journal.h"
#include "weekfiles/week_files.h"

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

    if (const int week = FirstChangedWeek(file_system_, *journal_)) {
      console_.Flush();
      errors_ << "zentharo: " << WeekFileName(week)
              << ": changed since its conversion; nothing was restored.\n";
      return {Ending::kFilesChanged};
    }
    // A transcript that is already lost stops the undo before anything is written.
    if (console_.OutputFault() != 0) return {Ending::kOutputFailed};

    // A week a conversion may have been partway through goes back first,
    // unshown, so that the record shown is exact.
    states_ = StatesOf(*journal_);
    int interrupted = 0;
    if (const Fault fault =
            PutBackWeeksInHand(file_system_, *journal_, interrupts_, &states_, &interrupted)) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }
    if (interrupted != 0) return Stop(Ending::kInterrupted, interrupted);
    interrupts_.Release();  // the question that follows can be answered with Ctrl-C

    ShowRecord(console_, *journal_, states_);
    console_.ShowLine("");
    if (!IsYes(console_.AskLine("Bring back their Eastern times? (y/N): "))) {
      return {Ending::kDeclined};
    }

    interrupts_.Hold();
    if (!journal_->undo_begun()) {
      if (const Fault fault = journal_->MarkUndoBegun()) {
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
    }

    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (states_[week] != WeekState::kConverted && states_[week] != WeekState::kMaybeRestored) {
        continue;
      }
      if (const int signal_number = interrupts_.Pending()) {
        return Stop(Ending::kInterrupted, signal_number);
      }
      FileStamp after;
      if (const Fault fault = journal_->PutBack(file_system_, week, &after)) {
        states_[week] = WeekState::kMaybeRestored;
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
      states_[week] = WeekState::kRestored;
      if (const Fault fault = journal_->MarkRestored(week, after)) {
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
      console_.ShowLine("");
      console_.ShowText("Week #");
      console_.ShowNumber(week);
      console_.ShowLine(" restored");
      console_.Flush();
    }

    if (const Fault fault = journal_->Remove(file_system_)) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }
    console_.ShowLine("");
    console_.ShowLine("Eastern times restored.");
    console_.Flush();
    return {Ending::kRestored};
  }

 private:
  RunOutcome Stop(Ending ending, int signal_number = 0) {
    journal_->Flush();  // the marks of what it says, where it can
    console_.Flush();
    errors_ << "zentharo: " << (signal_number != 0 ? "interrupted; " : "") << SetState(states_)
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
  SetStates states_{};
};

}  // namespace

RunOutcome RunUndo(Console& console, std::ostream& errors, FileSystem& file_system,
                   Interrupts& interrupts) {
  return UndoRun(console, errors, file_system, interrupts).Run();
}

}  // namespace zentharo

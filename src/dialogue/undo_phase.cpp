#include "dialogue/undo_phase.h"

#include <memory>
#include <string>

#include "dialogue/journal_dialogue.h"
#include "dialogue/pass_screen.h"
#include "dialogue/preparation_dialogue.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "weekset/journal_opening.h"
#include "weekset/preflight.h"
#include "weekset/set_state.h"
#include "weekset/week_pass.h"

namespace zentharo {
namespace {

constexpr char kNothingRestored[] = "nothing was restored";

class UndoRun {
 public:
  UndoRun(Console& console, std::ostream& errors, FileSystem& file_system,
          Interrupts& interrupts)
      : console_(console), errors_(errors), file_system_(file_system), interrupts_(interrupts) {}

  // The undo as a script: the folder and the journal, the set read from
  // the files, the question, the pass, and the end.
  RunOutcome Run() {
    console_.ShowLine("Zentharo - Time Zone Utility");
    console_.ShowLine("");
    if (std::optional<RunOutcome> stop = OpenTheJournal()) return *stop;
    if (std::optional<RunOutcome> stop = ReadTheWeeks()) return *stop;
    const JournalContents& journal = reader_->contents();
    if (!state_.AnyConverted()) {
      if (std::optional<RunOutcome> stop = NothingConverted(journal)) return *stop;
    }

    // What would stop the undo part-way is said before the question.
    PassPlan pass = Plan();
    if (const Refusal refusal = Preflight(file_system_, plan_)) return Refuse(refusal);
    ShowRecord(console_, journal, state_, true);
    console_.ShowLine("");
    if (!IsYes(console_.Ask("Bring back their Eastern times? (y/N): ", Console::Question::kGoAhead))) {
      return {NothingChanged(console_, Ending::kDeclined)};
    }

    HeldSignals signals(interrupts_);
    // Once more: the files may have changed while the user answered. Each
    // week to write is opened here, once, and held to its last write.
    HeldWeeks held;
    if (const Refusal refusal = Preflight(file_system_, plan_, &held)) return Refuse(refusal);
    pass.held = &held;
    if (const Fault fault = JournalWriter::Reopen(file_system_, *reader_, &writer_)) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }
    PassScreen screen(console_, errors_, signals, "restored", "not restored", "restore", true);
    int signal = 0;
    const Fault fault =
        RunWeekPass(file_system_, *reader_, *writer_, pass, signals, screen, &state_, &signal);
    if (fault) return Stop(Ending::kFileFault);  // the screen has told each fault
    if (signal != 0) return Stop(Ending::kInterrupted, signal);
    return End();
  }

 private:
  // Takes the folder's lock, checks the week names, and opens the journal.
  // Week names that lead elsewhere, or to one file, are refused before the
  // journal is looked for.
  std::optional<RunOutcome> OpenTheJournal() {
    if (const std::optional<Ending> ending = LockTheFolder(console_, errors_, file_system_)) {
      return RunOutcome{*ending};
    }
    plan_.needs_records = false;
    if (const Refusal refusal = Preflight(file_system_, plan_)) return Refuse(refusal);
    RemoveLeftoverJournal(console_, file_system_);
    JournalDamage problem;
    switch (OpenJournal(file_system_, &reader_, &problem)) {
      case JournalReader::Opening::kNoJournal:
        console_.Flush();
        errors_ << "zentharo: no conversion is recorded in this folder; nothing to undo.\n";
        return NothingToUndo();
      case JournalReader::Opening::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return RunOutcome{Ending::kJournalDamaged};
      case JournalReader::Opening::kRead:
        break;
    }
    return std::nullopt;
  }

  // Reads how every week stands; a week file that is not there cannot be
  // read, nor restored.
  std::optional<RunOutcome> ReadTheWeeks() {
    const JournalContents& journal = reader_->contents();
    if (journal.undo_begun) state_.SetUndoing();
    for (int week = 1; week <= WEEK_COUNT; ++week) plan_.reads[week] = journal.holds_hours[week];
    if (const Refusal refusal = Preflight(file_system_, plan_)) return Refuse(refusal);
    if (const Fault fault = ReadTheSet(file_system_, *reader_, &state_)) {
      ReportFault(console_, errors_, fault);
      errors_ << "zentharo: " << kNothingRestored << ".\n";
      return RunOutcome{Ending::kFileFault};
    }
    // A transcript that is already lost stops the undo before anything is written.
    if (console_.OutputFault() != 0) return RunOutcome{Ending::kOutputFailed};
    return std::nullopt;
  }

  // Not one record reads as converted. An undo that brought every week
  // back but stopped before it removed the journal is finished by removing
  // it. Otherwise nothing is brought back, and the journal is left as it
  // is: it no longer describes these files, or an undo has left only
  // records changed since, whose Eastern times it holds. Where records
  // are changed since a conversion that no undo has begun, the undo goes
  // on, to walk their weeks and name them, writing nothing.
  std::optional<RunOutcome> NothingConverted(const JournalContents& journal) {
    if (journal.undo_begun && state_.RecordsChanged() == 0 && !state_.AnyDifferent() &&
        state_.MayDropJournal()) {
      return FinishRemoving(journal);
    }
    if (!state_.IsNew() && !journal.undo_begun) return std::nullopt;
    console_.Flush();
    const std::uint64_t left = state_.RecordsChanged();
    if (left > 0) {
      errors_ << "zentharo: the Eastern times are back but for " << left
              << (left == 1 ? " record" : " records")
              << " changed since the conversion, left as they are; nothing more to undo. "
                 "zentharo --status lists them.\n";
    } else {
      errors_ << "zentharo: no record of the week files reads as converted; nothing to undo.\n";
    }
    return NothingToUndo();
  }

  // The weeks to restore, and to write in the checks: a week that holds
  // records changed since is walked too, so that its note names them.
  PassPlan Plan() {
    const JournalContents& journal = reader_->contents();
    PassPlan pass;
    pass.aim = WalkAim::kRestore;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      pass.weeks[week] = journal.holds_hours[week] && (state_.NeedsWriting(week, WalkAim::kRestore) ||
                                                 state_.state(week) == WeekState::kChanged);
    }
    plan_.writes = pass.weeks;
    plan_.removes_journal = true;
    return pass;
  }

  // Records left as they are keep the journal, which alone holds their
  // Eastern times; a plain run takes the set for new files. The closing
  // line says the Eastern times are restored only where some record was
  // brought back.
  RunOutcome End() {
    const bool records_left = state_.RecordsChanged() > 0;
    // The journal goes only when no record of any week needs it.
    const bool keep = records_left || !state_.MayDropJournal();
    reader_->Close();
    if (!keep) {
      if (const Fault fault = writer_->Remove(file_system_)) {
        ReportFault(console_, errors_, fault);
        return Stop(Ending::kFileFault);
      }
    }
    std::uint64_t written = 0;
    for (int week = 1; week <= WEEK_COUNT; ++week) written += state_.tally(week).written;
    console_.ShowLine("");
    console_.ShowLine(written > 0 ? "Eastern times restored." : kNothingChanged);
    console_.Flush();
    if (records_left) {
      errors_ << kChangedRecordsLeft << '\n'
              << "zentharo: " << journal_format::kJournalName << " is kept: it holds their Eastern times, and "
                 "zentharo --status lists them.\n";
    } else if (keep && state_.RecordsGone() > 0) {
      errors_ << kRecordsGone << '\n';
    } else if (keep) {
      errors_ << "zentharo: " << journal_format::kJournalName
              << " is kept: some week file still needs the Eastern times it holds; zentharo "
                 "--status tells where each stands.\n";
    }
    if (state_.AnyDifferent()) ReportDifferentWeeks(console_, errors_, state_);
    if (keep || state_.AnyDifferent()) return {Ending::kRecordsLeft};
    return {Ending::kRestored};
  }

  RunOutcome FinishRemoving(const JournalContents& journal) {
    ShowRecord(console_, journal, state_, true);
    std::unique_ptr<JournalWriter> writer;
    if (Fault fault = JournalWriter::Reopen(file_system_, *reader_, &writer)) {
      ReportFault(console_, errors_, fault);
      return {Ending::kFileFault};
    }
    reader_->Close();
    if (Fault fault = writer->Remove(file_system_)) {
      ReportFault(console_, errors_, fault);
      return {Ending::kFileFault};
    }
    console_.ShowLine("");
    console_.ShowLine("Eastern times restored.");
    console_.Flush();
    return {Ending::kRestored};
  }

  // Said on `errors_` why, before; the transcript closes with no question asked.
  RunOutcome NothingToUndo() {
    console_.ShowLine(kNothingChanged);
    console_.Flush();
    return {Ending::kNothingToUndo};
  }

  RunOutcome Refuse(const Refusal& refusal) {
    return {SayRefusal(console_, errors_, file_system_, refusal, state_, kNothingRestored)};
  }

  RunOutcome Stop(Ending ending, int signal_number = 0) {
    ReportStop(console_, errors_, state_, signal_number != 0);
    errors_ << "zentharo: run 'zentharo --undo' again to finish bringing back the Eastern "
               "times.\n";
    return {ending, signal_number};
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  Interrupts& interrupts_;
  std::unique_ptr<JournalReader> reader_;
  std::unique_ptr<JournalWriter> writer_;
  SetState state_;
  PreflightPlan plan_;
};

}  // namespace

RunOutcome RunUndo(Console& console, std::ostream& errors, FileSystem& file_system,
                   Interrupts& interrupts) {
  return UndoRun(console, errors, file_system, interrupts).Run();
}

}  // namespace zentharo

#include "dialogue/conversion_phase.h"

#include <memory>
#include <optional>
#include <string>

#include "dialogue/journal_dialogue.h"
#include "dialogue/pass_screen.h"
#include "dialogue/preparation_dialogue.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "weekset/preflight.h"
#include "weekset/saving_pass.h"
#include "weekset/set_state.h"
#include "weekset/week_pass.h"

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
        clock_(clock) {
    pass_.hours_ahead = hours_ahead;
    plan_.reads.fill(true);
    plan_.reads[0] = false;
    plan_.writes = plan_.reads;
    plan_.makes_journal = true;
  }

  RunOutcome Run() {
    const Preparation preparation = PrepareRun(console_, errors_, file_system_, *this);
    if (preparation.ending != Ending::kZoneConfirmed) return {preparation.ending};
    // A transcript that is already lost stops the run before any week file is written.
    if (console_.OutputFault() != 0) return {Ending::kOutputFailed};
    const ZoneChoice& zone = *preparation.zone;

    HeldSignals signals(interrupts_);
    // Once more: the files may have changed while the user answered. Each
    // week to write is opened here, once, and held to its last write.
    if (const Refusal refusal = Preflight(file_system_, plan_, &held_)) return {Refuse(refusal)};
    pass_.held = &held_;
    if (const int signal_number = signals.Pending()) return Stop(Ending::kInterrupted, signal_number);
    if (const Fault fault = OpenTheJournal(zone)) {
      ReportFault(console_, errors_, fault);
      return Stop(Ending::kFileFault);
    }
    PassScreen screen(console_, errors_, signals, "changed", "conversion", !finishing_);
    int signal = 0;
    const Fault fault =
        RunWeekPass(file_system_, *reader_, *writer_, pass_, signals, screen, &state_, &signal);
    if (fault) return Stop(Ending::kFileFault);  // the screen has told each fault
    if (signal != 0) return Stop(Ending::kInterrupted, signal);
    console_.ShowLine("");
    console_.ShowLine("Time changes completed.");
    console_.Flush();
    // Records left as they are in any week, walked or only read, are said.
    const bool records_left = state_.RecordsChanged() > 0;
    if (records_left) errors_ << kChangedRecordsLeft << '\n';
    // New week files that a finish left wait for the next run.
    ByWeek<bool> waiting{};
    bool any_waiting = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      waiting[week] = finishing_ && (kinds_[week] == Kind::kFresh || kinds_[week] == Kind::kReset);
      any_waiting = any_waiting || waiting[week];
    }
    if (any_waiting) ReportWaitingWeeks(console_, errors_, waiting);
    if (records_left || any_waiting) return {Ending::kRecordsLeft};
    return {Ending::kCompleted};
  }

  // One run at a time in a folder.
  std::optional<Ending> AfterGoAhead() override {
    return LockTheFolder(console_, errors_, file_system_);
  }

  // What a journal from an earlier run, and the week files it describes,
  // ask of this run.
  std::optional<Preparation> AfterPresence() override {
    RemoveLeftoverJournal(console_, file_system_);
    JournalDamage problem;
    switch (JournalReader::Open(file_system_, &reader_, &problem)) {
      case JournalReader::Found::kNone:
        return Checked();
      case JournalReader::Found::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return Preparation{Ending::kJournalDamaged};
      case JournalReader::Found::kFound:
        break;
    }
    replace_ = true;
    const JournalContents& journal = reader_->contents();
    if (const Fault fault = ReadTheSet(file_system_, *reader_, &state_)) {
      ReportFault(console_, errors_, fault);
      errors_ << "zentharo: no week file was changed.\n";
      return Preparation{Ending::kFileFault};
    }
    if (journal.undo_begun && state_.AnyConverted()) {
      console_.Flush();
      errors_ << "zentharo: an undo did not finish; run 'zentharo --undo' to finish it.\n";
      return Preparation{Ending::kUndoUnfinished};
    }
    Classify();
    switch (Course()) {
      case Next::kFinish: return AskToFinish();
      case Next::kReplace: return ReplaceTheJournal();
      case Next::kNewWeeks: return ConvertNewWeeks();
      case Next::kAgain: return AskToConvertAgain();
    }
    return std::nullopt;
  }

  // Converted weeks that will stay in another zone than the one chosen
  // are said before it is confirmed.
  void BeforeConfirmation(const ZoneChoice& zone) override {
    if (!rebuilding_) return;  // weeks left beside the converted ones
    ShowOtherZones(console_, reader_->contents(), pass_.weeks, zone);
  }

 private:
  // What this run does with each week file that the journal describes.
  enum class Kind {
    kKept,        // converted, or holding records changed since: left as it is
    kUnfinished,  // the last conversion has yet to reach some of its records
    kFresh,       // another file, or at Eastern again: converted anew
    kReset,       // at Eastern but for records changed since: converted anew
  };

  // What the run goes on to, from the weeks' kinds.
  enum class Next {
    kFinish,    // some week waits for the last conversion
    kReplace,   // every week is new: the journal is replaced
    kNewWeeks,  // new week files beside the others
    kAgain,     // every week stands converted: converting again takes a yes
  };

  Next Course() const {
    const JournalContents& journal = reader_->contents();
    bool any_unfinished = false, any_new = false, all_new = true, untouched = true;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      any_unfinished = any_unfinished || kinds_[week] == Kind::kUnfinished;
      any_new = any_new || kinds_[week] == Kind::kFresh || kinds_[week] == Kind::kReset;
      all_new = all_new && kinds_[week] == Kind::kFresh;
      untouched = untouched && state_.state(week) == WeekState::kUnchanged;
    }
    // No week was ever written: the run that made the journal stopped first.
    if (untouched && !journal.AnyMarkedConverted() && !journal.done && !journal.undo_begun) {
      return Next::kReplace;
    }
    if (any_unfinished) return Next::kFinish;
    if (all_new) return Next::kReplace;
    return any_new ? Next::kNewWeeks : Next::kAgain;
  }

  // Finishing the conversion goes on in the journal found; weeks that are
  // new files wait for the next run.
  std::optional<Preparation> AskToFinish() {
    const JournalContents& journal = reader_->contents();
    finishing_ = true;
    plan_.makes_journal = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) pass_.weeks[week] = kinds_[week] == Kind::kUnfinished;
    plan_.writes = pass_.weeks;
    if (std::optional<Preparation> stop = Checked()) return stop;
    ShowRecord(console_, journal, state_, false);
    console_.ShowLine("");
    const std::string zone = std::string(journal.last_zone().name) + " TIME ZONE";
    if (!IsYes(console_.AskLine("Finish the conversion to " + zone + "? (y/N): "))) {
      return Preparation{Ending::kDeclined};
    }
    return Preparation{Ending::kZoneConfirmed, &journal.last_zone()};
  }

  // Nothing in the files needs the journal any more: it is replaced.
  std::optional<Preparation> ReplaceTheJournal() {
    const JournalContents& journal = reader_->contents();
    const bool marked = journal.AnyMarkedConverted() || journal.undo_begun || journal.done;
    state_ = SetState();
    reader_.reset();
    if (std::optional<Preparation> stop = Checked()) return stop;
    console_.ShowLine(marked ? "Note: the journal of an earlier conversion no longer matches "
                               "these files; it will be replaced."
                             : "Note: an earlier run stopped before it converted any week file.");
    console_.ShowLine("");
    return std::nullopt;
  }

  // The new week files are converted on their own; the others stay as
  // they are, and the journal keeps what it holds of them.
  std::optional<Preparation> ConvertNewWeeks() {
    rebuilding_ = true;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      rebuild_.weeks[week] = kinds_[week] == Kind::kFresh   ? RebuildPlan::Week::kFresh
                             : kinds_[week] == Kind::kReset ? RebuildPlan::Week::kReset
                                                            : RebuildPlan::Week::kKeep;
      pass_.weeks[week] = kinds_[week] == Kind::kFresh || kinds_[week] == Kind::kReset;
    }
    plan_.writes = pass_.weeks;
    if (std::optional<Preparation> stop = Checked()) return stop;
    if (!JournalWriter::RebuildFits(reader_->contents(), rebuild_)) {
      Refusal full;
      full.kind = Refusal::Kind::kTooManyConversions;
      return Preparation{Refuse(full)};
    }
    ShowNewWeeks(console_, reader_->contents(), pass_.weeks);
    return std::nullopt;
  }

  // A second conversion would shift the times twice: it takes a yes, and
  // room in the journal.
  std::optional<Preparation> AskToConvertAgain() {
    const JournalContents& journal = reader_->contents();
    plan_.converts_again = &journal;
    const Refusal refusal = Preflight(file_system_, plan_);
    if (refusal.kind != Refusal::Kind::kTooManyConversions && refusal) {
      return Preparation{Refuse(refusal)};
    }
    ShowRecord(console_, journal, state_, false);
    if (refusal) return Preparation{Refuse(refusal)};
    console_.ShowLine("");
    if (!IsYes(console_.AskLine("Convert them again anyway? (y/N): "))) {
      return Preparation{Ending::kDeclined};
    }
    console_.ShowLine("");
    // Every week takes the new conversion on top of its own.
    rebuilding_ = true;
    rebuild_.again.fill(true);
    pass_.weeks.fill(true);
    pass_.weeks[0] = false;
    return std::nullopt;
  }

  void Classify() {
    const JournalContents& journal = reader_->contents();
    const bool over = journal.done || journal.undo_begun;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const bool waits = !over && journal.TakesLast(week);
      Kind kind = Kind::kKept;
      if (state_.state(week) == WeekState::kDifferent) {
        kind = Kind::kFresh;
      } else if (state_.StandsAtEastern(week)) {
        kind = waits && state_.NeedsWriting(week, WalkAim::kConvert) ? Kind::kUnfinished
                                                                     : Kind::kFresh;
      } else if (state_.EasternButFor(week)) {
        kind = waits ? Kind::kUnfinished : Kind::kReset;
      } else if (state_.NeedsWriting(week, WalkAim::kConvert)) {
        kind = Kind::kUnfinished;
      }
      kinds_[week] = kind;
    }
  }

  // What would stop the conversion is said before the user is asked
  // anything more, with nothing written.
  std::optional<Preparation> Checked() {
    if (const Refusal refusal = Preflight(file_system_, plan_)) return Preparation{Refuse(refusal)};
    return std::nullopt;
  }

  Ending Refuse(const Refusal& refusal) {
    const Ending ending =
        SayRefusal(console_, errors_, file_system_, refusal, state_, nullptr);
    if (state_.AnyChanged() && refusal.kind != Refusal::Kind::kTooManyConversions) {
      errors_ << kHowToGoOn << '\n';
    }
    return ending;
  }

  // The journal the pass writes: the one found, for a finish; the one
  // found made anew, for new week files or a conversion once more;
  // otherwise a new one. Every week's hours are on disk before it returns
  // (write-ahead rule 1).
  Fault OpenTheJournal(const ZoneChoice& zone) {
    if (finishing_) return JournalWriter::Reopen(file_system_, *reader_, &writer_);
    ByWeek<bool> fresh{};
    if (rebuilding_) {
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        fresh[week] = rebuild_.weeks[week] == RebuildPlan::Week::kFresh;
        // Converted once more, a week is as the conversions before the
        // last left it; converted anew, as it was.
        if (rebuild_.again[week]) state_.SetEarlier(week);
        else if (pass_.weeks[week]) state_.SetUnchanged(week);
      }
      if (Fault fault = JournalWriter::Rebuild(
              file_system_, *reader_, zone, clock_(), rebuild_,
              [&](JournalWriter& writer) { return SaveWeeksTogether(file_system_, writer, fresh, &held_); },
              &writer_, HeldStatus())) {
        return fault;
      }
    } else {
      fresh.fill(true);
      if (Fault fault = JournalWriter::Create(
              file_system_, zone, clock_(), replace_,
              [&](JournalWriter& writer) { return SaveWeeksTogether(file_system_, writer, fresh, &held_); },
              &writer_, HeldStatus())) {
        return fault;
      }
      pass_.weeks.fill(true);
      pass_.weeks[0] = false;
    }
    created_ = true;
    return writer_->OpenReader(file_system_, &reader_);
  }

  // The journal describes each week file as the run holds it.
  WeekStatus HeldStatus() {
    return [this](int week, FileStatus* status) {
      return held_.StatusOf(file_system_, week, status);
    };
  }

  // Says where the set stands. A journal that this run made and that no
  // week depends on is removed.
  RunOutcome Stop(Ending ending, int signal_number = 0) {
    ReportStop(console_, errors_, state_, signal_number != 0);
    if (state_.AnyChanged()) {
      errors_ << kHowToGoOn << '\n';
    } else if (writer_ != nullptr && created_) {
      if (reader_ != nullptr) reader_->Close();
      writer_->Remove(file_system_);
      writer_.reset();
    }
    return {ending, signal_number};
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  Interrupts& interrupts_;
  const Clock& clock_;
  std::unique_ptr<JournalReader> reader_;
  std::unique_ptr<JournalWriter> writer_;
  HeldWeeks held_;  // the weeks to write, from the last checks on
  SetState state_;
  PreflightPlan plan_;
  PassPlan pass_;
  ByWeek<Kind> kinds_{};
  RebuildPlan rebuild_;
  bool rebuilding_ = false; // the journal found is made anew: new week files, or once more
  bool replace_ = false;    // a journal of an earlier run is there to be replaced
  bool finishing_ = false;  // the conversion goes on in the journal found
  bool created_ = false;    // this run made the journal
};

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock, std::uint64_t hours_ahead) {
  return ConversionRun(console, errors, file_system, interrupts, clock, hours_ahead).Run();
}

}  // namespace zentharo

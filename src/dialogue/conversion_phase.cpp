#include "dialogue/conversion_phase.h"

#include <memory>
#include <optional>
#include <string>

#include "dialogue/journal_dialogue.h"
#include "dialogue/pass_screen.h"
#include "dialogue/preparation_dialogue.h"
#include "journal/reader.h"
#include "journal/writer.h"
#include "weekset/journal_opening.h"
#include "weekset/preflight.h"
#include "weekset/saving_pass.h"
#include "weekset/set_state.h"
#include "weekset/week_pass.h"

namespace zentharo {
namespace {

constexpr char kEveryWeekConverted[] =
    "zentharo: every week file is converted; only the journal's record of the end was not "
    "written, which the next run does not need.";
// After a week whose flush failed: it may be on disk whole, or not.
constexpr char kHowToGoOnUnknown[] =
    "zentharo: run zentharo again: it finishes the conversion where the files need it, or "
    "finds it done; 'zentharo --undo' brings back the Eastern times.";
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
    PassScreen screen(console_, errors_, signals, "changed", "not converted", "conversion",
                      journal_work_ != JournalWork::kFinish);
    int signal = 0;
    const Fault fault =
        RunWeekPass(file_system_, *reader_, *writer_, pass_, signals, screen, &state_, &signal);
    if (fault) return Stop(Ending::kFileFault);  // the screen has told each fault
    if (signal != 0) return Stop(Ending::kInterrupted, signal);
    return End();
  }

  // The closing line, then what the run left: records as they are in
  // any week, walked or only read, and new week files that a finish left
  // for the next run.
  RunOutcome End() {
    console_.ShowLine("");
    console_.ShowLine("Time changes completed.");
    console_.Flush();
    const bool records_left = state_.RecordsChanged() > 0 || state_.RecordsGone() > 0;
    if (state_.RecordsChanged() > 0) errors_ << kChangedRecordsLeft << '\n';
    if (state_.RecordsGone() > 0) errors_ << kRecordsGone << '\n';
    ByWeek<bool> waiting{};
    bool any_waiting = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const Kind kind = course_.weeks[week];
      waiting[week] = journal_work_ == JournalWork::kFinish &&
                      (kind == Kind::kFresh || kind == Kind::kReset);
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
    switch (OpenJournal(file_system_, &reader_, &problem)) {
      case JournalReader::Opening::kNoJournal:
        return Checked();
      case JournalReader::Opening::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return Preparation{Ending::kJournalDamaged};
      case JournalReader::Opening::kRead:
        break;
    }
    journal_work_ = JournalWork::kReplace;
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
    course_ = CourseOfRun(journal, state_);
    switch (course_.next) {
      case RunCourse::Next::kFinish: return AskToFinish();
      case RunCourse::Next::kReplace: return ReplaceTheJournal();
      case RunCourse::Next::kNewWeeks: return ConvertNewWeeks();
      case RunCourse::Next::kAgain: return AskToConvertAgain();
    }
    return std::nullopt;
  }

  // Converted weeks that will stay in another zone than the one chosen
  // are said before it is confirmed.
  void BeforeConfirmation(const ZoneChoice& zone) override {
    if (journal_work_ != JournalWork::kRemake) return;  // weeks left beside the converted ones
    ShowOtherZones(console_, reader_->contents(), pass_.weeks, zone);
  }

 private:
  // What this run does with each week file that the journal describes.
  using Kind = WeekCourse;

  // Finishing the conversion goes on in the journal found; weeks that are
  // new files wait for the next run.
  std::optional<Preparation> AskToFinish() {
    const JournalContents& journal = reader_->contents();
    journal_work_ = JournalWork::kFinish;
    plan_.makes_journal = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      pass_.weeks[week] = course_.weeks[week] == Kind::kUnfinished;
    }
    plan_.writes = pass_.weeks;
    if (std::optional<Preparation> stop = Checked()) return stop;
    ShowRecord(console_, journal, state_, false);
    console_.ShowLine("");
    const std::string zone = std::string(journal.last_zone().name) + " TIME ZONE";
    // A finish goes on to the zone the conversion began with; --yes does
    // not take it to another than the one --zone asks for.
    const std::string& asked = console_.given_zone();
    const bool other = !asked.empty() && asked[0] != journal.last_zone().letter;
    if (other) {
      console_.ShowLine("Note: --zone " + asked + " asks for " + ZoneByLetter(asked)->name +
                        " TIME ZONE; this finish goes on to " + zone + ".");
    }
    if (!IsYes(console_.Ask("Finish the conversion to " + zone + "? (y/N): ",
                            other ? Console::Question::kTwice : Console::Question::kGoAhead))) {
      return Preparation{NothingChanged(console_, Ending::kDeclined)};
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
    ByWeek<bool> every{};
    every.fill(true);
    every[0] = false;
    console_.ShowLine(marked ? "Note: " + WeekNames(every) +
                                   " are new week files and will be converted; the journal of "
                                   "an earlier conversion no longer matches them and will be "
                                   "replaced."
                             : "Note: an earlier run stopped before it converted any week file.");
    console_.ShowLine("");
    return std::nullopt;
  }

  // The new week files are converted on their own; the others stay as
  // they are, and the journal keeps what it holds of them.
  std::optional<Preparation> ConvertNewWeeks() {
    journal_work_ = JournalWork::kRemake;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const Kind kind = course_.weeks[week];
      rebuild_.weeks[week] = kind == Kind::kFresh   ? RebuildPlan::Week::kFresh
                             : kind == Kind::kReset ? RebuildPlan::Week::kReset
                                                    : RebuildPlan::Week::kKeep;
      pass_.weeks[week] = kind == Kind::kFresh || kind == Kind::kReset;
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
    // Every week already stands converted: a no leaves nothing to do.
    if (!IsYes(console_.Ask("Convert them again anyway? (y/N): ", Console::Question::kTwice))) {
      return Preparation{NothingChanged(console_, Ending::kAlreadyConverted)};
    }
    console_.ShowLine("");
    // Every week takes the new conversion on top of its own, but for a
    // week holding records changed since, or in doubt: their hours might
    // then read as the new conversion's, and an undo take them back to
    // Eastern. Such a week keeps its conversions, and its records are left.
    journal_work_ = JournalWork::kRemake;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      rebuild_.again[week] = state_.state(week) != WeekState::kChanged;
    }
    pass_.weeks.fill(true);
    pass_.weeks[0] = false;
    return std::nullopt;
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
    if (journal_work_ == JournalWork::kFinish) {
      return JournalWriter::Reopen(file_system_, *reader_, &writer_);
    }
    ByWeek<bool> fresh{};
    if (journal_work_ == JournalWork::kRemake) {
      for (int week = 1; week <= WEEK_COUNT; ++week) {
        fresh[week] = rebuild_.weeks[week] == RebuildPlan::Week::kFresh;
        // Converted once more, a week is as the conversions before the
        // last left it; taken anew, as it was. A week converted anew in
        // the journal's places stands as it was read: at Eastern but for
        // the records changed since, which stay so.
        if (rebuild_.again[week]) state_.SetEarlier(week);
        else if (fresh[week]) state_.SetUnchanged(week);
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
              file_system_, zone, clock_(), journal_work_ == JournalWork::kReplace,
              [&](JournalWriter& writer) { return SaveWeeksTogether(file_system_, writer, fresh, &held_); },
              &writer_, HeldStatus())) {
        return fault;
      }
      pass_.weeks.fill(true);
      pass_.weeks[0] = false;
    }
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
    if (EveryWeekConverted()) {
      // Only the journal's mark of the end was lost: the next run reads
      // the weeks, and finds them converted.
      errors_ << kEveryWeekConverted << '\n';
    } else if (state_.AnyChanged()) {
      errors_ << (AnyWeekUnknown() ? kHowToGoOnUnknown : kHowToGoOn) << '\n';
    } else if (writer_ != nullptr && MakesANewJournal() && state_.MayDropJournal()) {
      // A journal made anew keeps what the one before it held of the
      // weeks it left, which no week written since can tell again.
      if (reader_ != nullptr) reader_->Close();
      writer_->Remove(file_system_);
      writer_.reset();
    }
    return {ending, signal_number};
  }

  // The run makes a journal of its own, which holds nothing of an earlier
  // one: where no week depends on it, a stop may remove it.
  bool MakesANewJournal() const {
    return journal_work_ == JournalWork::kCreate || journal_work_ == JournalWork::kReplace;
  }

  bool AnyWeekUnknown() const {
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (state_.state(week) == WeekState::kUnknown) return true;
    }
    return false;
  }

  // True when the pass has brought every week it took to where this
  // conversion takes it, and no week is in doubt.
  bool EveryWeekConverted() const {
    bool any = false;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (!pass_.weeks[week]) continue;
      const WeekState s = state_.state(week);
      if (s != WeekState::kConverted && s != WeekState::kChanged) return false;
      if (state_.NeedsWriting(week, WalkAim::kConvert)) return false;
      any = true;
    }
    return any;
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
  RunCourse course_;  // what the journal found and the set as read ask of the run
  RebuildPlan rebuild_;
  // What the run does with the journal: decided as the preparation reads
  // what the folder holds, and followed from the first write on.
  enum class JournalWork {
    kCreate,   // there is none: the run makes the first
    kReplace,  // one is there, and nothing in the files needs it: a new one takes its place
    kFinish,   // the conversion goes on in the journal found, which is appended to
    kRemake,   // the journal found is made anew, with what it keeps, for new
               // week files beside the others or for a conversion once more
  } journal_work_ = JournalWork::kCreate;
};

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts, const Clock& clock, std::uint64_t hours_ahead) {
  return ConversionRun(console, errors, file_system, interrupts, clock, hours_ahead).Run();
}

}  // namespace zentharo

#include "dialogue/status_report.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record_trace.h"
#include "core/schedule_record.h"
#include "core/week_files.h"
#include "dialogue/journal_dialogue.h"
#include "dialogue/set_wording.h"
#include "core/record_identity.h"
#include "journal/reader.h"
#include "weekset/journal_opening.h"
#include "weekset/preflight.h"
#include "weekset/set_state.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

// A field from a file, safe to show at a terminal.
std::string Shown(const std::string& field) {
  std::string shown = field;
  for (char& c : shown) {
    // Bytes of 128 and more are caught whether char is signed or not: they are either negative, so
    // below the space, or above the tilde.
    if (c < ' ' || c > '~') c = '?';
  }
  return shown;
}

std::string RecordsFrom(std::uint64_t first, std::uint64_t last) {
  return first == last ? "record " + std::to_string(first)
                       : "records " + std::to_string(first) + " to " + std::to_string(last);
}

bool Any(const ByWeek<bool>& weeks) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (weeks[week]) return true;
  }
  return false;
}

class StatusReport {
 public:
  StatusReport(Console& console, std::ostream& errors, FileSystem& file_system)
      : console_(console), errors_(errors), file_system_(file_system) {}

  RunOutcome Run() {
    if (const std::optional<Ending> ending = ShareTheFolder(console_, errors_, file_system_)) {
      return {*ending};
    }
    // Every week file there, each a file of its own in this folder.
    PreflightPlan plan;
    plan.reads.fill(true);
    if (const Refusal refusal = Preflight(file_system_, plan)) {
      return {SayRefusal(console_, errors_, file_system_, refusal, SetState(), nullptr)};
    }
    JournalDamage problem;
    switch (OpenJournal(file_system_, &journal_, &problem)) {
      case JournalReader::Opening::kNoJournal: {
        std::string path;
        const bool known = file_system_.CurrentFolder(&path) == 0 && !path.empty();
        console_.ShowLine(
            "No conversion of these week files is recorded here (there is no " +
            std::string(journal_format::kJournalName) +
            (known ? " in " + path : std::string()) + ").");
        return {Ending::kCompleted};
      }
      case JournalReader::Opening::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return {Ending::kJournalDamaged};
      case JournalReader::Opening::kRead:
        break;
    }

    const JournalContents& journal = journal_->contents();
    if (journal.undo_begun) state_.SetUndoing();
    if (const Fault fault = ReadTheSet(file_system_, *journal_, &state_)) {
      ReportFault(console_, errors_, fault);
      return {Ending::kFileFault};
    }
    ShowWhereTheSetStands(journal);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (!journal.holds_hours[week]) continue;  // never written: as it was
      // Another file than the journal's: the state says so, and none of
      // its records is the journal's to list.
      if (state_.state(week) == WeekState::kDifferent) continue;
      if (const Fault fault = ListWeek(week)) {
        ReportFault(console_, errors_, fault);
        return {Ending::kFileFault};
      }
    }
    console_.Flush();
    return {Ending::kCompleted};
  }

 private:
  // The first lines: the conversions, and where every week stands.
  void ShowWhereTheSetStands(const JournalContents& journal) {
    bool untouched = !journal.AnyMarkedConverted() && !journal.done && !journal.undo_begun;
    for (int week = 1; week <= WEEK_COUNT && untouched; ++week) {
      untouched = state_.state(week) == WeekState::kUnchanged;
    }
    if (untouched) {
      console_.ShowLine("A conversion to " + std::string(journal.last_zone().name) +
                        " TIME ZONE was begun here, but no week file was converted.");
    } else if (!state_.AnyConverted() && journal.undo_begun && state_.RecordsChanged() > 0) {
      ShowConversions(console_, journal, JournalsWeeks(state_));
      console_.ShowLine("Their Eastern times were brought back, but for records changed since.");
      console_.ShowLine(DescribeSet(state_));
    } else if (state_.IsNew()) {
      ShowConversions(console_, journal, JournalsWeeks(state_));
      ByWeek<bool> every{};
      every.fill(true);
      every[0] = false;
      console_.ShowLine(WeekNames(every) +
                        " are new week files: no record reads as converted, the journal no "
                        "longer matches them, and a run would convert them and replace it.");
    } else if (ConversionFinished(journal, state_)) {
      ShowConversions(console_, journal, JournalsWeeks(state_));
      console_.ShowLine(DescribeSet(state_));
    } else if (const ByWeek<bool> fresh = NewWeekFiles(journal, state_); Any(fresh)) {
      // Weeks that a run converts anew, beside converted ones, as it names them.
      ByWeek<bool> kept{};
      for (int week = 1; week <= WEEK_COUNT; ++week) kept[week] = !fresh[week];
      ShowConversions(console_, journal, kept);
      console_.ShowLine(DescribeSet(state_, 0, &fresh));
    } else {
      ShowRecord(console_, journal, state_, true);
    }
  }

  // The lines of every record of the week that a note would name.
  Fault ListWeek(int week) {
    const JournalContents& journal = journal_->contents();
    std::vector<int> shifts;
    for (const int conversion : journal.conversions_of(week)) {
      shifts.push_back(HourShift(journal.zone(conversion)));
    }
    const HourLevels levels = LevelsOf(journal, state_, week);
    const std::string name = WeekFileName(week);
    RecordTally tally;
    const Fault fault = ReadWeekFile(
        file_system_, *journal_,
        {.week = week,
         .levels = levels,
         .seen = [&](std::uint64_t first, const char* records, const char* saved_hours,
                     const char* identities, std::size_t count) {
           for (std::size_t i = 0; i < count; ++i) {
             ListRecord(levels, shifts, name + " record " + std::to_string(first + i) + ": ",
                        records + i * RECORD_LENGTH, saved_hours + i * HOUR_LENGTH,
                        identities != nullptr ? identities + i * IDENTITY_LENGTH : nullptr);
           }
         }},
        &tally);
    if (fault) return fault;
    // Records the file holds beyond those whose hours were saved, or lacks.
    FileStatus status;
    if (const Error error = file_system_.Status(name, &status)) {
      return Fault::System(name, Step::kReadStatus, error);
    }
    const std::uint64_t saved_records = journal.records(week);
    const std::uint64_t held = status.size / RECORD_LENGTH;
    if (held > saved_records) Show(name + " " + RecordsFrom(saved_records + 1, held) + ": added");
    if (held < saved_records) Show(name + " " + RecordsFrom(held + 1, saved_records) + ": gone");
    return {};
  }

  // The line of the record at `at`, whose saved hours are at `saved_hours`
  // and saved identity, if any, at `identity`, when a note would name it.
  void ListRecord(const HourLevels& levels, const std::vector<int>& shifts,
                  const std::string& record, const char* at, const char* saved_hours,
                  const char* identity) {
    const RecordTrace trace = TraceRecord(shifts, at, saved_hours);
    // A record whose other bytes are not the journal's is changed since,
    // whatever its hours, but for a date mended; so is one below the
    // conversions that the journal marks done.
    const bool unlike = identity != nullptr && !SameRecord(levels.identity(), at, identity);
    const bool mended = unlike && trace.level >= 0 && levels.DateMended(at, saved_hours, identity);
    const bool other = (unlike && !mended) || trace.level < levels.settled();
    if (unlike && !mended && IsUnplaced(levels.identity(), at, identity)) {
      Show(record + "changed (its place in the journal not found; now " + Shown(trace.now) + ")");
    } else if (trace.level < 0 || other) {
      Show(record + "changed (Eastern " + Shown(trace.eastern) + ", converted " +
           Shown(trace.converted) + ", now " + Shown(trace.now) + ")");
    } else if (mended && trace.level == 0) {
      Show(record + "its date mended, its Eastern time back (now " + Shown(trace.now) +
           "); mend its date back");
    } else if (trace.crossed) {
      Show(record + "crossed midnight" + (mended ? ", its date mended" : "") + " (Eastern " +
           Shown(trace.eastern) + ", now " + Shown(trace.now) + ")");
    }
  }

  // One line of the listing, the first after a blank line. Each names one
  // record or one range of them, short enough never to be broken.
  void Show(const std::string& line) {
    // The flag lasts for the whole report, so the blank line appears once, before the first listed
    // record of any week, and not at all when nothing is listed.
    if (!listed_) console_.ShowLine("");
    listed_ = true;
    console_.ShowLine(line);
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  std::unique_ptr<JournalReader> journal_;
  SetState state_;
  bool listed_ = false;
};

}  // namespace

// The report object lives for this one call, so each report starts with a fresh state and no line
// listed.
RunOutcome RunStatus(Console& console, std::ostream& errors, FileSystem& file_system) {
  return StatusReport(console, errors, file_system).Run();
}

}  // namespace zentharo

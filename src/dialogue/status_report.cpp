#include "dialogue/status_report.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record_trace.h"
#include "core/schedule_record.h"
#include "core/week_files.h"
#include "dialogue/journal_dialogue.h"
#include "journal/journal.h"
#include "weekset/set_state.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

// A field from a file, safe to show at a terminal.
std::string Shown(const std::string& field) {
  std::string shown = field;
  for (char& c : shown) {
    if (c < ' ' || c > '~') c = '?';
  }
  return shown;
}

std::string RecordsFrom(std::uint64_t first, std::uint64_t last) {
  return first == last ? "record " + std::to_string(first)
                       : "records " + std::to_string(first) + " to " + std::to_string(last);
}

class StatusReport {
 public:
  StatusReport(Console& console, std::ostream& errors, FileSystem& file_system)
      : console_(console), errors_(errors), file_system_(file_system) {}

  RunOutcome Run() {
    if (const std::optional<Ending> ending = ShareTheFolder(console_, errors_, file_system_)) {
      return {*ending};
    }
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const FilePresence presence = ProbeFile(file_system_, WeekFileName(week));
      if (presence.exists == 1) continue;
      console_.Flush();
      errors_ << "zentharo: " << WeekFileName(week) << ": " << presence.reason
              << InTheFolder(file_system_) << '\n';
      return {Ending::kMissingWeekFile};
    }
    if (const std::optional<Ending> ending = RefuseWeeksElsewhere(console_, errors_, file_system_)) {
      return {*ending};
    }
    std::string problem;
    switch (Journal::Open(file_system_, &journal_, &problem)) {
      case Journal::Found::kNone: {
        std::string path;
        const bool known = file_system_.CurrentFolder(&path) == 0 && !path.empty();
        console_.ShowLine(
            "No conversion of these week files is recorded here (there is no .zentharo-journal" +
            (known ? " in " + path : std::string()) + ").");
        return {Ending::kCompleted};
      }
      case Journal::Found::kDamaged:
        ReportDamagedJournal(console_, errors_, problem);
        return {Ending::kJournalDamaged};
      case Journal::Found::kFound:
        break;
    }

    WeekLedger ledger;
    if (journal_->undo_begun()) ledger.SetUndoing();
    if (const Fault fault = ReadTheSet(file_system_, *journal_, &ledger)) {
      ReportFault(console_, errors_, fault);
      return {Ending::kFileFault};
    }
    if (!ledger.AnyConverted() && !journal_->undo_begun()) {
      ShowConversions(console_, *journal_);
      console_.ShowLine(
          "No record of the week files reads as converted: this record no longer matches them, "
          "and a run would replace it.");
    } else if (ConversionFinished(*journal_, ledger)) {
      ShowConversions(console_, *journal_);
      console_.ShowLine(ledger.Describe());
    } else {
      ShowRecord(console_, *journal_, ledger, true);
    }

    for (int week = 1; week <= WEEK_COUNT; ++week) {
      if (!journal_->saved(week)) continue;  // never written: as it was
      if (const Fault fault = ListWeek(week)) {
        ReportFault(console_, errors_, fault);
        return {Ending::kFileFault};
      }
    }
    console_.Flush();
    return {Ending::kCompleted};
  }

 private:
  // The lines of every record of the week that a note would name.
  Fault ListWeek(int week) {
    std::vector<int> shifts;
    for (int conversion = 0; conversion < journal_->conversions(); ++conversion) {
      shifts.push_back(HourShift(journal_->zone(conversion)));
    }
    const std::string name = WeekFileName(week);
    RecordTally tally;
    std::unique_ptr<File> unused;
    bool wrote = false;
    const Fault fault = WalkWeekFile(
        file_system_, *journal_, week, WalkAim::kRead, &tally, &unused, &wrote, {},
        [&](std::uint64_t first, const char* records, const char* saved, std::size_t count) {
          for (std::size_t i = 0; i < count; ++i) {
            const RecordTrace trace =
                TraceRecord(shifts, records + i * RECORD_LENGTH, saved + i * HOUR_LENGTH);
            const std::string record = name + " record " + std::to_string(first + i) + ": ";
            if (trace.level < 0) {
              Show(record + "changed since the conversion (Eastern " + Shown(trace.eastern) +
                   ", converted " + Shown(trace.converted) + ", now " + Shown(trace.now) + ")");
            } else if (trace.crossed) {
              Show(record + "crossed midnight (Eastern " + Shown(trace.eastern) + ", now " +
                   Shown(trace.now) + ")");
            }
          }
        });
    if (fault) return fault;
    // Records the file holds beyond those whose hours were saved, or lacks.
    FileStatus status;
    if (const Error error = file_system_.Status(name, &status)) {
      return {name, "cannot read the file's status: " + ErrorText(error)};
    }
    const std::uint64_t saved = journal_->records(week);
    const std::uint64_t held = status.size / RECORD_LENGTH;
    if (held > saved) Show(name + " " + RecordsFrom(saved + 1, held) + ": added since the conversion");
    if (held < saved) Show(name + " " + RecordsFrom(held + 1, saved) + ": gone since the conversion");
    return {};
  }

  // One line of the listing, the first after a blank line.
  void Show(const std::string& line) {
    if (!listed_) console_.ShowLine("");
    listed_ = true;
    console_.ShowLine(line);
  }

  Console& console_;
  std::ostream& errors_;
  FileSystem& file_system_;
  std::unique_ptr<Journal> journal_;
  bool listed_ = false;
};

}  // namespace

RunOutcome RunStatus(Console& console, std::ostream& errors, FileSystem& file_system) {
  return StatusReport(console, errors, file_system).Run();
}

}  // namespace zentharo

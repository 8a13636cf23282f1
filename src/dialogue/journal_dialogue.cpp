#include "dialogue/journal_dialogue.h"

#include <cerrno>
#include <ctime>

#include "platform/system_calls.h"
#include "core/week_files.h"
#include "weekset/week_walk.h"

namespace zentharo {

void ReportFault(Console& console, std::ostream& errors, const Fault& fault) {
  console.Flush();
  errors << "zentharo: " << fault.file << ": " << fault.what << '\n';
}

std::optional<Ending> LockTheFolder(Console& console, std::ostream& errors,
                                    FileSystem& file_system) {
  const Error error = file_system.LockFolder();
  if (error == 0) return std::nullopt;
  console.Flush();
  const SystemCall call = CallOf(error);
  if (error == EWOULDBLOCK) {
    errors << "zentharo: another zentharo run is using this folder; nothing was written.\n";
  } else if (call == SystemCall::kOpen || call == SystemCall::kCreateFile) {
    errors << "zentharo: .zentharo-lock: " << ErrorText(ErrorCode(error))
           << "; nothing was written.\n";
  } else {
    errors << "zentharo: .zentharo-lock: cannot lock: " << ErrorText(error)
           << "; nothing was written.\n";
  }
  return Ending::kFolderBusy;
}

std::optional<Ending> RefuseWeeksElsewhere(Console& console, std::ostream& errors,
                                           FileSystem& file_system) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    bool here = true;
    if (const Error error = file_system.InThisFolder(WeekFileName(week), &here)) {
      ReportFault(console, errors, {WeekFileName(week), "cannot follow its link: " + ErrorText(error)});
      return Ending::kWeekFileUnusable;
    }
    if (here) continue;
    console.Flush();
    errors << "zentharo: " << WeekFileName(week)
           << " is a link to a file in another folder; run zentharo in the folder that holds "
              "the week files.\n";
    return Ending::kWeekFileUnusable;
  }
  return std::nullopt;
}

std::string InTheFolder(FileSystem& file_system) {
  std::string path;
  if (file_system.CurrentFolder(&path) != 0 || path.empty()) return "";
  return " (in " + path + ")";
}

std::optional<Ending> CheckTheFolder(Console& console, std::ostream& errors,
                                     FileSystem& file_system, const char* nothing_done) {
  const Error error = file_system.ProbeCreate();
  if (error == 0) return std::nullopt;
  std::string path;
  const bool known = file_system.CurrentFolder(&path) == 0 && !path.empty();
  console.Flush();
  errors << "zentharo: cannot write in this folder" << (known ? " (" + path + ")" : "") << ": "
         << ErrorText(error) << "; " << nothing_done << ".\n";
  return Ending::kFileFault;
}

void RemoveLeftoverJournal(Console& console, FileSystem& file_system) {
  if (!Journal::RemoveLeftover(file_system)) return;
  console.ShowLine("Note: an earlier run stopped before it changed any week file.");
  console.ShowLine("");
}

void ReportDamagedJournal(Console& console, std::ostream& errors, const std::string& problem) {
  console.Flush();
  errors << "zentharo: .zentharo-journal: " << problem << '\n'
         << "zentharo: no week file was changed; move .zentharo-journal aside to start afresh.\n";
}

Fault ReadTheSet(FileSystem& file_system, Journal& journal, WeekLedger* ledger) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!journal.saved(week)) {
      ledger->SetUnchanged(week);
      continue;
    }
    FileStatus status;
    if (file_system.Status(WeekFileName(week), &status) == 0 &&
        journal.LooksConverted(week, status)) {
      ledger->SetConverted(week);
      continue;
    }
    RecordTally tally;
    std::unique_ptr<File> unused;
    bool wrote = false;
    if (Fault fault =
            WalkWeekFile(file_system, journal, week, WalkAim::kRead, &tally, &unused, &wrote)) {
      return fault;
    }
    ledger->Record(week, tally);
  }
  return {};
}

void ReadWeekAgain(FileSystem& file_system, Journal& journal, int week, WeekLedger* ledger) {
  RecordTally tally;
  std::unique_ptr<File> unused;
  bool wrote = false;
  if (WalkWeekFile(file_system, journal, week, WalkAim::kRead, &tally, &unused, &wrote)) {
    ledger->SetUnknown(week);
  } else {
    ledger->Record(week, tally);
  }
}

bool WaitsForConversion(const Journal& journal, const WeekLedger& ledger, int week) {
  if (!journal.saved(week)) return true;
  switch (ledger.state(week)) {
    case WeekState::kConverted:
      return false;
    case WeekState::kUnchanged:
    case WeekState::kEarlier:
    case WeekState::kUnknown:
      return true;
    default:
      break;
  }
  const RecordTally& t = ledger.tally(week);
  return (journal.conversions() == 1 ? t.as_saved - t.as_both : t.between) > 0;
}

namespace {

// "CENTRAL TIME ZONE on 2026-12-23 at 10:32", the conversion's start in local time.
std::string ZoneAndTime(const Journal& journal, int conversion) {
  const std::time_t when = static_cast<std::time_t>(journal.began(conversion));
  std::tm local = {};
  char date[32] = "?", time[16] = "?";
  if (platform::LocalTime(when, &local)) {
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
  }
  return std::string(journal.zone(conversion).name) + " TIME ZONE on " + date + " at " + time;
}

}  // namespace

void ShowRecord(Console& console, const Journal& journal, const WeekLedger& ledger, bool undoing) {
  const std::string zone = std::string(journal.zone().name) + " TIME ZONE";
  bool finished = !journal.undo_begun();
  for (int week = 1; week <= WEEK_COUNT && finished; ++week) {
    finished = !WaitsForConversion(journal, ledger, week);
  }
  if (journal.undo_begun()) {
    console.ShowLine("An undo of the conversion to " + zone + " did not finish.");
    console.ShowLine(ledger.Describe());
  } else if (finished) {
    const int last = journal.conversions() - 1;
    for (int conversion = 0; conversion <= last; ++conversion) {
      console.ShowLine(std::string(conversion == 0 ? "These week files were converted to "
                                                   : "and then to ") +
                       ZoneAndTime(journal, conversion) + (conversion == last ? "." : ","));
    }
    console.ShowLine("Converting them again would shift their times a second time.");
    if (!undoing) console.ShowLine("To bring back their Eastern times, run: zentharo --undo");
  } else {
    console.ShowLine("An earlier conversion to " + zone + " did not finish.");
    console.ShowLine(ledger.Describe());
  }
}

void ShowWeekLine(Console& console, int week, const char* what, const RecordTally& tally) {
  console.ShowLine("");
  console.ShowText("Week #");
  console.ShowNumber(week);
  console.ShowLine(std::string(" ") + what);
  if (const std::string note = MidnightNote(tally); !note.empty()) console.ShowLine(note);
  if (const std::string note = ChangedRecordsNote(tally); !note.empty()) console.ShowLine(note);
  console.Flush();
}

}  // namespace zentharo

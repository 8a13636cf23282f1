#include "dialogue/journal_dialogue.h"

#include <cerrno>
#include <ctime>

#include "platform/system_calls.h"
#include "weekfiles/week_files.h"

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
  if (error == EWOULDBLOCK) {
    errors << "zentharo: another zentharo run is using this folder; nothing was written.\n";
  } else {
    errors << "zentharo: cannot lock the folder: " << ErrorText(error)
           << "; nothing was written.\n";
  }
  return Ending::kFolderBusy;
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

std::string ConvertedOnLine(const Journal& journal) {
  const std::time_t when = static_cast<std::time_t>(journal.run_time());
  std::tm local = {};
  char date[32] = "?", time[16] = "?";
  if (platform::LocalTime(when, &local)) {
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
  }
  return std::string("These week files were converted to ") + journal.zone().name +
         " TIME ZONE on " + date + " at " + time + ".";
}

void ShowRecord(Console& console, const Journal& journal, const SetStates& states) {
  const std::string zone = std::string(journal.zone().name) + " TIME ZONE";
  if (journal.undo_begun()) {
    console.ShowLine("An undo of the conversion to " + zone + " did not finish.");
    console.ShowLine(SetState(states));
  } else if (journal.Finished()) {
    console.ShowLine(ConvertedOnLine(journal));
    console.ShowLine("Converting them again would shift their times a second time.");
    console.ShowLine("To bring back their Eastern times, run: zentharo --undo");
  } else {
    console.ShowLine("An earlier conversion to " + zone + " did not finish.");
    console.ShowLine(SetState(states));
  }
}

bool StillAsStamped(FileSystem& file_system, int week, const FileStamp& stamp) {
  FileStatus status;
  return file_system.Status(WeekFileName(week), &status) == 0 &&
         status.kind == FileKind::kRegular && StampOf(status) == stamp;
}

Fault PutBackWeek(FileSystem& file_system, Journal& journal, int week, SetStates* states) {
  FileStamp after;
  if (Fault fault = journal.PutBack(file_system, week, &after)) {
    (*states)[week] = WeekState::kMaybeConverted;
    return fault;
  }
  (*states)[week] = WeekState::kUnchanged;
  journal.MarkPutBack(week);  // without the mark, the next run puts it back again
  return {};
}

Fault PutBackWeeksInHand(FileSystem& file_system, Journal& journal, Interrupts& interrupts,
                         SetStates* states, int* signal_number) {
  interrupts.Hold();
  *signal_number = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if ((*states)[week] != WeekState::kMaybeConverted) continue;
    if (Fault fault = PutBackWeek(file_system, journal, week, states)) return fault;
    if ((*signal_number = interrupts.Pending()) != 0) return {};
  }
  return {};
}

int FirstChangedWeek(FileSystem& file_system, const Journal& journal) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    FileStatus status;
    if (file_system.Status(WeekFileName(week), &status) != 0 ||
        status.kind != FileKind::kRegular) {
      return week;
    }
    const bool as_converted = journal.state(week) == WeekState::kConverted;
    if (as_converted ? StampOf(status) != journal.after(week)
        : !journal.saved(week)        ? StampOf(status) != journal.before(week)
                                      : status.size != journal.before(week).size) {
      return week;
    }
  }
  return 0;
}

}  // namespace zentharo

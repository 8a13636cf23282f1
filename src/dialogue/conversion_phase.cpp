#include "dialogue/conversion_phase.h"

#include <string>

#include "dialogue/preparation_dialogue.h"
#include "weekfiles/schedule_record.h"
#include "weekfiles/week_files.h"

namespace zentharo {
namespace {

// "PWEEK-03 is" or "PWEEK-01 to PWEEK-03 are", for weeks first to last.
std::string WeekRange(int first, int last) {
  if (first == last) return WeekFileName(first) + " is";
  return WeekFileName(first) + " to " + WeekFileName(last) + " are";
}

// Where the set stands when the run stops: weeks 1 to `last_converted`
// converted, week `partly` (0 for none) possibly partly converted, and
// every later week unchanged.
std::string SetState(int last_converted, int partly) {
  if (last_converted == 0 && partly == 0) return "no week file was changed.";
  std::string text;
  if (last_converted > 0) text = WeekRange(1, last_converted) + " converted; ";
  int first_unchanged = last_converted + 1;
  if (partly != 0) {
    text += WeekFileName(partly) + " may be partly converted; ";
    first_unchanged = partly + 1;
  }
  if (first_unchanged <= WEEK_COUNT) {
    text += WeekRange(first_unchanged, WEEK_COUNT) + " unchanged; ";
  }
  text.replace(text.size() - 2, 2, ".");
  return text;
}

// True when every week file can be converted; otherwise shows why the first
// one cannot.
bool CheckAllWeekFiles(Console& console, std::ostream& errors, FileSystem& file_system) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const WeekReport report = CheckWeekFile(file_system, week);
    if (report.status == WeekStatus::kNoRecord) {
      console.ShowLine("");
      console.ShowLine("Something is wrong...");
      console.ShowLine(WeekFileName(week) + " holds no complete record; no week file was changed.");
      console.ShowLine("");
      console.ShowLine("Get fresh copies of the 'PWEEKnn' files and start over.");
      return false;
    }
    if (report.status == WeekStatus::kFault) {
      console.Flush();
      errors << "zentharo: " << WeekFileName(week) << ": " << report.fault << '\n'
             << "zentharo: " << SetState(0, 0) << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace

RunOutcome RunConversion(Console& console, std::ostream& errors, FileSystem& file_system,
                         Interrupts& interrupts) {
  const Preparation preparation = PrepareRun(console, errors, file_system);
  if (preparation.ending != Ending::kZoneConfirmed) return {preparation.ending};
  // A transcript that is already lost stops the run before any week file is written.
  if (console.OutputFault() != 0) return {Ending::kOutputFailed};
  const ZoneChoice& zone = *preparation.zone;

  interrupts.Hold();
  if (!CheckAllWeekFiles(console, errors, file_system)) return {Ending::kWeekFileUnusable};

  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (const int signal_number = interrupts.Pending()) {
      console.Flush();
      errors << "zentharo: interrupted; " << SetState(week - 1, 0) << '\n';
      return {Ending::kInterrupted, signal_number};
    }

    const WeekReport report = ShiftWeekFile(file_system, week, zone);
    if (report.status != WeekStatus::kOk) {
      const bool untouched = report.status == WeekStatus::kNoRecord;
      console.Flush();
      errors << "zentharo: " << WeekFileName(week) << ": "
             << (untouched ? "holds no complete record" : report.fault) << '\n'
             << "zentharo: " << SetState(week - 1, untouched ? 0 : week) << '\n';
      return {Ending::kFileFault};
    }

    console.ShowLine("");
    console.ShowText("Week #");
    console.ShowNumber(week);
    console.ShowLine(" changed");
    if (report.midnight_crossings > 0) {
      console.ShowLine("Note: " + std::to_string(report.midnight_crossings) +
                       " time(s) crossed midnight; their dates are unchanged.");
    }
    console.Flush();
  }

  console.ShowLine("");
  console.ShowLine("Time changes completed.");
  console.Flush();
  return {Ending::kCompleted};
}

}  // namespace zentharo

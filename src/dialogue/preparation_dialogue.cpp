/*
 * Leads the user from the banner through the go-ahead, the presence check and the zone question to
 * a confirmed zone, and returns at the first step that ends the run. The caller's PreparationSteps
 * are consulted along the way; two of their three hooks can end the dialogue themselves, while the
 * last can only add to what is shown. What the user reads goes to the console, but the cause of a
 * missing week file goes to the error stream.
 */
#include "dialogue/preparation_dialogue.h"

#include "dialogue/fault_words.h"
#include "dialogue/journal_dialogue.h"
#include "core/week_files.h"

namespace zentharo {

// Runs with the base class's steps, which end nothing and show nothing, so the user's replies and
// the files alone decide the ending.
Preparation PrepareRun(Console& console, std::ostream& errors, FileSystem& file_system) {
  PreparationSteps none;
  return PrepareRun(console, errors, file_system, none);
}

Ending NothingChanged(Console& console, Ending ending) {
  console.ShowLine("");
  console.ShowLine(kNothingChanged);
  console.Flush();
  return ending;
}

Preparation PrepareRun(Console& console, std::ostream& errors, FileSystem& file_system,
                       PreparationSteps& steps) {
  console.ClearScreen();
  console.ShowLine("Zentharo - Time Zone Utility");
  console.ShowLine("");
  console.ShowLine("Converts 'PWEEK-nn' data files to your time zone (if other than Eastern).");
  console.ShowLine("YOU CANNOT RUN THIS CONVERSION MORE THAN ONCE ON A SET OF DATA FILES!!!");
  console.ShowLine("");
  console.ShowLine("");
  console.ShowLine("Be sure to keep an original copy of the files aside JUST IN CASE!");
  console.ShowLine("");

  std::string reply = console.Ask("OK to proceed? (y/N): ", Console::Question::kGoAhead);
  if (!IsYes(reply)) return {NothingChanged(console, Ending::kDeclined)};
  if (const std::optional<Ending> ending = steps.AfterGoAhead()) return {*ending};

  console.ShowLine("");
  console.ShowLine("Checking data files...");
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string name = WeekFileName(week);
    console.ShowLine(name);
    console.Flush();  // the name is on screen before a slow probe
    // The first absent week ends the check, so later missing ones are not named.
    if (const Fault absent = ProbeFile(file_system, name)) {
      console.ShowLine("");
      console.Bell();
      console.ShowLine("All schedule files must be available for conversion!");
      console.Flush();  // the reason follows that line on a shared terminal
      // The folder too, for a user who is not where they think.
      errors << "zentharo: " << name << ": " << CauseWords(absent.cause)
             << InTheFolder(file_system)
             << '\n';
      return {Ending::kMissingWeekFile};
    }
  }
  console.ShowLine("");
  console.ShowLine("All are present and accounted for!");
  console.ShowLine("");
  console.ShowLine("");
  // Returned as it is, zone included, so this step can skip both the zone question and its
  // confirmation.
  if (std::optional<Preparation> preparation = steps.AfterPresence()) return *preparation;

  // Upper-cased so that "c" and "C" choose the same zone.
  reply = UpperCase(console.Ask("Enter your time zone (C=Central, M=Mountain, W=Western): ",
                                Console::Question::kZone));
  const ZoneChoice* zone = ZoneByLetter(reply);
  // An unknown letter ends the run; the question is not asked again.
  if (zone == nullptr) {
    console.ShowLine("");
    console.ShowLine("Invalid input...");
    console.ShowLine(kNothingChanged);
    return {Ending::kInvalidZone};
  }

  console.ShowLine("");
  console.ShowText("Convert files to ");
  console.ShowText(zone->name);
  console.ShowLine(" TIME ZONE");
  steps.BeforeConfirmation(*zone);
  reply = console.Ask("Is this correct? (y/N): ", Console::Question::kGoAhead);
  if (!IsYes(reply)) return {NothingChanged(console, Ending::kDeclined)};
  return {Ending::kZoneConfirmed, zone};
}

}  // namespace zentharo

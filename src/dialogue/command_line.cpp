/*
 * Compares the arguments with a few exact forms and returns the action to take together with an
 * outcome. Help and version text go to one stream and complaints to the other before the end is
 * returned. Nothing here exits the process or opens a week file: that is left to the caller.
 */
#include "dialogue/command_line.h"

#include "dialogue/shell_quoting.h"

namespace zentharo {

// Printed as it stands, without BreakIntoLines, so each line has to be kept short enough for a
// terminal by hand. The zones with their hours repeat kZoneChoices, and the file names repeat
// WeekFileName and WEEK_COUNT; a change there needs one here too.
const char* const kUsageText =
    "Usage: zentharo\n"
    "       zentharo --undo\n"
    "       zentharo --status\n"
    "       zentharo --help | --version\n"
    "\n"
    "Moves the times in the weekly schedule files PWEEK-01 to PWEEK-17 from\n"
    "Eastern time to Central, Mountain or Western time (1, 2 or 3 hours earlier),\n"
    "rewriting the files in place. The files are looked for in the current\n"
    "directory. The program asks before it writes anything: answer its questions\n"
    "at the terminal, or pipe the answers in.\n"
    "\n"
    "Before it writes, it saves the hours of every record in .zentharo-journal\n"
    "beside the week files, and from them it reads whether each record is as\n"
    "saved, as converted, or changed since by hand. A run that was cut short is\n"
    "finished by running the program again, a set that is already converted is\n"
    "not converted again without a question, and a record changed by hand is\n"
    "never written over. The notes after each week name up to five records;\n"
    "zentharo --status lists them all.\n"
    "\n"
    "  --undo     bring back the Eastern times of the records that read as\n"
    "             converted, after one conversion or several, finished or not,\n"
    "             and remove the journal\n"
    "  --status   tell, writing nothing, what the journal records and where the\n"
    "             week files stand, then list every record whose time crossed\n"
    "             midnight (its date is the one to mend) or that was changed\n"
    "             since the conversion, with its Eastern time\n"
    "  --help     show this text\n"
    "  --version  show the program's version\n"
    "\n"
    "Exit status:\n"
    "  0    all files converted or restored, the user declined (nothing written),\n"
    "       or --status told where the files stand\n"
    "  1    converted or restored but for records changed by hand (see the notes),\n"
    "       or an error was reported: a missing or unusable week file, a link to\n"
    "       another folder, an invalid zone, a damaged journal, nothing to undo,\n"
    "       another run in the folder, a failure while converting or restoring\n"
    "       (the message says where every file stands), or a reply that could\n"
    "       not be read or output that could not be written\n"
    "  2    wrong command line\n"
    "  128+N  stopped by signal N between two weeks (130 for Ctrl-C)\n";

// Each accepted form returns as soon as it matches, so whatever gets past them is a wrong command
// line. The match is on the whole argument: "--undo=1" is not "--undo" and ends as an unknown
// option.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors) {
  using Action = CommandLine::Action;
  if (arguments.empty()) return {Action::kConvert, {Ending::kCompleted}};
  if (arguments.size() == 1 && arguments[0] == "--undo") return {Action::kUndo, {Ending::kRestored}};
  if (arguments.size() == 1 && arguments[0] == "--status") {
    return {Action::kStatus, {Ending::kCompleted}};
  }
  if (arguments.size() == 1 && arguments[0] == "--help") {
    out << kUsageText;
    return {Action::kEnd, {Ending::kCompleted}};
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    out << "zentharo " << ZENTHARO_VERSION << '\n';
    return {Action::kEnd, {Ending::kCompleted}};
  }
  // Reading the first argument needs the empty case to have returned above.
  const std::string& first = arguments[0];
  // A known option comes this far only when more arguments follow it. Just the first argument
  // picks the message: "--undo x" reports --undo, while "x --undo" reports x.
  if (first == "--help" || first == "--version" || first == "--undo" || first == "--status") {
    errors << "zentharo: " << first << " takes no further arguments\n";
  } else if (first.size() > 1 && first[0] == '-') {
    // The size test keeps a lone "-" out of the options; it gets the message below, as an empty
    // argument does.
    errors << "zentharo: unknown option " << ShellQuoted(first) << '\n';
  } else {
    errors << "zentharo: takes no arguments (it works on the files of the current directory): "
           << ShellQuoted(first) << '\n';
  }
  errors << "Try 'zentharo --help'.\n";
  return {Action::kEnd, {Ending::kUsageError}};
}

}  // namespace zentharo

#include "dialogue/command_line.h"

#include "dialogue/shell_quoting.h"

namespace zentharo {

// It fits a screen of 24 lines, with room for the prompt after it.
const char* const kUsageText =
    "Usage: zentharo [--undo | --status | --help | --version]\n"
    "\n"
    "Moves the times of the week files PWEEK-01 to PWEEK-17 in the current\n"
    "directory from Eastern time to Central, Mountain or Western time. It asks\n"
    "before it writes, and keeps the Eastern hours in .zentharo-journal.\n"
    "\n"
    "  (none)         convert: answer y, the zone (C, M or W), then y\n"
    "  --undo         bring back the Eastern times and remove the journal\n"
    "  --status       tell where the week files stand and list the records to\n"
    "                 look at (dates to mend, hand edits); writes nothing\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the program's version\n"
    "\n"
    "From a script: printf 'y\\nC\\ny\\n' | zentharo; printf 'y\\n' | zentharo --undo\n"
    "\n"
    "Exit status:\n"
    "  0    done, declined with nothing written, or --status told where they stand\n"
    "  1    done but for records changed by hand, or an error (see its message)\n"
    "  2    wrong command line\n"
    "  128+N  stopped by signal N between two weeks (130 for Ctrl-C)\n"
    "\n"
    "The manual: man zentharo\n";

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors) {
  using Action = CommandLine::Action;
  if (arguments.empty()) return {Action::kConvert, {Ending::kCompleted}};
  if (arguments.size() == 1 && arguments[0] == "--undo") return {Action::kUndo, {Ending::kRestored}};
  if (arguments.size() == 1 && arguments[0] == "--status") {
    return {Action::kStatus, {Ending::kCompleted}};
  }
  const bool help = arguments[0] == "--help" || arguments[0] == "-h";
  const bool version = arguments[0] == "--version" || arguments[0] == "-V";
  if (arguments.size() == 1 && help) {
    out << kUsageText;
    return {Action::kEnd, {Ending::kCompleted}};
  }
  if (arguments.size() == 1 && version) {
    out << "zentharo " << ZENTHARO_VERSION << '\n';
    return {Action::kEnd, {Ending::kCompleted}};
  }
  const std::string& first = arguments[0];
  if (help || version || first == "--undo" || first == "--status") {
    errors << "zentharo: " << first << " takes no further arguments\n";
  } else if (first.size() > 1 && first[0] == '-') {
    errors << "zentharo: unknown option " << ShellQuoted(first) << '\n';
  } else {
    errors << "zentharo: takes no arguments (it works on the files of the current directory): "
           << ShellQuoted(first) << '\n';
  }
  errors << "Try 'zentharo --help'.\n";
  return {Action::kEnd, {Ending::kUsageError}};
}

}  // namespace zentharo

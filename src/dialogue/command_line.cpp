#include "dialogue/command_line.h"

#include <optional>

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
    "  -h, --help     show this text; -V, --version: show the program's version\n"
    "\n"
    "From a script: printf 'y\\nC\\ny\\n' | zentharo; printf 'y\\n' | zentharo --undo\n"
    "\n"
    "Exit status:\n"
    "  0    done: converted, restored, or --status told where the files stand\n"
    "  1    done but for records changed by hand, or an error (see its message)\n"
    "  2    wrong command line\n"
    "  3    declined at a question; nothing was written\n"
    "  4    nothing to do (converted already, or nothing to undo); nothing written\n"
    "  128+N  stopped by signal N between two weeks (130 for Ctrl-C)\n"
    "\n"
    "The manual: man zentharo\n";

namespace {

bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }
bool IsVersion(const std::string& argument) {
  return argument == "--version" || argument == "-V";
}

// What `option`, given alone, asks for, when it is one of the program's
// options; --help and --version have their text written to `out` first.
// Nothing when it is none of them.
std::optional<CommandLine> ReadOption(const std::string& option, std::ostream& out) {
  using Action = CommandLine::Action;
  if (option == "--undo") return CommandLine{Action::kUndo, {Ending::kRestored}};
  if (option == "--status") return CommandLine{Action::kStatus, {Ending::kCompleted}};
  if (IsHelp(option)) {
    out << kUsageText;
    return CommandLine{Action::kEnd, {Ending::kCompleted}};
  }
  if (IsVersion(option)) {
    out << "zentharo " << ZENTHARO_VERSION << '\n';
    return CommandLine{Action::kEnd, {Ending::kCompleted}};
  }
  return std::nullopt;
}

// Tells `errors` what is wrong with a command line whose first argument
// is `first`, and where to read what it takes.
void ReportWrongArguments(const std::string& first, std::ostream& errors) {
  if (IsHelp(first) || IsVersion(first) || first == "--undo" || first == "--status") {
    errors << "zentharo: " << first << " takes no further arguments\n";
  } else if (first.size() > 1 && first[0] == '-') {
    errors << "zentharo: unknown option " << ShellQuoted(first) << '\n';
  } else {
    errors << "zentharo: takes no arguments (it works on the files of the current directory): "
           << ShellQuoted(first) << '\n';
  }
  errors << "Try 'zentharo --help'.\n";
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors) {
  using Action = CommandLine::Action;
  if (arguments.empty()) return {Action::kConvert, {Ending::kCompleted}};
  if (arguments.size() == 1) {
    if (const std::optional<CommandLine> line = ReadOption(arguments[0], out)) return *line;
  }
  ReportWrongArguments(arguments[0], errors);
  return {Action::kEnd, {Ending::kUsageError}};
}

}  // namespace zentharo

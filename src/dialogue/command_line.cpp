#include "dialogue/command_line.h"

#include "dialogue/shell_quoting.h"

namespace zentharo {

const char* const kUsageText =
    "Usage: zentharo\n"
    "       zentharo --help | --version\n"
    "\n"
    "Moves the times in the weekly schedule files PWEEK-01 to PWEEK-17 from\n"
    "Eastern time to Central, Mountain or Western time (1, 2 or 3 hours earlier),\n"
    "rewriting the files in place. The files are looked for in the current\n"
    "directory. The program asks before it writes anything: answer its questions\n"
    "at the terminal, or pipe the answers in.\n"
    "\n"
    "Nothing marks a file as converted: a second run shifts the times again.\n"
    "Keep a copy of the files before you run it.\n"
    "\n"
    "Exit status:\n"
    "  0    all files converted, or the user declined (nothing written)\n"
    "  1    an error was reported: a missing or unusable week file, an invalid\n"
    "       zone, or a failure while converting (the message says which files\n"
    "       are converted)\n"
    "  2    wrong command line\n"
    "  128+N  stopped by signal N between two weeks (130 for Ctrl-C)\n";

CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors) {
  if (arguments.empty()) return {true, {Ending::kCompleted}};
  if (arguments.size() == 1 && arguments[0] == "--help") {
    out << kUsageText;
    return {false, {Ending::kCompleted}};
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    out << "zentharo " << ZENTHARO_VERSION << '\n';
    return {false, {Ending::kCompleted}};
  }
  const std::string& first = arguments[0];
  if (first == "--help" || first == "--version") {
    errors << "zentharo: " << first << " takes no further arguments\n";
  } else if (first.size() > 1 && first[0] == '-') {
    errors << "zentharo: unknown option " << ShellQuoted(first) << '\n';
  } else {
    errors << "zentharo: takes no arguments (it works on the files of the current directory): "
           << ShellQuoted(first) << '\n';
  }
  errors << "Try 'zentharo --help'.\n";
  return {false, {Ending::kUsageError}};
}

}  // namespace zentharo

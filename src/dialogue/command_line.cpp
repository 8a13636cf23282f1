/*
 * Turns the argument list into a CommandLine value, then acts on the parts of it that need no week
 * file. Parser takes the arguments from left to right, and options that need a value pull the next
 * argument from the same position. The first mistake sets kWrong, which ends the loop and skips
 * the check of combinations, so one message comes out. ParseCommandLine neither prints nor changes
 * folder; EnterTheFolder and AnswerCommandLine do that later from the finished value. Both give an
 * empty optional when the program is to go on, and an outcome when it is to end.
 */
#include "dialogue/command_line.h"

#include <optional>

#include "core/text_rules.h"
#include "dialogue/shell_quoting.h"
#include "journal/format.h"
#include "platform/arguments.h"

namespace zentharo {

namespace {

// It fits a screen of 24 lines, with room for the prompt after it.
constexpr auto kUsage = JoinedText(
    "Usage: zentharo [-C DIR] [--zone C|M|W] [--yes] [--undo | --status]\n"
    "Moves the times of the week files PWEEK-01 to PWEEK-17 in the current\n"
    "directory from Eastern time to Central, Mountain or Western time. It asks\n"
    "before it writes, and keeps the Eastern hours in ",
    journal_format::kJournalName,
    ".\n"
    "\n"
    "  (none)         convert: answer y, the zone (C, M or W), then y\n"
    "  --undo         bring back the Eastern times; the journal is removed, or kept\n"
    "                 while it holds records changed since (--status lists them)\n"
    "  --status       tell where the week files stand and list the records to\n"
    "                 look at (dates to mend, hand edits); writes nothing\n"
    "  --zone C|M|W   answer the zone question;  --yes  answer y to the others,\n"
    "                 but n to converting converted week files again\n"
    "  -C DIR, --directory DIR  work on the week files in DIR, as make -C does\n"
    "  -h, --help     show this text;  -V, --version  show the program's version\n"
    "From a script: zentharo --zone C --yes, or printf 'y\\nC\\ny\\n' | zentharo\n"
    "\n"
    "Exit status (man zentharo tells more):\n"
    "  0    done: converted, restored, or --status told where the files stand\n"
    "  1    done but for records changed by hand, or an error (see its message)\n"
    "  2    wrong command line, or a refused value (-C, --zone)\n"
    "  3    declined at a question; nothing was written\n"
    "  4    nothing to do (converted already, or nothing to undo); nothing written\n"
    "  128+N  stopped by signal N between two weeks (130 for Ctrl-C)\n");

}  // namespace

// The pointer stays valid for the whole run because kUsage has static storage. It is streamed as a
// C string, so the joined text must end with a null character.
const char* const kUsageText = kUsage.data();

namespace {

using Action = CommandLine::Action;

bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }
bool IsVersion(const std::string& argument) {
  return argument == "--version" || argument == "-V";
}

// The action that `option` names, if it names one.
std::optional<Action> ActionOf(const std::string& option) {
  // Options match as a whole: "--undo=x" names no action here, and Take then refuses it as an
  // unknown option.
  if (option == "--undo") return Action::kUndo;
  if (option == "--status") return Action::kStatus;
  if (IsHelp(option)) return Action::kHelp;
  if (IsVersion(option)) return Action::kVersion;
  return std::nullopt;
}

// Reads the command line, one argument at a time.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  CommandLine Parse() {
    // The loop has no step of its own: next_ moves on before Take runs, so that Value finds the
    // argument after the option and can consume it too.
    for (next_ = 0; next_ < arguments_.size() && line_.action != Action::kWrong;) {
      Take(arguments_[next_++]);
    }
    if (line_.action != Action::kWrong) CheckTogether();
    return line_;
  }

 private:
  void Take(const std::string& argument) {
    if (argument == "--yes") {
      line_.yes = true;
    } else if (argument == "--zone" || argument.starts_with("--zone=")) {
      TakeZone(Value(argument, "--zone"));
    } else if (argument == "-C" || argument == "--directory" ||
               argument.starts_with("--directory=") || argument.starts_with("-C")) {
      // Only a bare "-C" goes to Value. The attached form has no '=' to skip, so "-Cweeks" gives
      // "weeks" and "-C=weeks" gives "=weeks".
      TakeFolder(argument.starts_with("--") ? Value(argument, "--directory")
                                            : argument.size() > 2 ? argument.substr(2)
                                                                  : Value(argument, "-C"));
    } else if (const std::optional<Action> action = ActionOf(argument)) {
      // This test stands before the one for a leading '-', which would otherwise refuse "--undo"
      // and the other actions as unknown.
      TakeAction(argument, *action);
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A lone "-" is too short for this branch and is refused below as a plain argument, as an
      // empty argument is.
      Wrong("unknown option " + ShellQuoted(argument));
    } else if (!action_option_.empty()) {
      Wrong(action_option_ + " takes no further arguments");
    } else {
      Wrong("takes no arguments but options (-C DIR names another folder): " +
            ShellQuoted(argument));
    }
  }

  // The value of `option`: after its '=', or the next argument. Nothing,
  // and the line wrong, when there is none.
  std::optional<std::string> Value(const std::string& argument, const std::string& option) {
    // For "--zone=C", 8 characters against the option's 6, substr(7) gives "C"; "--directory="
    // gives an empty value, which TakeFolder refuses.
    if (argument.size() > option.size()) return argument.substr(option.size() + 1);
    // The next argument is taken whatever it looks like: in "-C --undo" the folder is "--undo",
    // and no undo is asked for.
    if (next_ < arguments_.size()) return arguments_[next_++];
    Wrong(option + (option == "--zone" ? " needs a zone: C, M or W" : " needs a folder"));
    return std::nullopt;
  }

  void TakeZone(const std::optional<std::string>& value) {
    if (!value) return;
    // Upper case first, so "c" is taken as "C". A repeated --zone replaces the earlier one, as a
    // repeated folder does.
    line_.zone = ZoneByLetter(UpperCase(*value));
    if (line_.zone == nullptr) Wrong("--zone takes C, M or W, not " + ShellQuoted(*value));
  }

  void TakeFolder(const std::optional<std::string>& value) {
    if (!value) return;
    if (value->empty()) return Wrong("-C needs a folder, not an empty name");
    line_.folder = *value;
  }

  void TakeAction(const std::string& option, Action action) {
    // An action given twice is refused as well, even the same one: "--undo --undo" ends here.
    if (!action_option_.empty()) {
      return Wrong(action_option_ + " and " + option + " cannot be given together");
    }
    action_option_ = option;
    line_.action = action;
  }

  // Options that have no meaning together.
  void CheckTogether() {
    // These checks wait until all arguments are read, so the order of the options does not matter:
    // "--zone C --undo" and "--undo --zone C" are refused alike. Past this point --yes may go with
    // a conversion or an undo, and a folder with any of the three runs.
    const bool help = line_.action == Action::kHelp || line_.action == Action::kVersion;
    if (help && (line_.yes || line_.zone != nullptr || line_.folder)) {
      return Wrong(action_option_ + " takes no further arguments");
    }
    if (line_.zone != nullptr && line_.action != Action::kConvert) {
      return Wrong("--zone is for a conversion; " + action_option_ + " asks for no zone");
    }
    if (line_.yes && line_.action == Action::kStatus) {
      Wrong("--yes answers questions; --status asks none");
    }
  }

  void Wrong(const std::string& what) {
    // Overwriting the action is what stops Parse; action_option_ keeps the option that was given,
    // for the messages.
    line_.action = Action::kWrong;
    line_.wrong = what;
  }

  // A reference, not a copy: the caller's vector must outlive the Parser, which ParseCommandLine
  // keeps only for one expression.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  CommandLine line_;
  std::string action_option_;  // as given: "--undo", "-h", ...
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

std::optional<RunOutcome> EnterTheFolder(const CommandLine& line, std::ostream& errors) {
  // A wrong command line changes no folder and is passed over silently here, so that
  // AnswerCommandLine reports the mistake itself.
  if (!line.folder || line.action == Action::kWrong) return std::nullopt;
  const Error error = platform::ChangeFolder(*line.folder);
  if (error == 0) return std::nullopt;
  errors << "zentharo: -C " << ShellQuoted(*line.folder) << ": " << ErrorText(error)
         << "; nothing was read.\n";
  return RunOutcome{Ending::kUsageError};
}

std::optional<RunOutcome> AnswerCommandLine(const CommandLine& line, std::ostream& out,
                                            std::ostream& errors) {
  switch (line.action) {
    case Action::kConvert:
    case Action::kUndo:
    case Action::kStatus:
      return std::nullopt;
    case Action::kHelp:
      out << kUsageText;
      return RunOutcome{Ending::kCompleted};
    case Action::kVersion:
      out << "zentharo " << ZENTHARO_VERSION << '\n';
      return RunOutcome{Ending::kCompleted};
    case Action::kWrong:
      errors << "zentharo: " << line.wrong << "\nTry 'zentharo --help'.\n";
      return RunOutcome{Ending::kUsageError};
  }
  // Every enumerator returns inside the switch; this covers only a value outside them.
  return std::nullopt;
}

}  // namespace zentharo

// The command line: with no arguments the conversion dialogue; --undo
// undoes a conversion and --status tells where the set stands; --zone and
// --yes answer the dialogue's questions for a script, and -C DIR (or
// --directory DIR) works in another folder, as make -C does; --help (-h)
// and --version (-V) answer and exit; anything else is refused.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/schedule_record.h"
#include "dialogue/run_outcome.h"

namespace zentharo {

struct CommandLine {
  enum class Action {
    kConvert,  // no action option: the conversion dialogue
    kUndo,     // --undo
    kStatus,   // --status
    kHelp,     // --help, -h
    kVersion,  // --version, -V
    kWrong,    // a wrong command line, as `wrong` says
  };
  Action action = Action::kConvert;
  std::optional<std::string> folder;  // -C DIR, --directory DIR
  const ZoneChoice* zone = nullptr;   // --zone C|M|W
  bool yes = false;                   // --yes
  std::string wrong;  // with kWrong: what is wrong, as a clause after "zentharo: "
};

// Reads the arguments after the program name, writing nothing; every
// value is checked here, before anything is read.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Makes the folder of -C the current one. Empty to go on; otherwise, after
// saying why on `errors`, the usage error that ends the program.
std::optional<RunOutcome> EnterTheFolder(const CommandLine& line, std::ostream& errors);

// For --help and --version, writes their text to `out`, and for a wrong
// command line an error to `errors`, and gives how the program ends;
// empty for a run.
std::optional<RunOutcome> AnswerCommandLine(const CommandLine& line, std::ostream& out,
                                            std::ostream& errors);

// The text that --help prints.
extern const char* const kUsageText;

}  // namespace zentharo

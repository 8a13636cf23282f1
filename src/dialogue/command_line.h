// The command line: the program reads no options for its conversion, but
// answers --help (-h) and --version (-V), undoes a conversion with --undo, tells
// where the set stands with --status, and refuses anything else.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dialogue/run_outcome.h"

namespace zentharo {

struct CommandLine {
  enum class Action {
    kConvert,  // no arguments: the conversion dialogue
    kUndo,     // --undo
    kStatus,   // --status
    kEnd,      // the program ends with `outcome`
  };
  Action action;
  RunOutcome outcome;  // with kEnd: how the program ends
};

// Reads the arguments after the program name. For --help and --version,
// or -h and -V,
// writes their text to `out`, for a wrong command line an error to
// `errors`, and then says the program ends.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors);

// The text that --help prints.
extern const char* const kUsageText;

}  // namespace zentharo

// The command line: the program reads no options for its work, but answers
// --help and --version, and refuses anything else.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dialogue/run_outcome.h"

namespace zentharo {

struct CommandLine {
  bool run_dialogue;   // true when there were no arguments
  RunOutcome outcome;  // when run_dialogue is false: how the program ends
};

// Reads the arguments after the program name. Writes the help or version
// text to `out`, or an error to `errors`, and then says the program ends.
CommandLine ReadCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                            std::ostream& errors);

// The text that --help prints.
extern const char* const kUsageText;

}  // namespace zentharo

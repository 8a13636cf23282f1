#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/console_dialogue.h"
#include "dialogue/conversion_phase.h"
#include "dialogue/interrupts.h"
#include "dialogue/standard_streams.h"
#include "dialogue/stream_faults.h"
#include "weekfiles/file_system.h"

int main(int argc, char** argv) {
  // First of all, so that no file the program opens takes the number of a
  // closed standard stream.
  const zentharo::StandardStreams standard_streams;

  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const zentharo::CommandLine command_line =
      zentharo::ReadCommandLine(arguments, std::cout, std::cerr);
  if (!command_line.run_dialogue) {
    return zentharo::ExitStatus(
        zentharo::ReportOutputFault(std::cout, std::cerr, command_line.outcome));
  }

  zentharo::Console console(std::cin, std::cout, zentharo::TerminalClears(STDOUT_FILENO));
  const zentharo::RunOutcome outcome = zentharo::RunConversion(
      console, std::cerr, zentharo::RealFileSystem(), zentharo::ProcessInterrupts());
  return zentharo::ExitStatus(zentharo::ReportStreamFaults(console, std::cerr, outcome));
}

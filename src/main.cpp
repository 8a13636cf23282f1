#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/console_dialogue.h"
#include "dialogue/conversion_phase.h"
#include "core/interrupts.h"
#include "dialogue/output_check.h"
#include "dialogue/standard_streams.h"
#include "dialogue/status_report.h"
#include "dialogue/stream_faults.h"
#include "dialogue/undo_phase.h"
#include "platform/arguments.h"
#include "platform/standard_descriptors.h"
#include "core/file_system.h"
#include "core/week_files.h"

namespace {

// The program, given the arguments after its name.
int Run(const std::vector<std::string>& arguments) {
  // First of all, so that no file the program opens takes the number of a
  // closed standard stream.
  const zentharo::StandardStreams standard_streams;

  // Every value is checked, and the folder of -C entered, before anything
  // is read or written.
  const zentharo::CommandLine command_line = zentharo::ParseCommandLine(arguments);
  if (const std::optional<zentharo::RunOutcome> end =
          zentharo::EnterTheFolder(command_line, std::cerr)) {
    return zentharo::ExitStatus(*end);
  }

  zentharo::FileSystem& file_system = zentharo::RealFileSystem();
  // The refusal goes to whichever stream is not a week file, if either is not.
  const zentharo::StreamsInWeekFiles into = zentharo::FindStreamsInWeekFiles(
      file_system, zentharo::platform::DescriptorFile(zentharo::platform::kStandardOutput),
      zentharo::platform::DescriptorFile(zentharo::platform::kStandardError));
  if (into.output_week != 0 || into.error_week != 0) {
    if (into.error_week == 0) {
      std::cerr << "zentharo: standard output is " << zentharo::WeekFileName(into.output_week)
                << "; nothing was written.\n";
    } else if (into.output_week == 0) {
      std::cout << "zentharo: standard error is " << zentharo::WeekFileName(into.error_week)
                << "; nothing was written.\n";
      std::cout.flush();
    }
    return zentharo::ExitStatus({zentharo::Ending::kStreamIsWeekFile});
  }

  if (const std::optional<zentharo::RunOutcome> end =
          zentharo::AnswerCommandLine(command_line, std::cout, std::cerr)) {
    return zentharo::ExitStatus(zentharo::ReportOutputFault(std::cout, std::cerr, *end));
  }

  zentharo::Console console(
      std::cin, std::cout, zentharo::TerminalClears(zentharo::platform::kStandardOutput), {},
      [] { return zentharo::platform::TerminalColumns(zentharo::platform::kStandardOutput); });
  console.GiveReplies(command_line.zone ? std::string(1, command_line.zone->letter) : "",
                      command_line.yes);
  zentharo::RunOutcome outcome;
  if (command_line.action == zentharo::CommandLine::Action::kStatus) {
    outcome = zentharo::RunStatus(console, std::cerr, file_system);
  } else if (command_line.action == zentharo::CommandLine::Action::kUndo) {
    outcome = zentharo::RunUndo(console, std::cerr, file_system, zentharo::ProcessInterrupts());
  } else {
    outcome = zentharo::RunConversion(console, std::cerr, file_system,
                                      zentharo::ProcessInterrupts(),
                                      [] { return static_cast<std::int64_t>(std::time(nullptr)); });
  }
  return zentharo::ExitStatus(zentharo::ReportStreamFaults(console, std::cerr, outcome));
}

}  // namespace

#if defined(_WIN32)
// Windows gives the arguments in UTF-16 here, whatever the code page of the
// console; main would get them in the ANSI code page, with '?' for every
// letter it lacks.
int wmain(int argc, wchar_t** argv) { return Run(zentharo::platform::Utf8Arguments(argc, argv)); }
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif

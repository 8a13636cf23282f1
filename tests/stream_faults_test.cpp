// The end of a run whose standard input or output failed.
#include "dialogue/stream_faults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <sstream>

#include "dialogue/command_line.h"
#include "failing_streams.h"

namespace zentharo {
namespace {

using testing::FailingOutput;
using testing::ScriptedInput;

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// One prompt is asked through an input and an output that may fail, a
// line is shown after it, the run ends as `outcome` says, and its end is
// reported.
TEST(ReportStreamFaults, SaysWhatFailedAndEndsTheRunForIt) {
  const std::string input_error = "zentharo: standard input: Input/output error\n";
  const std::string full = "zentharo: write error: No space left on device\n";
  const struct {
    const char* what;
    Error read_error;          // the read at the prompt fails with it; 0: reads "y"
    std::size_t output_limit;  // bytes the output takes before it fails with ENOSPC
    RunOutcome outcome;
    Ending ending;
    std::string errors;
  } cases[] = {
      {"nothing failed", 0, kNoLimit, {Ending::kCompleted}, Ending::kCompleted, ""},
      {"nothing failed, file fault", 0, kNoLimit, {Ending::kFileFault}, Ending::kFileFault, ""},
      {"read failed, declined",
       EIO,
       kNoLimit,
       {Ending::kDeclined},
       Ending::kInputFailed,
       input_error},
      {"read failed, invalid zone",
       EIO,
       kNoLimit,
       {Ending::kInvalidZone},
       Ending::kInputFailed,
       input_error},
      {"prompt unseen, declined", EIO, 0, {Ending::kDeclined}, Ending::kOutputFailed, full},
      {"prompt unseen, invalid zone", 0, 1, {Ending::kInvalidZone}, Ending::kOutputFailed, full},
      {"output lost, completed", 0, 3, {Ending::kCompleted}, Ending::kOutputFailed, full},
      {"output lost, file fault", 0, 3, {Ending::kFileFault}, Ending::kFileFault, full},
      {"output lost, missing file",
       0,
       3,
       {Ending::kMissingWeekFile},
       Ending::kMissingWeekFile,
       full},
      {"read failed, then its line end lost",
       EIO,
       3,
       {Ending::kDeclined},
       Ending::kInputFailed,
       input_error + full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedInput input(c.read_error != 0 ? std::deque<ScriptedInput::Step>{{"", c.read_error}}
                                          : std::deque<ScriptedInput::Step>{{"y\n"}});
    FailingOutput output(c.output_limit, ENOSPC);
    std::istream in(&input);
    std::ostream out(&output);
    Console console(in, out, false);
    console.AskLine("Q: ");
    console.ShowLine("Week # 1  changed");
    std::ostringstream errors;
    const RunOutcome outcome = ReportStreamFaults(console, errors, c.outcome);
    EXPECT_EQ(outcome.ending, c.ending);
    EXPECT_EQ(errors.str(), c.errors);
  }
}

TEST(ReportStreamFaults, AnInterruptKeepsItsSignal) {
  std::istringstream in("y\n");
  FailingOutput output(0, EPIPE);
  std::ostream out(&output);
  Console console(in, out, false);
  console.AskLine("Q: ");
  std::ostringstream errors;
  const RunOutcome outcome = ReportStreamFaults(console, errors, {Ending::kInterrupted, 2});
  EXPECT_EQ(ExitStatus(outcome), 130);
  EXPECT_EQ(errors.str(), "zentharo: write error: Broken pipe\n");
}

// What is still held is written out first, so that its failure counts.
TEST(ReportStreamFaults, WritesOutWhatIsHeldBeforeJudging) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DescriptorOutput buffer(fd);
  std::istringstream in;
  std::ostream out(&buffer);
  Console console(in, out, false);
  console.ShowLine("Time changes completed.");
  EXPECT_EQ(console.OutputFault(), 0) << "the line is still held";
  std::ostringstream errors;
  EXPECT_EQ(ReportStreamFaults(console, errors, {Ending::kCompleted}).ending,
            Ending::kOutputFailed);
  EXPECT_EQ(errors.str(), "zentharo: write error: No space left on device\n");
  ::close(fd);
}

// --help and --version are written without a console. A usage error writes
// nothing to standard output, so a closed one is no failure for it.
TEST(ReportOutputFault, ReportsAFailedWriteOfTheTextOnly) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const struct {
    const char* what;
    Error given_fault;  // as for a standard output closed at start
    const char* text;
    RunOutcome outcome;
    Ending ending;
    std::string errors;
  } cases[] = {
      {"--help to /dev/full",
       0,
       kUsageText,
       {Ending::kCompleted},
       Ending::kOutputFailed,
       "zentharo: write error: No space left on device\n"},
      {"--version to a closed output",
       EBADF,
       "zentharo 1\n",
       {Ending::kCompleted},
       Ending::kOutputFailed,
       "zentharo: write error: Bad file descriptor\n"},
      {"usage error, closed output", EBADF, "", {Ending::kUsageError}, Ending::kUsageError, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DescriptorOutput buffer(fd, c.given_fault);
    std::ostream out(&buffer);
    out << c.text;
    std::ostringstream errors;
    EXPECT_EQ(ReportOutputFault(out, errors, c.outcome).ending, c.ending);
    EXPECT_EQ(errors.str(), c.errors);
  }
  ::close(fd);

  std::ostringstream out;
  out << kUsageText;
  std::ostringstream errors;
  EXPECT_EQ(ReportOutputFault(out, errors, {Ending::kCompleted}).ending, Ending::kCompleted);
  EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace zentharo

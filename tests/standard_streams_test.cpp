// The stream buffers over real descriptors, and the program's start with
// closed standard descriptors.
#include "dialogue/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/line_breaking.h"
#include "failing_streams.h"

namespace zentharo {
namespace {

// Reads what is left in a pipe whose writing end is closed.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(DescriptorOutput, WritesEverythingOnceFlushed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "line " + std::to_string(i) + "\n";  // several buffers
  {
    DescriptorOutput buffer(fds[1]);
    std::ostream out(&buffer);
    out << text << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.fault(), 0);
  }
  ::close(fds[1]);
  EXPECT_EQ(Drain(fds[0]), text);
  ::close(fds[0]);
}

// Ignores SIGPIPE for its lifetime, so that a write to a pipe without a
// reader fails with EPIPE instead of ending the tests.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() {
    ::sigaction(SIGPIPE, nullptr, &former_);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &former_, nullptr); }

 private:
  struct sigaction former_ = {};
};

// The first failure is kept and the stream goes bad; later text is dropped.
TEST(DescriptorOutput, KeepsTheReasonOfTheFirstFailedWrite) {
  const IgnoredSigpipe ignored;
  const struct {
    const char* what;
    std::function<int()> open;
    Error error;
  } cases[] = {
      {"/dev/full", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
      {"a pipe whose reader is gone",
       [] {
         int fds[2];
         if (::pipe(fds) != 0) return -1;
         ::close(fds[0]);
         return fds[1];
       },
       EPIPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = c.open();
    ASSERT_GE(fd, 0);
    DescriptorOutput buffer(fd);
    std::ostream out(&buffer);
    out << "OK to proceed? ";
    EXPECT_TRUE(out.good()) << "nothing was written out yet";
    out.flush();
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.fault(), c.error);
    out.clear();
    out << std::string(10000, 'x') << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.fault(), c.error);
    ::close(fd);
  }
}

// A standard output that was closed at start: nothing reaches the
// descriptor, the first byte written fails, and flushing nothing does not.
TEST(DescriptorOutput, AGivenFaultFailsTheFirstByteAndWritesNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    DescriptorOutput buffer(fds[1], EBADF);
    std::ostream out(&buffer);
    out.flush();
    EXPECT_TRUE(out.good()) << "flushing nothing is no failure";
    out << "Usage" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.fault(), EBADF);
    EXPECT_EQ(StreamFault(out), EBADF);
  }
  ::close(fds[1]);
  EXPECT_EQ(Drain(fds[0]), "");
  ::close(fds[0]);
}

TEST(DescriptorInput, ReadsTheDescriptorToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "y\nw\ny\n", 6), 6);
  ::close(fds[1]);
  DescriptorInput buffer(fds[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(&buffer), {}), "y\nw\ny\n");
  EXPECT_EQ(buffer.fault(), 0);
  ::close(fds[0]);
}

TEST(DescriptorInput, AFailedReadEndsTheInputAndKeepsItsReason) {
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  DescriptorInput buffer(directory);
  EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
  EXPECT_EQ(buffer.fault(), EISDIR);
  EXPECT_EQ(KeptFault(&buffer), EISDIR);
  ::close(directory);
}

TEST(DescriptorInput, AGivenFaultReadsNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "y\n", 2), 2);
  ::close(fds[1]);
  DescriptorInput buffer(fds[0], EBADF);
  EXPECT_EQ(buffer.sbumpc(), std::char_traits<char>::eof());
  EXPECT_EQ(buffer.fault(), EBADF);
  EXPECT_EQ(Drain(fds[0]), "y\n") << "the descriptor was read";
  ::close(fds[0]);
}

// Runs `body` in a child process and gives its exit code, so that it can
// close the standard descriptors without harming the test runner.
int InChild(const std::function<int()>& body) {
  std::cout.flush();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsDevNull(int fd) {
  struct stat opened, null;
  return ::fstat(fd, &opened) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(opened.st_mode) &&
         opened.st_rdev == null.st_rdev;
}

// Each closed standard descriptor is opened on /dev/null and reported, so
// that the next file opened gets a number of its own. Through the
// program's streams a closed standard input or output fails with EBADF.
TEST(StandardStreams, ClosedDescriptorsAreOpenedOnDevNullAndFail) {
  const struct {
    bool input, output, errors;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
               {false, false, true},  {true, false, true},  {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("closed:") + (c.input ? " 0" : "") + (c.output ? " 1" : "") +
                 (c.errors ? " 2" : ""));
    const bool closed[3] = {c.input, c.output, c.errors};
    const auto close_them = [&] {
      for (int fd = 0; fd < 3; ++fd) {
        if (closed[fd]) ::close(fd);
      }
    };
    // Only /dev/null is opened, and only on the closed numbers.
    const auto opened_right = [&] {
      for (int fd = 0; fd < 3; ++fd) {
        if (closed[fd] && !IsDevNull(fd)) return false;
      }
      const int next = ::open("/dev/null", O_RDONLY);
      ::close(next);
      return next > 2;
    };

    EXPECT_EQ(
        InChild([&] {
          close_them();
          const ClosedStandardDescriptors found = OpenClosedStandardDescriptors();
          if (found.input != c.input || found.output != c.output || found.errors != c.errors) {
            return 1;
          }
          return opened_right() ? 0 : 2;
        }),
        0);

    EXPECT_EQ(InChild([&] {
                close_them();
                const StandardStreams streams;
                if (!opened_right()) return 2;
                if (c.output) {
                  std::cout << "banner" << std::flush;
                  if (StreamFault(std::cout) != EBADF) return 3;
                }
                if (c.input) {
                  if (std::cin.rdbuf()->sbumpc() != std::char_traits<char>::eof()) return 4;
                  if (KeptFault(std::cin.rdbuf()) != EBADF) return 5;
                }
                return 0;
              }),
              0);
  }
}

// The error stream's wrapper passes on whole lines, each broken as the
// console breaks its lines, however the writer cuts them into pieces.
TEST(LineBreakingOutput, PassesOnWholeLinesBrokenAt79Columns) {
  const std::string long_line =
      "zentharo: interrupted; PWEEK-01 to PWEEK-05 are converted; PWEEK-06 to PWEEK-17 are "
      "unchanged.";
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string passed;  // what the target holds once the wrapper finishes
  } cases[] = {
      {"a short line", {"zentharo: ", "takes no arguments", "\n"}, "zentharo: takes no arguments\n"},
      {"a long line in pieces",
       {"zentharo: interrupted; ", "PWEEK-01 to PWEEK-05 are converted; ",
        "PWEEK-06 to PWEEK-17 are unchanged.\n"},
       BreakIntoLines(long_line) + "\n"},
      {"two lines in one piece", {long_line + "\nnext\n"}, BreakIntoLines(long_line) + "\nnext\n"},
      {"a last line without its end", {"one\n", long_line}, "one\n" + BreakIntoLines(long_line)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::stringbuf target;
    {
      LineBreakingOutput wrapper(&target);
      std::ostream errors(&wrapper);
      errors << std::unitbuf;
      for (const std::string& piece : c.pieces) errors << piece;
      EXPECT_TRUE(errors.good());
    }
    EXPECT_EQ(target.str(), c.passed);
    std::istringstream lines(target.str());
    for (std::string line; std::getline(lines, line);) EXPECT_LE(Columns(line), kLineColumns) << line;
  }
}

TEST(LineBreakingOutput, KeepsTheTargetsFailure) {
  testing::FailingOutput target(4, EPIPE);
  LineBreakingOutput wrapper(&target);
  std::ostream errors(&wrapper);
  errors << "first line\n";
  EXPECT_TRUE(errors.fail());
  EXPECT_EQ(StreamFault(errors), EPIPE);
  errors.clear();
  errors << "later\n";
  EXPECT_TRUE(errors.fail());
  EXPECT_EQ(target.taken(), "firs");
}

}  // namespace
}  // namespace zentharo

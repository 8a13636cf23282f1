// Runs the built program as a shell would: with fork and exec, through
// pipes, or at a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#if defined(__APPLE__) && __has_include(<util.h>)
#include <util.h>  // forkpty
#elif defined(__APPLE__)
// A system root without util.h (Zig's): forkpty as libSystem has it.
#include <sys/ioctl.h>
#include <termios.h>
// Starts the program under test in a forked child and hands back what it printed and how it ended.
// One path joins the child's standard streams to pipes, or to files named in the setup, and a
// single poll loop feeds the input and gathers both outputs. The other runs the child at a
// pseudo-terminal, where output and errors arrive as one stream and the reply is typed once the
// prompt has shown. Both call waitpid only after reading has stopped, since a child blocked on a
// full pipe would never exit.
extern "C" int forkpty(int* master, char* name, struct termios* mode, struct winsize* size);
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <pty.h>
#endif
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace zentharo::testing {

namespace {

// The environment of a program run under `wrapper`: LeakSanitizer cannot
// work under a tracer, so a sanitizer build leaves leaks unchecked there.
void PrepareEnvironment(const ProgramSetup& setup) {
  if (setup.wrapper.empty()) return;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    // Options already set are kept and the new one goes last, where it overrides an earlier
    // detect_leaks: "verbosity=1" becomes "verbosity=1:detect_leaks=0".
    const std::string text = options != nullptr && *options != '\0' ? options : "";
    ::setenv(name, (text.empty() ? "" : text + ":").append("detect_leaks=0").c_str(), 1);
  }
}

}  // namespace

ProgramRun RunProgramWith(const std::string& dir, const ProgramSetup& setup,
                          const std::function<void(const std::string&, int)>& watch) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text = setup.wrapper;
  argv_text.push_back(setup.program.empty() ? ProgramPath() : setup.program);
  argv_text.insert(argv_text.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_text, so that vector must not change between here
  // and the exec.
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves with _exit, so it never runs the test process's exit handlers or flushes
    // its copied buffers. Status 126 means the setup failed, 127 that the exec did.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (setup.ignored_signal != 0) ::signal(setup.ignored_signal, SIG_IGN);
    const int in_fd =
        setup.input_path.empty() ? in_pipe[0] : ::open(setup.input_path.c_str(), O_RDONLY);
    const int out_fd =
        setup.output_path.empty() ? out_pipe[1] : ::open(setup.output_path.c_str(), O_WRONLY);
    if (in_fd < 0 || out_fd < 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_pipe[1], 2);
    // The child must drop its own copy of in_pipe[1] too: while any write end is open, reading
    // standard input never reaches its end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      ::close(fd);
    }
    if (in_fd > 2) ::close(in_fd);
    if (out_fd > 2) ::close(out_fd);
    // Closed only after the dup2 calls, which would otherwise fill descriptor 0 again.
    if (setup.input_closed) ::close(0);
    if (setup.output_closed) ::close(1);
    ::signal(SIGPIPE, SIG_DFL);
    PrepareEnvironment(setup);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // Feed the input and drain both outputs together, so that no pipe fills up.
  ::signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  std::string input = setup.input_path.empty() ? setup.input : "";
  std::size_t written = 0;
  bool more_input = !setup.hang_up_after.empty();  // late input still to come
  int in_fd = in_pipe[1];
  int out_fd = out_pipe[0];
  bool err_open = true;
  while (out_fd >= 0 || err_open) {
    if (in_fd >= 0 && written == input.size() && !more_input) {
      ::close(in_fd);
      in_fd = -1;
    }
    // While late input is awaited nothing is left to write, so the pipe stays open but is not
    // polled; poll skips an entry whose descriptor is -1.
    const bool feeding = in_fd >= 0 && written < input.size();
    pollfd fds[3] = {{out_fd, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0},
                     {feeding ? in_fd : -1, POLLOUT, 0}};
    ::poll(fds, 3, -1);
    char buffer[65536];
    // Any event counts, not just POLLIN: a hang-up without data must lead to the read that returns
    // 0 and ends this stream.
    if (fds[0].revents != 0) {
      const ssize_t n = ::read(out_fd, buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
      if (n > 0 && watch) watch(run.out, pid);
      // Searches all output so far, so a marker split between two reads is still found.
      const bool hang_up = more_input && run.out.find(setup.hang_up_after) != std::string::npos;
      if (n <= 0 || hang_up) {
        ::close(out_fd);
        out_fd = -1;
      }
      if (hang_up) {
        // Joined on only after the output pipe is closed, so whatever the program writes in answer
        // meets a broken pipe.
        input += setup.late_input;
        more_input = false;
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
      if (n > 0) run.err.append(buffer, static_cast<std::size_t>(n));
      err_open = n > 0;
    }
    if (feeding && fds[2].revents != 0) {
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Still open if the outputs ended before all input was written or before the marker appeared.
  if (in_fd >= 0) ::close(in_fd);
  ::close(err_pipe[0]);

  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}



std::string RunAtTerminal(const std::string& dir, const char* term, const std::string& prompt,
                          const std::string& keys, int* exit_status) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  // The failure is returned as screen text, and *exit_status keeps the caller's value.
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (term != nullptr) {
      ::setenv("TERM", term, 1);
    } else {
      ::unsetenv("TERM");
    }
    ::execl(ProgramPath(), ProgramPath(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  std::string screen;
  bool typed = false;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has ended
    screen.append(buffer, static_cast<std::size_t>(n));
    // The prompt must reach the screen before the program waits for the reply.
    if (!typed && screen.find(prompt) != std::string::npos) {
      // The prompt stays in the gathered text, so without this flag each later read would type the
      // keys again.
      typed = true;
      if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return screen;
}

}  // namespace zentharo::testing

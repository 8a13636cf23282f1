#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "weekfiles/schedule_record.h"
#include "weekfiles/week_files.h"

namespace zentharo::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zentharo-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Record(const std::string& time, int seed) {
  std::string record(RECORD_LENGTH, ' ');
  for (std::size_t i = 0; i < RECORD_LENGTH; ++i) {
    record[i] = static_cast<char>('A' + (i * 7 + static_cast<std::size_t>(seed) * 13) % 26);
  }
  record.replace(TIME_FIELD_OFFSET, TIME_FIELD_LENGTH, time);
  return record;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> WriteWeekSet(const TempDir& dir) {
  std::vector<std::string> contents;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::string bytes = Record("1930", week) + Record("0815", week + 1) + "\x1a";
    WriteBytes(dir / WeekFileName(week), bytes);
    contents.push_back(bytes);
  }
  return contents;
}

namespace {

ProgramRun Run(const std::string& dir, const std::vector<std::string>& arguments,
               const std::string& input, const char* input_path,
               const std::function<void(const std::string&, int)>& watch,
               int ignored_signal = 0) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argv_text = {ProgramPath()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
    const int in_fd = input_path ? ::open(input_path, O_RDONLY) : in_pipe[0];
    if (in_fd < 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      ::close(fd);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // Feed the input and drain both outputs together, so that no pipe fills up.
  ::signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (input_path != nullptr || input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    ::poll(fds, in_fd >= 0 ? 3 : 2, -1);
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      bool& open = i == 0 ? out_open : err_open;
      if (!open || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        if (i == 0 && watch) watch(run.out, pid);
      }
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) ::close(in_fd);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);

  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace

ProgramRun RunProgram(const std::string& dir, const std::vector<std::string>& arguments,
                      const std::string& input) {
  return Run(dir, arguments, input, nullptr, nullptr);
}

ProgramRun RunProgramWatching(const std::string& dir, const std::string& input,
                              const std::function<void(const std::string&, int)>& watch,
                              const std::vector<std::string>& arguments, int ignored_signal) {
  return Run(dir, arguments, input, nullptr, watch, ignored_signal);
}

ProgramRun RunProgramWithInputFile(const std::string& dir, const std::string& input_path) {
  return Run(dir, {}, "", input_path.c_str(), nullptr);
}

const char* ProgramPath() { return ZENTHARO_PROGRAM; }

}  // namespace zentharo::testing

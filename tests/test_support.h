// Helpers shared by the tests: scratch folders, week records, and running
// the built program as a user would.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zentharo::testing {

// A fresh folder that is removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A 70-byte record whose time field is `time` (four characters) and whose
// other bytes are a fixed pattern that depends on `seed`: only on whether
// it is odd or even, so that seeds two apart give the same bytes. Tests
// that need records apart from their like write a title of their own.
std::string Record(const std::string& time, int seed = 0);

std::string ReadBytes(const std::string& path);

// How many entries the folder `dir` holds besides the lock file that any
// run of the program leaves, `.zentharo-lock`, which must be empty.
long EntriesBesideTheLock(const std::string& dir);
void WriteBytes(const std::string& path, const std::string& bytes);

// Writes PWEEK-01 to PWEEK-17 into `dir`, each with a few records, and
// gives their contents in week order.
std::vector<std::string> WriteWeekSet(const TempDir& dir);

struct ProgramRun {
  int exit_status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// How the program is started, beyond its folder. By default its standard
// input, output and error are pipes, as in a shell pipeline, and SIGPIPE
// ends it as it would there.
struct ProgramSetup {
  std::string program;  // when set: this program runs instead of zentharo
  std::vector<std::string> arguments;
  std::string input;           // fed to standard input, which is then closed
  std::string input_path;      // when set: standard input is this file instead
  std::string output_path;     // when set: standard output is this file, opened for writing
  bool input_closed = false;   // the program starts with descriptor 0 closed (<&-)
  bool output_closed = false;  // the program starts with descriptor 1 closed (>&-)
  // When set: once standard output has shown this text, its reader closes
  // it, and only then is `late_input` fed to standard input.
  std::string hang_up_after;
  std::string late_input;
  // When set: the command that runs the program, such as strace and its
  // options; the program and its arguments follow it.
  std::vector<std::string> wrapper;
  // When not 0: the program starts with this signal ignored, as nohup starts it.
  int ignored_signal = 0;
};

// Runs the program in `dir` as `setup` says, calling `watch`, when given,
// with all output so far and the program's process id each time more
// arrives on standard output. Each system has its own.
ProgramRun RunProgramWith(const std::string& dir, const ProgramSetup& setup,
                          const std::function<void(const std::string&, int)>& watch);

// Runs the built program in `dir` with `arguments`, `input` on its
// standard input (then closed), and gives what it wrote and how it ended.
ProgramRun RunProgram(const std::string& dir, const std::vector<std::string>& arguments,
                      const std::string& input);
// The same, calling `watch` with all output so far and the program's
// process id each time more arrives on standard output. The program
// starts with `ignored_signal`, if not 0, ignored, as nohup starts it.
// Returns as soon as the first record of the file at `path` is no longer
// `first_record`, as a run writes it; gives up after ten seconds.
void WaitUntilWritten(const std::string& path, const std::string& first_record);
#if !defined(_WIN32)
// Sends `signal_number` to process `pid` as soon as the first record of
// the file at `path` is no longer `first_record`, as a user who sees the
// run writing would; gives up after ten seconds. For the watch of
// RunProgramWatching.
void SignalOnceWritten(const std::string& path, const std::string& first_record, int pid,
                       int signal_number);
#endif
// The day before the date `yyyymmdd`, eight digits, in the same form.
std::string DayBefore(const std::string& yyyymmdd);

// The first record of the file at `path`.
std::string FirstRecord(const std::string& path);

ProgramRun RunProgramWatching(const std::string& dir, const std::string& input,
                              const std::function<void(const std::string&, int)>& watch,
                              const std::vector<std::string>& arguments = {},
                              int ignored_signal = 0);
// The same with standard input read from the file at `input_path`.
ProgramRun RunProgramWithInputFile(const std::string& dir, const std::string& input_path);
// The same, started as `setup` says.
ProgramRun RunProgram(const std::string& dir, const ProgramSetup& setup);

// Writes the week files into `dir` with tools/make_week_files: its small
// sample set, or `records` records in every file. Fails the test when the
// sample maker does.
void MakeWeekFiles(const TempDir& dir, long records = 0);

// Runs the program at a pseudo-terminal in `dir` with TERM set to `term`
// (unset for null). Once the screen shows `prompt`, `keys` are typed, as a
// person types them ("y\r", or "\x04" for Ctrl-D). Gives everything the
// terminal showed, and sets *exit_status to the exit code (-1 for a signal).
std::string RunAtTerminal(const std::string& dir, const char* term, const std::string& prompt,
                          const std::string& keys, int* exit_status);

// Makes `zone` (a TZ value such as "UTC") the local time of the process.
void UseTimeZone(const char* zone);

// The path of the built program.
const char* ProgramPath();

}  // namespace zentharo::testing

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
// other bytes are a fixed pattern that depends on `seed`.
std::string Record(const std::string& time, int seed = 0);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// Writes PWEEK-01 to PWEEK-17 into `dir`, each with a few records, and
// gives their contents in week order.
std::vector<std::string> WriteWeekSet(const TempDir& dir);

struct ProgramRun {
  int exit_status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Runs the built program in `dir` with `arguments`, `input` on its
// standard input (then closed), and gives what it wrote and how it ended.
ProgramRun RunProgram(const std::string& dir, const std::vector<std::string>& arguments,
                      const std::string& input);
// The same, calling `watch` with all output so far and the program's
// process id each time more arrives on standard output. The program
// starts with `ignored_signal`, if not 0, ignored, as nohup starts it.
ProgramRun RunProgramWatching(const std::string& dir, const std::string& input,
                              const std::function<void(const std::string&, int)>& watch,
                              const std::vector<std::string>& arguments = {},
                              int ignored_signal = 0);
// The same with standard input read from the file at `input_path`.
ProgramRun RunProgramWithInputFile(const std::string& dir, const std::string& input_path);

// The path of the built program.
const char* ProgramPath();

}  // namespace zentharo::testing

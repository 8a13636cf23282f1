/*
 * Makes the scratch folders, week files and dates that the tests need, and starts the program on
 * them. Each way of running it here fills a ProgramSetup and ends in RunProgramWith, so a new
 * start option needs only a new field and no new runner. File helpers throw on failure, while
 * checks on results go through the test framework. Only UseTimeZone changes state that outlives a
 * call.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "core/schedule_record.h"
#include "core/week_files.h"

namespace zentharo::testing {

TempDir::TempDir() {
#if defined(_WIN32)
  // A name of random letters that no folder has yet.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = "zentharo-test-";
    for (int i = 0; i < 8; ++i) name += static_cast<char>('a' + random() % 26);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    // create_directory gives false for a name already taken, so a folder that exists is never
    // adopted, and later removed, as this object's own.
    if (std::filesystem::create_directory(path, error)) path_ = path.generic_string();
  }
  if (path_.empty()) throw std::runtime_error("cannot make a scratch folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "zentharo-test-XXXXXX").string();
  // mkdtemp writes the chosen letters over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string Record(const std::string& time, int seed) {
  std::string record(RECORD_LENGTH, ' ');
  for (std::size_t i = 0; i < RECORD_LENGTH; ++i) {
    // Steps of 7 pass through all 26 letters before repeating: seed 0 starts A, H, O, V, C and
    // seed 1 starts at N.
    record[i] = static_cast<char>('A' + (i * 7 + static_cast<std::size_t>(seed) * 13) % 26);
  }
  // A `time` of another length would shift the bytes after it and change the record's length.
  record.replace(TIME_FIELD_OFFSET, TIME_FIELD_LENGTH, time);
  return record;
}

long EntriesBesideTheLock(const std::string& dir) {
  long entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename() != ".zentharo-lock") {
      ++entries;
    } else {
      // The size is asked only of a regular file, and a failed expectation still lets the count
      // finish.
      EXPECT_TRUE(entry.is_regular_file() && entry.file_size() == 0) << "the lock file holds bytes";
    }
  }
  return entries;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file sets the fail bit of `bytes` here, yet str() still gives the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing brings a failed buffered write to light here; the stream's destructor would swallow
  // it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> WriteWeekSet(const TempDir& dir) {
  std::vector<std::string> contents;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // The neighbouring seeds make the two records differ beyond their times. Weeks two apart, such
    // as 1 and 3, hold the same bytes.
    const std::string bytes = Record("1930", week) + Record("0815", week + 1) + "\x1a";
    WriteBytes(dir / WeekFileName(week), bytes);
    contents.push_back(bytes);
  }
  return contents;
}

void UseTimeZone(const char* zone) {
#if defined(_WIN32)
  ::_putenv_s("TZ", zone);
  ::_tzset();
#else
  ::setenv("TZ", zone, 1);
  ::tzset();
#endif
}

ProgramRun RunProgram(const std::string& dir, const std::vector<std::string>& arguments,
                      const std::string& input) {
  ProgramSetup setup;
  setup.arguments = arguments;
  setup.input = input;
  return RunProgramWith(dir, setup, nullptr);
}

std::string FirstRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string record(RECORD_LENGTH, '\0');
  in.read(record.data(), static_cast<std::streamsize>(record.size()));
  // A short file gives just the bytes it has, and one that cannot be opened gives an empty string.
  record.resize(static_cast<std::size_t>(in.gcount()));
  return record;
}

void WaitUntilWritten(const std::string& path, const std::string& first_record) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A file that is missing or cut short also differs from `first_record` and ends the wait at
  // once.
  while (FirstRecord(path) == first_record && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

#if !defined(_WIN32)
void SignalOnceWritten(const std::string& path, const std::string& first_record, int pid,
                       int signal_number) {
  // The wait reports no result, so the signal is sent after a timeout too.
  WaitUntilWritten(path, first_record);
  ::kill(pid, signal_number);
}
#endif

ProgramRun RunProgramWatching(const std::string& dir, const std::string& input,
                              const std::function<void(const std::string&, int)>& watch,
                              const std::vector<std::string>& arguments, int ignored_signal) {
  ProgramSetup setup;
  setup.input = input;
  setup.arguments = arguments;
  setup.ignored_signal = ignored_signal;
  return RunProgramWith(dir, setup, watch);
}

ProgramRun RunProgramWithInputFile(const std::string& dir, const std::string& input_path) {
  ProgramSetup setup;
  setup.input_path = input_path;
  return RunProgramWith(dir, setup, nullptr);
}

ProgramRun RunProgram(const std::string& dir, const ProgramSetup& setup) {
  return RunProgramWith(dir, setup, nullptr);
}

const char* ProgramPath() { return ZENTHARO_PROGRAM; }

void MakeWeekFiles(const TempDir& dir, long records) {
  ProgramSetup maker;
  maker.program = ZENTHARO_MAKE_WEEK_FILES;
  maker.arguments = {dir.path()};
  if (records != 0) maker.arguments.push_back(std::to_string(records));
  const ProgramRun made = RunProgram(dir.path(), maker);
  // ASSERT_EQ leaves only this helper; the calling test continues unless it checks for a fatal
  // failure.
  ASSERT_EQ(made.exit_status, 0) << made.err;
}

std::string DayBefore(const std::string& yyyymmdd) {
  using namespace std::chrono;
  const int value = std::stoi(yyyymmdd);
  const year_month_day on{year{value / 10000}, month(static_cast<unsigned>(value / 100 % 100)),
                          day(static_cast<unsigned>(value % 100))};
  // Counting in days carries over months and years: 20270301 splits into 2027, 3 and 1 and gives
  // 20270228, and 20270101 gives 20261231.
  const year_month_day before{sys_days{on} - days{1}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  return std::string(text, 8);
}

}  // namespace zentharo::testing

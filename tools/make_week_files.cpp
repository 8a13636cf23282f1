// Writes a synthetic set of week files PWEEK-01 to PWEEK-17 into a folder,
// for trying the program out, for tests and for benchmarks.
//
//   make_week_files FOLDER               the small sample set
//   make_week_files FOLDER RECORDS       RECORDS records in every file
//   make_week_files --week N FOLDER ...  the same, as the Nth week's delivery
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standard_descriptors.h"
#include "sample_weeks.h"
#include "core/week_files.h"

namespace {

constexpr char kShortUsage[] = "usage: make_week_files [--week N] FOLDER [RECORDS]\n";
constexpr char kUsage[] =
    "usage: make_week_files [--week N] FOLDER [RECORDS]\n"
    "Writes the week files PWEEK-01 to PWEEK-17 into FOLDER, which must exist;\n"
    "files of those names already there are replaced.\n"
    "Without RECORDS, the small sample set: 40 to 99 records a week, an\n"
    "unscheduled time (TBA) now and then, and stray bytes after the last\n"
    "record of some weeks. With RECORDS, that many records in every file and\n"
    "nothing after them. The same arguments always give the same bytes.\n"
    "\n"
    "  --week N  the Nth week's delivery of the same schedule: every date N-1\n"
    "            weeks later than in the first (1, the default), every other\n"
    "            byte the same; --week 2 is next week's files\n"
    "  --help    show this text and exit\n";

// The number `text` spells in decimal digits alone, if it is 1 or more and
// fits in a long; 0 otherwise.
long PositiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return 0;
  long count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    count = count * 10 + (c - '0');
  }
  return count;
}

// What the command line asks for: the folder, the records of every week (0
// for the small sample set) and how many weeks later the delivery is.
struct Request {
  std::string folder;
  long fixed_records = 0;
  int weeks_later = 0;
};

// The delivery that --week's argument names, 1 to 1000 (up to about 20
// years of weekly deliveries), or 0 after saying on standard error that
// it names none.
long DeliveryOf(const char* text) {
  const long delivery = text != nullptr ? PositiveNumber(text) : 0;
  if (delivery == 0 || delivery > 1000) {
    std::cerr << "make_week_files: --week takes a week number from 1 to 1000, not '"
              << (text != nullptr ? text : "") << "'\n"
              << kShortUsage;
    return 0;
  }
  return delivery;
}

// The folder and the records of the operands, into `request`; false after
// saying on standard error what is wrong with them.
bool ReadOperands(const std::vector<std::string_view>& operands, Request* request) {
  if (operands.empty() || operands.size() > 2) {
    std::cerr << kShortUsage;
    return false;
  }
  request->folder = std::string(operands[0]);
  request->fixed_records = operands.size() == 2 ? PositiveNumber(operands[1]) : 0;
  if (operands.size() == 2 && request->fixed_records == 0) {
    std::cerr << "make_week_files: RECORDS must be a whole number above 0, not '" << operands[1]
              << "'\n";
    return false;
  }
  return true;
}

// The request of the command line, or the exit status it ends with: 0
// after --help, 2 for a wrong command line (said on standard error); -1
// when there is work to do.
int ReadArguments(int argc, char** argv, Request* request) {
  std::vector<std::string_view> operands;
  bool options_done = false;
  long delivery = 1;  // which week's delivery: 1 is the first
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      std::cout << kUsage;
      return std::cout.flush() ? 0 : 1;
    } else if (!options_done && arg == "--week") {
      delivery = DeliveryOf(i + 1 < argc ? argv[i + 1] : nullptr);
      if (delivery == 0) return 2;
      ++i;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      std::cerr << "make_week_files: unknown option '" << arg << "'\n" << kShortUsage;
      return 2;
    } else {
      operands.push_back(arg);
    }
  }
  request->weeks_later = static_cast<int>(delivery - 1);
  return ReadOperands(operands, request) ? -1 : 2;
}

// Writes the 17 week files of the request; 1, with the file named, when
// one cannot be written.
int WriteWeeks(const Request& request) {
  namespace sample = zentharo::sample;
  for (int week = 1; week <= zentharo::WEEK_COUNT; ++week) {
    const std::string path = request.folder + "/" + zentharo::WeekFileName(week);
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
      if (request.fixed_records > 0) {
        out << sample::WeekRecords(week, request.fixed_records, request.weeks_later);
      } else {
        out << sample::WeekRecords(week, sample::SampleRecordCount(week), request.weeks_later)
            << sample::SampleTrailer(week);
      }
      out.close();
    }
    if (!out) {
      std::cerr << "make_week_files: cannot write " << path;
      if (errno != 0) std::cerr << ": " << std::strerror(errno);
      std::cerr << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The same bytes on every system: no line ends of Windows' own.
  zentharo::platform::UseBinaryMode(1);
  zentharo::platform::UseBinaryMode(2);
  Request request;
  const int status = ReadArguments(argc, argv, &request);
  return status >= 0 ? status : WriteWeeks(request);
}

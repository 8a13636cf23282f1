// Writes a synthetic set of week files PWEEK-01 to PWEEK-17 into a folder,
// for trying the program out and for benchmarks. The content is made up:
// one record per broadcast, with a date, an Eastern time, a station, a
// length in minutes, a title and a rating, each record ending in CR LF.
//
//   make_week_files FOLDER               a small sample set
//   make_week_files FOLDER RECORDS       RECORDS records in every file
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "weekfiles/schedule_record.h"
#include "weekfiles/week_files.h"

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Below(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_;
};

const char* const kStations[] = {"WZTH", "KQRN", "WBLV", "KMOX", "WTRA", "KVEL"};
const char* const kTitles[] = {
    "MORNING FARM REPORT",      "COUNTY LINE NEWS",         "THE LATE SHOW",
    "SATURDAY MATINEE",         "HIGH SCHOOL FOOTBALL",     "WEATHER WATCH",
    "OVERNIGHT MOVIE",          "GARDEN HOUR",              "EVENING NEWS",
    "KIDS CARTOON BLOCK",       "SUNDAY SERVICE",           "MARKET CLOSE",
    "COLLEGE BASKETBALL",       "MIDNIGHT JAZZ",            "CLASSIC WESTERN THEATER",
};
const char* const kRatings[] = {"G ", "PG", "NR", "TV"};

// A time of day weighted like a broadcast day: most in the daytime and
// evening, some after midnight and in the early morning.
int BroadcastHour(Random& random) {
  const std::uint32_t pick = random.Below(100);
  if (pick < 12) return static_cast<int>(random.Below(4));  // 00 to 03
  if (pick < 20) return 4 + static_cast<int>(random.Below(3));
  return 7 + static_cast<int>(random.Below(17));
}

std::string Record(int week, Random& random) {
  using namespace std::chrono;
  const sys_days first_day = year_month_day{year{2027}, January, day{4}};
  const year_month_day date{first_day + days{7 * (week - 1) + static_cast<int>(random.Below(7))}};

  char text[zentharo::RECORD_LENGTH + 1];
  const bool unscheduled = random.Below(400) == 0;
  char time_field[5];
  if (unscheduled) {
    std::memcpy(time_field, "TBA ", 5);
  } else {
    std::snprintf(time_field, sizeof time_field, "%02d%02d", BroadcastHour(random),
                  static_cast<int>(random.Below(4) * 15));
  }
  std::snprintf(text, sizeof text, "%04d%02u%02u%s%-6s%04u%-44.44s%s\r\n",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), time_field, kStations[random.Below(6)],
                30 * (1 + random.Below(6)), kTitles[random.Below(15)], kRatings[random.Below(4)]);
  return std::string(text, zentharo::RECORD_LENGTH);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: make_week_files FOLDER [RECORDS]\n";
    return 2;
  }
  const std::string folder = argv[1];
  const long fixed_records = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (argc == 3 && fixed_records <= 0) {
    std::cerr << "make_week_files: RECORDS must be a whole number above 0\n";
    return 2;
  }

  for (int week = 1; week <= zentharo::WEEK_COUNT; ++week) {
    Random random(static_cast<std::uint64_t>(week));
    const std::string path = folder + "/" + zentharo::WeekFileName(week);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const long records = fixed_records > 0 ? fixed_records : 40 + random.Below(60);
    for (long i = 0; i < records; ++i) out << Record(week, random);
    // Some files end with an end-of-file mark or a few stray bytes after
    // the last whole record; they are part of no record.
    if (fixed_records == 0 && week % 4 == 1) out << "\x1a";
    if (fixed_records == 0 && week % 4 == 3) out << "END\r\n";
    out.close();
    if (!out) {
      std::cerr << "make_week_files: cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}

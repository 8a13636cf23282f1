#include "sample_weeks.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/schedule_record.h"

namespace zentharo::sample {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Gives 0 to bound - 1 from the upper 31 bits of the state; bound must not be 0.
  std::uint32_t Below(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_;
};

// The bounds 6, 15 and 4 written out in Record are the lengths of these three tables and must
// change with them.
const char* const kStations[] = {"WZTH", "KQRN", "WBLV", "KMOX", "WTRA", "KVEL"};
const char* const kTitles[] = {
    "MORNING FARM REPORT",  "COUNTY LINE NEWS",   "THE LATE SHOW",           "SATURDAY MATINEE",
    "HIGH SCHOOL FOOTBALL", "WEATHER WATCH",      "OVERNIGHT MOVIE",         "GARDEN HOUR",
    "EVENING NEWS",         "KIDS CARTOON BLOCK", "SUNDAY SERVICE",          "MARKET CLOSE",
    "COLLEGE BASKETBALL",   "MIDNIGHT JAZZ",      "CLASSIC WESTERN THEATER",
};
const char* const kRatings[] = {"G ", "PG", "NR", "TV"};

// A time of day weighted like a broadcast day: most in the daytime and
// evening, some after midnight and in the early morning.
int BroadcastHour(Random& random) {
  // 12 in 100 fall in hours 0 to 3, 8 in hours 4 to 6, and 80 in hours 7 to 23.
  const std::uint32_t pick = random.Below(100);
  if (pick < 12) return static_cast<int>(random.Below(4));  // 00 to 03
  if (pick < 20) return 4 + static_cast<int>(random.Below(3));
  return 7 + static_cast<int>(random.Below(17));
}

std::string Record(int week, int weeks_later, Random& random) {
  using namespace std::chrono;
  const sys_days first_day = year_month_day{year{2027}, January, day{4}};
  const year_month_day date{first_day + days{7 * (week - 1 + weeks_later) +
                                             static_cast<int>(random.Below(7))}};

  char text[zentharo::RECORD_LENGTH + 1];
  const bool unscheduled = random.Below(400) == 0;
  char time_field[5];
  if (unscheduled) {
    std::memcpy(time_field, "TBA ", 5);
  } else {
    // The draws are made one by one, in the order the files have always
    // been made in, last field first: the order in which a compiler
    // evaluates the arguments of one call is its own.
    const int minute = static_cast<int>(random.Below(4) * 15);
    const int hour = BroadcastHour(random);
    std::snprintf(time_field, sizeof time_field, "%02d%02d", hour, minute);
  }
  const char* const rating = kRatings[random.Below(4)];
  const char* const title = kTitles[random.Below(15)];
  const unsigned minutes = 30 * (1 + random.Below(6));
  const char* const station = kStations[random.Below(6)];
  std::snprintf(text, sizeof text, "%04d%02u%02u%s%-6s%04u%-44.44s%s\r\n",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), time_field, station, minutes, title, rating);
  return std::string(text, zentharo::RECORD_LENGTH);
}

}  // namespace

std::string WeekRecords(int week, long records, int weeks_later) {
  Random random(static_cast<std::uint64_t>(week));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * RECORD_LENGTH);
  for (long i = 0; i < records; ++i) bytes += Record(week, weeks_later, random);
  return bytes;
}

// Week 1 gives 40 + 37 = 77 and week 2 gives 40 + 74 % 60 = 54; the result lies between 40 and 99.
long SampleRecordCount(int week) { return 40 + (week * 37) % 60; }

// Each trailer is shorter than a record, so it never adds to the number of whole records.
std::string SampleTrailer(int week) {
  if (week % 4 == 1) return "\x1a";  // an end-of-file mark
  if (week % 4 == 3) return "END\r\n";
  return "";
}

}  // namespace zentharo::sample

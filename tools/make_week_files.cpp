// Writes a synthetic set of week files PWEEK-01 to PWEEK-17 into a folder.
//
//   make_week_files FOLDER               the small sample set
//   make_week_files FOLDER RECORDS       RECORDS records in every file
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "sample_weeks.h"
#include "weekfiles/week_files.h"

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

  namespace sample = zentharo::sample;
  for (int week = 1; week <= zentharo::WEEK_COUNT; ++week) {
    const std::string path = folder + "/" + zentharo::WeekFileName(week);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (fixed_records > 0) {
      out << sample::WeekRecords(week, fixed_records);
    } else {
      out << sample::WeekRecords(week, sample::SampleRecordCount(week))
          << sample::SampleTrailer(week);
    }
    out.close();
    if (!out) {
      std::cerr << "make_week_files: cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}

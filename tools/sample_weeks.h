// Synthetic week files, made up for trying the program out, for tests and
// for benchmarks: one record per broadcast, with a date, an Eastern time,
// a station, a length in minutes, a title and a rating, each record ending
// in CR LF. The same week and count always give the same bytes.
#pragma once

#include <string>

namespace zentharo::sample {

// `records` records for week `week` (1 to 17), with no bytes after them.
// The dates (the first 8 characters, YYYYMMDD) of a set made
// `weeks_later` weeks later are that many weeks later, and every other
// byte is the same: the next week's delivery of the same schedule.
std::string WeekRecords(int week, long records, int weeks_later = 0);

// The number of records of week `week` in the small sample set, and the
// stray bytes that some of its files carry after their last whole record.
long SampleRecordCount(int week);
std::string SampleTrailer(int week);

}  // namespace zentharo::sample

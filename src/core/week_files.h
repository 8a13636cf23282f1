// The 17 week files and the test that one of them is present.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "core/file_system.h"

namespace zentharo {

// Week files are numbered 1 to WEEK_COUNT.
inline constexpr int WEEK_COUNT = 17;

// One T for each week, indexed by the week's number (1 to WEEK_COUNT; 0 is
// unused), as an int.
template <typename T>
struct ByWeek : std::array<T, WEEK_COUNT + 1> {
  T& operator[](int week) {
    return std::array<T, WEEK_COUNT + 1>::operator[](static_cast<std::size_t>(week));
  }
  const T& operator[](int week) const {
    return std::array<T, WEEK_COUNT + 1>::operator[](static_cast<std::size_t>(week));
  }
};

// "PWEEK-" and the two-digit week number: 1 gives "PWEEK-01", 17 "PWEEK-17".
std::string WeekFileName(int week);

// Whether `name` is a regular file (or a link to one) that opens for
// reading right now: no fault when it is. Otherwise the fault of its open
// says why not: the system's error, or what stands at the name instead (a
// folder, a FIFO, a device or a socket, or a dangling symbolic link).
// Never waits, creates nothing and leaves nothing open.
Fault ProbeFile(FileSystem& file_system, const std::string& name);

}  // namespace zentharo

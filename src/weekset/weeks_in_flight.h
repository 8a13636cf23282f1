// The flushes of the week files a pass has written, in flight together:
// each on a thread of its own from when its week is written, so that the
// system can put them on the disk together, and each landed in week order.
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/file_system.h"

namespace zentharo {

class WeeksInFlight {
 public:
  WeeksInFlight() = default;
  ~WeeksInFlight();  // waits for every week still in flight
  WeeksInFlight(const WeeksInFlight&) = delete;
  WeeksInFlight& operator=(const WeeksInFlight&) = delete;

  // What became of a week.
  struct Landed {
    int week = 0;
    bool written = true;      // false for a week that needed no writing
    Fault fault;              // the flush failed: the week may be partly on disk
    FileStatus after;         // otherwise the file as it was left on disk
    Fault close_fault;  // a failure to close after the flush, which changes nothing
  };

  // Starts to flush and close week file `week`, written in `file`: on a
  // thread of its own when `alongside` and a thread can be had, otherwise
  // when it is landed. A week that needed no writing comes with no file,
  // to land in its turn. Weeks are submitted in week order.
  void Submit(int week, std::unique_ptr<File> file, bool alongside);
  bool empty() const { return weeks_.empty(); }
  // The last week submitted and not yet landed, or 0.
  int last() const { return weeks_.empty() ? 0 : weeks_.back().week; }
  // True when the oldest week in flight needed no writing, or has its
  // flush done on its thread; false when none is in flight, its thread is
  // still busy, or its flush waits for it to be landed.
  bool OldestReady() const;
  // Waits up to `wait` for the oldest week in flight: true when it can be
  // landed now, as OldestReady, or when its flush waits for it to be
  // landed (and so for LandOldest alone); false when none is in flight or
  // its thread is still busy.
  bool OldestReady(std::chrono::milliseconds wait) const;
  // Waits for the oldest week in flight, flushing it here when it has no
  // thread, and gives what became of it.
  Landed LandOldest();

 private:
  struct InFlight {
    int week = 0;
    bool written = true;
    std::shared_ptr<std::packaged_task<Landed()>> task;
    std::future<Landed> landed;
    std::thread thread;
  };
  std::vector<InFlight> weeks_;  // in week order, the oldest first
};

}  // namespace zentharo

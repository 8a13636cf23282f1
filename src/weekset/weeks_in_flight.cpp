#include "weekset/weeks_in_flight.h"

#include <chrono>
#include <system_error>

#include "platform/system_calls.h"
#include "weekset/week_walk.h"

namespace zentharo {

WeeksInFlight::~WeeksInFlight() {
  while (!empty()) LandOldest();
}

void WeeksInFlight::Submit(int week, std::unique_ptr<File> file, bool alongside) {
  InFlight flight;
  flight.week = week;
  const bool written = file != nullptr;
  flight.task = std::make_shared<std::packaged_task<Landed()>>([week, file = std::move(file)]() mutable {
    Landed landed;
    landed.week = week;
    landed.written = file != nullptr;
    if (landed.written) {
      landed.fault = FinishWeekFile(week, std::move(file), &landed.after, &landed.close_fault);
    }
    return landed;
  });
  flight.landed = flight.task->get_future();
  flight.written = written;
  if (written && alongside) {
    // The thread takes no signal: they stay for the run to see between weeks.
    const platform::NoSignalsOnNewThreads no_signals;
    try {
      flight.thread = std::thread([task = flight.task] { (*task)(); });
    } catch (const std::system_error&) {
      // No thread to be had: the flush is done when the week is landed.
    }
  }
  weeks_.push_back(std::move(flight));
}

bool WeeksInFlight::OldestReady() const {
  if (empty()) return false;
  const InFlight& oldest = weeks_.front();
  if (!oldest.written) return true;
  return oldest.thread.joinable() &&
         oldest.landed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool WeeksInFlight::OldestReady(std::chrono::milliseconds wait) const {
  if (empty()) return false;
  const InFlight& oldest = weeks_.front();
  if (!oldest.written || !oldest.thread.joinable()) return true;
  return oldest.landed.wait_for(wait) == std::future_status::ready;
}

WeeksInFlight::Landed WeeksInFlight::LandOldest() {
  InFlight& oldest = weeks_.front();
  if (oldest.thread.joinable()) {
    oldest.thread.join();
  } else {
    (*oldest.task)();
  }
  Landed landed = oldest.landed.get();
  weeks_.erase(weeks_.begin());
  return landed;
}

}  // namespace zentharo

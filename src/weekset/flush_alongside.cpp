#include "weekset/flush_alongside.h"

#include <system_error>

#include "platform/system_calls.h"
#include "weekset/week_walk.h"

namespace zentharo {

FlushAlongside::~FlushAlongside() {
  if (busy()) Wait();
}

void FlushAlongside::Submit(int week, std::unique_ptr<File> file, bool alongside) {
  week_ = week;
  task_ = std::make_shared<std::packaged_task<Landed()>>([week, file = std::move(file)]() mutable {
    Landed landed;
    landed.week = week;
    landed.fault = FinishWeekFile(week, std::move(file), &landed.after, &landed.close_fault);
    return landed;
  });
  landed_ = task_->get_future();
  if (!alongside) return;
  // The thread takes no signal: they stay for the run to see between weeks.
  const platform::NoSignalsOnNewThreads no_signals;
  try {
    thread_ = std::thread([task = task_] { (*task)(); });
  } catch (const std::system_error&) {
    // No thread to be had: the flush is done when it is waited for.
  }
}

FlushAlongside::Landed FlushAlongside::Wait() {
  if (thread_.joinable()) {
    thread_.join();
  } else {
    (*task_)();
  }
  Landed landed = landed_.get();
  task_.reset();
  week_ = 0;
  return landed;
}

}  // namespace zentharo

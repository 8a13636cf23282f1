#include "weekset/saving_pass.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system_calls.h"
#include "weekset/record_stream.h"
#include "weekset/week_walk.h"

namespace zentharo {
namespace {

// Records a saving thread reads at a time. Three buffers of them together
// take less memory than the one buffer the walk fills later, so that the
// threads add nothing to the peak.
constexpr std::size_t kSavingRecords = std::min<std::size_t>(kRecordsPerBuffer, 1024);

// One thread's share of the weeks, in week order, and what became of each;
// its buffers are made on the thread that deals, so that a saving thread
// asks for no memory.
struct Share {
  OwnBuffer buffer{nullptr, &platform::AlignedFree};
  std::unique_ptr<char[]> chunk;
  std::vector<std::unique_ptr<WeekHours>> weeks;
  ByWeek<Fault> faults{};
};

// Reads the hours of the weeks of `share` from their held files, through
// a buffer of its own, until one fails or a week before it in week order
// has (`first_fault`, the lowest week that failed so far).
void SaveShare(HeldWeeks& held, Share& share, std::atomic<int>& first_fault) {
  for (const std::unique_ptr<WeekHours>& hours : share.weeks) {
    const int week = hours->week();
    if (week > first_fault.load()) return;
    Fault& fault = share.faults[week];
    fault = share.buffer == nullptr
                ? Fault::System(WeekFileName(week), Step::kRead, ENOMEM)
                : ReadWeekHours(held.file(week), *hours, share.buffer.get(), kSavingRecords);
    if (!fault) continue;
    for (int lowest = first_fault.load(); week < lowest;) {
      if (first_fault.compare_exchange_weak(lowest, week)) break;
    }
    return;
  }
}

// The weeks of `weeks` checked and begun in `writer`, dealt in turn among
// the shares. The fault of the first week that cannot be begun; the
// weeks before it are in the shares.
Fault Deal(JournalWriter& writer, const ByWeek<bool>& weeks, HeldWeeks& held,
           std::vector<Share>* shares) {
  std::size_t next = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!weeks[week]) continue;
    FileStatus status;
    if (const Error error = held.file(week).Status(&status)) {
      return Fault::System(WeekFileName(week), Step::kReadStatus, error);
    }
    if (Fault fault = CheckHoursToSave(week, status, writer.contents())) return fault;
    Share& share = (*shares)[next];
    if (share.weeks.empty()) {
      share.buffer = NewRecordBuffer(kSavingRecords);
      share.chunk = std::make_unique_for_overwrite<char[]>(
          WeekHours::ChunkBytes(writer.contents().header));
    }
    share.weeks.push_back(writer.BeginWeek(week, share.chunk.get()));
    next = (next + 1) % shares->size();
  }
  return {};
}

}  // namespace

Fault SaveWeeksTogether(FileSystem& file_system, JournalWriter& writer, const ByWeek<bool>& weeks,
                        HeldWeeks* held) {
  int count = 0;
  bool all_held = held != nullptr;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!weeks[week]) continue;
    ++count;
    all_held = all_held && held->holds(week);
  }
  if (!all_held || count < 2 || !file_system.SavesAlongside()) {
    return SaveWeeks(file_system, writer, weeks, held);
  }
  std::vector<Share> shares(static_cast<std::size_t>(std::min(count, kSavingThreads)));
  const Fault dealt = Deal(writer, weeks, *held, &shares);
  std::atomic<int> first_fault{WEEK_COUNT + 1};
  {
    std::vector<std::thread> threads;
    // The threads take no signal: they stay for the run to see.
    const platform::NoSignalsOnNewThreads no_signals;
    for (std::size_t i = 1; i < shares.size(); ++i) {
      try {
        threads.emplace_back([&, i] { SaveShare(*held, shares[i], first_fault); });
      } catch (const std::system_error&) {
        SaveShare(*held, shares[i], first_fault);  // no thread to be had: here
      }
    }
    SaveShare(*held, shares[0], first_fault);
    for (std::thread& thread : threads) thread.join();
  }
  // Each week is taken back in week order, up to the first that failed.
  std::vector<std::size_t> taken(shares.size(), 0);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    for (std::size_t i = 0; i < shares.size(); ++i) {
      Share& share = shares[i];
      if (taken[i] == share.weeks.size() || share.weeks[taken[i]]->week() != week) continue;
      if (share.faults[week]) return share.faults[week];
      if (Fault fault = writer.EndWeek(std::move(share.weeks[taken[i]++]))) return fault;
    }
  }
  return dealt;
}

}  // namespace zentharo

// The record-shift kernel over a buffer of realistic records.
#include <benchmark/benchmark.h>

#include <string>

#include "sample_weeks.h"
#include "weekfiles/schedule_record.h"

namespace {

void BM_ShiftRecords(benchmark::State& state) {
  const long records = state.range(0);
  std::string buffer = zentharo::sample::WeekRecords(3, records);
  const int hour_shift = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // Shifting the same buffer over and over keeps moving its hours, as
    // repeated runs on a file would; the mix of hours stays realistic.
    benchmark::DoNotOptimize(
        zentharo::ShiftRecords(buffer.data(), static_cast<std::size_t>(records), hour_shift));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.SetBytesProcessed(state.iterations() * records *
                          static_cast<long>(zentharo::RECORD_LENGTH));
}
BENCHMARK(BM_ShiftRecords)->ArgsProduct({{4096, 65536}, {1, 3}})->ArgNames({"records", "shift"});

}  // namespace

BENCHMARK_MAIN();

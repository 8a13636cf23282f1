// The record-shift kernel of a first conversion over a buffer of realistic
// records, each compared with its saved hours; and the identities of the
// records, which the journal keeps beside their hours.
#include <benchmark/benchmark.h>

#include <string>

#include "sample_weeks.h"
#include "core/hour_levels.h"
#include "core/record_identity.h"
#include "core/schedule_record.h"
#include "core/vector_walk.h"

namespace {

void BM_ConvertRecords(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string original = zentharo::sample::WeekRecords(3, static_cast<long>(records));
  std::string saved(records * zentharo::HOUR_LENGTH, '\0');
  zentharo::CopyHours(original.data(), records, saved.data());
  const zentharo::HourLevels levels({static_cast<int>(state.range(1))});
  // With identities, as a finish meets the records; without, as the first
  // run does, which took them from the files itself.
  std::string identities(records * zentharo::IDENTITY_LENGTH, '\0');
  zentharo::RecordIdentities(original.data(), records, identities.data());
  const char* const compared = state.range(2) != 0 ? identities.data() : nullptr;
  std::string buffer = original;
  const bool vectors_before = zentharo::UseVectorWalk(state.range(3) != 0);
  for (auto _ : state) {
    // Each round converts a fresh copy, as a first run meets its records.
    state.PauseTiming();
    buffer = original;
    state.ResumeTiming();
    zentharo::RecordTally tally;
    benchmark::DoNotOptimize(levels.Walk(zentharo::WalkAim::kConvert, buffer.data(), saved.data(),
                                         compared, records, 1, &tally));
    benchmark::ClobberMemory();
  }
  zentharo::UseVectorWalk(vectors_before);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(records));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(records) *
                          static_cast<long>(zentharo::RECORD_LENGTH));
  // The vector walk where it was asked for and this processor has it.
  state.SetLabel(state.range(3) != 0 && zentharo::VectorWalkTaken() ? "vectors" : "");
}
// The vector walk serves only records without identities.
BENCHMARK(BM_ConvertRecords)
    ->ArgsProduct({{4096, 65536}, {1, 3}, {0}, {0, 1}})
    ->ArgsProduct({{4096, 65536}, {1, 3}, {1}, {0}})
    ->ArgNames({"records", "shift", "identities", "vectors"});

// The identities of the records, by each way of computing them: the CRC-32C
// (with the processor's instructions where it has them), the same CRC by
// the table alone, and the sum of journal format 4.
template <void (*kIdentities)(const char*, std::size_t, char*)>
void BM_Identities(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string buffer = zentharo::sample::WeekRecords(3, static_cast<long>(records));
  std::string identities(records * zentharo::IDENTITY_LENGTH, '\0');
  for (auto _ : state) {
    kIdentities(buffer.data(), records, identities.data());
    benchmark::DoNotOptimize(identities.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(records));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(records) *
                          static_cast<long>(zentharo::RECORD_LENGTH));
  state.SetLabel(kIdentities == zentharo::RecordIdentities && zentharo::Crc32cUsesInstructions()
                     ? "instructions"
                     : "");
}
BENCHMARK(BM_Identities<zentharo::RecordIdentities>)
    ->Name("BM_RecordIdentities")->Arg(4096)->Arg(65536)->ArgName("records");
BENCHMARK(BM_Identities<zentharo::RecordIdentitiesByTable>)
    ->Name("BM_RecordIdentitiesByTable")->Arg(4096)->Arg(65536)->ArgName("records");
BENCHMARK(BM_Identities<zentharo::SumIdentities>)
    ->Name("BM_SumIdentities")->Arg(4096)->Arg(65536)->ArgName("records");

}  // namespace

BENCHMARK_MAIN();

// A conversion once more of a set whose journal holds every week's hours,
// for the tests that need one made straight from the journal.
#pragma once

#include <cstdint>
#include <memory>

#include "journal/writer.h"

namespace zentharo::testing {

// The journal made anew by JournalWriter::Rebuild with every week kept
// and taking the new conversion to `zone` too, and no hours saved afresh.
inline Fault ConvertAgain(FileSystem& file_system, JournalReader& earlier, const ZoneChoice& zone,
                          std::int64_t run_time, std::unique_ptr<JournalWriter>* writer) {
  RebuildPlan plan;
  plan.again.fill(true);
  return JournalWriter::Rebuild(file_system, earlier, zone, run_time, plan,
                                [](JournalWriter&) { return Fault{}; }, writer);
}

}  // namespace zentharo::testing

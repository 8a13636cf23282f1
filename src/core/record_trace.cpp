/*
 * Replays the conversions on a copy of the record that has its saved hours put back, keeping the
 * time field after each step, then looks for the step whose hours the record now holds.
 */
#include "core/record_trace.h"

#include <cstring>

#include "core/schedule_record.h"

namespace zentharo {

RecordTrace TraceRecord(const std::vector<int>& shifts, const char* record, const char* saved) {
  const int last = static_cast<int>(shifts.size());
  // The record as each count of conversions leaves it, and whether the
  // step to it crossed midnight.
  std::vector<std::string> fields;
  // Index 0 is the saved state, which no step led to; the false entry keeps crossed_at on the same
  // index as fields.
  std::vector<bool> crossed_at{false};
  char copy[RECORD_LENGTH];
  std::memcpy(copy, record, RECORD_LENGTH);
  std::memcpy(copy + TIME_FIELD_OFFSET, saved, HOUR_LENGTH);
  fields.emplace_back(copy + TIME_FIELD_OFFSET, TIME_FIELD_LENGTH);
  for (const int shift : shifts) {
    crossed_at.push_back(ShiftRecord(copy, shift) == TimeShift::kCrossedMidnight);
    fields.emplace_back(copy + TIME_FIELD_OFFSET, TIME_FIELD_LENGTH);
  }

  RecordTrace trace;
  trace.now.assign(record + TIME_FIELD_OFFSET, TIME_FIELD_LENGTH);
  trace.eastern = fields.front();
  trace.converted = fields.back();
  auto holds = [&](int level) {
    return std::memcmp(fields[static_cast<std::size_t>(level)].data(), trace.now.data(),
                       HOUR_LENGTH) == 0;
  };
  if (holds(last)) {
    trace.level = last;
  } else if (holds(0)) {
    trace.level = 0;
  } else {
    for (int level = 1; level < last && trace.level < 0; ++level) {
      if (holds(level)) trace.level = level;
    }
  }
  // At level -1 no step is looked at. Saved hour 01 with shifts 1 and 2 gives 00, then 22: reading
  // 00 is level 1, not crossed; reading 22 is level 2, crossed.
  for (int step = 1; step <= trace.level; ++step) {
    trace.crossed = trace.crossed || crossed_at[static_cast<std::size_t>(step)];
  }
  return trace;
}

}  // namespace zentharo

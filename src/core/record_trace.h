// How one record's time field reads against the hours saved for it before
// the first conversion: which conversion's hours it holds, if any, whether
// the conversions moved it past midnight, and its field at each stage.
#pragma once

#include <string>
#include <vector>

namespace zentharo {

struct RecordTrace {
  // The conversions whose hours the record holds: 0 when it holds the
  // saved ones, all of them when it holds what they make of those, or an
  // earlier count; -1 when it holds none of them (changed since). Where
  // two counts give the same hours, all of them is taken before 0, and 0
  // before the others.
  int level = -1;
  // One of those `level` conversions moved the time back past midnight,
  // to the evening before.
  bool crossed = false;
  // The four characters of the time field with the saved hours, with the
  // hours after every conversion, and as the record holds it; the minutes
  // are the record's own in all three.
  std::string eastern, converted, now;
};

// The trace of the RECORD_LENGTH-byte `record` whose saved hours are the
// HOUR_LENGTH bytes at `saved`, for the conversions of `shifts` (hours of
// each, in order; at least one). Shifts follow ShiftRecord, as the
// conversions made them.
RecordTrace TraceRecord(const std::vector<int>& shifts, const char* record, const char* saved);

}  // namespace zentharo

/*
 * Works out, from a record's saved hour, the hour it would show after each conversion in turn, and
 * finds which of these levels the record now stands at. Walk does this for a run of records, moves
 * them to the last level or back to the saved one when its aim asks for it, and counts the outcome
 * in a RecordTally. Tallies of successive runs are joined with Add.
 */
#include "weekfiles/hour_levels.h"

#include <algorithm>
#include <cstring>

namespace zentharo {

void RecordTally::AddChanged(std::uint64_t number, std::uint64_t count) {
  // Only the first kNamed numbers are kept, while the count goes on past them.
  for (std::uint64_t i = 0; i < count && changed + i < kNamed; ++i) {
    changed_at[static_cast<std::size_t>(changed + i)] = number + i;
  }
  changed += count;
}

void RecordTally::AddCrossed(std::uint64_t number) {
  if (crossed < kNamed) crossed_at[static_cast<std::size_t>(crossed)] = number;
  ++crossed;
}

void RecordTally::Add(const RecordTally& later) {
  // The numbers go in behind those already held, so the counts must not be raised until both loops
  // are done. With 3 changed here and 2 in `later`, slots 3 and 4 are filled if kNamed allows, and
  // changed becomes 5.
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(later.changed, kNamed); ++i) {
    if (changed + i < kNamed) changed_at[static_cast<std::size_t>(changed + i)] = later.changed_at[i];
  }
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(later.crossed, kNamed); ++i) {
    if (crossed + i < kNamed) crossed_at[static_cast<std::size_t>(crossed + i)] = later.crossed_at[i];
  }
  compared += later.compared;
  as_saved += later.as_saved;
  as_converted += later.as_converted;
  as_both += later.as_both;
  between += later.between;
  changed += later.changed;
  written += later.written;
  crossed += later.crossed;
}

HourLevels::HourLevels(std::vector<int> shifts) : shifts_(std::move(shifts)) {}

namespace {

// The hour characters `hours` after one shift, as ShiftRecord gives them.
void ShiftHours(char* hours, int shift, bool* crossed) {
  // A character below '0' wraps round to a huge unsigned value, so the one test against 10 turns
  // away characters on both sides of the digits. An hour of 02 with a shift of 3 gives -1, which
  // becomes 23 with *crossed set.
  const unsigned tens = static_cast<unsigned char>(hours[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(hours[1]) - unsigned{'0'};
  if (tens < 10 && ones < 10) {
    int hour = static_cast<int>(tens * 10 + ones) - shift;
    *crossed = hour < 0;
    if (hour < 0) hour += 24;
    hours[0] = static_cast<char>('0' + hour / 10);
    hours[1] = static_cast<char>('0' + hour % 10);
    return;
  }
  // Hours that are not two digits are left to ShiftRecord, in a blank record that holds nothing
  // but them.
  char record[RECORD_LENGTH] = {};
  std::memcpy(record + TIME_FIELD_OFFSET, hours, HOUR_LENGTH);
  *crossed = ShiftRecord(record, shift) == TimeShift::kCrossedMidnight;
  std::memcpy(hours, record + TIME_FIELD_OFFSET, HOUR_LENGTH);
}

bool Same(const char* a, const char* b) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

// *crossed tells of the last shift applied, not of earlier ones, and is false for level 0. `level`
// may not exceed the number of shifts.
void HourLevels::Level(const char* saved, int level, char* hours, bool* crossed) const {
  hours[0] = saved[0];
  hours[1] = saved[1];
  bool last_crossed = false;
  for (int i = 0; i < level; ++i) ShiftHours(hours, shifts_[static_cast<std::size_t>(i)], &last_crossed);
  if (crossed != nullptr) *crossed = last_crossed;
}

bool HourLevels::Walk(WalkAim aim, char* records, const char* saved, std::size_t count,
                      std::uint64_t first_number, RecordTally* tally) const {
  const int last = conversions();
  bool wrote = false;
  for (std::size_t i = 0; i < count; ++i) {
    char* const now = records + i * RECORD_LENGTH + TIME_FIELD_OFFSET;
    const char* const before = saved + i * HOUR_LENGTH;
    // The hours of every level, the first and the last kept apart.
    char levels[kMostConversions + 1][HOUR_LENGTH];
    bool crossed = false;
    levels[0][0] = before[0];
    levels[0][1] = before[1];
    for (int level = 1; level <= last; ++level) {
      levels[level][0] = levels[level - 1][0];
      levels[level][1] = levels[level - 1][1];
      ShiftHours(levels[level], shifts_[static_cast<std::size_t>(level - 1)], &crossed);
    }
    bool is_saved = Same(now, levels[0]);
    bool is_converted = Same(now, levels[last]);
    // Levels can share an hour, so the last one is preferred, then the saved one, then the lowest
    // between; -1 means that none fits. Shifts of 1 and 2 turn a saved 05 into 04 and then 02, so
    // a record showing 04 is at level 1.
    int level = is_converted ? last : is_saved ? 0 : -1;
    for (int earlier = 1; level < 0 && earlier < last; ++earlier) {
      if (Same(now, levels[earlier])) level = earlier;
    }
    ++tally->compared;
    if (level < 0) {
      tally->AddChanged(first_number + i);
      continue;
    }
    int target = level;
    // Converting moves a record by the final shift alone: one at an earlier level stays where it
    // is.
    if (aim == WalkAim::kConvert && level == last - 1 && !is_converted) target = last;
    if (aim == WalkAim::kRestore && level > 0 && !is_saved) target = 0;
    if (target != level) {
      now[0] = levels[target][0];
      now[1] = levels[target][1];
      wrote = true;
      ++tally->written;
      // `crossed` still holds the outcome of the final shift, the last one the loop above made.
      if (target == last && crossed) tally->AddCrossed(first_number + i);
      is_saved = Same(now, levels[0]);
      is_converted = Same(now, levels[last]);
    }
    // The counts tell how the records stand once the walk is done.
    tally->as_saved += is_saved;
    tally->as_converted += is_converted;
    tally->as_both += is_saved && is_converted;
    tally->between += !is_saved && !is_converted;
  }
  return wrote;
}

}  // namespace zentharo

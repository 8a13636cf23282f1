#include "weekfiles/schedule_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "weekfiles/text_rules.h"

namespace zentharo {

const ZoneChoice* ZoneByLetter(std::string_view reply) {
  for (const ZoneChoice& zone : kZoneChoices) {
    if (reply.size() == 1 && reply[0] == zone.letter) return &zone;
  }
  return nullptr;
}

namespace {

// The hour as written, rounded down, when the field reads a number of 0 or more.
bool ReadHour(const char* hour_chars, int* hour) {
  const LeadingReading reading = ReadLeadingNumber(std::string_view(hour_chars, 2));
  if (!reading.has_digit || reading.whole < 0) return false;
  *hour = reading.whole;
  return true;
}

}  // namespace

TimeShift ShiftRecord(char* record, int hour_shift) {
  char* const hour_chars = record + TIME_FIELD_OFFSET;
  const unsigned tens = static_cast<unsigned char>(hour_chars[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(hour_chars[1]) - unsigned{'0'};
  int hour;
  if (tens < 10 && ones < 10) {
    hour = static_cast<int>(tens * 10 + ones);  // two plain digits: nearly every record
  } else if (!ReadHour(hour_chars, &hour)) {
    return TimeShift::kNotATime;
  }

  hour -= hour_shift;
  TimeShift result = TimeShift::kShifted;
  if (hour < 0) {
    hour += 24;
    result = TimeShift::kCrossedMidnight;
  }
  // The hour is now 0 to 99, so it always fits in two digits.
  hour_chars[0] = static_cast<char>('0' + hour / 10);
  hour_chars[1] = static_cast<char>('0' + hour % 10);
  return result;
}

namespace {

// The table path of ShiftRecords.
//
// Each zone's shift has a table with one entry for every value of the two
// hour bytes of a record, read together as one 16-bit number in this
// machine's byte order. An entry is 0 until ShiftRecord has worked it out:
// the entries of the hours "00" to "99" on the first use of the shift, the
// entry of any other pair of bytes the first time a record holds it, while
// there is room (see kMostBlocks). A known entry packs:
constexpr std::uint64_t kNewHourXor = 0xFFFF;  // XORed into the hour bytes, gives the new ones
constexpr int kCountBits = 10;                 // the width of each count below
constexpr std::uint64_t kKnown = 1ull << 32;   // set in every known entry
constexpr std::uint64_t kChanged = kKnown << kCountBits;    // the hour is a time, so it changed
constexpr std::uint64_t kCrossed = kChanged << kCountBits;  // and it moved into the evening before
constexpr std::uint64_t kCountMask = (1u << kCountBits) - 1;
// The sum of the entries of up to kRunRecords records holds, in the field of
// each flag, how many of them have it: the XOR bits add up to less than
// kKnown, and no count outgrows its field.
constexpr std::size_t kRunRecords = kCountMask;
static_assert(kRunRecords * kNewHourXor < kKnown);
static_assert(kRunRecords <= ~std::uint64_t{0} / kCrossed, "the last count fits in 64 bits");

// An entry of 0 leaves a record as it is and is not counted as known, so a
// run whose known count falls short holds records that the table left alone.
//
// Only the stretches of a table that hold known entries take memory, in blocks
// of 4 KiB; the entries of the two-digit hours fill 5 blocks. The entry of
// another pair is learnt only while the table then spreads over at most
// kMostBlocks blocks, so that odd bytes in many records cost time, not memory.
constexpr std::size_t kHourValues = std::size_t{1} << 16;
constexpr std::size_t kBlockEntries = 4096 / sizeof(std::uint64_t);
constexpr std::size_t kBlocks = kHourValues / kBlockEntries;
constexpr int kMostBlocks = 12;

struct alignas(4096) HourTable {
  std::atomic<std::uint64_t> entries[kHourValues];
};
struct TableBlocks {
  std::atomic<std::uint64_t> used[kBlocks / 64];  // a bit for each block that holds an entry
  std::atomic<int> count{0};                      // how many bits are set
};

// The zone shifts that have a table: 1 to kTableShifts hours.
constexpr int kTableShifts = 3;
static_assert([] {
  for (const ZoneChoice& zone : kZoneChoices) {
    if (HourShift(zone) < 1 || HourShift(zone) > kTableShifts) return false;
  }
  return true;
}());

// All zero until used, so that only the table of the shift in use takes memory.
HourTable g_tables[kTableShifts];
TableBlocks g_table_blocks[kTableShifts];

std::uint16_t HourBytes(const char* record) {
  std::uint16_t hour;
  std::memcpy(&hour, record + TIME_FIELD_OFFSET, HOUR_LENGTH);
  return hour;
}

bool IsTwoDigitHour(const char* record) {
  const unsigned tens = static_cast<unsigned char>(record[TIME_FIELD_OFFSET]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(record[TIME_FIELD_OFFSET + 1]) - unsigned{'0'};
  return tens < 10 && ones < 10;
}

// True when the entry of `hour` may be written: its block of the table
// holds entries already, or taking one more block keeps the table within
// kMostBlocks blocks, or `always` is set; a block taken is marked in
// `blocks`. False, with nothing taken, when there is no room.
bool MakeRoom(TableBlocks& blocks, std::uint16_t hour, bool always) {
  const std::size_t block = hour / kBlockEntries;
  std::atomic<std::uint64_t>& used = blocks.used[block / 64];
  const std::uint64_t bit = std::uint64_t{1} << (block % 64);
  if (used.load(std::memory_order_relaxed) & bit) return true;
  int count = blocks.count.load(std::memory_order_relaxed);
  do {
    if (count >= kMostBlocks && !always) return false;
  } while (!blocks.count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
  used.fetch_or(bit, std::memory_order_relaxed);
  return true;
}

// Shifts `record` as ShiftRecord does and counts it into `tally`. Then the
// table of the shift knows the entry of the record's former hour bytes,
// unless it had no room for it and `always` was not set.
void ShiftAndLearn(char* record, int hour_shift, ShiftTally* tally, bool always = false) {
  const std::uint16_t before = HourBytes(record);
  const TimeShift shift = ShiftRecord(record, hour_shift);
  tally->shifted += shift != TimeShift::kNotATime;
  tally->midnight_crossings += shift == TimeShift::kCrossedMidnight;

  const int table = hour_shift - 1;
  std::atomic<std::uint64_t>& entry = g_tables[table].entries[before];
  if (entry.load(std::memory_order_relaxed) != 0 ||
      !MakeRoom(g_table_blocks[table], before, always)) {
    return;
  }
  std::uint64_t known = kKnown | static_cast<std::uint16_t>(before ^ HourBytes(record));
  if (shift != TimeShift::kNotATime) known |= kChanged;
  if (shift == TimeShift::kCrossedMidnight) known |= kCrossed;
  entry.store(known, std::memory_order_relaxed);
}

// The table of `hour_shift` (1 to kTableShifts), which now knows the
// entries of the two-digit hours.
const HourTable& FillTwoDigitHours(int hour_shift) {
  for (int hour = 0; hour < 100; ++hour) {
    char record[RECORD_LENGTH] = {};
    record[TIME_FIELD_OFFSET] = static_cast<char>('0' + hour / 10);
    record[TIME_FIELD_OFFSET + 1] = static_cast<char>('0' + hour % 10);
    ShiftTally ignored;
    ShiftAndLearn(record, hour_shift, &ignored, /*always=*/true);
  }
  return g_tables[hour_shift - 1];
}

template <int kShift>
const HourTable& TableOfShift() {
  static const HourTable& table = FillTwoDigitHours(kShift);
  return table;
}
static_assert(kTableShifts == 3, "TableFor names one TableOfShift for each table");

// The table of `hour_shift`, which knows the entries of the two-digit
// hours; null for a shift that has no table.
const HourTable* TableFor(int hour_shift) {
  switch (hour_shift) {
    case 1: return &TableOfShift<1>();
    case 2: return &TableOfShift<2>();
    case 3: return &TableOfShift<3>();
    default: return nullptr;
  }
}

// Shifts the `count` records at `run` by the entries of `table`; gives the
// sum of the entries.
std::uint64_t ShiftByTable(const HourTable& table, char* run, std::size_t count) {
  std::uint64_t sum = 0;
  // One record: its entry XORed into its hour bytes, and added to the sum.
  // The XOR goes into a copy of the entry: GCC then needs no extra move,
  // and a record costs five instructions.
  auto shift = [&](char* record) {
    const std::uint64_t hour = HourBytes(record);
    const std::uint64_t entry = table.entries[hour].load(std::memory_order_relaxed);
    std::uint64_t new_hour = entry;
    new_hour ^= hour;
    sum += entry;
    const auto new_bytes = static_cast<std::uint16_t>(new_hour);
    std::memcpy(record + TIME_FIELD_OFFSET, &new_bytes, HOUR_LENGTH);
  };
  // Eight records a round, each at a fixed distance from the round's first.
  constexpr std::size_t kRound = 8;
  char* record = run;
  for (char* const last_round = run + count / kRound * kRound * RECORD_LENGTH;
       record != last_round; record += kRound * RECORD_LENGTH) {
    shift(record);
    shift(record + 1 * RECORD_LENGTH);
    shift(record + 2 * RECORD_LENGTH);
    shift(record + 3 * RECORD_LENGTH);
    shift(record + 4 * RECORD_LENGTH);
    shift(record + 5 * RECORD_LENGTH);
    shift(record + 6 * RECORD_LENGTH);
    shift(record + 7 * RECORD_LENGTH);
  }
  for (char* const end = run + count * RECORD_LENGTH; record != end; record += RECORD_LENGTH) {
    shift(record);
  }
  return sum;
}

std::uint64_t Count(std::uint64_t sum, std::uint64_t flag) { return (sum / flag) & kCountMask; }

}  // namespace

ShiftTally ShiftRecords(char* records, std::size_t count, int hour_shift) {
  ShiftTally tally;
  const HourTable* const table = TableFor(hour_shift);
  if (table == nullptr) {
    for (std::size_t i = 0; i < count; ++i) {
      const TimeShift shift = ShiftRecord(records + i * RECORD_LENGTH, hour_shift);
      tally.shifted += shift != TimeShift::kNotATime;
      tally.midnight_crossings += shift == TimeShift::kCrossedMidnight;
    }
    return tally;
  }

  for (std::size_t done = 0; done < count; done += kRunRecords) {
    const std::size_t run_count = std::min(kRunRecords, count - done);
    char* const run = records + done * RECORD_LENGTH;
    const std::uint64_t sum = ShiftByTable(*table, run, run_count);
    tally.shifted += Count(sum, kChanged);
    tally.midnight_crossings += Count(sum, kCrossed);
    if (Count(sum, kKnown) == run_count) continue;
    // The table left some records alone. Every record that it shifted now
    // holds two digits, as ShiftRecord writes them, and every two-digit hour
    // is known, so any record that does not hold two digits is as it was:
    // ShiftRecord finishes it. A record that the table knew to hold no time
    // is left as it is again and counts nothing.
    for (std::size_t i = 0; i < run_count; ++i) {
      char* const record = run + i * RECORD_LENGTH;
      if (!IsTwoDigitHour(record)) ShiftAndLearn(record, hour_shift, &tally);
    }
  }
  return tally;
}

void CopyHours(const char* records, std::size_t count, char* hours) {
  const char* const end = records + count * RECORD_LENGTH;
  // Unrolled, a record costs a load and a store.
#pragma GCC unroll 8
  for (const char* record = records; record != end; record += RECORD_LENGTH) {
    std::memcpy(hours, record + TIME_FIELD_OFFSET, HOUR_LENGTH);
    hours += HOUR_LENGTH;
  }
}

bool PutHours(char* records, std::size_t count, const char* hours) {
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    char* const hour_chars = records + i * RECORD_LENGTH + TIME_FIELD_OFFSET;
    if (std::memcmp(hour_chars, hours + i * HOUR_LENGTH, HOUR_LENGTH) != 0) {
      std::memcpy(hour_chars, hours + i * HOUR_LENGTH, HOUR_LENGTH);
      changed = true;
    }
  }
  return changed;
}

}  // namespace zentharo

#include "core/hour_levels.h"

#include "core/record_identity.h"
#include "core/vector_walk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zentharo {

void RecordTally::AddChanged(std::uint64_t number, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count && changed + i < kNamed; ++i) {
    changed_at[static_cast<std::size_t>(changed + i)] = number + i;
  }
  changed += count;
}

void RecordTally::AddCrossed(std::uint64_t number) {
  if (crossed < kNamed) crossed_at[static_cast<std::size_t>(crossed)] = number;
  ++crossed;
}

void RecordTally::AddMended(std::uint64_t number) {
  if (mended < kNamed) mended_at[static_cast<std::size_t>(mended)] = number;
  ++mended;
}

void RecordTally::Add(const RecordTally& later) {
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(later.mended, kNamed); ++i) {
    if (mended + i < kNamed) mended_at[static_cast<std::size_t>(mended + i)] = later.mended_at[i];
  }
  mended += later.mended;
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
  foreign += later.foreign;
  beyond += later.beyond;
  gone += later.gone;
  foreign_converted += later.foreign_converted;
  foreign_near += later.foreign_near;
  foreign_moved += later.foreign_moved;
  unplaced += later.unplaced;
  alike += later.alike;
  alike_mixed += later.alike_mixed;
  alike_apart_changed += later.alike_apart_changed;
  written += later.written;
  crossed += later.crossed;
}

HourLevels::HourLevels(std::vector<int> shifts, IdentityKind identity)
    : shifts_(std::move(shifts)), identity_(identity) {}

std::uint16_t IdentityOf(IdentityKind kind, const char* record) {
  return kind == IdentityKind::kSum ? SumIdentity(record) : RecordIdentity(record);
}

std::uint16_t StoredIdentity(const char* stored) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(stored[0]) |
                                    static_cast<unsigned char>(stored[1]) << 8);
}

bool SameRecord(IdentityKind kind, const char* record, const char* stored) {
  return IdentityOf(kind, record) == StoredIdentity(stored);
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The number of the `length` digits at `at`, or -1.
int Digits(const char* at, int length) {
  int value = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned digit = static_cast<unsigned char>(at[i]) - unsigned{'0'};
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

void PutDigits(char* at, int length, int value) {
  for (int i = length - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

// The places of the year, month and day in the eight date bytes.
struct DateForm {
  int year, month, day;
};
constexpr DateForm kDateForms[] = {{0, 4, 6}, {4, 0, 2}, {4, 2, 0}};  // YYYYMMDD, MMDDYYYY, DDMMYYYY

// The date at `date` in `form`, moved on by one day, into `next`; false
// when the bytes are not a valid date in that form.
bool DayAfter(const char* date, const DateForm& form, char* next) {
  int year = Digits(date + form.year, 4), month = Digits(date + form.month, 2),
      day = Digits(date + form.day, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  if (++day > DaysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      if (++year > 9999) return false;
    }
  }
  PutDigits(next + form.year, 4, year);
  PutDigits(next + form.month, 2, month);
  PutDigits(next + form.day, 2, day);
  return true;
}

}  // namespace

bool DateMovedBack(IdentityKind kind, const char* record, const char* stored) {
  if (kind == IdentityKind::kNone) return false;
  char candidate[RECORD_LENGTH];
  std::memcpy(candidate, record, RECORD_LENGTH);
  for (const DateForm& form : kDateForms) {
    if (DayAfter(record, form, candidate) && SameRecord(kind, candidate, stored)) return true;
    std::memcpy(candidate, record, TIME_FIELD_OFFSET);
  }
  return false;
}

void IdentitiesOf(IdentityKind kind, const char* records, std::size_t count, char* identities) {
  if (kind == IdentityKind::kSum) {
    SumIdentities(records, count, identities);
  } else {
    RecordIdentities(records, count, identities);
  }
}

namespace {

// The hour characters `hours` after one shift, as ShiftRecord gives them.
void ShiftHours(char* hours, int shift, bool* crossed) {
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
  char record[RECORD_LENGTH] = {};
  std::memcpy(record + TIME_FIELD_OFFSET, hours, HOUR_LENGTH);
  *crossed = ShiftRecord(record, shift) == TimeShift::kCrossedMidnight;
  std::memcpy(hours, record + TIME_FIELD_OFFSET, HOUR_LENGTH);
}

std::uint16_t Load(const char* at) {
  std::uint16_t value;
  std::memcpy(&value, at, HOUR_LENGTH);
  return value;
}

void Store(char* at, std::uint16_t value) { std::memcpy(at, &value, HOUR_LENGTH); }

// The shift of one zone as a table with an entry for every value of the
// two hour bytes, read together as one 16-bit number in this machine's
// byte order. An entry is 0 until it is known; a known entry packs the
// XOR that turns the hour bytes into the shifted ones, a bit that it is
// known, and a count of one in the field of each of its flags, so that
// the entries of up to kMostRun records add up to how many of them are
// known, changed and crossed midnight: their XOR bits add up to less than
// kKnown, and no count outgrows its field.
//
// Only the pages of the table that hold known entries take memory: the
// two-digit hours, known from the start, fill five. Other pairs of bytes
// are learnt while the table spreads over at most kMostPages pages, so
// that odd bytes in many records cost time, not memory.
constexpr std::uint64_t kXorMask = 0xFFFF;
constexpr int kCountBits = 10;
constexpr std::uint64_t kKnown = std::uint64_t{1} << 32;
constexpr std::uint64_t kWrote = kKnown << kCountBits;
constexpr std::uint64_t kCrossed = kWrote << kCountBits;
constexpr std::uint64_t kCountMask = (std::uint64_t{1} << kCountBits) - 1;
constexpr std::size_t kMostRun = kCountMask;
static_assert(kMostRun * kXorMask < kKnown);
static_assert(kMostRun <= ~std::uint64_t{0} / kCrossed, "the last count fits in 64 bits");
constexpr std::size_t kValues = std::size_t{1} << 16;
constexpr std::size_t kPageEntries = 4096 / sizeof(std::uint64_t);
constexpr int kMostPages = 12;

std::uint64_t Count(std::uint64_t sum, std::uint64_t flag) { return (sum / flag) & kCountMask; }

class ShiftTable {
 public:
  explicit ShiftTable(int shift)
      : shift_(shift),
        entries_(static_cast<std::uint64_t*>(std::calloc(kValues, sizeof(std::uint64_t)))) {
    for (int hour = 0; hour < 100; ++hour) {
      char hours[HOUR_LENGTH] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
      Entry(Load(hours));
    }
  }
  ~ShiftTable() { std::free(entries_); }
  ShiftTable(const ShiftTable&) = delete;
  ShiftTable& operator=(const ShiftTable&) = delete;

  // Every entry, known or 0; null when there was no memory for them.
  const std::uint64_t* entries() const { return entries_; }

  // The known entry of `hours`, learnt now if it is not yet.
  std::uint64_t Entry(std::uint16_t hours) const {
    if (entries_ != nullptr && entries_[hours] != 0) return entries_[hours];
    char after[HOUR_LENGTH];
    Store(after, hours);
    bool crossed = false;
    ShiftHours(after, shift_, &crossed);
    const std::uint16_t shifted = Load(after);
    std::uint64_t entry = kKnown | static_cast<std::uint16_t>(shifted ^ hours);
    if (shifted != hours) entry |= kWrote;
    if (crossed) entry |= kCrossed;
    const std::size_t page = hours / kPageEntries;
    if (entries_ != nullptr && (pages_[page] || pages_taken_ < kMostPages)) {
      pages_taken_ += !pages_[page];
      pages_[page] = true;
      entries_[hours] = entry;
    }
    return entry;
  }

 private:
  int shift_;
  std::uint64_t* entries_;
  mutable bool pages_[kValues / kPageEntries] = {};
  mutable int pages_taken_ = 0;
};

// The table of each shift, made when first used.
const ShiftTable& TableOf(int shift) {
  static std::unique_ptr<ShiftTable> tables[24];
  std::unique_ptr<ShiftTable>& table = tables[shift];
  if (table == nullptr) table = std::make_unique<ShiftTable>(shift);
  return *table;
}

// The hours after the shift whose entry is `entry`.
std::uint16_t Shifted(std::uint16_t hours, std::uint64_t entry) {
  return static_cast<std::uint16_t>(hours ^ (entry & kXorMask));
}

}  // namespace

namespace {

// The hours of every level for the saved hours `saved`, after the `last`
// shifts at `shifts`, into levels[0] (the saved ones) to levels[last]
// (after every conversion); true when any conversion moved them back past
// midnight.
bool ShiftedLevels(const int* shifts, int last, std::uint16_t saved, std::uint16_t* levels) {
  levels[0] = saved;
  bool crossed = false;
  for (int level = 1; level <= last; ++level) {
    const std::uint64_t entry = TableOf(shifts[level - 1]).Entry(levels[level - 1]);
    levels[level] = Shifted(levels[level - 1], entry);
    crossed = crossed || ((entry & kCrossed) != 0 && levels[level] != levels[level - 1]);
  }
  return crossed;
}

// The level of levels[0] to levels[last] whose hours `now` are, the last
// before the saved ones before the others; -1 for none.
int LevelAmong(std::uint16_t now, const std::uint16_t* levels, int last) {
  if (now == levels[last]) return last;
  if (now == levels[0]) return 0;
  for (int earlier = 1; earlier < last; ++earlier) {
    if (now == levels[earlier]) return earlier;
  }
  return -1;
}

// The level a walk for `aim` leaves a record at that stands at `level`,
// with hours equal to the saved ones (`is_saved`) or to the last
// conversion's (`is_converted`).
int TargetOf(WalkAim aim, int level, int last, bool is_saved, bool is_converted) {
  if (aim == WalkAim::kConvert && level < last && !is_converted) return last;
  if (aim == WalkAim::kRestore && level > 0 && !is_saved) return 0;
  return level;
}

// One record of Walk, at `record` with its saved hours at `saved_hours`
// and, when given, its saved identity at `stored_identity`, numbered
// `number`: counted into *tally and moved as `aim` says. True when it
// rewrote the record's hours.
[[gnu::always_inline]] inline bool WalkRecord(const std::vector<int>& shifts,
                                              IdentityKind identity, int settled, WalkAim aim,
                                              char* record,
                                              const char* saved_hours, const char* stored_identity,
                                              std::uint64_t number, RecordTally* tally) {
  char* const now_at = record + TIME_FIELD_OFFSET;
  const std::uint16_t now = Load(now_at);
  const int last = static_cast<int>(shifts.size());
  std::uint16_t levels[kMostConversions + 1];
  const bool crossed = ShiftedLevels(shifts.data(), last, Load(saved_hours), levels);
  const int level = LevelAmong(now, levels, last);
  // A record moved past midnight whose date the user then moved back a
  // day is still the journal's.
  bool mended = false;
  if (stored_identity != nullptr && !SameRecord(identity, record, stored_identity)) {
    mended = crossed && level >= 0 && DateMovedBack(identity, record, stored_identity);
    if (!mended) {
      ++tally->compared;
      ++tally->foreign;
      tally->AddChanged(number);
      return false;
    }
    tally->AddMended(number);
  }
  ++tally->compared;
  // In a week whose conversions are known done, a record that stands
  // below them was changed by the user, whatever level it reads at.
  if (level < 0 || (aim != WalkAim::kRestore && level < settled)) {
    tally->AddChanged(number);
    return false;
  }
  bool is_saved = now == levels[0];
  bool is_converted = now == levels[last];
  const int target = TargetOf(aim, level, last, is_saved, is_converted);
  if (target != level) {
    Store(now_at, levels[target]);
    ++tally->written;
    is_saved = levels[target] == levels[0];
    is_converted = levels[target] == levels[last];
  }
  // A record converted, now or before, that moved past midnight.
  if (aim == WalkAim::kConvert && target == last && crossed && !mended) tally->AddCrossed(number);
  // The counts tell how the records stand once the walk is done.
  tally->as_saved += is_saved;
  tally->as_converted += is_converted;
  tally->as_both += is_saved && is_converted;
  tally->between += !is_saved && !is_converted;
  return target != level;
}

}  // namespace

bool HourLevels::DateMended(const char* record, const char* saved, const char* stored) const {
  // As a walk tells it (WalkRecord): its hours at one of the levels too.
  std::uint16_t levels[kMostConversions + 1];
  return ShiftedLevels(shifts_.data(), conversions(), Load(saved), levels) &&
         LevelAmong(Load(record + TIME_FIELD_OFFSET), levels, conversions()) >= 0 &&
         DateMovedBack(identity_, record, stored);
}

int HourLevels::LevelOf(const char* saved, const char* now_at) const {
  std::uint16_t levels[kMostConversions + 1];
  ShiftedLevels(shifts_.data(), conversions(), Load(saved), levels);
  return LevelAmong(Load(now_at), levels, conversions());
}

bool HourLevels::AtALevelOfItsLike(std::uint16_t identity, std::uint64_t place,
                                   const char* now) const {
  constexpr std::uint64_t kNearAlike = 8;
  if (saved_alike_ == nullptr) return false;
  const auto found = saved_alike_->places.find(identity);
  if (found == saved_alike_->places.end()) return false;
  for (const std::uint32_t like : found->second) {
    const std::uint64_t apart = like > place ? like - place : place - like;
    if (apart == 0 || apart > kNearAlike) continue;
    if (LevelOf(saved_alike_->hours.data() + std::size_t{like} * HOUR_LENGTH, now) >= 0) return true;
  }
  return false;
}

bool HourLevels::Walk(WalkAim aim, char* records, const char* saved, const char* identities,
                      std::size_t count, std::uint64_t first_number, RecordTally* tally) const {
  if (aim == WalkAim::kConvert && conversions() == 1 && settled_ == 0) {
    return identities != nullptr
               ? ConvertOnce<true>(records, saved, identities, count, first_number, tally)
               : ConvertOnce<false>(records, saved, nullptr, count, first_number, tally);
  }
  bool wrote = false;
  for (std::size_t i = 0; i < count; ++i) {
    const char* const stored_identity = identities != nullptr ? identities + i * IDENTITY_LENGTH : nullptr;
    if (WalkRecord(shifts_, identity_, settled_, aim, records + i * RECORD_LENGTH, saved + i * HOUR_LENGTH,
                   stored_identity, first_number + i, tally)) {
      wrote = true;
    }
  }
  return wrote;
}

namespace {

// As WalkRecord has it, for the record whose hours are at `record_hours`:
// another record by its identity at `stored`, but one that the shift of
// `entry` moves past midnight, at its saved hours `hours` or shifted, and
// whose date was moved back a day.
bool MendedInRun(IdentityKind identity, const char* record_hours, const char* stored,
                 std::uint16_t hours, std::uint16_t now, std::uint64_t entry) {
  const std::uint16_t after = Shifted(hours, entry);
  return (entry & kCrossed) != 0 && after != hours && (now == hours || now == after) &&
         DateMovedBack(identity, record_hours - TIME_FIELD_OFFSET, stored);
}

}  // namespace

// The record-by-record look at a run of ConvertOnce: a record still as
// saved whose shift changes it had no known entry, and is shifted now; a
// record as neither is changed. Gives the records that crossed midnight,
// those converted before the walk included, naming the first of them.
template <bool kIdentities>
std::uint64_t HourLevels::Recheck(char* first, const char* before, const char* same,
                                  std::size_t run, std::uint64_t first_number, RecordTally* tally,
                                  std::uint64_t* shifted, std::uint64_t* changed) const {
  const ShiftTable& table = TableOf(shifts_[0]);
  std::uint64_t crossed = 0;
  for (std::size_t i = 0; i < run; ++i) {
    char* const record_hours = first + i * RECORD_LENGTH;
    const std::uint16_t hours = Load(before + i * HOUR_LENGTH);
    const std::uint64_t entry = table.Entry(hours);
    const std::uint16_t after = Shifted(hours, entry);
    const std::uint16_t now = Load(record_hours);
    bool mended = false;
    if (kIdentities &&
        !SameRecord(identity_, record_hours - TIME_FIELD_OFFSET, same + i * IDENTITY_LENGTH)) {
      mended = MendedInRun(identity_, record_hours, same + i * IDENTITY_LENGTH, hours, now, entry);
      if (!mended) {
        tally->AddChanged(first_number + i);
        ++tally->foreign;
        ++*changed;
        continue;
      }
      tally->AddMended(first_number + i);
    }
    if (now == hours && after != hours) {
      Store(record_hours, after);
      ++*shifted;
    } else if (now != after) {
      if (now != hours) {
        tally->AddChanged(first_number + i);
        ++*changed;
      }
      continue;
    }
    if ((entry & kCrossed) != 0 && after != hours && !mended) {
      if (tally->crossed + crossed < RecordTally::kNamed) {
        tally->crossed_at[static_cast<std::size_t>(tally->crossed + crossed)] = first_number + i;
      }
      ++crossed;
    }
  }
  return crossed;
}

namespace {

// What the quick pass over a run of ConvertOnce gives: the sum of the
// entries of the records it converted, and how many it left alone.
struct RunSums {
  std::uint64_t sum = 0;
  std::uint64_t others = 0;  // records that did not hold their saved hours, or are others
};

// One record of the quick pass: when it holds its saved hours at
// `saved_hours` (and, with identities, is the record whose identity is at
// `same_identity`), its entry is XORed into them and added to the sum.
template <bool kIdentities>
[[gnu::always_inline]] inline void ConvertRecord(const std::uint64_t* entries, IdentityKind identity,
                                                 char* record_hours, const char* saved_hours,
                                                 const char* same_identity, RunSums* sums) {
  const std::uint16_t hours = Load(saved_hours);
  if (Load(record_hours) != hours) [[unlikely]] {
    ++sums->others;
    return;
  }
  if constexpr (kIdentities) {
    if (!SameRecord(identity, record_hours - TIME_FIELD_OFFSET, same_identity)) {
      ++sums->others;
      return;
    }
  }
  const std::uint64_t entry = entries[hours];
  sums->sum += entry;
  std::uint64_t shifted = entry;
  shifted ^= hours;
  Store(record_hours, static_cast<std::uint16_t>(shifted));
}

// The quick pass over the `run` records whose hours begin at `first`, with
// their saved hours at `before` and, with identities, theirs at `same`:
// every record still as saved takes its entry of `entries`, unknown
// entries (0) included.
template <bool kIdentities>
[[gnu::always_inline]] inline RunSums ConvertRun(const std::uint64_t* entries, IdentityKind identity,
                                                 char* first, const char* before, const char* same,
                                                 std::size_t run) {
  RunSums sums;
  if constexpr (!kIdentities) {
    // Eight records a round with AVX2, where the processor has it.
    const std::size_t done = VectorQuickPass(entries, first, before, run, &sums.sum, &sums.others);
    first += done * RECORD_LENGTH;
    before += done * HOUR_LENGTH;
    run -= done;
  }
  auto convert = [&](char* record_hours, const char* saved_hours) {
    const char* const same_identity =
        kIdentities ? same + static_cast<std::size_t>(saved_hours - before) / HOUR_LENGTH * IDENTITY_LENGTH
                    : nullptr;
    ConvertRecord<kIdentities>(entries, identity, record_hours, saved_hours, same_identity, &sums);
  };
  // Sixteen records a round, each at a fixed distance from the round's first.
  constexpr std::size_t kRound = 16;
  char* at = first;
  const char* hours_at = before;
  for (char* const last_round = first + run / kRound * kRound * RECORD_LENGTH; at != last_round;
       at += kRound * RECORD_LENGTH, hours_at += kRound * HOUR_LENGTH) {
#define ZENTHARO_CONVERT(n) convert(at + (n) * RECORD_LENGTH, hours_at + (n) * HOUR_LENGTH)
    ZENTHARO_CONVERT(0), ZENTHARO_CONVERT(1), ZENTHARO_CONVERT(2), ZENTHARO_CONVERT(3);
    ZENTHARO_CONVERT(4), ZENTHARO_CONVERT(5), ZENTHARO_CONVERT(6), ZENTHARO_CONVERT(7);
    ZENTHARO_CONVERT(8), ZENTHARO_CONVERT(9), ZENTHARO_CONVERT(10), ZENTHARO_CONVERT(11);
    ZENTHARO_CONVERT(12), ZENTHARO_CONVERT(13), ZENTHARO_CONVERT(14), ZENTHARO_CONVERT(15);
#undef ZENTHARO_CONVERT
  }
  for (char* const end = first + run * RECORD_LENGTH; at != end;
       at += RECORD_LENGTH, hours_at += HOUR_LENGTH) {
    convert(at, hours_at);
  }
  return sums;
}

// Counts a converted run of `run` records into *tally: `matched` held
// their saved hours, `shifted` of those were rewritten, `changed` are
// changed since and `crossed` crossed midnight.
void CountRun(RecordTally* tally, std::uint64_t run, std::uint64_t matched, std::uint64_t shifted,
              std::uint64_t changed, std::uint64_t crossed) {
  tally->compared += run;
  tally->as_converted += run - changed;
  tally->as_saved += matched - shifted;
  tally->as_both += matched - shifted;
  tally->written += shifted;
  tally->crossed += crossed;
}

}  // namespace

// The first conversion of records that, nearly all, hold their saved
// hours: for each, a table lookup, an XOR into the record and a sum. The
// records are looked at one by one afterwards only where the run holds a
// record with other hours or one whose entry was not known yet, or where
// records that crossed midnight remain to be named.
template <bool kIdentities>
bool HourLevels::ConvertOnce(char* records, const char* saved, const char* identities,
                             std::size_t count, std::uint64_t first_number,
                             RecordTally* tally) const {
  const ShiftTable& table = TableOf(shifts_[0]);
  static const std::uint64_t kNone[kValues] = {};  // no entry known, when there was no memory
  const std::uint64_t* const entries = table.entries() != nullptr ? table.entries() : kNone;
  bool wrote = false;
  for (std::size_t done = 0; done < count;) {
    const std::size_t run = std::min(count - done, kMostRun);
    char* const first = records + done * RECORD_LENGTH + TIME_FIELD_OFFSET;
    const char* const before = saved + done * HOUR_LENGTH;
    const char* const same = kIdentities ? identities + done * IDENTITY_LENGTH : nullptr;
    const RunSums sums = ConvertRun<kIdentities>(entries, identity_, first, before, same, run);
    const std::uint64_t matched = run - sums.others;
    std::uint64_t shifted = Count(sums.sum, kWrote);
    std::uint64_t crossed = Count(sums.sum, kCrossed);
    std::uint64_t changed = 0;
    const bool names_wanted = crossed > 0 && tally->crossed < RecordTally::kNamed;
    if (Count(sums.sum, kKnown) < matched || sums.others > 0 || names_wanted) {
      // Record by record: a record still as saved whose shift changes it
      // had no known entry, and is shifted now; a record as neither is
      // changed. Crossings are counted afresh, those of records converted
      // before this walk included.
      crossed = Recheck<kIdentities>(first, before, same, run, first_number + done, tally,
                                     &shifted, &changed);
    }
    CountRun(tally, run, matched, shifted, changed, crossed);
    wrote = wrote || shifted > 0;
    done += run;
  }
  return wrote;
}

}  // namespace zentharo

// The hours a record holds after each conversion of its week file, worked
// out from the hours saved before the first one, and the comparison of a
// record's hours with them: as saved, as converted, or changed since.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/schedule_record.h"

namespace zentharo {

// The identities the journal saved for more than one record of a week:
// records of such an identity are alike but for their hours, wherever
// they stand in the week.
struct AlikeIdentities {
  std::vector<bool> twice;  // 65,536 flags, by identity
  // The places, from 0, of the records of each such identity.
  std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> places;
  std::string hours;  // the saved hours of every record, HOUR_LENGTH characters each
};

// A set may be converted again and again; the journal keeps this many.
inline constexpr int kMostConversions = 8;

// How a journal made the identities of a week's records.
enum class IdentityKind : std::uint8_t {
  kNone = 0,  // none kept: every record is taken for the journal's
  kSum = 1,   // the sum that journals of version 4 keep (SumIdentity)
  kCrc = 2,   // the CRC-32C folded to 16 bits (RecordIdentity)
};

// The identity of the record at `record` as `kind` makes it (not kNone).
std::uint16_t IdentityOf(IdentityKind kind, const char* record);
// The identities of `count` records, as RecordIdentities writes them.
void IdentitiesOf(IdentityKind kind, const char* records, std::size_t count, char* identities);
// The identity stored, low byte first, at `stored`.
std::uint16_t StoredIdentity(const char* stored);
// Whether the record at `record` is the one whose identity, made as
// `kind` makes it, is stored at `stored`.
bool SameRecord(IdentityKind kind, const char* record, const char* stored);
// Whether the record at `record` is the one whose identity is stored at
// `stored` but for its date, bytes 0 to 7, moved back by one day, as a
// note asks for a time moved to the evening before: a date of eight
// digits, year, month and day in one of the orders YYYYMMDD, MMDDYYYY or
// DDMMYYYY, that is the day before the one the identity was made with.
bool DateMovedBack(IdentityKind kind, const char* record, const char* stored);

// What a walk over a week's records does with them.
enum class WalkAim {
  kRead,     // only compares
  kConvert,  // records as saved, or as any earlier conversion left them, get the
             // last one, in one write
  kRestore,  // records as any conversion left them get their saved hours back
};

// What a walk found and did, record by record: how the records stand once
// it is done, and what it wrote. Counts are of records.
struct RecordTally {
  static constexpr int kNamed = 5;  // record numbers kept for a note

  std::uint64_t compared = 0;      // records whose hours were compared, and those appended or gone
  std::uint64_t as_saved = 0;      // hours equal to the saved ones
  std::uint64_t as_converted = 0;  // hours equal to the saved ones after every conversion
  std::uint64_t as_both = 0;       // both of those (the conversion leaves such hours alone)
  std::uint64_t between = 0;       // as an earlier conversion left them, but not the last
  std::uint64_t changed = 0;       // none of those: changed since, appended or missing
  std::uint64_t foreign = 0;       // of those, records whose other bytes are not the saved ones
  std::uint64_t beyond = 0;        // of those, records appended since, or gone
  std::uint64_t gone = 0;          // of those, records gone since: the file holds fewer
  std::uint64_t written = 0;       // records whose hours the walk rewrote
  // What a reading (ReadWeekFile) finds besides, to tell what
  // the week is:
  std::uint64_t foreign_converted = 0;  // others whose hours read as a conversion's
  std::uint64_t foreign_near = 0;       // others that are a record saved a few places off
  std::uint64_t foreign_moved = 0;      // others whose hours are not the saved ones of their
                                        // place: what hours they stand at is not known
  std::uint64_t unplaced = 0;           // records that no saved record could be matched to
  std::uint64_t alike = 0;              // records saved alike but for their hours beside
                                        // another such record
  std::uint64_t alike_mixed = 0;        // of those, in a run that reads at more than one
                                        // level: records moved among their like
  std::uint64_t alike_apart_changed = 0;  // records of an identity saved more than once in
                                          // the week, neighbours or not, at no level of their
                                          // place but at one of a like's: moved among them
  std::uint64_t crossed = 0;       // converting: records converted, now or before, that moved
                                   // back past midnight
  std::uint64_t mended = 0;        // records moved back past midnight whose date was then
                                   // moved back a day (DateMovedBack): the journal's, at
                                   // the hours they read at
  // The first kNamed record numbers, counted from 1, of each.
  std::array<std::uint64_t, kNamed> changed_at{};
  std::array<std::uint64_t, kNamed> crossed_at{};
  std::array<std::uint64_t, kNamed> mended_at{};

  void AddChanged(std::uint64_t number, std::uint64_t count = 1);
  void AddCrossed(std::uint64_t number);
  void AddMended(std::uint64_t number);
  // Adds the counts of a later stretch of the same week.
  void Add(const RecordTally& later);
};

class HourLevels {
 public:
  // `shifts`: the hours of each conversion in order, each 1 to 23; at least
  // one and at most kMostConversions. `identity`: how the identities given
  // to Walk were made.
  explicit HourLevels(std::vector<int> shifts, IdentityKind identity = IdentityKind::kCrc);

  int conversions() const { return static_cast<int>(shifts_.size()); }
  IdentityKind identity() const { return identity_; }
  // Records saved alike but for their hours, beside one another, are
  // taken for changed since: a reading of their week found them moved
  // among their like, so that no one of them is known for certain.
  void DoubtAlike(bool doubt) { doubt_alike_ = doubt; }
  bool doubts_alike() const { return doubt_alike_; }
  // The identities that the journal saved for more than one record of the
  // week, as 65,536 flags, or null for none: such records are alike
  // wherever they stand in the week, neighbours or not.
  void SetSavedAlike(std::shared_ptr<const AlikeIdentities> identities) {
    saved_alike_ = std::move(identities);
  }
  bool SavedAlike(std::uint16_t identity) const {
    return saved_alike_ != nullptr && saved_alike_->twice[identity];
  }
  // Whether the hours at `now`, of the record at `place` (from 0), are at
  // a level of the saved hours of another record saved with `identity`
  // a few places off: hours that a record alike, moved, may have brought.
  // Records far apart sharing an identity are mostly alike by chance.
  bool AtALevelOfItsLike(std::uint16_t identity, std::uint64_t place, const char* now) const;
  // The week's records no longer line up with the journal's (records
  // taken out or added): each is matched by its identity to a saved record
  // a few places off, where several in a row confirm it.
  void Align(bool align) { align_ = align; }
  bool aligns() const { return align_; }
  // The first `from_level` conversions are known to have reached every
  // record (the journal marks it so): a record at a level below it is a
  // change of the user's, changed since, and no conversion writes it. An
  // undo is not bound by it; 0 settles nothing.
  void Settle(int from_level) { settled_ = from_level; }
  int settled() const { return settled_; }

  // The level whose hours the HOUR_LENGTH bytes at `now` are, for the
  // saved hours at `saved`: 0 for the saved ones, the last conversion
  // before the earlier ones; -1 for none.
  int LevelOf(const char* saved, const char* now) const;
  // Whether the record at `record`, whose saved hours are at `saved` and
  // saved identity at `stored`, is the journal's with its date moved back
  // a day: one of the week's conversions moved its time back past
  // midnight, its hours are at one of the levels, and DateMovedBack holds.
  bool DateMended(const char* record, const char* saved, const char* stored) const;

  // Compares the `count` records at `records`, numbered from `first_number`,
  // with their saved hours `saved` (HOUR_LENGTH bytes a record) and, when
  // given, their saved identities (IDENTITY_LENGTH bytes a record), counts
  // them into *tally and rewrites the hours that `aim` moves. A record
  // whose identity is not the saved one is changed since, whatever its
  // hours. True when it rewrote any record. No byte outside the hour
  // characters changes.
  bool Walk(WalkAim aim, char* records, const char* saved, const char* identities,
            std::size_t count, std::uint64_t first_number, RecordTally* tally) const;

 private:
  template <bool kIdentities>
  bool ConvertOnce(char* records, const char* saved, const char* identities, std::size_t count,
                   std::uint64_t first_number, RecordTally* tally) const;
  template <bool kIdentities>
  std::uint64_t Recheck(char* first, const char* before, const char* same, std::size_t run,
                        std::uint64_t first_number, RecordTally* tally, std::uint64_t* shifted,
                        std::uint64_t* changed) const;

  std::vector<int> shifts_;
  IdentityKind identity_;
  bool doubt_alike_ = false;
  bool align_ = false;
  int settled_ = 0;
  std::shared_ptr<const AlikeIdentities> saved_alike_;
};

}  // namespace zentharo

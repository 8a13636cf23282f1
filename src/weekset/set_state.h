// Where each week file of the set stands, as the run has read it from the
// files or left it. The run's decisions about a week read its state here;
// a walk that only lists records, as --status does, keeps its own tally.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hour_levels.h"
#include "core/week_files.h"
#include "journal/reader.h"

namespace zentharo {

enum class WeekState {
  kUnchanged,         // every record as it was before the first conversion
  kConverted,         // every record as the last conversion leaves it
  kEarlier,           // every record as an earlier conversion left it
  kPartlyConverted,   // some records converted, the others not yet
  kRestored,          // during an undo: every record back as it was
  kPartlyRestored,    // during an undo: some records back, the others not yet
  kChanged,           // some record is none of those: changed since
  kDifferent,         // nearly every record is another than the journal's: another file
  kUnknown,           // a flush failed: the file may be partly converted, or restored
};

class SetState {
 public:
  // Every week unchanged.
  SetState();

  // The week's records as a reading found them before any write: the one
  // place where a week is found to be another file than the journal's.
  // Where the reading matched records that no longer line up to the saved
  // ones, `in_line` is the reading of them in the journal's order, which
  // tells another file from the journal's with records moved. With
  // `moved_far`, the week's records are the journal's moved far from their
  // places: never another file.
  void Read(int week, const RecordTally& tally, const RecordTally* in_line = nullptr,
            bool moved_far = false);
  // Whether a reading in the journal's order, as `tally` counts it, finds
  // the week another file, unless its records are the journal's moved far.
  static bool ReadsAsAnotherFile(const RecordTally& tally);
  // The week's records as a walk over them left them; a week read as
  // another file stays one, and one read as the journal's stays the
  // journal's, whatever the walk's counts.
  void Record(int week, const RecordTally& tally);
  // The week as a conversion wholly left it, taken from the quick look.
  void SetConverted(int week);
  // The week was never written: its hours are not saved.
  void SetUnchanged(int week);
  // The week as the conversions before the last one left it.
  void SetEarlier(int week);
  // A failure left the week not known.
  void SetUnknown(int week);
  // From now on records as they were before count as restored.
  void SetUndoing() { undoing_ = true; }
  // True once SetUndoing was called.
  bool undoing() const { return undoing_; }
  // The journal holds an undo begun: what an undo left as it is stays so.
  void SetAfterUndo(bool after_undo) { after_undo_ = after_undo; }
  // The journal's last mark is not whole: an undo may have begun.
  void SetMarkTorn(bool torn) { mark_torn_ = torn; }

  WeekState state(int week) const;
  const RecordTally& tally(int week) const { return weeks_[week].tally; }
  // True when some week is not as it was before the first conversion.
  bool AnyChanged() const;
  // True when some record reads as converted by one of the conversions.
  bool AnyConverted() const;
  // True when some week is another file than the one the journal describes.
  bool AnyDifferent() const;
  // How many records of the weeks of the journal, as last read, are
  // changed since the conversion; those of another file, and those gone,
  // are not counted.
  std::uint64_t RecordsChanged() const;
  // How many of the journal's records are gone from the weeks of the
  // journal, as last read: the files hold fewer records than it saved.
  std::uint64_t RecordsGone() const;
  // True when the journal no longer describes the set: no record reads as
  // converted, and none of the journal's records is changed since, as
  // when the Eastern files are put back or every week is another file.
  // A set with a record changed since is not new: that record may hold a
  // conversion's hours.
  bool IsNew() const;
  // True when the week's records, as last read, stand at Eastern: every
  // record it holds in the journal's places holds the saved hours of its
  // place, whether it is the journal's record or one put in its place; a
  // record whose hours are at no level, or whose place is not known, is
  // no evidence of Eastern. Its hours may then be saved afresh.
  bool StandsAtEastern(int week) const;
  // True when no record of any week stands away from its saved Eastern
  // hours, or in doubt of them, and none is gone from its week: the
  // journal may then be replaced or removed, and not otherwise. Weeks that
  // are other files hold none of the journal's records.
  bool MayDropJournal() const;
  // True when some of the week's records stand at their saved Eastern
  // hours and none at a conversion's, but others are changed since or in
  // doubt: the week takes a new conversion in the journal's places, and
  // those others are left as they are.
  bool EasternButFor(int week) const;
  // True when the week is EasternButFor, read with no undo begun, nor a
  // mark torn that may have said one had, each of its records in its own
  // place and none at a conversion's hours, and fewer changed than at
  // Eastern: a copy of the week at Eastern put back, with times corrected
  // in it. A record changed by hand after the conversion went with the
  // converted copy that the Eastern one replaced, and an undo that left
  // records is begun: the records at no level hold Eastern times, and the
  // week's hours may be saved afresh.
  bool CorrectedAtEastern(int week) const;
  // True when a reading found records saved alike moved among their like,
  // or the week's records no longer lining up with the journal's.
  bool Doubtful(int week) const { return doubtful_[week]; }
  void SetDoubtful(int week, bool doubtful) { doubtful_[week] = doubtful; }
  // True when a reading found the week's records no longer lining up with
  // the journal's, and matched them to the saved ones by their identities.
  bool Aligned(int week) const { return aligned_[week]; }
  void SetAligned(int week, bool aligned) { aligned_[week] = aligned; }
  // The identities the journal saved for more than one record of the
  // week, where a reading found any (see HourLevels::SetSavedAlike).
  const std::shared_ptr<const AlikeIdentities>& SavedAlike(int week) const {
    return saved_alike_[week];
  }
  void SetSavedAlike(int week, std::shared_ptr<const AlikeIdentities> identities) {
    saved_alike_[week] = std::move(identities);
  }
  // Set when the journal marks the week's last conversion done, and no
  // undo has begun since: a record of it not at that conversion's hours
  // was changed by the user.
  // The level from which its records count as the conversion left them
  // (0 for none): the conversions the week took when it was marked.
  int Settled(int week) const { return settled_[week]; }
  void SetSettled(int week, int from_level) { settled_[week] = from_level; }
  // True when some record of the week, as last read, is not yet where
  // `aim` (kConvert or kRestore) takes it: a week never read or not known
  // counts as such.
  bool NeedsWriting(int week, WalkAim aim) const;

 private:
  enum class Known { kTally, kConverted, kUnchanged, kEarlier, kUnknown };
  struct Week {
    Known known = Known::kUnchanged;
    RecordTally tally;
    bool another = false;  // a reading found it another file than the journal's
    bool read = false;     // the tally is a reading's, before any write
  };
  ByWeek<Week> weeks_{};
  ByWeek<bool> doubtful_{};
  ByWeek<bool> aligned_{};
  ByWeek<int> settled_{};
  ByWeek<std::shared_ptr<const AlikeIdentities>> saved_alike_{};
  bool undoing_ = false;
  bool after_undo_ = false;
  bool mark_torn_ = false;
};

// Reads how every week file stands against the journal of `reader` into
// *state, each week by its own conversions: a week whose hours were never
// saved is unchanged, a week that looks as its conversion left it is
// converted, and every other week is read record by record. Writes
// nothing. Gives the fault of a file that cannot be read.
Fault ReadTheSet(FileSystem& file_system, JournalReader& reader, SetState* state);

// The levels of the week's records, by the journal's conversions of it,
// with the doubt that a reading of it left in `state`.
HourLevels LevelsOf(const JournalContents& journal, const SetState& state, int week);

// After a fault part-way through week `week`, records in *state how the
// week now reads, or that it is not known when it cannot be read.
void ReadWeekAgain(FileSystem& file_system, JournalReader& reader, int week, SetState* state);

}  // namespace zentharo

// Where each week file of the set stands, as the run has read it from the
// files or left it, and the sentences that say so.
#pragma once

#include <array>
#include <string>

#include "core/hour_levels.h"
#include "core/week_files.h"

namespace zentharo {

enum class WeekState {
  kUnchanged,         // every record as it was before the first conversion
  kConverted,         // every record as the last conversion leaves it
  kEarlier,           // every record as an earlier conversion left it
  kPartlyConverted,   // some records converted, the others not yet
  kRestored,          // during an undo: every record back as it was
  kPartlyRestored,    // during an undo: some records back, the others not yet
  kChanged,           // some record is none of those: changed since
  kUnknown,           // a flush failed: the file may be partly converted, or restored
};

class WeekLedger {
 public:
  // Every week unchanged.
  WeekLedger();

  // The week's records as a reading or a walk over them found or left them.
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

  WeekState state(int week) const;
  const RecordTally& tally(int week) const { return weeks_[week].tally; }
  // True when some week is not as it was before the first conversion.
  bool AnyChanged() const;
  // True when some record reads as converted by one of the conversions.
  bool AnyConverted() const;

  // The weeks in runs of the same state, such as "PWEEK-01 to PWEEK-06 are
  // converted; PWEEK-07 is partly converted (15 records converted, 25
  // not); PWEEK-08 to PWEEK-17 are unchanged.", or "no week file was
  // changed." when none was.
  std::string Describe() const;

 private:
  enum class Known { kTally, kConverted, kUnchanged, kEarlier, kUnknown };
  struct Week {
    Known known = Known::kUnchanged;
    RecordTally tally;
  };
  ByWeek<Week> weeks_{};
  bool undoing_ = false;
};

// "Note: 1 record changed since the conversion is left as it is (record
// 2).", or with more records "... are left as they are (records 2, 5, 9
// and 4 more)."; empty when the tally holds no changed record.
std::string ChangedRecordsNote(const RecordTally& tally);

// "Note: 3 time(s) crossed midnight; their dates are unchanged (records
// 12, 57, 203)."; empty when no record crossed midnight.
std::string MidnightNote(const RecordTally& tally);

}  // namespace zentharo

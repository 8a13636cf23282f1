// What a journal holds: the conversions made, the week files before the
// first of them, which weeks' hours are saved whole, and the marks that
// follow. One copy for a journal: the reader fills it from the journal's
// bytes, and a writer of the same journal updates that same copy with
// what it writes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/file_system.h"
#include "core/hour_levels.h"
#include "core/schedule_record.h"
#include "core/week_files.h"
#include "journal/format.h"

namespace zentharo {

using journal_format::Stamp;

// The stamp of a file as the journal keeps it.
Stamp StampOf(const FileStatus& status);

struct JournalContents {
  journal_format::Header header;
  // The journal holds the week's saved hours whole. A week whose hours it
  // does not hold was never written by a conversion.
  ByWeek<bool> holds_hours{};
  // Saved hours known whole without a further check: written by this
  // process, or checked when the journal was read.
  ByWeek<bool> checked{};
  // Hours and identities taken from the week files by this process, so
  // that its records need not be told apart from the journal's again.
  ByWeek<bool> fresh{};
  // Marked converted, with the file as it was after it.
  ByWeek<bool> marked{};
  ByWeek<Stamp> after{};
  // Counts the times the week's hours were saved again, so that a reader
  // knows a chunk it holds is no longer the journal's.
  ByWeek<std::uint32_t> saves{};
  bool undo_begun = false;
  // Every week of the last conversion was on disk when its run ended
  // (version 5; earlier versions never say so).
  bool done = false;
  std::uint32_t marks = 0;  // whole marks so far
  // The journal ends in part of a mark, or one not whole: what that mark
  // said (an undo begun, say) is not known.
  bool mark_torn = false;

  int conversions() const { return header.conversions; }
  // Whether the journal keeps the identity of the week's records.
  bool keeps_identities(int week) const { return header.identity[week] != IdentityKind::kNone; }
  // Conversion `conversion`, counted from 0, oldest first.
  const ZoneChoice& zone(int conversion) const;
  std::int64_t began(int conversion) const { return header.conversion[conversion].began; }
  const ZoneChoice& last_zone() const { return zone(conversions() - 1); }
  // The conversions the week takes, as bits (bit i for conversion i).
  std::uint8_t week_conversions(int week) const { return header.week_conversions[week]; }
  bool TakesLast(int week) const { return (week_conversions(week) >> (conversions() - 1)) & 1; }
  // The conversions the week takes, oldest first, and its last one's zone.
  std::vector<int> conversions_of(int week) const;
  const ZoneChoice& last_zone(int week) const;
  // The hours each conversion of the week shifts by, oldest first, and how
  // its identities are made. A week that takes no conversion is walked as
  // one that takes the last.
  HourLevels levels(int week) const;
  // Whether one more conversion fits in the journal.
  bool MayConvertAgain() const { return conversions() < kMostConversions; }

  // Records whose hours the journal keeps for the week.
  std::uint64_t records(int week) const { return journal_format::WeekRecords(header, week); }
  const Stamp& before(int week) const { return header.before[week]; }

  // A quick first look: true when the week file, as `now` describes it, is
  // exactly as the last conversion left it when it marked it done.
  bool LooksConverted(int week, const FileStatus& now) const {
    return SaysConverted(week) && now.kind == FileKind::kRegular &&
           after[week].Matches(StampOf(now));
  }
  // True when the journal marks the week's last conversion done and no
  // undo has begun since: a mark from before an undo says nothing of the
  // week after it.
  bool SaysConverted(int week) const { return marked[week] && !undo_begun; }
  bool AnyMarkedConverted() const;

  // Takes a whole mark, as read or as just appended: the one place where
  // a mark says what it says.
  void Take(const journal_format::Mark& mark);
};

}  // namespace zentharo

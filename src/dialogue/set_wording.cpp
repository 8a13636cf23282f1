#include "dialogue/set_wording.h"

#include <algorithm>

namespace zentharo {

namespace {

// Record numbers as a note gives them: "12, 57, 203", "1, 2, 3, 4, 5 and 7 more".
// A note that cannot name them all says where they are all listed.
constexpr char kListedInStatus[] = "; zentharo --status lists them all";
std::string RecordList(std::uint64_t count, const std::array<std::uint64_t, RecordTally::kNamed>& at,
                       const char* rest = "") {
  std::string text;
  const std::uint64_t named = std::min<std::uint64_t>(count, RecordTally::kNamed);
  for (std::uint64_t i = 0; i < named; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(at[static_cast<std::size_t>(i)]);
  }
  if (count > named) text += " and " + std::to_string(count - named) + " more" + rest;
  return text;
}

bool StandsAlone(WeekState state) {
  return state == WeekState::kPartlyConverted || state == WeekState::kPartlyRestored ||
         state == WeekState::kChanged || state == WeekState::kUnknown;
}

// The state of one week, or of several when `several`.
std::string Wording(WeekState state, bool several) {
  switch (state) {
    case WeekState::kUnchanged: return "unchanged";
    case WeekState::kConverted: return "converted";
    case WeekState::kEarlier: return several ? "as an earlier conversion left them" : "as an earlier conversion left it";
    case WeekState::kRestored: return "restored";
    case WeekState::kDifferent: return several ? "new week files" : "a new week file";
    default: return "";
  }
}

std::string Records(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// The journal's records gone from a week file: "3 records fewer than the
// journal saved". Which ones are gone is not known where the records
// that are left were found out of line.
std::string GoneWords(const RecordTally& t) {
  return Records(t.gone) + " fewer than the journal saved";
}

// A week whose state stands alone (see StandsAlone), as a clause:
// "PWEEK-07 is partly converted (15 records converted, 25 not)".
std::string WeekWords(const SetState& set, int week, WeekState state) {
  const std::string name = WeekFileName(week);
  const RecordTally& t = set.tally(week);
  switch (state) {
    case WeekState::kPartlyConverted:
      return name + " is partly converted (" + Records(t.as_converted - t.as_both) +
             " converted, " + std::to_string(t.compared - t.as_converted - t.changed) + " not)";
    case WeekState::kPartlyRestored:
      return name + " is partly restored (" + Records(t.as_saved - t.as_both) + " restored, " +
             std::to_string(t.compared - t.as_saved - t.changed) + " not)";
    case WeekState::kChanged: {
      const std::uint64_t changed = t.changed - t.gone;
      const std::string gone = t.gone == 0 ? "" : name + " holds " + GoneWords(t);
      if (changed == 0) return gone;
      return (gone.empty() ? name + " holds " : gone + ", and ") + Records(changed) +
             " changed since the conversion (" + (changed == 1 ? "record " : "records ") +
             RecordList(changed, t.changed_at) + ")";
    }
    case WeekState::kUnknown:
      return name + (set.undoing() ? " may be partly restored" : " may be partly converted");
    default:
      return "";
  }
}

// Weeks `first` to `last`, all in `state`, as a clause: "PWEEK-01 to
// PWEEK-06 are converted". Two weeks are named both; more, as a range.
std::string RunWords(int first, int last, WeekState state) {
  const std::string name = WeekFileName(first);
  std::string text = first == last       ? name + " is "
                     : last == first + 1 ? name + " and " + WeekFileName(last) + " are "
                                         : name + " to " + WeekFileName(last) + " are ";
  return text + Wording(state, first != last);
}

// The last week of the run of weeks in the state `state` of week `first`;
// a week whose state stands alone is a run of its own, and week `except`
// ends a run.
// The state of a week, or kDifferent for one of `new_files`.
WeekState StateOf(const SetState& set, int week, const ByWeek<bool>* new_files) {
  return new_files != nullptr && (*new_files)[week] ? WeekState::kDifferent : set.state(week);
}

int RunEnd(const SetState& set, int first, WeekState state, int except,
           const ByWeek<bool>* new_files) {
  int last = first;
  while (!StandsAlone(state) && last < WEEK_COUNT && last + 1 != except &&
         StateOf(set, last + 1, new_files) == state) {
    ++last;
  }
  return last;
}

}  // namespace

std::string DescribeSet(const SetState& set, int except, const ByWeek<bool>* new_files) {
  bool any = false;
  for (int week = 1; week <= WEEK_COUNT && !any; ++week) {
    any = week != except && StateOf(set, week, new_files) != WeekState::kUnchanged;
  }
  if (!any) return "no week file was changed.";
  std::string text;
  for (int first = 1; first <= WEEK_COUNT;) {
    if (first == except) {
      ++first;
      continue;
    }
    const WeekState s = StateOf(set, first, new_files);
    const int last = RunEnd(set, first, s, except, new_files);
    if (!text.empty()) text += "; ";
    text += StandsAlone(s) ? WeekWords(set, first, s) : RunWords(first, last, s);
    first = last + 1;
  }
  return text + ".";
}

std::string ChangedRecordsNote(const RecordTally& tally) {
  const std::uint64_t changed = tally.changed - tally.gone;
  std::string note;
  if (changed > 0) {
    note = "Note: " + Records(changed) + " changed since the conversion " +
           (changed == 1 ? "is left as it is (record " : "are left as they are (records ") +
           RecordList(changed, tally.changed_at, kListedInStatus) + ").";
  }
  return note;
}

std::string GoneRecordsNote(const RecordTally& tally) {
  if (tally.gone == 0) return "";
  return "Note: the file holds " + GoneWords(tally) + ".";
}

std::string MendedDatesNote(const RecordTally& tally) {
  if (tally.mended == 0) return "";
  const bool one = tally.mended == 1;
  return "Note: " + Records(tally.mended) +
         (one ? " whose date was mended has its Eastern time back; mend its date back as well "
                "(record "
              : " whose dates were mended have their Eastern times back; mend their dates back "
                "as well (records ") +
         RecordList(tally.mended, tally.mended_at, kListedInStatus) + ").";
}

std::string MidnightNote(const RecordTally& tally) {
  if (tally.crossed == 0) return "";
  const bool one = tally.crossed == 1;
  return "Note: " + std::to_string(tally.crossed) +
         (one ? " time moved to the evening before; mend its date where the record carries one "
                "(record "
              : " times moved to the evening before; mend their dates where the records carry "
                "one (records ") +
         RecordList(tally.crossed, tally.crossed_at, kListedInStatus) + ").";
}

}  // namespace zentharo

#include "weekset/set_state.h"

#include <algorithm>

namespace zentharo {

WeekLedger::WeekLedger() = default;

void WeekLedger::Record(int week, const RecordTally& tally) {
  weeks_[week].known = Known::kTally;
  weeks_[week].tally = tally;
}
void WeekLedger::SetConverted(int week) { weeks_[week] = {Known::kConverted, {}}; }
void WeekLedger::SetUnchanged(int week) { weeks_[week] = {Known::kUnchanged, {}}; }
void WeekLedger::SetEarlier(int week) { weeks_[week] = {Known::kEarlier, {}}; }
void WeekLedger::SetUnknown(int week) { weeks_[week] = {Known::kUnknown, {}}; }

WeekState WeekLedger::state(int week) const {
  const Week& entry = weeks_[week];
  switch (entry.known) {
    case Known::kConverted:
      return WeekState::kConverted;
    case Known::kUnchanged:
      return undoing_ ? WeekState::kRestored : WeekState::kUnchanged;
    case Known::kEarlier:
      return WeekState::kEarlier;
    case Known::kUnknown:
      return WeekState::kUnknown;
    case Known::kTally:
      break;
  }
  const RecordTally& t = entry.tally;
  if (t.changed > 0) return WeekState::kChanged;
  const bool all_saved = t.as_saved == t.compared;
  const bool all_converted = t.as_converted == t.compared;
  // Records that no conversion changes (no number in the hour) read as
  // both; a week of nothing else reads as the run last left it.
  if (all_saved && all_converted) return undoing_ ? WeekState::kRestored : WeekState::kConverted;
  if (all_saved) return undoing_ ? WeekState::kRestored : WeekState::kUnchanged;
  if (all_converted) return WeekState::kConverted;
  if (t.between == t.compared) return WeekState::kEarlier;
  return undoing_ ? WeekState::kPartlyRestored : WeekState::kPartlyConverted;
}

bool WeekLedger::AnyChanged() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const WeekState s = state(week);
    if (s != WeekState::kUnchanged && s != WeekState::kRestored) return true;
  }
  return false;
}

bool WeekLedger::AnyConverted() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const Week& entry = weeks_[week];
    if (entry.known == Known::kConverted || entry.known == Known::kEarlier) return true;
    if (entry.known == Known::kTally &&
        (entry.tally.as_converted > entry.tally.as_both || entry.tally.between > 0)) {
      return true;
    }
  }
  return false;
}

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
    default: return "";
  }
}

std::string Records(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

}  // namespace

std::string WeekLedger::Describe() const {
  bool any = false;
  for (int week = 1; week <= WEEK_COUNT && !any; ++week) any = state(week) != WeekState::kUnchanged;
  if (!any) return "no week file was changed.";
  std::string text;
  for (int first = 1; first <= WEEK_COUNT;) {
    const WeekState s = state(first);
    int last = first;
    while (!StandsAlone(s) && last < WEEK_COUNT && state(last + 1) == s) ++last;
    if (!text.empty()) text += "; ";
    const std::string name = WeekFileName(first);
    const RecordTally& t = weeks_[first].tally;
    switch (s) {
      case WeekState::kPartlyConverted:
        text += name + " is partly converted (" + Records(t.as_converted - t.as_both) +
                " converted, " + std::to_string(t.compared - t.as_converted) + " not)";
        break;
      case WeekState::kPartlyRestored:
        text += name + " is partly restored (" + Records(t.as_saved - t.as_both) + " restored, " +
                std::to_string(t.compared - t.as_saved) + " not)";
        break;
      case WeekState::kChanged:
        text += name + " holds " + Records(t.changed) + " changed since the conversion (" +
                (t.changed == 1 ? "record " : "records ") + RecordList(t.changed, t.changed_at) + ")";
        break;
      case WeekState::kUnknown:
        text += name + (undoing_ ? " may be partly restored" : " may be partly converted");
        break;
      default:
        text += first == last ? name + " is " : name + " to " + WeekFileName(last) + " are ";
        text += Wording(s, first != last);
        break;
    }
    first = last + 1;
  }
  return text + ".";
}

std::string ChangedRecordsNote(const RecordTally& tally) {
  if (tally.changed == 0) return "";
  const bool one = tally.changed == 1;
  return "Note: " + Records(tally.changed) + " changed since the conversion " +
         (one ? "is left as it is (record " : "are left as they are (records ") +
         RecordList(tally.changed, tally.changed_at, kListedInStatus) + ").";
}

std::string MidnightNote(const RecordTally& tally) {
  if (tally.crossed == 0) return "";
  return "Note: " + std::to_string(tally.crossed) +
         " time(s) crossed midnight; their dates are unchanged (" +
         (tally.crossed == 1 ? "record " : "records ") +
         RecordList(tally.crossed, tally.crossed_at, kListedInStatus) +
         ").";
}

}  // namespace zentharo

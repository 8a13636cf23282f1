/*
 * Turns the per-week states into one sentence by joining neighbouring weeks of equal state into
 * runs. The states are usually taken from the journal first, and a separate test tells whether any
 * week differs from its state before the run.
 */
#include "dialogue/set_state.h"

namespace zentharo {
namespace {

bool Partly(WeekState state) {
  return state == WeekState::kMaybeConverted || state == WeekState::kMaybeRestored;
}

const char* Wording(WeekState state) {
  switch (state) {
    case WeekState::kUnchanged:
      return "unchanged";
    case WeekState::kMaybeConverted:
      return "partly converted";
    case WeekState::kConverted:
      return "converted";
    case WeekState::kMaybeRestored:
      return "partly restored";
    case WeekState::kRestored:
      return "restored";
  }
  return "";
}

}  // namespace

std::string SetState(const SetStates& states) {
  int unchanged = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) unchanged += states[week] == WeekState::kUnchanged;
  // Without this case, an untouched set would be worded as one long run of unchanged weeks.
  if (unchanged == WEEK_COUNT) return "no week file was changed.";
  std::string text;
  for (int first = 1; first <= WEEK_COUNT;) {
    const WeekState state = states[first];
    // The bound is tested before the next week is looked at, since index WEEK_COUNT + 1 is outside
    // the array.
    int last = first;
    // A week that may be partly changed always stands alone.
    while (!Partly(state) && last < WEEK_COUNT && states[last + 1] == state) ++last;
    if (!text.empty()) text += "; ";
    if (Partly(state)) {
      text += WeekFileName(first) + " may be ";
    } else if (first == last) {
      text += WeekFileName(first) + " is ";
    } else {
      text += WeekFileName(first) + " to " + WeekFileName(last) + " are ";
    }
    text += Wording(state);
    // With weeks 1 to 6 converted, 7 maybe converted and 8 to 17 unchanged, first takes the values
    // 1, 7 and 8, then 18 ends the loop.
    first = last + 1;
  }
  return text + ".";
}

SetStates StatesOf(const Journal& journal) {
  // The braces give the unused index 0 a defined value too.
  SetStates states{};
  for (int week = 1; week <= WEEK_COUNT; ++week) states[week] = journal.state(week);
  return states;
}

bool AnyChanged(const SetStates& states) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (states[week] != WeekState::kUnchanged && states[week] != WeekState::kRestored) {
      return true;
    }
  }
  return false;
}

}  // namespace zentharo

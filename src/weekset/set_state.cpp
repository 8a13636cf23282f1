#include "weekset/set_state.h"

#include "weekset/week_walk.h"

namespace zentharo {

SetState::SetState() = default;

void SetState::Record(int week, const RecordTally& tally) {
  weeks_[week].known = Known::kTally;
  weeks_[week].tally = tally;
}
void SetState::SetConverted(int week) { weeks_[week] = {Known::kConverted, {}}; }
void SetState::SetUnchanged(int week) { weeks_[week] = {Known::kUnchanged, {}}; }
void SetState::SetEarlier(int week) { weeks_[week] = {Known::kEarlier, {}}; }
void SetState::SetUnknown(int week) { weeks_[week] = {Known::kUnknown, {}}; }

namespace {

// A week whose records are nearly all others than the journal's is
// another file, to be converted as a new one. Fewer records edited by
// hand, such as the dates mended after a conversion, leave it the
// journal's week, and so does a file whose records are only gone.
// Some records of another file may read, by chance, as hours that a
// conversion made of the journal's, or be found a few places off; a file
// whose records mostly read as converted is the converted week with its
// other bytes edited throughout, and one whose records are found a few
// places off is the week with records added or taken out.
bool IsAnotherFile(const RecordTally& t) {
  const std::uint64_t held = t.compared - t.beyond;
  return t.compared > t.beyond && (t.foreign + t.beyond) * 8 > t.compared * 7 &&
         t.foreign_converted * 4 < held * 3 && t.foreign_near * 8 <= held;
}

// The state of a week being undone whose records are of the journal's
// file and unchanged but for their hours: `at_saved` read as saved (at
// Eastern), `at_last` as the last conversion made them, `between` at a
// conversion before it.
WeekState UndoingState(std::uint64_t at_saved, std::uint64_t at_last, std::uint64_t between) {
  if (at_last == 0 && between == 0) return WeekState::kRestored;
  if (at_saved == 0 && between == 0) return WeekState::kConverted;
  if (at_saved == 0 && at_last == 0) return WeekState::kEarlier;
  return WeekState::kPartlyRestored;
}

// The same for a week being converted.
WeekState ConvertingState(std::uint64_t at_saved, std::uint64_t at_last, std::uint64_t between) {
  const std::uint64_t not_last = at_saved + between;
  if (not_last == 0) return WeekState::kConverted;
  if (at_last == 0) return between == 0 ? WeekState::kUnchanged : WeekState::kEarlier;
  return WeekState::kPartlyConverted;
}

// The state of a week read record by record, as `t` counts its records.
WeekState TalliedState(const RecordTally& t, bool undoing) {
  if (IsAnotherFile(t)) return WeekState::kDifferent;
  if (t.changed > 0) return WeekState::kChanged;
  // Records that no conversion changes (no number in the hour) read as
  // both, and count for neither side.
  const std::uint64_t at_saved = t.as_saved - t.as_both;
  const std::uint64_t at_last = t.as_converted - t.as_both;
  if (at_saved == 0 && at_last == 0 && t.between == 0) {
    return undoing ? WeekState::kRestored : WeekState::kConverted;
  }
  return undoing ? UndoingState(at_saved, at_last, t.between)
                 : ConvertingState(at_saved, at_last, t.between);
}

}  // namespace

WeekState SetState::state(int week) const {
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
  return TalliedState(entry.tally, undoing_);
}

bool SetState::AnyDifferent() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (state(week) == WeekState::kDifferent) return true;
  }
  return false;
}

std::uint64_t SetState::RecordsChanged() const {
  std::uint64_t changed = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (state(week) == WeekState::kChanged) changed += weeks_[week].tally.changed;
  }
  return changed;
}

bool SetState::NeedsWriting(int week, WalkAim aim) const {
  const Week& entry = weeks_[week];
  const bool restoring = aim == WalkAim::kRestore;
  switch (entry.known) {
    case Known::kConverted:
    case Known::kEarlier:
    case Known::kUnknown:
      return restoring || entry.known != Known::kConverted;
    case Known::kUnchanged:
      return !restoring;
    case Known::kTally:
      break;
  }
  const RecordTally& t = entry.tally;
  if (IsAnotherFile(t)) return false;
  const std::uint64_t movable = t.compared - t.changed;
  return (restoring ? movable - t.as_saved : movable - t.as_converted) > 0;
}

bool SetState::StandsAtEastern(int week) const {
  const Week& entry = weeks_[week];
  if (entry.known == Known::kUnchanged) return true;
  if (entry.known != Known::kTally) return false;
  const RecordTally& t = entry.tally;
  return t.as_converted == t.as_both && t.between == 0 && t.foreign_converted == 0 &&
         t.alike_mixed == 0;
}

bool SetState::EasternButFor(int week) const {
  const Week& entry = weeks_[week];
  if (entry.known != Known::kTally) return false;
  const RecordTally& t = entry.tally;
  return t.as_converted == t.as_both && t.between == 0 && !StandsAtEastern(week) &&
         t.compared > t.changed;
}

bool SetState::AnyChanged() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const WeekState s = state(week);
    if (s != WeekState::kUnchanged && s != WeekState::kRestored) return true;
  }
  return false;
}

bool SetState::AnyConverted() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const Week& entry = weeks_[week];
    if (entry.known == Known::kConverted || entry.known == Known::kEarlier) return true;
    if (entry.known == Known::kTally && !IsAnotherFile(entry.tally) &&
        (entry.tally.as_converted > entry.tally.as_both || entry.tally.between > 0)) {
      return true;
    }
  }
  return false;
}

bool SetState::IsNew() const { return !AnyConverted() && RecordsChanged() == 0; }

HourLevels LevelsOf(const JournalContents& journal, const SetState& state, int week) {
  HourLevels levels = journal.levels(week);
  levels.DoubtAlike(state.Doubtful(week));
  levels.Align(state.Aligned(week));
  return levels;
}

Fault ReadTheSet(FileSystem& file_system, JournalReader& reader, SetState* state) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const HourLevels levels = reader.contents().levels(week);
    if (!reader.contents().saved[week]) {
      state->SetUnchanged(week);
      continue;
    }
    FileStatus status;
    if (file_system.Status(WeekFileName(week), &status) == 0 &&
        reader.contents().LooksConverted(week, status)) {
      state->SetConverted(week);
      continue;
    }
    RecordTally tally;
    std::unique_ptr<File> unused;
    bool wrote = false;
    if (Fault fault = WalkWeekFile(file_system, reader, levels, week, WalkAim::kRead, &tally,
                                   &unused, &wrote)) {
      return fault;
    }
    // Records found a few places off: the week is read again, its records
    // matched to the saved ones by their identities.
    if (tally.foreign_near > 0) {
      HourLevels aligned = levels;
      aligned.Align(true);
      tally = RecordTally();
      if (Fault fault = WalkWeekFile(file_system, reader, aligned, week, WalkAim::kRead, &tally,
                                     &unused, &wrote)) {
        return fault;
      }
      state->SetAligned(week, true);
    }
    state->Record(week, tally);
    state->SetDoubtful(week, tally.alike_mixed > 0 || (tally.beyond > 0 && tally.alike > 0) ||
                                 (state->Aligned(week) && tally.alike > 0));
  }
  return {};
}

void ReadWeekAgain(FileSystem& file_system, JournalReader& reader, int week, SetState* state) {
  const HourLevels levels = LevelsOf(reader.contents(), *state, week);
  RecordTally tally;
  std::unique_ptr<File> unused;
  bool wrote = false;
  if (WalkWeekFile(file_system, reader, levels, week, WalkAim::kRead, &tally, &unused, &wrote)) {
    state->SetUnknown(week);
  } else {
    state->Record(week, tally);
  }
}

}  // namespace zentharo

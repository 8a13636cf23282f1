#include "weekset/set_state.h"

#include "weekset/week_walk.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zentharo {

SetState::SetState() = default;

void SetState::Record(int week, const RecordTally& tally) {
  weeks_[week].known = Known::kTally;
  weeks_[week].tally = tally;
  weeks_[week].read = false;
}
void SetState::SetConverted(int week) { weeks_[week] = {Known::kConverted, {}}; }
void SetState::SetUnchanged(int week) {
  weeks_[week] = {Known::kUnchanged, {}};
  settled_[week] = 0;
}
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
// Records gone from the file are no evidence of another file: only the
// records it holds count, those in the journal's places and those
// appended beyond them.
// A week of fewer than kFewRecords is too short to tell by proportions:
// it is another file only when none of its records reads as a conversion
// made its place's hours.
constexpr std::uint64_t kFewRecords = 8;

bool IsAnotherFile(const RecordTally& t) {
  const std::uint64_t held = t.compared - t.beyond;
  const std::uint64_t holds = t.compared - t.gone;
  const std::uint64_t appended = t.beyond - t.gone;
  if (held < kFewRecords && t.foreign_converted > 0) return false;
  return held > 0 && (t.foreign + appended) * 8 > holds * 7 &&
         t.foreign_converted * 4 < held * 3 && t.foreign_near * 8 <= held;
}

// The records of a tally that stand away from the saved Eastern hours of
// their places, or whose hours are not known: at a conversion's hours,
// at none, others than the journal's whose hours are not those of their
// place, and records matched to no place. A walk that wrote does not
// look at the hours of other records: each of them counts.
// After an undo, records appended beyond the journal's, and others than
// the journal's in its places, were there when it left them as they are:
// what hours they stand at is not known, even at their place's.
std::uint64_t Away(const RecordTally& t, bool read, bool after_undo) {
  const std::uint64_t changed_hours = t.changed - t.foreign - t.beyond;
  const std::uint64_t appended = t.beyond - t.gone;
  return (t.as_converted - t.as_both) + t.between + changed_hours + t.unplaced +
         (read && !after_undo ? t.foreign_moved : t.foreign) + (after_undo ? appended : 0);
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

// The state of a week read record by record, as `t` counts its records;
// `another` when its reading found it another file.
WeekState TalliedState(const RecordTally& t, bool another, bool undoing) {
  if (another) return WeekState::kDifferent;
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

void SetState::Read(int week, const RecordTally& tally, const RecordTally* in_line,
                    bool moved_far) {
  const bool another = !moved_far && IsAnotherFile(in_line != nullptr ? *in_line : tally);
  weeks_[week] = {Known::kTally, tally, another, true};
}

bool SetState::ReadsAsAnotherFile(const RecordTally& tally) { return IsAnotherFile(tally); }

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
  return TalliedState(entry.tally, entry.another, undoing_);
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
    if (state(week) == WeekState::kChanged) {
      changed += weeks_[week].tally.changed - weeks_[week].tally.gone;
    }
  }
  return changed;
}

std::uint64_t SetState::RecordsGone() const {
  std::uint64_t gone = 0;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (state(week) == WeekState::kChanged) gone += weeks_[week].tally.gone;
  }
  return gone;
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
  if (entry.another) return false;
  const std::uint64_t movable = t.compared - t.changed;
  return (restoring ? movable - t.as_saved : movable - t.as_converted) > 0;
}

bool SetState::StandsAtEastern(int week) const {
  const Week& entry = weeks_[week];
  if (entry.known == Known::kUnchanged) return true;
  if (entry.known != Known::kTally) return false;
  const RecordTally& t = entry.tally;
  return Away(t, entry.read, after_undo_) == 0 && t.foreign_converted == 0 && t.alike_mixed == 0;
}

bool SetState::MayDropJournal() const {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const WeekState s = state(week);
    if (s == WeekState::kDifferent) continue;
    // Records gone from a week may come back, as a copy of the week as it
    // was converted: the journal keeps their Eastern times.
    if (s == WeekState::kChanged && weeks_[week].tally.gone > 0) return false;
    if (StandsAtEastern(week)) continue;
    if (s == WeekState::kRestored && weeks_[week].tally.changed == 0) continue;
    return false;
  }
  return true;
}

bool SetState::EasternButFor(int week) const {
  const Week& entry = weeks_[week];
  if (entry.known != Known::kTally) return false;
  const RecordTally& t = entry.tally;
  return t.as_converted == t.as_both && t.between == 0 && !StandsAtEastern(week) &&
         t.as_saved > t.as_both;
}

bool SetState::CorrectedAtEastern(int week) const {
  const RecordTally& t = weeks_[week].tally;
  const std::uint64_t at_eastern = t.as_saved - t.as_both;
  return EasternButFor(week) && weeks_[week].read && !after_undo_ && !mark_torn_ &&
         !doubtful_[week] && !aligned_[week] && t.unplaced == 0 && t.foreign_converted == 0 &&
         t.changed - t.gone < at_eastern;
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
    if (entry.known == Known::kTally && !entry.another &&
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
  levels.Settle(state.Settled(week));
  levels.SetSavedAlike(state.SavedAlike(week));
  return levels;
}

namespace {

// Reads the week's records against `levels` into *tally, writing nothing.
Fault ReadWeek(FileSystem& file_system, JournalReader& reader, const HourLevels& levels,
               int week, RecordTally* tally) {
  *tally = RecordTally();
  return ReadWeekFile(file_system, reader, {.week = week, .levels = levels}, tally);
}

// Whether the week, as `t` counts it, is in a shape that a pass, cut
// anywhere, leaves: each record the journal's, in the journal's order, at
// Eastern or at the last level, or, with two conversions, at the last two.
// A pass takes records from one level to another: a first conversion from
// Eastern to it, one more conversion from the last to the new one, an undo
// from any to Eastern. Nothing else can have made such a week.
bool InPassShape(const RecordTally& t, bool aligned, int conversions) {
  // No pass moves a record: a week matched out of line is in no pass's shape.
  return !aligned && t.changed == 0 &&
         (t.between == 0 || (conversions == 2 && t.as_saved == t.as_both));
}

// Whether records saved alike but for their hours leave the week in
// doubt. A week in a pass's shape is known. Only a week in another shape
// may hold alike records moved among their like: beside one another, a run
// of them at more than one level; apart, one of them at no level, whose
// hours its like may hold. Records matched out of line hide the journal's
// runs of alike records from the matched reading: `in_line` still shows
// them. With `saved_alike`, the journal saved some identity of the week
// for more than one record: records matched out of line may be matched to
// their like, neighbours or not.
bool InDoubt(const RecordTally& t, const RecordTally& in_line, bool aligned, int conversions,
             bool saved_alike) {
  if (InPassShape(t, aligned, conversions)) return false;
  return t.alike_mixed > 0 || t.alike_apart_changed > 0 || (t.beyond > 0 && t.alike > 0) ||
         (aligned && (t.alike > 0 || in_line.alike > 0 || saved_alike));
}

// The most records a week may hold for its saved identities to tell its
// records moved far from their places: beyond it, a record chosen at
// random would share its identity with one of them too often.
constexpr std::uint64_t kMostToPlace = 4096;

// The identities the journal saved for a week's records, as 65,536 flags
// each: those saved at all, and those saved for more than one record,
// with those records' saved hours.
struct SavedIdentities {
  bool read = false;  // false where the journal keeps none, or the week is too long
  std::vector<bool> seen;
  std::shared_ptr<const AlikeIdentities> alike;  // null where no identity is saved twice
};

// Reads the saved identities of week `week` into *ids, where the journal
// keeps them and the week holds at most kMostToPlace records, which its
// identities can tell from chance.
Fault ReadSavedIdentities(JournalReader& reader, int week, SavedIdentities* ids) {
  *ids = {};
  const JournalContents& journal = reader.contents();
  const std::uint64_t saved = journal.records(week);
  if (!journal.keeps_identities(week) || journal.fresh[week] || saved > kMostToPlace) return {};
  std::vector<bool> seen(std::size_t{1} << 16), twice(std::size_t{1} << 16);
  bool any_twice = false;
  std::vector<std::uint16_t> every;  // by place
  std::string every_hours;
  every.reserve(saved);
  every_hours.reserve(saved * HOUR_LENGTH);
  for (std::uint64_t first = 0; first < saved;) {
    const char* hours = nullptr;
    const char* identities = nullptr;
    std::size_t count = 0;
    if (Fault fault = reader.SavedHours(week, first, saved - first, &hours, &identities, &count)) {
      return fault;
    }
    if (identities == nullptr || count == 0) return {};
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint16_t identity = StoredIdentity(identities + i * IDENTITY_LENGTH);
      any_twice = any_twice || seen[identity];
      if (seen[identity]) twice[identity] = true;
      seen[identity] = true;
      every.push_back(identity);
      every_hours.append(hours + i * HOUR_LENGTH, HOUR_LENGTH);
    }
    first += count;
  }
  ids->read = true;
  ids->seen = std::move(seen);
  if (!any_twice) return {};
  auto alike = std::make_shared<AlikeIdentities>();
  for (std::size_t place = 0; place < every.size(); ++place) {
    if (twice[every[place]]) alike->places[every[place]].push_back(static_cast<std::uint32_t>(place));
  }
  alike->hours = std::move(every_hours);
  alike->twice = std::move(twice);
  ids->alike = std::move(alike);
  return {};
}

// The records of a week file beyond the journal's, up to kMostToPlace
// records in all: how many, and how many of them hold one of the saved
// identities (the journal's records pushed down by records put in before
// them, whose hours a reading in the journal's order does not know).
struct Beyond {
  std::uint64_t held = 0;
  std::uint64_t placed = 0;
};

// Reads into *beyond the records of week file `week` after the journal's
// `saved`, by the identities of `ids`; none where they cannot tell.
Fault ReadBeyond(FileSystem& file_system, const HourLevels& levels, int week, std::uint64_t saved,
                 const SavedIdentities& ids, Beyond* beyond) {
  *beyond = {};
  if (!ids.read) return {};
  const std::string name = WeekFileName(week);
  std::unique_ptr<File> file;
  FileStatus status;
  if (const Error error = file_system.Open(name, FileSystem::Access::kRead, &file)) {
    return Fault::System(name, Step::kRead, error);
  }
  if (const Error error = file->Status(&status)) {
    file->Close();  // opened to read: its outcome changes nothing
    return Fault::System(name, Step::kReadStatus, error);
  }
  const std::uint64_t records = std::min<std::uint64_t>(status.size / RECORD_LENGTH, kMostToPlace);
  Error error = 0;
  char record[RECORD_LENGTH];
  for (std::uint64_t i = saved; !error && i < records; ++i) {
    bool ended = false;
    error = ReadFully(*file, i * RECORD_LENGTH, record, RECORD_LENGTH, &ended);
    if (ended) break;
    ++beyond->held;
    beyond->placed += ids.seen[IdentityOf(levels.identity(), record)];
  }
  file->Close();  // opened to read: its outcome changes nothing
  return error ? Fault::System(name, Step::kRead, error) : Fault{};
}

// Whether most of the records of week `week`, which read in line as
// another file, are records the journal saved, moved far from their
// places (a week rotated, or records moved about): by their identities,
// `ids`, and those beyond the journal's, `beyond`. In a week of fewer
// than kFewRecords records, one is enough: proportions tell nothing
// there. *moved is false where it cannot tell, and the week is another
// file.
Fault MovedFar(FileSystem& file_system, JournalReader& reader, const HourLevels& levels,
               int week, const SavedIdentities& ids, const Beyond& beyond, bool* moved) {
  *moved = false;
  if (!ids.read) return {};
  std::uint64_t held = 0, placed = 0;
  RecordTally unused;
  if (Fault fault = ReadWeekFile(
          file_system, reader,
          {.week = week,
           .levels = levels,
           .seen = [&](std::uint64_t, const char* records, const char*, const char*,
                       std::size_t count) {
             for (std::size_t i = 0; i < count; ++i) {
               ++held;
               placed += ids.seen[IdentityOf(levels.identity(), records + i * RECORD_LENGTH)];
             }
           }},
          &unused)) {
    return fault;
  }
  held += beyond.held;
  placed += beyond.placed;
  *moved = held > 0 && (placed * 4 > held * 3 || (held < kFewRecords && placed > 0));
  return {};
}

}  // namespace

namespace {

// A week marked converted is converted: what in it is not as that
// conversion left it is the user's, unless the whole week stands at
// Eastern again, as an Eastern copy put back does, corrected or not.
// A week in a shape a pass leaves is not bound: a pass made it, one that
// converts an Eastern copy put back since the mark.
bool BoundByItsMark(const JournalContents& journal, const SetState& state, int week) {
  return journal.SaysConverted(week) && state.state(week) != WeekState::kDifferent &&
         !InPassShape(state.tally(week), state.Aligned(week), journal.levels(week).conversions()) &&
         !state.StandsAtEastern(week) && !state.CorrectedAtEastern(week) &&
         state.NeedsWriting(week, WalkAim::kConvert);
}

// Reads week `week`, whose hours the journal saved, record by record into
// *state: in the journal's order, then matched to the saved records where
// they no longer line up, then as a walk in doubt would read it, then as
// one bound by the marks; each reading the one the next walk makes.
Fault ReadWeekOfTheJournal(FileSystem& file_system, JournalReader& reader, int week,
                           SetState* state) {
  const JournalContents& journal = reader.contents();
  HourLevels levels = journal.levels(week);
  SavedIdentities ids;
  if (Fault fault = ReadSavedIdentities(reader, week, &ids)) return fault;
  state->SetSavedAlike(week, ids.alike);
  levels.SetSavedAlike(ids.alike);
  Beyond beyond;
  if (Fault fault = ReadBeyond(file_system, levels, week, journal.records(week), ids, &beyond)) {
    return fault;
  }
  // A reading in the journal's order counts the records pushed beyond it
  // among those whose hours are not known; one matched out of line reads
  // them.
  const auto read = [&](RecordTally* tally) {
    const Fault fault = ReadWeek(file_system, reader, levels, week, tally);
    if (!levels.aligns()) tally->foreign_moved += beyond.placed;
    return fault;
  };
  RecordTally tally, in_line;
  if (Fault fault = read(&in_line)) return fault;
  tally = in_line;
  // Records found a few places off: the week is read again, its records
  // matched to the saved ones by their identities.
  if (in_line.foreign_near > 0) {
    levels.Align(true);
    if (Fault fault = read(&tally)) return fault;
    state->SetAligned(week, true);
  }
  bool moved = false;
  if (SetState::ReadsAsAnotherFile(in_line)) {
    if (Fault fault = MovedFar(file_system, reader, journal.levels(week), week, ids, beyond, &moved)) {
      return fault;
    }
  }
  const RecordTally* const in_line_reading = moved ? nullptr : &in_line;
  state->Read(week, tally, in_line_reading, moved);
  state->SetDoubtful(week, InDoubt(tally, in_line, state->Aligned(week), levels.conversions(),
                                     ids.alike != nullptr));
  // Records in doubt count as every later walk will count them: as
  // others than the journal's, whose hours say nothing.
  if (state->Doubtful(week)) {
    levels.DoubtAlike(true);
    if (Fault fault = read(&tally)) return fault;
    state->Record(week, tally);
  }
  if (BoundByItsMark(journal, *state, week)) {
    levels.Settle(levels.conversions());
    if (Fault fault = read(&tally)) return fault;
    if (state->Doubtful(week)) {
      state->Record(week, tally);
    } else {
      state->Read(week, tally, in_line_reading, moved);
    }
    state->SetSettled(week, levels.conversions());
  }
  return {};
}

}  // namespace

Fault ReadTheSet(FileSystem& file_system, JournalReader& reader, SetState* state) {
  const JournalContents& journal = reader.contents();
  state->SetAfterUndo(journal.undo_begun);
  state->SetMarkTorn(journal.mark_torn);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!journal.holds_hours[week]) {
      state->SetUnchanged(week);
      continue;
    }
    FileStatus status;
    if (file_system.Status(WeekFileName(week), &status) == 0 &&
        journal.LooksConverted(week, status)) {
      state->SetConverted(week);
      continue;
    }
    if (Fault fault = ReadWeekOfTheJournal(file_system, reader, week, state)) return fault;
  }
  return {};
}

void ReadWeekAgain(FileSystem& file_system, JournalReader& reader, int week, SetState* state) {
  const HourLevels levels = LevelsOf(reader.contents(), *state, week);
  RecordTally tally;
  if (ReadWeekFile(file_system, reader, {.week = week, .levels = levels}, &tally)) {
    state->SetUnknown(week);
  } else {
    state->Record(week, tally);
  }
}

}  // namespace zentharo

#include "weekset/week_walk.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "weekset/record_stream.h"
#include "core/week_files.h"

namespace zentharo {

Fault CheckWeekFile(FileSystem& file_system, int week, WeekCheck* check) {
  const std::string name = WeekFileName(week);
  *check = {};
  std::unique_ptr<File> file;
  if (const Error error = file_system.Open(name, FileSystem::Access::kUpdate, &file)) {
    return Fault::System(name, Step::kOpenForUpdate, error);
  }
  const Error error = file->Status(&check->file);
  const Error closed = file->Close();  // nothing was written: told only of a file to write
  if (error) return Fault::System(name, Step::kOpenForUpdate, error);
  if (check->file.kind != FileKind::kRegular) {
    return Fault::Found(name, Step::kOpenForUpdate, Cause::Found::kNotRegular);
  }
  if (check->file.size < RECORD_LENGTH) {
    check->has_record = false;
    return {};
  }
  if (closed) return Fault::System(name, Step::kClose, closed);
  return {};
}

namespace {

// A stretch of records saved alike but for their hours, as a reading goes.
struct RunOfAlike {
  bool any = false;             // a record came before
  std::uint16_t identity = 0;   // its saved identity
  int level = 0;                // the level it reads at; -2 for another record
  std::uint64_t length = 0;     // records of the stretch so far
  bool mixed = false;           // they read at more than one level
};

// The level of a record that reads at every level: its hours are ones no
// conversion moves.
constexpr int kAnyLevel = -3;

// Counts into *tally a record with the saved identity `saved`, reading at
// `level`, as one of a run of records saved alike beside one another.
void ReadRun(std::uint16_t saved, int level, RunOfAlike* run, RecordTally* tally) {
  if (!run->any || saved != run->identity) {
    run->any = true;
    run->identity = saved;
    run->level = level;
    run->length = 1;
    run->mixed = false;
    return;
  }
  tally->alike += run->length == 1 ? 2 : 1;
  ++run->length;
  if (run->level == kAnyLevel) {
    run->level = level;
  } else if (level != kAnyLevel && level != run->level && !run->mixed) {
    run->mixed = true;
    ++tally->alike_mixed;
  }
}


// How far off a record of another file may stand from the journal's to
// count as the journal's record moved.
constexpr std::size_t kNear = 8;

// Counts into *tally what a reading finds of record `i`, another than the
// journal's of its place, with the identity `now`, reading at `level_now`
// and, when `moved`, at other hours than the saved ones of its place;
// `saved` saved identities at `identities` may be looked at.
void ReadOther(const char* identities, std::size_t i, std::size_t saved, std::uint16_t now,
               int level_now, bool moved, RecordTally* tally) {
  if (level_now > 0 && moved) ++tally->foreign_converted;
  if (moved) ++tally->foreign_moved;
  // The journal's record a few places off: the week's records no longer
  // line up, and it is not another file.
  for (std::size_t off = 1; off <= kNear; ++off) {
    if ((i >= off && StoredIdentity(identities + (i - off) * IDENTITY_LENGTH) == now) ||
        (i + off < saved && StoredIdentity(identities + (i + off) * IDENTITY_LENGTH) == now)) {
      ++tally->foreign_near;
      return;
    }
  }
}

// Whether the record at `place`, saved with identity `saved`, whose hours
// at `now_hours` read at `level_now` of its place, may be one of its like
// moved there: at no level of its own place, but at one of a like's a few
// places off. It may be another record than the journal's: the like moved
// there may have been edited as well.
bool MovedAmongItsLike(const HourLevels& levels, std::uint16_t saved, std::uint64_t place,
                       int level_now, const char* now_hours) {
  return level_now == -1 && levels.SavedAlike(saved) &&
         levels.AtALevelOfItsLike(saved, place, now_hours);
}

// Counts into *tally what a reading finds of records that are others
// than the journal's, and of records saved alike: a record whose saved
// identity is its neighbour's is one of a run, and a run whose records
// read at more than one level holds records moved among their like; a
// record at no level of its place but at one of a like's a few places
// off may be its like moved. The first record is numbered `first`.
// With `ends_walk`, the saved records after these are gone from the file:
// one saved alike with the last of them is gone from its run.
void ReadAlike(const HourLevels& levels, std::uint64_t first, const char* records,
               const char* hours, const char* identities, std::size_t count,
               std::size_t following, bool ends_walk, RunOfAlike* run, RecordTally* tally) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* const record = records + i * RECORD_LENGTH;
    const std::uint16_t saved = StoredIdentity(identities + i * IDENTITY_LENGTH);
    const std::uint16_t now = IdentityOf(levels.identity(), record);
    const char* const saved_hours = hours + i * HOUR_LENGTH;
    const char* const now_hours = record + TIME_FIELD_OFFSET;
    const int level_now = levels.LevelOf(saved_hours, now_hours);
    int level = level_now;
    if (now != saved && !levels.DateMended(record, saved_hours, identities + i * IDENTITY_LENGTH)) {
      level = -2;
      ReadOther(identities, i, count + following, now, level_now,
                saved_hours[0] != now_hours[0] || saved_hours[1] != now_hours[1], tally);
    }
    // A record whose hours no conversion moves reads at every level alike:
    // at its saved hours, which are the last conversion's too.
    const bool unmoved = level == levels.conversions() && saved_hours[0] == now_hours[0] &&
                         saved_hours[1] == now_hours[1];
    if (unmoved) level = kAnyLevel;
    if (MovedAmongItsLike(levels, saved, first + i, level_now, now_hours)) {
      ++tally->alike_apart_changed;
    }
    ReadRun(saved, level, run, tally);
  }
  if (ends_walk && count > 0 && following > 0 &&
      StoredIdentity(identities + count * IDENTITY_LENGTH) == run->identity) {
    tally->alike += run->length == 1 ? 2 : 1;
  }
}

// Marks that make a stored identity unlike the record's: the one the
// matching of records puts on a record it matched to none, and the one
// that doubts a record saved alike. Two bits apart, so that a record
// marked by both is still unlike its own.
constexpr unsigned char kUnmatched = 0x01;
constexpr unsigned char kDoubted = 0x80;  // in the identity's high byte

}  // namespace

bool IsUnplaced(IdentityKind kind, const char* record, const char* stored) {
  return StoredIdentity(stored) == static_cast<std::uint16_t>(IdentityOf(kind, record) ^ kUnmatched);
}

namespace {

// The saved identities at `identities`, with those of records saved
// alike beside one another, or anywhere in the week where `levels` knows
// its alike identities, made unlike the records', so that a walk takes
// them for changed since; in *scratch. *previous is the saved identity of
// the record before them, if any, and is left as that of their last.
const char* Doubted(const HourLevels& levels, const char* identities, std::size_t count,
                    std::size_t following, std::optional<std::uint16_t>* previous,
                    std::vector<char>* scratch) {
  scratch->assign(identities, identities + count * IDENTITY_LENGTH);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t saved = StoredIdentity(identities + i * IDENTITY_LENGTH);
    const bool after = i + 1 < count + following &&
                       StoredIdentity(identities + (i + 1) * IDENTITY_LENGTH) == saved;
    if (after || *previous == saved || levels.SavedAlike(saved)) {
      char& high = (*scratch)[i * IDENTITY_LENGTH + 1];
      high = static_cast<char>(static_cast<unsigned char>(high) ^ kDoubted);
    }
    *previous = saved;
  }
  return scratch->data();
}

// Matches the records of a week that no longer line up with the journal's
// to the saved ones by their identities, as a walk goes: the saved record
// `offset` places off, or, where that is not the record, another a few
// places off that two more records after it confirm, which becomes the
// offset. A record matched to none is marked as another record.
class Aligner {
 public:
  Aligner(JournalReader& journal, File& file, const std::string& name, int week,
          const HourLevels& levels, std::uint64_t saved, std::uint64_t held)
      : journal_(journal), file_(file), name_(name), week_(week), levels_(levels), saved_(saved),
        held_(held) {}

  // The saved hours and identities, HOUR_LENGTH and IDENTITY_LENGTH bytes
  // a record, of the `count` records at `records`, numbered from `first`
  // (from 0), in *hours and *identities.
  Fault Align(const char* records, std::uint64_t first, std::size_t count, std::vector<char>* hours,
              std::vector<char>* identities) {
    hours->assign(count * HOUR_LENGTH, '\0');
    identities->assign(count * IDENTITY_LENGTH, '\0');
    alike_.assign(count, false);
    std::vector<std::uint16_t> own(count);
    for (std::size_t i = 0; i < count; ++i) own[i] = IdentityOf(levels_.identity(), records + i * RECORD_LENGTH);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t p = static_cast<std::int64_t>(first + i);
      std::int64_t q = -1;
      bool same = false;
      if (Fault fault = Same(p + offset_, own[i], &same)) return fault;
      if (same) {
        q = p + offset_;
      } else {
        for (std::int64_t off = 1; q < 0 && off <= static_cast<std::int64_t>(kNear); ++off) {
          for (const std::int64_t k : {off, -off}) {
            bool confirmed = true;
            for (std::size_t ahead = 0; confirmed && ahead < 3; ++ahead) {
              std::uint16_t identity = 0;
              bool there = true;
              if (Fault fault = OwnIdentity(first, count, own, i + ahead, &identity, &there)) {
                return fault;
              }
              confirmed = there;
              if (confirmed) {
                if (Fault fault = Same(p + offset_ + k + static_cast<std::int64_t>(ahead), identity,
                                       &confirmed)) {
                  return fault;
                }
              }
            }
            if (confirmed) {
              offset_ += k;
              q = p + offset_;
              break;
            }
          }
        }
      }
      char* const hours_at = hours->data() + i * HOUR_LENGTH;
      char* const identity_at = identities->data() + i * IDENTITY_LENGTH;
      if (q < 0) {
        Unplaced(records + i * RECORD_LENGTH, own[i], hours_at, identity_at);
        continue;
      }
      if (Fault fault = Place(i, q, hours_at, identity_at)) return fault;
    }
    return {};
  }

  // Records that Align matched to no saved record since the last call.
  std::uint64_t TakeUnplaced() { return std::exchange(unplaced_, 0); }

  // The identities Align gave, with those of records matched to a saved
  // record that the journal saved alike with its neighbour made unlike the
  // records', as Doubted makes them in line; in *scratch.
  const char* DoubtedAlike(const char* identities, std::size_t count,
                           std::vector<char>* scratch) const {
    scratch->assign(identities, identities + count * IDENTITY_LENGTH);
    for (std::size_t i = 0; i < count && i < alike_.size(); ++i) {
      if (!alike_[i]) continue;
      char& high = (*scratch)[i * IDENTITY_LENGTH + 1];
      high = static_cast<char>(static_cast<unsigned char>(high) ^ kDoubted);
    }
    return scratch->data();
  }

 private:
  // Record `i` of the last Align is matched to saved record `q`: its saved
  // hours and identity go to `hours_at` and `identity_at`, and it is alike
  // when a neighbour of q was saved with the same identity.
  Fault Place(std::size_t i, std::int64_t q, char* hours_at, char* identity_at) {
    const char* saved_hours = nullptr;
    const char* saved_identity = nullptr;
    if (Fault fault = At(q, &saved_hours, &saved_identity)) return fault;
    hours_at[0] = saved_hours[0];
    hours_at[1] = saved_hours[1];
    identity_at[0] = saved_identity[0];
    identity_at[1] = saved_identity[1];
    const std::uint16_t identity = StoredIdentity(saved_identity);
    bool before = false, after = false;
    if (Fault fault = Same(q - 1, identity, &before)) return fault;
    if (Fault fault = Same(q + 1, identity, &after)) return fault;
    alike_[i] = before || after || levels_.SavedAlike(identity);
    return {};
  }

  // Another record, matched to none: its hours as they are, an identity
  // not its own.
  void Unplaced(const char* record, std::uint16_t own, char* hours_at, char* identity_at) {
    ++unplaced_;
    hours_at[0] = record[TIME_FIELD_OFFSET];
    hours_at[1] = record[TIME_FIELD_OFFSET + 1];
    const auto other = static_cast<std::uint16_t>(own ^ kUnmatched);
    identity_at[0] = static_cast<char>(other & 0xFF);
    identity_at[1] = static_cast<char>(other >> 8);
  }

  // The identity of the week's record `first` + `i`: from the buffer, or
  // read from the file beyond it; *there is false past the file's end.
  Fault OwnIdentity(std::uint64_t first, std::size_t count, const std::vector<std::uint16_t>& own,
                    std::size_t i, std::uint16_t* identity, bool* there) {
    *there = first + i < held_;
    if (!*there) return {};
    if (i < count) {
      *identity = own[i];
      return {};
    }
    char record[RECORD_LENGTH];
    bool ended = false;
    if (const Error error = ReadFully(file_, (first + i) * RECORD_LENGTH, record, RECORD_LENGTH, &ended)) {
      return Fault::System(name_, Step::kRead, error);
    }
    *there = !ended;
    if (*there) *identity = IdentityOf(levels_.identity(), record);
    return {};
  }

  // Saved record `q`, when the journal has one there.
  Fault At(std::int64_t q, const char** hours, const char** identity) {
    std::size_t count = 0;
    return journal_.SavedHours(week_, static_cast<std::uint64_t>(q), 1, hours, identity, &count);
  }
  // Whether saved record `q` is there and has the identity `identity`.
  Fault Same(std::int64_t q, std::uint16_t identity, bool* same) {
    *same = false;
    if (q < 0 || static_cast<std::uint64_t>(q) >= saved_) return {};
    const char* hours = nullptr;
    const char* saved = nullptr;
    if (Fault fault = At(q, &hours, &saved)) return fault;
    *same = saved != nullptr && StoredIdentity(saved) == identity;
    return {};
  }

  JournalReader& journal_;
  File& file_;
  const std::string& name_;
  int week_;
  const HourLevels& levels_;
  std::uint64_t saved_;
  std::uint64_t held_;
  std::int64_t offset_ = 0;
  std::uint64_t unplaced_ = 0;
  std::vector<bool> alike_;  // of the last Align: matched to a record saved alike
};

// Opens week file `name` as `aim` needs it and gives its status in
// *status; the file must be a regular one. On a fault nothing is left open.
Fault OpenToWalk(FileSystem& file_system, const std::string& name, WalkAim aim,
                 std::unique_ptr<File>* open, FileStatus* status) {
  const bool reads_only = aim == WalkAim::kRead;
  if (const Error error = file_system.Open(
          name, reads_only ? FileSystem::Access::kRead : FileSystem::Access::kUpdate, open)) {
    return Fault::System(name, reads_only ? Step::kOpen : Step::kOpenForUpdate, error);
  }
  if (const Error error = (*open)->Status(status)) {
    (*open)->Close();
    open->reset();
    return Fault::System(name, Step::kReadStatus, error);
  }
  if (status->kind != FileKind::kRegular) {
    (*open)->Close();
    open->reset();
    return Fault::Found(name, Step::kCheck, Cause::Found::kNotRegular);
  }
  return {};
}

// The status of a held week file, which the checks found a regular one.
Fault HeldStatus(const std::string& name, File& file, FileStatus* status) {
  if (const Error error = file.Status(status)) return Fault::System(name, Step::kReadStatus, error);
  return {};
}

// The week file a walk goes over: the one the pass holds, handed over,
// where `held` is given, or one opened now as `aim` needs it.
Fault TakeToWalk(FileSystem& file_system, HeldWeeks* held, int week, WalkAim aim,
                 std::unique_ptr<File>* open, FileStatus* status) {
  const std::string name = WeekFileName(week);
  if (held == nullptr) return OpenToWalk(file_system, name, aim, open, status);
  *open = held->Release(week);
  if (Fault fault = HeldStatus(name, **open, status)) {
    (*open)->Close();
    open->reset();
    return fault;
  }
  return {};
}

// The check of a held week file before the first write to it; a file the
// pass does not hold is not checked.
class BeforeFirstWrite {
 public:
  BeforeFirstWrite(FileSystem& file_system, const HeldWeeks* held, int week, File& file)
      : file_system_(file_system), held_(held), week_(week), file_(file) {}

  // Called before each write: the fault of the held file's check, the
  // first time; none after, nor for a file the pass does not hold.
  Fault BeforeWrite() {
    if (held_ == nullptr || checked_) return {};
    checked_ = true;
    return held_->CheckBeforeWrite(file_system_, week_, file_);
  }

 private:
  FileSystem& file_system_;
  const HeldWeeks* held_;
  int week_;
  File& file_;
  bool checked_ = false;
};

// The saved hours and identities of a stretch of records, as the journal
// or the matching of records gives them.
struct SavedStretch {
  const char* hours = nullptr;
  const char* identities = nullptr;  // null where the journal keeps none
  std::size_t take = 0;              // records of the stretch
  std::size_t following = 0;         // saved identities beyond it, to look ahead at
};

// One walk of a week file's records against the hours the journal saved
// for them, a buffer at a time.
class WeekWalk {
 public:
  WeekWalk(JournalReader& journal, File& file, const std::string& name, const HourLevels& levels,
           int week, WalkAim aim, std::uint64_t saved, std::uint64_t held, RecordTally* tally,
           const RecordsSeen& seen)
      : journal_(journal), levels_(levels), week_(week), aim_(aim), tally_(tally), seen_(seen),
        aligns_(levels.aligns() && journal.contents().keeps_identities(week) &&
                !journal.contents().fresh[week]),
        aligner_(journal, file, name, week, levels, saved, held),
        walked_(std::min(saved, held)) {}

  // Whether the records are matched to the saved ones by their identities.
  bool aligns() const { return aligns_; }

  // Compares, counts and walks the `count` records at `records`, numbered
  // from `first` (from 0); *changed says whether it changed any. The fault
  // is the journal's, which stops the walk part way through the buffer.
  Fault Buffer(std::uint64_t first, char* records, std::size_t count, bool* changed) {
    *changed = false;
    for (std::size_t done = 0; done < count;) {
      SavedStretch stretch;
      if (Fault fault = Saved(first, records, count, done, &stretch)) return fault;
      *changed |= Stretch(first + done, records + done * RECORD_LENGTH, stretch);
      done += stretch.take;
    }
    return {};
  }

 private:
  // The saved hours of the records of the buffer from the `done`th on.
  Fault Saved(std::uint64_t first, const char* records, std::size_t count, std::size_t done,
              SavedStretch* stretch) {
    if (!aligns_) {
      return journal_.SavedHours(week_, first + done, count - done, &stretch->hours,
                                 &stretch->identities, &stretch->take, &stretch->following);
    }
    // Records that no longer line up are matched to the saved ones.
    if (Fault fault = aligner_.Align(records, first, count, &aligned_hours_, &aligned_identities_)) {
      return fault;
    }
    tally_->unplaced += aligner_.TakeUnplaced();
    stretch->hours = aligned_hours_.data();
    stretch->identities = aligned_identities_.data();
    stretch->take = count;
    return {};
  }

  // Counts and walks the records of `stretch` at `records`, the first of
  // them numbered `first` (from 0); true when it changed any.
  bool Stretch(std::uint64_t first, char* records, const SavedStretch& stretch) {
    const char* identities = stretch.identities;
    if (identities != nullptr && aim_ == WalkAim::kRead) {
      ReadAlike(levels_, first, records, stretch.hours, identities, stretch.take, stretch.following,
                !aligns_ && first + stretch.take >= walked_, &run_, tally_);
    }
    if (identities != nullptr && levels_.doubts_alike()) {
      identities = aligns_ ? aligner_.DoubtedAlike(identities, stretch.take, &doubted_)
                           : Doubted(levels_, identities, stretch.take, stretch.following,
                                     &before_doubted_, &doubted_);
    }
    const bool changed =
        levels_.Walk(aim_, records, stretch.hours, identities, stretch.take, first + 1, tally_);
    if (seen_) seen_(first + 1, records, stretch.hours, identities, stretch.take);
    return changed;
  }

  JournalReader& journal_;
  const HourLevels& levels_;
  int week_;
  WalkAim aim_;
  RecordTally* tally_;
  const RecordsSeen& seen_;
  bool aligns_;
  Aligner aligner_;
  RunOfAlike run_;
  std::uint64_t walked_;  // records walked in line: those the file and the journal both hold
  std::optional<std::uint16_t> before_doubted_;  // the last saved identity Doubted saw
  std::vector<char> doubted_, aligned_hours_, aligned_identities_;
};

// Counts into *tally the records appended since the hours were saved, or
// gone since; a walk that matched the records to the saved ones counts the
// ones it could not match among those changed, and the saved ones left
// over as gone.
void CountBeyond(bool aligned, std::uint64_t saved, std::uint64_t held, RecordTally* tally) {
  if (aligned) {
    if (held < saved) {
      const std::uint64_t gone = saved - held;
      tally->AddChanged(held + 1, gone);
      tally->compared += gone;
      tally->beyond += gone;
      tally->gone += gone;
    }
  } else if (held != saved) {
    const std::uint64_t walked = std::min(saved, held);
    const std::uint64_t beyond = std::max(held, saved) - walked;
    tally->AddChanged(walked + 1, beyond);
    tally->compared += beyond;
    tally->beyond += beyond;
    if (held < saved) tally->gone += beyond;
  }
}

// The walk of ReadWeekFile and WriteWeekFile, as `aim` says (the order's
// aim for a writing walk, kRead for a reading): what it wrote goes to
// *written.
Fault WalkWeek(FileSystem& file_system, JournalReader& journal, const WalkOrder& order,
               WalkAim aim, RecordTally* tally, WrittenWeek* written) {
  const int week = order.week;
  const std::string name = WeekFileName(week);
  written->wrote = false;
  written->file.reset();
  std::unique_ptr<File> open;
  FileStatus status;
  HeldWeeks* const held_weeks = order.held;
  const bool holding = held_weeks != nullptr && held_weeks->holds(week) && aim != WalkAim::kRead;
  if (Fault fault = TakeToWalk(file_system, holding ? held_weeks : nullptr, week, aim, &open,
                               &status)) {
    return fault;
  }
  const std::uint64_t saved = journal.contents().records(week);
  const std::uint64_t held = status.size / RECORD_LENGTH;
  WeekWalk walk(journal, *open, name, order.levels, week, aim, saved, held, tally, order.seen);
  BeforeFirstWrite check(file_system, holding ? held_weeks : nullptr, week, *open);
  const WalkProgress& progress = order.progress;
  // The journal's fault, or that of the held file's check, stops the walk:
  // no buffer is walked or written after it.
  Fault stopped;
  const Fault fault = StreamRecords(
      *open, name, walk.aligns() ? held : std::min(saved, held), kRecordsPerBuffer,
      [&](std::uint64_t first, char* records, std::size_t count) {
        bool changed = false;
        if (!stopped) stopped = walk.Buffer(first, records, count, &changed);
        if (changed && !stopped) stopped = check.BeforeWrite();
        return changed && !stopped;
      },
      &written->wrote,
      progress ? BufferDone([&](std::uint64_t records) { progress(records * RECORD_LENGTH, status.size); })
               : BufferDone());
  if (stopped || fault) {
    open->Close();  // the fault is what the user is told
    return stopped ? stopped : fault;
  }
  CountBeyond(walk.aligns(), saved, held, tally);
  if (written->wrote) {
    written->file = std::move(open);
  } else {
    open->Close();  // nothing written, so its outcome changes nothing
  }
  return {};
}

}  // namespace

Fault ReadWeekFile(FileSystem& file_system, JournalReader& journal, const WalkOrder& order,
                   RecordTally* tally) {
  // A reading opens the file only to read it, and closes it again.
  WrittenWeek none;
  return WalkWeek(file_system, journal, order, WalkAim::kRead, tally, &none);
}

Fault WriteWeekFile(FileSystem& file_system, JournalReader& journal, const WalkOrder& order,
                    RecordTally* tally, WrittenWeek* written) {
  return WalkWeek(file_system, journal, order, order.aim, tally, written);
}

namespace {

// The week file a saving reads: the one the pass holds, or one opened
// now, in *opened, to be closed after.
Fault OpenToSave(FileSystem& file_system, HeldWeeks* held, int week, File** file,
                 std::unique_ptr<File>* opened, FileStatus* status) {
  const std::string name = WeekFileName(week);
  if (held != nullptr && held->holds(week)) {
    *file = &held->file(week);
    return HeldStatus(name, **file, status);
  }
  if (Fault fault = OpenToWalk(file_system, name, WalkAim::kRead, opened, status)) return fault;
  *file = opened->get();
  return {};
}

Fault SaveWeekHours(FileSystem& file_system, JournalWriter& writer, int week, HeldWeeks* held) {
  const std::string name = WeekFileName(week);
  File* week_file = nullptr;
  std::unique_ptr<File> opened;
  FileStatus status;
  if (Fault fault = OpenToSave(file_system, held, week, &week_file, &opened, &status)) {
    return fault;
  }
  // Only read, so the outcome of its close changes nothing.
  const auto close = [&] {
    if (opened != nullptr) opened->Close();
  };
  if (Fault fault = CheckHoursToSave(week, status, writer.contents())) {
    close();
    return fault;
  }
  std::unique_ptr<WeekHours> hours = writer.BeginWeek(week);
  const Fault fault = ReadWeekHours(*week_file, *hours, nullptr, kRecordsPerBuffer);
  close();
  if (fault) return fault;
  return writer.EndWeek(std::move(hours));
}

}  // namespace

Fault CheckHoursToSave(int week, const FileStatus& status, const JournalContents& journal) {
  if (status.size / RECORD_LENGTH < journal.records(week)) {
    return Fault::Found(WeekFileName(week), Step::kCheck, Cause::Found::kFewerRecords);
  }
  return {};
}

Fault ReadWeekHours(File& file, WeekHours& hours, char* buffer, std::size_t per_buffer) {
  Fault journal_fault;
  bool wrote = false;
  const Fault fault = StreamRecords(
      file, WeekFileName(hours.week()), hours.records(), per_buffer,
      [&](std::uint64_t, char* records, std::size_t count) {
        if (!journal_fault) journal_fault = hours.Add(records, count);
        return false;
      },
      &wrote, {}, buffer);
  return fault ? fault : journal_fault;
}

Fault SaveWeeks(FileSystem& file_system, JournalWriter& writer, const ByWeek<bool>& weeks,
                HeldWeeks* held) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (!weeks[week]) continue;
    if (Fault fault = SaveWeekHours(file_system, writer, week, held)) return fault;
  }
  return {};
}

Fault SaveHoursAhead(FileSystem& file_system, JournalWriter& writer, int week,
                     std::uint64_t most_records, HeldWeeks* held) {
  std::uint64_t records = 0;
  for (int next = week; next <= WEEK_COUNT; ++next) {
    if (writer.contents().holds_hours[next] && next != week) continue;
    records += writer.contents().records(next);
    if (next != week && records > most_records) break;
    if (Fault fault = SaveWeekHours(file_system, writer, next, held)) return fault;
  }
  return {};
}

Fault FinishWeekFile(int week, std::unique_ptr<File> file, FileStatus* after,
                     Fault* close_fault) {
  const std::string name = WeekFileName(week);
  *close_fault = {};
  if (const Error error = file->Flush()) {
    file->Close();
    return Fault::System(name, Step::kFlush, error);
  }
  if (const Error error = file->Status(after)) {
    file->Close();
    return Fault::System(name, Step::kReadStatus, error);
  }
  if (const Error error = file->Close()) *close_fault = Fault::System(name, Step::kClose, error);
  return {};
}

}  // namespace zentharo

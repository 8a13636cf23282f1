#include "simulation_checker.h"

#include <algorithm>
#include <set>

#include "core/record_identity.h"
#include "core/schedule_record.h"
#include "journal/format.h"

namespace zentharo::simulation {
namespace {

namespace jf = journal_format;

bool TwoDigits(const std::string& hours) {
  return hours.size() == 2 && hours[0] >= '0' && hours[0] <= '9' && hours[1] >= '0' && hours[1] <= '9';
}
int Value(const std::string& hours) { return (hours[0] - '0') * 10 + hours[1] - '0'; }

// The offset that takes `eastern` to `hours`, or -1 when none does.
int OffsetOf(const std::string& eastern, const std::string& hours) {
  if (!TwoDigits(eastern) || !TwoDigits(hours) || Value(hours) > 23) return -1;
  return ((Value(eastern) - Value(hours)) % 24 + 24) % 24;
}

int ShiftOfLetter(char letter) { return letter == 'C' ? 1 : letter == 'M' ? 2 : letter == 'W' ? 3 : 0; }

void AddLevel(std::vector<int>* levels, int level) {
  if (std::find(levels->begin(), levels->end(), level) == levels->end()) levels->push_back(level);
  std::sort(levels->begin(), levels->end());
}
bool Has(const std::vector<int>& levels, int level) {
  return std::find(levels.begin(), levels.end(), level) != levels.end();
}

std::string Record(const std::string& week, std::size_t index) {
  return week.substr(index * RECORD_LENGTH, RECORD_LENGTH);
}
std::uint16_t IdentityOf(const std::string& record) { return RecordIdentity(record.data()); }

std::string Where(int week, std::size_t index) {
  return WeekFileName(week) + " record " + std::to_string(index + 1);
}
std::string Describe(const TrueRecord& r) {
  return "(Eastern " + r.eastern + ", offset " + std::to_string(r.offset) + (r.guarded ? ", changed by hand" : "") +
         (r.date_mended ? ", date mended" : "") + ")";
}

// ---- the words of a run ----

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The record numbers a note names: "(record 5)", "(records 6, 7 and 3 more; ...)".
std::vector<int> NamedRecords(const std::string& note) {
  std::vector<int> named;
  const std::size_t open = note.rfind("(record");
  if (open == std::string::npos) return named;
  std::size_t at = note.find(' ', open) + 1;
  while (at < note.size() && note[at] >= '0' && note[at] <= '9') {
    int number = 0;
    while (at < note.size() && note[at] >= '0' && note[at] <= '9') number = number * 10 + note[at++] - '0';
    named.push_back(number);
    if (note.compare(at, 2, ", ") != 0) break;
    at += 2;
  }
  return named;
}

struct WeekLine {
  int week = 0;
  std::uint64_t left = 0;  // records the note says are left as they are
  std::vector<int> named;
};
// Every "Week # N  WORD" line of `text` (any word when empty), with its
// note of records left.
std::vector<WeekLine> WeekLinesOf(const std::string& text, const std::string& word) {
  std::vector<WeekLine> found;
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.starts_with("Week # ") || line.find("  ") == std::string::npos) continue;
    if (!word.empty() && !line.ends_with("  " + word)) continue;
    WeekLine week;
    week.week = std::atoi(line.c_str() + 7);
    for (std::size_t j = i + 1; j < lines.size() && lines[j].starts_with("Note: "); ++j) {
      const std::string& note = lines[j];
      if (note.find("changed since the conversion") == std::string::npos) continue;
      week.left = std::strtoull(note.c_str() + 6, nullptr, 10);
      week.named = NamedRecords(note);
    }
    found.push_back(week);
  }
  return found;
}

// The records --status names changed: "PWEEK-05 record 2: changed (".
std::vector<std::pair<int, int>> StatusChanged(const std::string& text) {
  std::vector<std::pair<int, int>> found;
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("PWEEK-") || line.find(": changed (") == std::string::npos) continue;
    if (line.compare(8, 8, " record ") != 0) continue;
    found.emplace_back(std::atoi(line.c_str() + 6), std::atoi(line.c_str() + 16));
  }
  return found;
}

// "PWEEK-01", "PWEEK-01 to PWEEK-05", "PWEEK-01, PWEEK-03 and PWEEK-09":
// the weeks named, or none when the words are not such a list.
std::vector<int> WeeksNamed(const std::string& words) {
  std::vector<int> weeks;
  std::size_t at = 0;
  while (at < words.size()) {
    if (words.compare(at, 6, "PWEEK-") != 0 || at + 8 > words.size()) return {};
    const int first = std::atoi(words.c_str() + at + 6);
    at += 8;
    int last = first;
    if (words.compare(at, 10, " to PWEEK-") == 0) {
      last = std::atoi(words.c_str() + at + 10);
      at += 12;
    }
    for (int week = first; week <= last && week <= WEEK_COUNT; ++week) weeks.push_back(week);
    if (at == words.size()) break;
    if (words.compare(at, 2, ", ") == 0) {
      at += 2;
    } else if (words.compare(at, 5, " and ") == 0) {
      at += 5;
    } else {
      return {};
    }
  }
  return weeks;
}

// The claims of the state words: week, and "converted", "unchanged" or "restored".
std::vector<std::pair<int, std::string>> StateClaims(const std::string& text) {
  std::vector<std::pair<int, std::string>> claims;
  for (const char* state : {"converted", "unchanged", "restored"}) {
    for (const char* verb : {" is ", " are "}) {
      const std::string tail = std::string(verb) + state;
      for (std::size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + 1)) {
        const std::size_t end = at + tail.size();
        if (end < text.size() && text[end] != ';' && text[end] != '.') continue;
        std::size_t start = text.find_last_of(";.\n", at);
        start = start == std::string::npos ? 0 : start + 1;
        while (start < at && text[start] == ' ') ++start;
        for (const int week : WeeksNamed(text.substr(start, at - start))) claims.emplace_back(week, state);
      }
    }
  }
  return claims;
}

// Every record of the week is, place by place, the journal's, at a level
// of the week's conversions: nothing but a run of the program, a cut or
// a power loss can have left it so, and each record is known for certain.
// With `truth`, a record whose date was mended as the note asked counts
// by the identity it had before.
bool ExactlyTheJournals(const std::string& week, const JournalView& journal, int number,
                        const std::vector<TrueRecord>* truth = nullptr) {
  if (!journal.readable || !journal.week_read[number]) return false;
  const std::size_t records = week.size() / RECORD_LENGTH;
  if (records != journal.hours[number].size()) return false;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string record = Record(week, i);
    const bool mended = truth != nullptr && i < truth->size() && (*truth)[i].date_mended;
    if (IdentityOf(mended ? (*truth)[i].origin : record) != journal.identities[number][i]) return false;
    bool at_a_level = false;
    for (const int level : journal.levels[number]) {
      at_a_level = at_a_level || HoursAt(journal.hours[number][i], level) == record.substr(TIME_FIELD_OFFSET, HOUR_LENGTH);
    }
    if (!at_a_level) return false;
  }
  return true;
}

// Whether the journal saved record `r` at place `i` of week `week`, and
// takes it to its hours now: its identity, its Eastern hours, and the
// week's last conversion the one the record stands at.
bool SavedAt(const JournalView& journal, int week, std::size_t i, const TrueRecord& r) {
  return journal.readable && journal.week_read[week] && i < journal.hours[week].size() &&
         journal.hours[week][i] == r.eastern && IdentityOf(r.origin) == journal.identities[week][i] &&
         !journal.levels[week].empty() && journal.levels[week].back() == r.offset;
}

bool WeekBytesChanged(const Folder& was, const Folder& now) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const auto a = was.find(WeekFileName(week)), b = now.find(WeekFileName(week));
    if (a == was.end() || b == now.end() || a->second != b->second) return true;
  }
  return false;
}

// A record the user's answers want away from Eastern that stands at it.
bool Unconverted(const TrueRecord& r) {
  return r.timed && !r.guarded && r.offset == 0 && r.levels.back() > 0;
}

class Checker {
 public:
  Checker(const Truth& before, const Folder& was, const Folder& now, const RunFacts& run, Truth* after)
      : before_(before), was_(was), now_(now), run_(run), after_(*after),
        j0_(ReadJournalView(was)), j1_(ReadJournalView(now)) {
    after_ = before_;
  }

  std::vector<Violation> Check() {
    if (run_.kind == RunKind::kStatus && was_ != now_) Fail("--status changed the folder", "");
    for (int week = 1; week <= WEEK_COUNT; ++week) CheckWeek(week);
    CheckJournalKept();
    if (!run_.cut_short) CheckWords();
    return violations_;
  }

 private:
  void Fail(const std::string& kind, const std::string& what) { violations_.push_back({kind, what}); }

  void CheckWeek(int week) {
    const std::string name = WeekFileName(week);
    const auto a = was_.find(name), b = now_.find(name);
    if (a == was_.end()) return;
    if (b == now_.end()) return Fail("a week file is gone", name);
    const std::string& was = a->second;
    const std::string& now = b->second;
    if (was.size() != now.size()) return Fail("a week file changed its size", name);
    const std::size_t records = was.size() / RECORD_LENGTH;
    if (before_[week].size() != records) return Fail("the simulation's model is out of step", name);
    if (was.compare(records * RECORD_LENGTH, std::string::npos, now, records * RECORD_LENGTH) != 0) {
      Fail("bytes after the last record changed", name);
    }
    const bool another_file = MostlyAnotherFile(was, j0_, week);
    const bool saved_anew = run_.kind == RunKind::kConvert && j1_.readable && j1_.week_read[week] &&
                            (!j0_.readable || !j0_.week_read[week] || j0_.week_bytes[week] != j1_.week_bytes[week]);
    for (std::size_t i = 0; i < records; ++i) CheckRecord(week, i, was, now, another_file);
    if (saved_anew) SavedAnew(week, was, now, another_file);
  }

  void CheckRecord(int week, std::size_t i, const std::string& was, const std::string& now, bool another_file) {
    const TrueRecord& r = before_[week][i];
    TrueRecord& next = after_[week][i];
    const std::size_t at = i * RECORD_LENGTH;
    for (std::size_t k = 0; k < RECORD_LENGTH; ++k) {
      if (k == TIME_FIELD_OFFSET || k == TIME_FIELD_OFFSET + 1) continue;
      if (was[at + k] != now[at + k]) {
        Fail("a byte outside the hours changed", Where(week, i) + " byte " + std::to_string(k));
        break;
      }
    }
    const std::string old_hours = HoursOf(was, i), new_hours = HoursOf(now, i);
    const int shift = run_.zone_shift;
    if (run_.kind == RunKind::kConvert && shift > 0 && r.offset == 0) AddLevel(&next.levels, shift);
    if (run_.kind == RunKind::kConvert && run_.again && shift > 0) {
      for (const int level : r.levels) AddLevel(&next.levels, level + shift);
    }
    // A finish takes the week's records to the last level the journal gives it.
    const std::vector<int>& journal_levels = j0_.levels[week];
    if (run_.finish && r.offset >= 0 && Has(journal_levels, r.offset)) {
      for (const int level : journal_levels) AddLevel(&next.levels, level);
    }
    if (old_hours == new_hours) return;
    const std::string what = Where(week, i) + " " + Describe(r) + ": " + old_hours + " became " + new_hours;
    // An undo that brings a record of the program's back to its Eastern
    // time restores it, whatever the rest of its week now is.
    const bool restored = run_.kind == RunKind::kUndo && r.timed && !r.guarded && r.offset > 0 &&
                          new_hours == r.eastern;
    if (another_file && !restored) {
      next.offset = -1;  // the week is taken anew, or its records left: SavedAnew tells
      return;
    }
    const bool mended_back = run_.kind == RunKind::kUndo && r.date_mended && new_hours == r.eastern;
    if (r.guarded && !mended_back) return Fail("a record changed by hand was written over", what);
    if (!r.timed) return Fail("a field that holds no time was written", what);
    if (r.offset < 0) {
      next.offset = -1;
      return;
    }
    const int offset = OffsetOf(r.eastern, new_hours);
    next.offset = offset;
    // As the program found it at Eastern; a record whose date was mended
    // keeps the identity the journal holds for it, that of its date before.
    if (r.offset == 0 && !r.date_mended) next.origin = Record(was, i);
    if (offset < 0) return Fail("hours written that are no shift of the Eastern ones", what);
    if (run_.kind == RunKind::kUndo) {
      if (offset != 0) Fail("an undo wrote hours other than the Eastern ones", what);
      next.levels = {0};
      return;
    }
    // Converting again takes a record from any level of the journal's
    // conversions of its week to the last of them and the new one.
    const bool again_to_the_aim = run_.again && Has(journal_levels, r.offset) &&
                                  offset == journal_levels.back() + shift;
    const bool allowed = (Has(next.levels, offset) && offset > r.offset) || (r.offset == 0 && offset == shift) ||
                         (run_.again && offset == r.offset + shift) || again_to_the_aim;
    if (again_to_the_aim) AddLevel(&next.levels, offset);
    if (allowed) return;
    Fail(r.offset > 0 ? "a record shifted a second time without the extra yes"
                      : "a record shifted by hours no answer asked for",
         what);
  }

  // The run saved the week's hours afresh: every record of it must have
  // stood at its Eastern hours, unless the week was another file.
  void SavedAnew(int week, const std::string& was, const std::string& now, bool another_file) {
    for (std::size_t i = 0; i < before_[week].size() && !another_file; ++i) {
      const TrueRecord& r = before_[week][i];
      if (r.guarded || r.offset != 0) {
        Fail("a week was taken anew while a record stood away from its Eastern time",
             Where(week, i) + " " + Describe(r) + ", now " + HoursOf(now, i));
        return;
      }
    }
    // From now on the user's Eastern hours are the ones saved.
    for (std::size_t i = 0; i < before_[week].size(); ++i) {
      TrueRecord& r = after_[week][i];
      r.eastern = HoursOf(was, i);
      r.timed = TwoDigits(r.eastern) && Value(r.eastern) < 24;
      r.offset = r.timed ? OffsetOf(r.eastern, HoursOf(now, i)) : 0;
      r.levels = {0};
      AddLevel(&r.levels, r.offset);
      if (run_.zone_shift > 0) AddLevel(&r.levels, run_.zone_shift);
      r.guarded = false;
      r.date_mended = false;
      r.origin = Record(was, i);
    }
  }

  // The journal stays, and holds the Eastern hours, while any record
  // stands away from them by the program's doing: a run that removes it,
  // or writes it so that it no longer holds what it held, or takes a
  // record away from Eastern without it, loses that record's Eastern time.
  void CheckJournalKept() {
    if (j0_.readable && j1_.present && !j1_.readable) Fail("the run left the journal unreadable", "");
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      for (std::size_t i = 0; i < after_[week].size(); ++i) {
        const TrueRecord& r = after_[week][i];
        if (r.offset <= 0) continue;
        const bool moved = r.offset != before_[week][i].offset;
        if (!j1_.present && (j0_.present || moved)) {
          return Fail("the journal is gone while a record needs its Eastern time", Where(week, i) + " " + Describe(r));
        }
        if (j1_.readable && !Holds(j1_, week, r) && (moved || Holds(j0_, week, r))) {
          Fail("the journal no longer holds the Eastern time of a record that needs it",
               Where(week, i) + " " + Describe(r));
        }
      }
    }
  }
  static bool Holds(const JournalView& journal, int week, const TrueRecord& r) {
    const std::uint16_t identity = IdentityOf(r.origin);
    for (std::size_t k = 0; journal.week_read[week] && k < journal.hours[week].size(); ++k) {
      if (journal.identities[week][k] == identity && journal.hours[week][k] == r.eastern) return true;
    }
    return false;
  }

  void CheckWords() {
    const bool wrote = WeekBytesChanged(was_, now_);
    if (run_.declined && wrote) Fail("a run answered no wrote a week file", "");
    if (run_.out.find("No time was changed.") != std::string::npos && wrote) {
      Fail("\"No time was changed.\" after a time was changed", "");
    }
    CheckWeekLines();
    CheckEnding(wrote);
    CheckStateClaims(run_.out, before_);
    CheckStateClaims(run_.err, after_);
    CheckChangedClaims();
  }

  void CheckWeekLines() {
    const bool undo = run_.kind == RunKind::kUndo;
    for (const WeekLine& line : WeekLinesOf(run_.out, "")) {
      if (line.week < 1 || line.week > WEEK_COUNT) continue;
      std::uint64_t away = 0;
      std::string first;
      for (std::size_t i = 0; i < after_[line.week].size(); ++i) {
        const TrueRecord& r = after_[line.week][i];
        const bool left = undo ? r.offset > 0 : Unconverted(r);
        if (left && first.empty()) first = Where(line.week, i) + " " + Describe(r);
        away += left;
      }
      if (away > line.left) {
        Fail(undo ? "an undo's week line with records not restored nor named"
                  : "a conversion's week line with records not converted nor named",
             "Week # " + std::to_string(line.week) + ": " + std::to_string(away) + " records, the note names " +
                 std::to_string(line.left) + "; first " + first);
      }
    }
  }

  void CheckEnding(bool wrote) {
    if (run_.exit_status != 0) return;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      for (std::size_t i = 0; i < after_[week].size(); ++i) {
        const TrueRecord& r = after_[week][i];
        if (run_.kind == RunKind::kUndo && r.offset > 0) {
          return Fail("an undo ended with exit status 0 while a record is not restored",
                      Where(week, i) + " " + Describe(r));
        }
        if (run_.kind == RunKind::kConvert && wrote && Unconverted(r)) {
          return Fail("a conversion ended with exit status 0 while a record is not converted",
                      Where(week, i) + " " + Describe(r));
        }
      }
    }
  }

  void CheckStateClaims(const std::string& text, const Truth& truth) {
    for (const auto& [week, state] : StateClaims(text)) {
      for (std::size_t i = 0; i < truth[week].size(); ++i) {
        const TrueRecord& r = truth[week][i];
        const bool converted = state == "converted";
        if (converted ? (r.timed && !r.guarded && r.offset == 0) : r.offset > 0) {
          Fail("a week said to be " + state + " is not",
               WeekFileName(week) + " is " + state + ", but " + Where(week, i) + " " + Describe(r));
          break;
        }
      }
    }
  }

  // A record called changed since the conversion that is, place by place
  // in a week exactly as the journal saved it, the journal's own.
  void CheckChangedClaims() {
    std::vector<std::pair<int, int>> named = StatusChanged(run_.out);
    for (const char* word : {"changed", "restored"}) {
      for (const WeekLine& line : WeekLinesOf(run_.out, word)) {
        for (const int record : line.named) named.emplace_back(line.week, record);
      }
    }
    for (const auto& [week, record] : named) {
      if (week < 1 || week > WEEK_COUNT || record < 1) continue;
      const auto found = was_.find(WeekFileName(week));
      if (found == was_.end()) continue;
      const std::size_t i = static_cast<std::size_t>(record - 1);
      if (i >= before_[week].size()) continue;
      // A date mended as the note asked, the hours at the conversion's,
      // in its own place under a journal that saved it there, in a week
      // otherwise exactly as the journal saved it: elsewhere the records
      // around it may be in doubt, and it with them.
      const TrueRecord& r = before_[week][i];
      if (r.date_mended && !r.guarded && r.offset > 0 && r.offset == r.levels.back() &&
          SavedAt(j0_, week, i, r) && ExactlyTheJournals(found->second, j0_, week, &before_[week])) {
        Fail("a record whose only change is a mended date was called changed since the conversion",
             Where(week, i) + " " + Describe(r));
        return;
      }
      if (before_[week][i].guarded) continue;
      if (ExactlyTheJournals(found->second, j0_, week)) {
        Fail("a record exactly as the journal saved it was called changed since the conversion",
             Where(week, i) + " " + Describe(before_[week][i]));
        return;
      }
    }
  }

  const Truth& before_;
  const Folder& was_;
  const Folder& now_;
  const RunFacts& run_;
  Truth& after_;
  const JournalView j0_, j1_;
  std::vector<Violation> violations_;
};

}  // namespace

std::string HoursAt(const std::string& eastern, int offset) {
  if (!TwoDigits(eastern) || Value(eastern) > 23) return eastern;
  const int hour = ((Value(eastern) - offset) % 24 + 24) % 24;
  return {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)};
}

std::string HoursOf(const std::string& week, std::size_t index) {
  return week.substr(index * RECORD_LENGTH + TIME_FIELD_OFFSET, HOUR_LENGTH);
}

JournalView ReadJournalView(const Folder& folder) {
  JournalView view;
  const auto found = folder.find(jf::kJournalName);
  if (found == folder.end()) return view;
  view.present = true;
  const std::string& bytes = found->second;
  jf::Header header;
  if (jf::DecodeHeader(bytes, &header) != jf::HeaderProblem::kNone || header.version != jf::kVersion) return view;
  view.readable = true;
  const std::size_t mark_length = jf::MarkLength(header.version);
  for (std::uint32_t index = 0;; ++index) {
    const std::uint64_t at = jf::MarkOffset(header, index);
    jf::Mark mark;
    if (at + mark_length > bytes.size() ||
        jf::DecodeMark(std::string_view(bytes).substr(at, mark_length), header.version, header.crc, index,
                       &mark) != jf::MarkReading::kWhole) {
      break;
    }
    view.undo_begun = view.undo_begun || mark.kind == jf::MarkKind::kUndoBegun;
  }
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    int level = 0;
    view.levels[week] = {0};
    for (int c = 0; c < header.conversions; ++c) {
      if ((header.week_conversions[week] >> c & 1) == 0) continue;
      level += ShiftOfLetter(header.conversion[c].letter);
      view.levels[week].push_back(level);
    }
    const std::uint64_t records = jf::WeekRecords(header, week);
    if (records > header.chunk_records || header.identity[week] != IdentityKind::kCrc) continue;
    const std::uint64_t offset = jf::ChunkOffset(header, week, 0);
    const std::size_t length = jf::ChunkLength(header, week, 0);
    if (offset + length + jf::kChunkCrcLength > bytes.size()) continue;
    const char* chunk = bytes.data() + offset;
    if (jf::StoredChunkCrc(chunk, length) != jf::ChunkCrc(week, 0, chunk, length)) continue;
    view.week_read[week] = true;
    view.week_bytes[week] = std::string(chunk, length + jf::kChunkCrcLength);
    for (std::uint64_t i = 0; i < records; ++i) {
      view.hours[week].emplace_back(chunk + i * HOUR_LENGTH, HOUR_LENGTH);
      const unsigned char* id = reinterpret_cast<const unsigned char*>(chunk + records * HOUR_LENGTH + i * IDENTITY_LENGTH);
      view.identities[week].push_back(static_cast<std::uint16_t>(id[0] | id[1] << 8));
    }
  }
  return view;
}

bool MostlyAnotherFile(const std::string& week, const JournalView& journal, int number) {
  if (!journal.readable || !journal.week_read[number]) return false;
  const std::set<std::uint16_t> saved(journal.identities[number].begin(), journal.identities[number].end());
  const std::size_t records = week.size() / RECORD_LENGTH;
  std::size_t foreign = 0;
  for (std::size_t i = 0; i < records; ++i) foreign += saved.count(IdentityOf(Record(week, i))) == 0;
  return 2 * foreign > records;
}

std::vector<Violation> CheckRun(const Truth& before, const Folder& was, const Folder& now,
                                const RunFacts& run, Truth* after) {
  return Checker(before, was, now, run, after).Check();
}

}  // namespace zentharo::simulation

// The one pass over the week files, for a finish and an undo alike, held
// against a model of one record: every record goes to the aim from whatever
// level it reads at, a record that reads at no level is left byte for byte,
// and a record that no conversion changes counts as at every level.
#include "weekset/week_pass.h"
#include "weekset/journal_opening.h"
#include "dialogue/fault_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "core/text_rules.h"
#include "dialogue/journal_dialogue.h"
#include "fake_file_system.h"
#include "scripted_interrupts.h"
#include "test_support.h"
#include "weekset/record_stream.h"
#include "journal_again.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;

const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

int WeekOfName(const std::string& name) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    if (name == WeekFileName(week)) return week;
  }
  return 0;
}

// The fake folder seen through a layer that checks every write into a week
// file as it is made: only hour characters of whole records may change.
// It counts the writes into each week file.
class WatchedFileSystem final : public FileSystem {
 public:
  explicit WatchedFileSystem(FakeFileSystem& files) : files_(files) {}

  int writes(int week) const { return writes_[week]; }
  void ClearWrites() { writes_.fill(0); }

  Error Open(const std::string& name, Access access, std::unique_ptr<File>* file) override {
    const Error error = files_.Open(name, access, file);
    if (const int week = WeekOfName(name); error == 0 && week != 0) {
      *file = std::make_unique<WatchedFile>(*this, week, std::move(*file));
    }
    return error;
  }
  Error Create(const std::string& name, std::unique_ptr<File>* file) override {
    return files_.Create(name, file);
  }
  Error Status(const std::string& name, FileStatus* status) override {
    return files_.Status(name, status);
  }
  Error Rename(const std::string& from, const std::string& to, bool replace) override {
    return files_.Rename(from, to, replace);
  }
  Error Remove(const std::string& name) override { return files_.Remove(name); }
  Error FlushFolder() override { return files_.FlushFolder(); }
  Error LockFolder() override { return files_.LockFolder(); }
  Error LockFolderShared() override { return files_.LockFolderShared(); }
  Error EntryKind(const std::string& name, FileKind* kind) override {
    return files_.EntryKind(name, kind);
  }
  Error InThisFolder(const std::string& name, bool* here) override {
    return files_.InThisFolder(name, here);
  }
  Error CurrentFolder(std::string* path) override { return files_.CurrentFolder(path); }
  Error ProbeCreate() override { return files_.ProbeCreate(); }
  bool FlushesAlongside() const override { return files_.FlushesAlongside(); }

 private:
  class WatchedFile final : public File {
   public:
    WatchedFile(WatchedFileSystem& owner, int week, std::unique_ptr<File> file)
        : owner_(owner), week_(week), file_(std::move(file)) {}
    Error Status(FileStatus* status) override { return file_->Status(status); }
    Error ReadAt(std::uint64_t offset, char* buffer, std::size_t length,
                 std::size_t* done) override {
      return file_->ReadAt(offset, buffer, length, done);
    }
    Error WriteAt(std::uint64_t offset, const char* buffer, std::size_t length,
                  std::size_t* done) override {
      ++owner_.writes_[week_];
      const std::string& now = owner_.files_.Contents(WeekFileName(week_));
      const std::uint64_t whole = now.size() / RECORD_LENGTH * RECORD_LENGTH;
      for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t at = offset + i;
        if (at < now.size() && now[at] == buffer[i]) continue;
        const std::uint64_t in_record = at % RECORD_LENGTH;
        const bool hour = at < whole && in_record >= TIME_FIELD_OFFSET &&
                          in_record < TIME_FIELD_OFFSET + HOUR_LENGTH;
        if (!hour) {
          ADD_FAILURE() << WeekFileName(week_) << ": a write changes byte " << at
                        << ", which is no hour character of a whole record";
          break;
        }
      }
      return file_->WriteAt(offset, buffer, length, done);
    }
    void StartWriteback(std::uint64_t offset, std::uint64_t length) override {
      file_->StartWriteback(offset, length);
    }
    Error Flush() override { return file_->Flush(); }
    Error Close() override { return file_->Close(); }

   private:
    WatchedFileSystem& owner_;
    int week_;
    std::unique_ptr<File> file_;
  };

  FakeFileSystem& files_;
  ByWeek<int> writes_{};
};

// The hour characters after one conversion by `shift` hours: the hour is
// the number they start with, rounded down; one of 0 or more moves back
// and is written as two digits, wrapping below 0 to the evening before;
// anything else is no time, and stays.
std::string ShiftedHours(const std::string& hours, int shift) {
  const LeadingReading reading = ReadLeadingNumber(hours);
  if (!reading.has_digit || reading.whole < 0) return hours;
  int hour = reading.whole - shift;
  if (hour < 0) hour += 24;
  return TwoDigitText(hour);
}

// The hours of a record at each level: as saved, then after each conversion.
std::vector<std::string> Levels(const std::string& saved, const std::string& zones) {
  std::vector<std::string> levels{saved};
  for (const char zone : zones) levels.push_back(ShiftedHours(levels.back(), HourShift(Zone(zone))));
  return levels;
}

std::string HoursAt(const std::string& bytes, std::size_t record) {
  return bytes.substr(record * RECORD_LENGTH + TIME_FIELD_OFFSET, HOUR_LENGTH);
}
void SetHours(std::string* bytes, std::size_t record, const std::string& hours) {
  bytes->replace(record * RECORD_LENGTH + TIME_FIELD_OFFSET, HOUR_LENGTH, hours);
}

// One week file: its bytes when its hours were saved, and as the pass finds it.
struct WeekSpec {
  std::string eastern;
  std::string now;
};

// What the model says of one week file and a pass with `aim` over it.
struct WeekModel {
  std::string after;          // every byte once the pass is done
  bool needs_writing = false;  // some record reads at a level other than the aim
  std::uint64_t compared = 0;
  std::uint64_t written = 0;
  std::uint64_t changed = 0;
  std::uint64_t gone = 0;  // of those, saved records the file no longer holds
  std::vector<std::uint64_t> changed_at;  // every changed record's number, from 1
  std::uint64_t as_saved = 0, as_converted = 0, as_both = 0;
  WeekState state = WeekState::kUnchanged;  // once the pass is done
  std::string shape;  // how many records were saved, and how many the file holds
};

WeekModel Model(const WeekSpec& week, const std::string& zones, WalkAim aim) {
  WeekModel model;
  model.after = week.now;
  const std::size_t saved = week.eastern.size() / RECORD_LENGTH;
  const std::size_t held = week.now.size() / RECORD_LENGTH;
  const std::size_t walked = std::min(saved, held);
  model.compared = walked;
  model.shape = " (records saved: " + std::to_string(saved) + ", in the file: " +
                std::to_string(held) + ")";
  for (std::size_t i = 0; i < walked; ++i) {
    const std::vector<std::string> levels = Levels(HoursAt(week.eastern, i), zones);
    const std::string now = HoursAt(week.now, i);
    if (std::find(levels.begin(), levels.end(), now) == levels.end()) {
      ++model.changed;
      model.changed_at.push_back(i + 1);
      continue;
    }
    const std::string& aimed = aim == WalkAim::kConvert ? levels.back() : levels.front();
    if (now != aimed) {
      SetHours(&model.after, i, aimed);
      model.needs_writing = true;
      ++model.written;
    }
    model.as_saved += aimed == levels.front();
    model.as_converted += aimed == levels.back();
    model.as_both += aimed == levels.front() && aimed == levels.back();
  }
  // Records appended since, or gone since: counted among the week's
  // records, and changed.
  model.gone = saved > held ? saved - held : 0;
  for (std::size_t i = walked; i < std::max(saved, held); ++i) {
    ++model.compared;
    ++model.changed;
    model.changed_at.push_back(i + 1);
  }
  model.state = model.changed > 0             ? WeekState::kChanged
                : aim == WalkAim::kConvert    ? WeekState::kConverted
                                              : WeekState::kRestored;
  return model;
}

struct PassCase {
  std::string label;
  std::string zones;  // the conversions, oldest first: "CM"
  WalkAim aim = WalkAim::kConvert;
  ByWeek<WeekSpec> weeks;
  // Weeks walked besides those the model says need writing.
  ByWeek<bool> also_walked{};
};

// What the pass told, week by week.
class Listener final : public PassListener {
 public:
  void WeekBegins(int week) override { begun.push_back(week); }
  void WeekDone(int week, const RecordTally& tally, const Fault& close_fault) override {
    done.emplace_back(week, tally);
    EXPECT_FALSE(close_fault) << FileAndFaultWords(close_fault);
  }
  std::vector<int> begun;
  std::vector<std::pair<int, RecordTally>> done;
};

const char* StateName(WeekState state) {
  switch (state) {
    case WeekState::kUnchanged: return "unchanged";
    case WeekState::kConverted: return "converted";
    case WeekState::kEarlier: return "earlier";
    case WeekState::kPartlyConverted: return "partly converted";
    case WeekState::kRestored: return "restored";
    case WeekState::kPartlyRestored: return "partly restored";
    case WeekState::kChanged: return "changed";
    case WeekState::kDifferent: return "different";
    case WeekState::kUnknown: return "unknown";
  }
  return "?";
}

// Where two week files first differ, for a failure message.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  if (got.size() != expected.size()) {
    return "size " + std::to_string(got.size()) + " instead of " + std::to_string(expected.size());
  }
  const auto at = std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
  const std::size_t record = static_cast<std::size_t>(at) / RECORD_LENGTH;
  return "record " + std::to_string(record + 1) + " reads hours '" + HoursAt(got, record) +
         "' instead of '" + HoursAt(expected, record) + "'";
}

// The folder as the program leaves it between runs: week files, and the
// journal of every conversion in `zones`, made the way the program makes it.
void MakeFolder(FakeFileSystem& files, const PassCase& c) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    files.AddFile(WeekFileName(week), c.weeks[week].eastern);
  }
  std::unique_ptr<JournalWriter> writer;
  Fault fault = JournalWriter::Create(
      files, Zone(c.zones[0]), 1798020000, false,
      [&](JournalWriter& w) { return SaveHoursAhead(files, w, 1, kAheadRecords); }, &writer);
  ASSERT_FALSE(fault) << fault.file << ": " << FaultWords(fault);
  writer->Close();
  for (std::size_t again = 1; again < c.zones.size(); ++again) {
    std::unique_ptr<JournalReader> earlier;
    JournalDamage problem;
    ASSERT_EQ(OpenJournal(files, &earlier, &problem), JournalReader::Opening::kRead)
        << DamageWords(problem);
    fault = testing::ConvertAgain(files, *earlier, Zone(c.zones[again]),
                                  1798020000 + static_cast<std::int64_t>(again) * 3600, &writer);
    ASSERT_FALSE(fault) << fault.file << ": " << FaultWords(fault);
    writer->Close();
  }
  for (int week = 1; week <= WEEK_COUNT; ++week) files.AddFile(WeekFileName(week), c.weeks[week].now);
}

// One pass with `aim` over the weeks that `walk` picks from the set as
// read, as a run makes it after its last question.
struct PassRun {
  Fault end;       // what stopped the pass
  int signal = 0;  // the signal that stopped it
  SetState state;
  Listener listener;
  ByWeek<bool> walked{};
};
void Pass(WatchedFileSystem& files, WalkAim aim,
          const std::function<bool(int week, const SetState& read)>& walk, PassRun* run) {
  std::unique_ptr<JournalReader> reader;
  JournalDamage problem;
  ASSERT_EQ(OpenJournal(files, &reader, &problem), JournalReader::Opening::kRead) << DamageWords(problem);
  if (reader->contents().undo_begun) run->state.SetUndoing();
  const Fault read = ReadTheSet(files, *reader, &run->state);
  ASSERT_FALSE(read) << read.file << ": " << FaultWords(read);
  PassPlan plan;
  plan.aim = aim;
  for (int week = 1; week <= WEEK_COUNT; ++week) plan.weeks[week] = walk(week, run->state);
  run->walked = plan.weeks;
  std::unique_ptr<JournalWriter> writer;
  const Fault opened = JournalWriter::Reopen(files, *reader, &writer);
  ASSERT_FALSE(opened) << opened.file << ": " << FaultWords(opened);
  testing::ScriptedInterrupts interrupts;
  HeldSignals signals(interrupts);
  run->end = RunWeekPass(files, *reader, *writer, plan, signals, run->listener, &run->state,
                         &run->signal);
  writer->Close();
  reader->Close();
}

// Runs the case through a pass and a second pass over what the first left,
// checking both against the model. Gives the model of each week.
ByWeek<WeekModel> Check(const PassCase& c, FakeFileSystem& fake,
                                            WatchedFileSystem& files) {
  ByWeek<WeekModel> model;
  for (int week = 1; week <= WEEK_COUNT; ++week) model[week] = Model(c.weeks[week], c.zones, c.aim);
  MakeFolder(fake, c);
  if (::testing::Test::HasFatalFailure()) return model;

  // The first pass walks the weeks the model says need writing, and some more.
  PassRun first;
  Pass(files, c.aim,
       [&](int week, const SetState& read) {
         EXPECT_EQ(read.NeedsWriting(week, c.aim), model[week].needs_writing)
             << WeekFileName(week) << " as read before the pass" << model[week].shape;
         return model[week].needs_writing || c.also_walked[week];
       },
       &first);
  if (::testing::Test::HasFatalFailure()) return model;
  EXPECT_FALSE(first.end) << FileAndFaultWords(first.end);
  EXPECT_EQ(first.signal, 0);
  std::uint64_t left = 0;  // records changed since, in every week
  std::vector<int> walked;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(WeekFileName(week));
    const WeekModel& m = model[week];
    const std::string& got = fake.Contents(WeekFileName(week));
    EXPECT_TRUE(got == m.after) << FirstDifference(got, m.after);
    EXPECT_EQ(files.writes(week) > 0, m.needs_writing) << files.writes(week) << " writes";
    EXPECT_LE(files.writes(week), static_cast<int>((m.after.size() / RECORD_LENGTH +
                                                     kRecordsPerBuffer - 1) / kRecordsPerBuffer))
        << "a buffer was written more than once";
    EXPECT_EQ(first.state.state(week), m.state)
        << StateName(first.state.state(week)) << " instead of " << StateName(m.state);
    EXPECT_FALSE(first.state.NeedsWriting(week, c.aim)) << "after the pass" << m.shape;
    if (first.walked[week]) walked.push_back(week);
    left += m.state == WeekState::kChanged ? m.changed - m.gone : 0;
  }
  EXPECT_EQ(first.state.RecordsChanged(), left);
  EXPECT_EQ(first.listener.begun, walked);
  std::vector<int> done;
  for (const auto& [week, tally] : first.listener.done) {
    done.push_back(week);
    SCOPED_TRACE(WeekFileName(week));
    const WeekModel& m = model[week];
    EXPECT_EQ(tally.compared, m.compared);
    EXPECT_EQ(tally.written, m.written);
    EXPECT_EQ(tally.changed, m.changed);
    for (std::size_t i = 0; i < std::min<std::size_t>(m.changed_at.size(), RecordTally::kNamed); ++i) {
      EXPECT_EQ(tally.changed_at[i], m.changed_at[i]) << "changed record " << i + 1;
    }
    EXPECT_EQ(tally.as_saved, m.as_saved);
    EXPECT_EQ(tally.as_converted, m.as_converted);
    EXPECT_EQ(tally.as_both, m.as_both);
    EXPECT_EQ(tally.between, 0u);
  }
  EXPECT_EQ(done, walked);

  // A second pass over every week, as the set now reads, writes nothing.
  files.ClearWrites();
  PassRun second;
  Pass(files, c.aim,
       [&](int week, const SetState& read) {
         EXPECT_FALSE(read.NeedsWriting(week, c.aim)) << WeekFileName(week) << " read again" << model[week].shape;
         return true;
       },
       &second);
  if (::testing::Test::HasFatalFailure()) return model;
  EXPECT_FALSE(second.end) << FileAndFaultWords(second.end);
  EXPECT_EQ(second.signal, 0);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(WeekFileName(week) + " in the second pass");
    EXPECT_EQ(files.writes(week), 0);
    EXPECT_TRUE(fake.Contents(WeekFileName(week)) == model[week].after);
    EXPECT_EQ(second.state.state(week), model[week].state)
        << StateName(second.state.state(week)) << " instead of " << StateName(model[week].state);
  }
  EXPECT_EQ(second.state.RecordsChanged(), left);
  EXPECT_EQ(second.listener.done.size(), std::size_t{WEEK_COUNT});
  for (const auto& [week, tally] : second.listener.done) {
    EXPECT_EQ(tally.written, 0u) << WeekFileName(week);
    EXPECT_EQ(tally.changed, model[week].changed) << WeekFileName(week);
  }
  return model;
}

// A record whose time field is `time`, its other bytes from `seed`.
std::string R(const std::string& time, int seed = 0) { return testing::Record(time, seed); }

// Every week of the case holds `records`, at the aim's level of `zones`.
PassCase AtTheAim(const std::string& label, const std::string& zones, WalkAim aim) {
  PassCase c{label, zones, aim, {}, {}};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const std::vector<std::string> levels = Levels("14", zones);
    c.weeks[week].eastern = R("1430", week) + R("0015", week + 1);
    const std::vector<std::string> late = Levels("00", zones);
    const std::string& at = aim == WalkAim::kConvert ? levels.back() : levels.front();
    const std::string& late_at = aim == WalkAim::kConvert ? late.back() : late.front();
    c.weeks[week].now = R(at + "30", week) + R(late_at + "15", week + 1);
  }
  return c;
}

// Cases picked by hand, with what they must give spelt out, so that the
// model is held to the rule as well.
TEST(WeekPass, HandPickedCases) {
  struct Row {
    PassCase c;
    int week;
    std::string after;  // the week's bytes once the pass is done
    std::uint64_t written, changed;
    WeekState state;
  };
  std::vector<Row> rows;
  {
    // Converted to Central, then to Mountain; PWEEK-03 is put back as it
    // was: a finish takes it to Mountain in one write.
    PassCase c = AtTheAim("a week put back at Eastern after two conversions", "CM", WalkAim::kConvert);
    c.weeks[3].eastern = c.weeks[3].now = R("1330", 1) + R("0045", 2) + R("TBA ", 3);
    rows.push_back({c, 3, R("1030", 1) + R("2145", 2) + R("TBA ", 3), 2, 0, WeekState::kConverted});
  }
  {
    // The same with a record appended since: the first record still goes
    // to Mountain, and the one appended is left.
    PassCase c = AtTheAim("a week put back, and a record appended", "CM", WalkAim::kConvert);
    c.weeks[3].eastern = R("1330", 1);
    c.weeks[3].now = R("1330", 1) + R("0900", 2);
    rows.push_back({c, 3, R("1030", 1) + R("0900", 2), 1, 1, WeekState::kChanged});
  }
  {
    // A second conversion cut short: PWEEK-06 half at Mountain, half at
    // Central, one record changed by hand; the rest at Mountain.
    PassCase c = AtTheAim("a second conversion cut short", "CM", WalkAim::kConvert);
    c.weeks[6].eastern = R("0800", 1) + R("0900", 2) + R("1000", 3) + R("1100", 4);
    c.weeks[6].now = R("0500", 1) + R("0800", 2) + R("0900", 3) + R("0700", 4);
    rows.push_back({c, 6, R("0500", 1) + R("0600", 2) + R("0700", 3) + R("0700", 4), 2, 1,
                    WeekState::kChanged});
  }
  {
    // Three conversions, and an undo of a week with records at every
    // level, one changed by hand, hours with a blank and no hour at all,
    // and a record appended since.
    PassCase c = AtTheAim("an undo from every level", "CMW", WalkAim::kRestore);
    c.weeks[5].eastern = R("0810", 1) + R("0820", 2) + R("0830", 3) + R("0840", 4) + R("2200", 5) +
                         R(" 915", 6) + R("TBA ", 7) + R("-100", 8) + "tail";
    c.weeks[5].now = R("0810", 1) + R("0720", 2) + R("0530", 3) + R("0240", 4) + R("1700", 5) +
                     R("0315", 6) + R("TBA ", 7) + R("-100", 8) + R("1111", 9) + "tail";
    rows.push_back({c, 5,
                    R("0810", 1) + R("0820", 2) + R("0830", 3) + R("0840", 4) + R("1700", 5) +
                        R(" 915", 6) + R("TBA ", 7) + R("-100", 8) + R("1111", 9) + "tail",
                    4, 2, WeekState::kChanged});
  }
  {
    // One conversion to Western; a week cut short: records gone since.
    PassCase c = AtTheAim("records gone since", "W", WalkAim::kRestore);
    c.weeks[17].eastern = R("0100", 1) + R("0200", 2) + R("0300", 3);
    c.weeks[17].now = R("2200", 1);
    rows.push_back({c, 17, R("0100", 1), 1, 2, WeekState::kChanged});
  }
  {
    // Only hours that no conversion changes: nothing to write, at either
    // aim, and the week counts as where the aim takes it.
    PassCase c = AtTheAim("no hour a conversion changes", "CW", WalkAim::kConvert);
    c.weeks[9].eastern = c.weeks[9].now = R("TBA ", 1) + R("-1  ", 2) + R("    ", 3);
    c.also_walked[9] = true;
    rows.push_back({c, 9, c.weeks[9].now, 0, 0, WeekState::kConverted});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.c.label);
    FakeFileSystem fake;
    WatchedFileSystem files(fake);
    const ByWeek<WeekModel> model = Check(row.c, fake, files);
    const WeekModel& m = model[row.week];
    EXPECT_TRUE(m.after == row.after) << "the model: " << FirstDifference(m.after, row.after);
    EXPECT_EQ(m.written, row.written);
    EXPECT_EQ(m.changed, row.changed);
    EXPECT_EQ(m.state, row.state);
    EXPECT_TRUE(fake.Contents(WeekFileName(row.week)) == row.after);
  }
}

// Random sets: every record of a week at a level of its own, or a week at
// one level throughout, or cut short between two levels; some records
// changed by hand, some appended or gone; weeks of a few records and of a
// few buffers.
class RandomSets {
 public:
  explicit RandomSets(std::uint32_t seed) : random_(seed) {}

  PassCase Make(const std::string& label, const std::string& zones, WalkAim aim) {
    PassCase c{label, zones, aim, {}, {}};
    const int top = static_cast<int>(zones.size());
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const std::size_t records = Records();
      std::string tail = Below(5) == 0 ? std::string(1 + Below(RECORD_LENGTH - 1), 'z') : "";
      std::string eastern, now;
      eastern.reserve((records + 3) * RECORD_LENGTH);
      now.reserve((records + 3) * RECORD_LENGTH);
      const int mix = static_cast<int>(Below(3));  // per record, throughout, cut short
      const int one = static_cast<int>(Below(top + 1));
      const int other = static_cast<int>(Below(top + 1));
      const std::size_t cut = Below(records + 1);
      const unsigned changes = Below(3) == 0 ? 10 : 0;  // in a hundred
      for (std::size_t i = 0; i < records; ++i) {
        // Neighbours never alike but for their hours: those are a case of their own.
        const int seed = static_cast<int>(i % 2 + 2 * Below(500));
        const std::string time = Time();
        const std::vector<std::string> levels = Levels(time.substr(0, HOUR_LENGTH), zones);
        int level = mix == 0 ? static_cast<int>(Below(top + 1)) : mix == 1 || i < cut ? one : other;
        std::string hours = levels[static_cast<std::size_t>(level)];
        if (Below(100) < changes) {
          do hours = Time().substr(0, HOUR_LENGTH);
          while (std::find(levels.begin(), levels.end(), hours) != levels.end());
        }
        // Each record its own: a number in its title, so that records
        // apart are never alike either.
        const std::string number = std::to_string(100000 + i);
        eastern += R(time, seed).replace(40, number.size(), number);
        now += R(hours + time.substr(HOUR_LENGTH), seed).replace(40, number.size(), number);
      }
      switch (Below(10)) {
        case 0:  // records appended since
          for (unsigned more = 1 + Below(3); more > 0; --more) now += R(Time(), 7);
          break;
        case 1:  // records gone since
          if (records > 1) now.resize((records - 1 - Below(std::min<std::size_t>(records - 1, 3))) * RECORD_LENGTH);
          break;
        default:
          break;
      }
      c.weeks[week] = {eastern + tail, now + tail};
      c.also_walked[week] = Below(4) == 0;
    }
    return c;
  }

 private:
  unsigned Below(std::size_t n) { return static_cast<unsigned>(random_() % n); }

  // Mostly a few records; else about one buffer, or two and a bit.
  std::size_t Records() {
    switch (Below(5)) {
      case 0: return kRecordsPerBuffer - 1 + Below(3) + (kRecordsPerBuffer == 1);
      case 1: return 2 * kRecordsPerBuffer + 1 + Below(3);
      default: return 1 + Below(6);
    }
  }

  // A time field: mostly a time of day, sometimes one with no hour a
  // conversion reads the usual way, or none at all.
  std::string Time() {
    static const char* const kOdd[] = {"TBA ", " 915", "-100", "    ", "9:30", "1.45", "-000", "9915", "XY00"};
    if (Below(8) == 0) return kOdd[Below(std::size(kOdd))];
    const std::string hour = TwoDigitText(static_cast<int>(Below(24)));
    return hour + TwoDigitText(static_cast<int>(Below(60)));
  }

  std::mt19937 random_;
};

// Seed 20261222; each case says its number, its conversions and its aim.
TEST(WeekPass, RandomSetsMeetTheModel) {
  constexpr std::uint32_t kSeed = 20261222;
  RandomSets sets(kSeed);
  static const char* const kZones[] = {"C", "M", "W", "CM", "MW", "WC", "CCW", "MCW", "WMM"};
  int number = 0;
  for (const char* zones : kZones) {
    for (const WalkAim aim : {WalkAim::kConvert, WalkAim::kRestore}) {
      for (int repeat = 0; repeat < 4; ++repeat) {
        const std::string label = "seed " + std::to_string(kSeed) + ", case " +
                                  std::to_string(++number) + ", conversions " + zones +
                                  (aim == WalkAim::kConvert ? ", to the last" : ", to Eastern");
        const PassCase c = sets.Make(label, zones, aim);
        SCOPED_TRACE(label);
        FakeFileSystem fake;
        WatchedFileSystem files(fake);
        Check(c, fake, files);
      }
    }
  }
}

}  // namespace
}  // namespace zentharo

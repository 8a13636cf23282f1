// The built program over the cases where a record's hours alone cannot
// tell whether it is the record the journal saw: the next delivery of week
// files meeting the last journal, a byte outside the hours edited after a
// conversion, a mended date, a week replaced by another file of the same
// size, and a journal cut short or damaged after a finished conversion.
// Every week is compared byte for byte, record by record, with its Eastern
// and its converted form.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/schedule_record.h"
#include "core/week_files.h"
#include "test_support.h"

namespace zentharo {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::ReadBytes;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteBytes;

const std::string kJournal = ".zentharo-journal";
const std::string kUndoQuestion = "Bring back their Eastern times? (y/N): ";
const std::string kReplacedNote =
    "Note: PWEEK-01 to PWEEK-17 are new week files and will be converted; the journal of an "
    "earlier conversion no longer matches them and will be replaced.";

// The week files, in week order (index 0 is PWEEK-01).
using Weeks = std::vector<std::string>;

ProgramRun RunIn(const std::string& dir, const std::string& input,
                 const std::vector<std::string>& arguments = {}) {
  return RunProgram(dir, arguments, input);
}

Weeks ReadWeeks(const std::string& dir) {
  Weeks weeks;
  for (int week = 1; week <= WEEK_COUNT; ++week) weeks.push_back(ReadBytes(dir + "/" + WeekFileName(week)));
  return weeks;
}
void WriteWeeks(const std::string& dir, const Weeks& weeks) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    WriteBytes(dir + "/" + WeekFileName(week), weeks[static_cast<std::size_t>(week - 1)]);
  }
}
const std::string& Week(const Weeks& weeks, int week) { return weeks[static_cast<std::size_t>(week - 1)]; }
std::string& Week(Weeks& weeks, int week) { return weeks[static_cast<std::size_t>(week - 1)]; }

std::size_t RecordsIn(const std::string& week) { return week.size() / RECORD_LENGTH; }
std::size_t At(std::size_t record) { return (record - 1) * RECORD_LENGTH; }  // records from 1

// The hour of a record that holds two digits there, or -1. The sample
// sets hold only those and "TBA ".
int HourOf(const std::string& week, std::size_t record) {
  const char tens = week[At(record) + TIME_FIELD_OFFSET], ones = week[At(record) + TIME_FIELD_OFFSET + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  return (tens - '0') * 10 + ones - '0';
}
void SetHour(std::string& week, std::size_t record, int hour) {
  week[At(record) + TIME_FIELD_OFFSET] = static_cast<char>('0' + hour / 10);
  week[At(record) + TIME_FIELD_OFFSET + 1] = static_cast<char>('0' + hour % 10);
}

// The week with the hours of every whole record moved back by `shift`,
// before midnight to the evening before; a field of no hour stays.
std::string Shifted(std::string week, int shift) {
  for (std::size_t record = 1; record <= RecordsIn(week); ++record) {
    const int hour = HourOf(week, record);
    if (hour >= 0) SetHour(week, record, hour - shift < 0 ? hour - shift + 24 : hour - shift);
  }
  return week;
}
Weeks Shifted(const Weeks& weeks, int shift) {
  Weeks shifted;
  for (const std::string& week : weeks) shifted.push_back(Shifted(week, shift));
  return shifted;
}

// The next delivery of the same schedules: every record a year later, one
// byte outside its hours apart from the record the journal saw (the
// fewest that can tell them apart), and the hours of every other record
// those the old one had after its conversion, so that hours alone would
// take half the new records for converted ones.
Weeks NextDelivery(const Weeks& eastern, int shift) {
  Weeks next;
  for (const std::string& week : eastern) {
    std::string bytes = week;
    const std::string converted = Shifted(week, shift);
    for (std::size_t record = 1; record <= RecordsIn(bytes); ++record) {
      EXPECT_EQ(bytes.substr(At(record), 4), "2027") << "not a record of the sample set";
      bytes[At(record) + 3] = '8';
      if (record % 2 == 0) bytes.replace(At(record) + TIME_FIELD_OFFSET, HOUR_LENGTH, converted, At(record) + TIME_FIELD_OFFSET, HOUR_LENGTH);
    }
    next.push_back(bytes);
  }
  return next;
}

// Compares `now` with the week's Eastern and converted forms, record by
// record: "" when every record is one of them (and all of them `want`
// when given: 'E' or 'C'), with the bytes after the last record as they
// were; otherwise what the first other record is.
std::string Misfit(const std::string& now, const std::string& eastern, const std::string& converted,
                   char want = 0) {
  if (now.size() != eastern.size()) {
    return "size " + std::to_string(now.size()) + " instead of " + std::to_string(eastern.size());
  }
  for (std::size_t record = 1; record <= RecordsIn(now); ++record) {
    const std::string is = now.substr(At(record), RECORD_LENGTH);
    const bool at_eastern = is == eastern.substr(At(record), RECORD_LENGTH);
    const bool at_converted = is == converted.substr(At(record), RECORD_LENGTH);
    const std::string which = "record " + std::to_string(record) + " (" + is.substr(0, 14) + ")";
    if (!at_eastern && !at_converted) return which + " is neither Eastern nor converted once";
    if (want == 'E' && !at_eastern) return which + " is still converted";
    if (want == 'C' && !at_converted) return which + " is not converted";
  }
  if (now.substr(RecordsIn(now) * RECORD_LENGTH) != eastern.substr(RecordsIn(now) * RECORD_LENGTH)) {
    return "the bytes after the last record were written";
  }
  return "";
}

// Every week is `want` ('E' or 'C'; 0 for record by record either),
// except the records of `left` (week, record), which must hold exactly
// the bytes given there.
using Left = std::map<std::pair<int, std::size_t>, std::string>;
void ExpectWeeks(const Weeks& now, const Weeks& eastern, const Weeks& converted, char want,
                 const Left& left = {}) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    std::string bytes = Week(now, week);
    for (const auto& [place, record] : left) {
      if (place.first != week) continue;
      EXPECT_EQ(bytes.substr(At(place.second), RECORD_LENGTH), record)
          << WeekFileName(week) << " record " << place.second << " was written";
      // Set aside, so that the rest of the week is compared as a whole.
      bytes.replace(At(place.second), RECORD_LENGTH, Week(want == 'C' ? converted : eastern, week),
                    At(place.second), RECORD_LENGTH);
    }
    EXPECT_EQ(Misfit(bytes, Week(eastern, week), Week(converted, week), want), "") << WeekFileName(week);
  }
}

// What the program said, with the lines that it broke to fit the screen
// joined again.
std::string Said(const ProgramRun& run) {
  std::string said = run.out + run.err;
  for (std::size_t at; (at = said.find("\n      ")) != std::string::npos;) said.replace(at, 7, " ");
  return said;
}
void ExpectShown(const ProgramRun& run, const std::string& text) {
  EXPECT_NE(Said(run).find(text), std::string::npos) << text << "\nnot in:\n" << run.out << run.err;
}
void ExpectNotShown(const ProgramRun& run, const std::string& text) {
  EXPECT_EQ(Said(run).find(text), std::string::npos) << text << "\nin:\n" << run.out << run.err;
}

// The note under a week's line for the records left as they are, as the
// README shows it: up to five named, then how many more.
std::string LeftNote(const std::vector<std::size_t>& records) {
  std::string list;
  for (std::size_t i = 0; i < records.size() && i < 5; ++i) list += (i == 0 ? "" : ", ") + std::to_string(records[i]);
  if (records.size() > 5) list += " and " + std::to_string(records.size() - 5) + " more; zentharo --status lists them all";
  const bool one = records.size() == 1;
  return "Note: " + std::to_string(records.size()) + (one ? " record" : " records") +
         " changed since the conversion " + (one ? "is left as it is (record " : "are left as they are (records ") +
         list + ").";
}

// A folder whose sample set was converted to Central time once, with the
// journal that conversion left.
struct Converted {
  TempDir dir;
  Weeks eastern, central;
  explicit Converted(long records = 0) {
    testing::MakeWeekFiles(dir, records);
    eastern = ReadWeeks(dir.path());
    central = Shifted(eastern, 1);
    const ProgramRun run = RunIn(dir.path(), "y\nC\ny\n");
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    EXPECT_TRUE(ReadWeeks(dir.path()) == central) << "the first conversion is not as expected";
  }
};

void NewDeliveryConvertedThenUndone() {
  Converted set;
  const Weeks next = NextDelivery(set.eastern, 1);
  WriteWeeks(set.dir.path(), next);

  const ProgramRun convert = RunIn(set.dir.path(), "y\nC\ny\n");
  EXPECT_EQ(convert.exit_status, 0) << convert.out << convert.err;
  ExpectShown(convert, kReplacedNote);
  ExpectShown(convert, "\nTime changes completed.\n");
  ExpectNotShown(convert, "did not finish");
  ExpectNotShown(convert, "changed since");
  ExpectWeeks(ReadWeeks(set.dir.path()), next, Shifted(next, 1), 'C');

  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.out << undo.err;
  EXPECT_TRUE(undo.out.ends_with("\nEastern times restored.\n")) << undo.out;
  ExpectWeeks(ReadWeeks(set.dir.path()), next, Shifted(next, 1), 'E');
  EXPECT_FALSE(fs::exists(set.dir / kJournal));
}

void UndoOnANewDelivery() {
  Converted set;
  WriteWeeks(set.dir.path(), NextDelivery(set.eastern, 1));
  const Weeks before = ReadWeeks(set.dir.path());
  const std::string journal = ReadBytes(set.dir / kJournal);
  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  EXPECT_EQ(undo.exit_status, 4) << undo.out;
  ExpectShown(undo, "zentharo: no record of the week files reads as converted; nothing to undo.\n");
  EXPECT_TRUE(undo.out.ends_with("\nNothing was changed.\n")) << undo.out;
  ExpectNotShown(undo, kUndoQuestion);
  EXPECT_TRUE(ReadWeeks(set.dir.path()) == before) << "a week file was written";
  EXPECT_TRUE(fs::exists(set.dir / kJournal) && ReadBytes(set.dir / kJournal) == journal)
      << "the journal was written";
}

// Records edited by hand after the conversion, then --undo: each is named
// under its week's line and left byte for byte; every other byte is Eastern.
void UndoAfterEdits(const std::function<void(Converted&, Weeks&, Left&)>& edit) {
  Converted set;
  Weeks edited = set.central;
  Left left;
  edit(set, edited, left);
  ASSERT_FALSE(left.empty());
  WriteWeeks(set.dir.path(), edited);

  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  EXPECT_EQ(undo.exit_status, 1) << undo.out << undo.err;
  ExpectShown(undo, "\nEastern times restored.\n");
  ExpectShown(undo, "zentharo: some records were changed since the conversion and are left as they are; see the notes above.");
  ExpectWeeks(ReadWeeks(set.dir.path()), set.eastern, set.central, 'E', left);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    std::vector<std::size_t> records;
    for (const auto& [place, bytes] : left) {
      if (place.first == week) records.push_back(place.second);
    }
    const std::string line = "\nWeek # " + std::to_string(week) + "  restored\n";
    if (records.empty()) {
      ExpectShown(undo, line + "\n");
    } else {
      ExpectShown(undo, line + LeftNote(records) + "\n");
    }
  }
  EXPECT_TRUE(fs::exists(set.dir / kJournal)) << "the journal that holds their Eastern times is gone";
}

// One byte outside the hours of a record: the date's last digit just
// before them, a minute just after them, the first byte, the line end.
void OneByteOutsideTheHours(Converted&, Weeks& weeks, Left& left) {
  const struct {
    int week;
    std::size_t record;
    std::size_t byte;
  } edits[] = {{1, 1, TIME_FIELD_OFFSET - 1}, {7, 20, TIME_FIELD_OFFSET + HOUR_LENGTH}, {9, 3, 0},
               {17, 0, RECORD_LENGTH - 1}};
  for (auto e : edits) {
    std::string& bytes = Week(weeks, e.week);
    if (e.record == 0) e.record = RecordsIn(bytes);
    bytes[At(e.record) + e.byte] = static_cast<char>(bytes[At(e.record) + e.byte] ^ 0x01);
    left[{e.week, e.record}] = bytes.substr(At(e.record), RECORD_LENGTH);
  }
}

// The dates of the records whose times crossed midnight, mended as the
// notes ask: the day before, for the converted time.
void MendedDates(Converted& set, Weeks& weeks, Left& left) {
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    std::string& bytes = Week(weeks, week);
    for (std::size_t record = 1; record <= RecordsIn(bytes); ++record) {
      const int hour = HourOf(Week(set.eastern, week), record);
      if (hour < 0 || hour >= 1) continue;  // Central time crosses midnight from 00 only
      bytes.replace(At(record), 8, testing::DayBefore(bytes.substr(At(record), 8)));
      left[{week, record}] = bytes.substr(At(record), RECORD_LENGTH);
    }
  }
}

// The dates of the records that crossed midnight mended, then --undo:
// they are the journal's records still; each has its Eastern time back,
// keeps the date the user gave it, and is named in a note to mend it back.
void UndoAfterMendedDates() {
  Converted set;
  Weeks edited = set.central;
  Left mended;
  MendedDates(set, edited, mended);
  ASSERT_FALSE(mended.empty());
  WriteWeeks(set.dir.path(), edited);

  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.out << undo.err;
  ExpectShown(undo, "\nEastern times restored.\n");
  ExpectNotShown(undo, "changed since");
  ExpectShown(undo, "whose dates were mended have their Eastern times back; mend their dates "
                    "back as well (records ");
  Left expected;
  for (const auto& [place, record] : mended) {
    std::string restored = record;
    restored.replace(TIME_FIELD_OFFSET, HOUR_LENGTH,
                     Week(set.eastern, place.first).substr(At(place.second) + TIME_FIELD_OFFSET, HOUR_LENGTH));
    expected[place] = restored;
  }
  ExpectWeeks(ReadWeeks(set.dir.path()), set.eastern, set.central, 'E', expected);
  EXPECT_FALSE(fs::exists(set.dir / kJournal));
}

// A conversion cut short after the first record of PWEEK-01 (every other
// record put back at Eastern), and that one record then edited outside its
// hours: every week is still the journal's, so no run may write that
// record, and the undo names it.
void TheOnlyConvertedRecordEdited() {
  Converted set;
  Weeks weeks = set.eastern;
  std::string& first = Week(weeks, 1);
  first.replace(At(1), RECORD_LENGTH, Week(set.central, 1), At(1), RECORD_LENGTH);
  ASSERT_NE(first, Week(set.eastern, 1)) << "the first record has no hour to convert";
  first[At(1)] = static_cast<char>(first[At(1)] ^ 0x01);  // the date's first digit
  const Left left = {{{1, 1}, first.substr(At(1), RECORD_LENGTH)}};
  WriteWeeks(set.dir.path(), weeks);
  const std::string journal = ReadBytes(set.dir / kJournal);

  RunIn(set.dir.path(), "y\nC\ny\n");  // as on every delivery
  ExpectWeeks(ReadWeeks(set.dir.path()), set.eastern, set.central, 0, left);
  // The undo meets the folder as the plain run did.
  WriteWeeks(set.dir.path(), weeks);
  WriteBytes(set.dir / kJournal, journal);
  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  ExpectWeeks(ReadWeeks(set.dir.path()), set.eastern, set.central, 'E', left);
  ExpectShown(undo, LeftNote({1}));
}

// A week replaced by another file of the same size. After a finished
// conversion, with PWEEK-10 put back at Eastern too, both are new week
// files: the usual answers convert them alone, each from its own Eastern
// times, and the undo brings back each week's own. In a set whose
// conversion did not finish (its last mark lost), the finish leaves the
// other file as it is and says so, and the next run converts it.
void AWeekReplaced(const std::function<std::string(const Converted&)>& other) {
  Converted set;
  const std::string replacement = other(set);
  ASSERT_EQ(replacement.size(), Week(set.eastern, 3).size());
  Weeks weeks = set.central;
  Week(weeks, 3) = replacement;
  Week(weeks, 10) = Week(set.eastern, 10);
  WriteWeeks(set.dir.path(), weeks);
  const std::string journal = ReadBytes(set.dir / kJournal);
  Weeks eastern = set.eastern, central = set.central;
  Week(eastern, 3) = replacement;
  Week(central, 3) = Shifted(replacement, 1);

  const ProgramRun convert = RunIn(set.dir.path(), "y\nC\ny\n");
  EXPECT_EQ(convert.exit_status, 0) << convert.out << convert.err;
  ExpectShown(convert, "PWEEK-03 and PWEEK-10 are new week files and will be converted;");
  ExpectShown(convert, "\nWeek # 3  changed\n");
  ExpectShown(convert, "\nWeek # 10  changed\n");
  ExpectNotShown(convert, "\nWeek # 4  changed\n");
  ExpectShown(convert, "\nTime changes completed.\n");
  ExpectWeeks(ReadWeeks(set.dir.path()), eastern, central, 'C');

  const ProgramRun undo = RunIn(set.dir.path(), "y\n", {"--undo"});
  EXPECT_EQ(undo.exit_status, 0) << undo.out << undo.err;
  ExpectShown(undo, "\nEastern times restored.\n");
  ExpectWeeks(ReadWeeks(set.dir.path()), eastern, central, 'E');
  EXPECT_FALSE(fs::exists(set.dir / kJournal));

  // The conversion cut short: the journal without its last mark.
  WriteWeeks(set.dir.path(), weeks);
  WriteBytes(set.dir / kJournal, journal.substr(0, journal.size() - 48));
  const ProgramRun finish = RunIn(set.dir.path(), "y\ny\n");
  EXPECT_EQ(finish.exit_status, 1) << finish.out << finish.err;
  ExpectShown(finish, "did not finish");
  ExpectShown(finish, "PWEEK-03 is a new week file");
  ExpectShown(finish, "zentharo: PWEEK-03 is a new week file and was left as it is; run zentharo "
                      "again to convert it.\n");
  Weeks now = ReadWeeks(set.dir.path());
  EXPECT_TRUE(Week(now, 3) == replacement) << "PWEEK-03 was written by the finish";
  ExpectWeeks(now, eastern, set.central, 0);
  Week(now, 3) = Week(set.central, 3);
  ExpectWeeks(now, set.eastern, set.central, 'C');
  const ProgramRun next = RunIn(set.dir.path(), "y\nC\ny\n");
  EXPECT_EQ(next.exit_status, 0) << next.out << next.err;
  ExpectWeeks(ReadWeeks(set.dir.path()), eastern, central, 'C');
}

// The ways a journal is cut or damaged after a finished conversion.
struct Damage {
  std::string what;
  std::string journal;
  bool whole_hours;  // every saved hour is there and holds: only marks are lost
};

// The journal of a finished conversion of `set`, cut short, and with one
// byte of the saved hours of a week changed; the folder copied for each
// of a plain run (two scripts) and an undo, which may refuse the journal or read the set from the files, but
// never shift a record twice, write a wrong hour, or say the times are
// restored while a week is not.
void CutOrDamagedJournals() {
  Converted set(3);  // three records a week, to keep the sweep short
  const std::string journal = ReadBytes(set.dir / kJournal);
  std::vector<fs::file_time_type> modified;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    ASSERT_NE(Week(set.central, week), Week(set.eastern, week)) << "a week the conversion left alone";
    modified.push_back(fs::last_write_time(set.dir / WeekFileName(week)));
  }
  // Where the saved hours end and the marks begin: a header of 700 bytes,
  // then each week's one chunk of hours (2 bytes a record), identities (2
  // bytes a record) and a crc32.
  std::size_t hours_end = 700;
  std::vector<std::size_t> chunks;
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    chunks.push_back(hours_end);
    hours_end += RecordsIn(Week(set.eastern, week)) * 4 + 4;
  }
  ASSERT_EQ((journal.size() - hours_end) % 48, 0u) << "not a journal of this layout";
  ASSERT_EQ(journal.size() - hours_end, std::size_t{WEEK_COUNT + 1} * 48)
      << "a week not marked converted, or the conversion not marked done";

  // Every length and every week's damaged byte are swept over the
  // in-memory file system (WeeklyCycle); here, on the disk, a few of each
  // kind: inside the header, inside the hours, at the end of the hours,
  // inside the marks.
  std::vector<Damage> damages;
  for (const std::size_t length : {std::size_t{0}, std::size_t{100}, std::size_t{699}, std::size_t{700},
                                   chunks[8] + 3, hours_end - 1, hours_end, hours_end + 47,
                                   journal.size() - 1}) {
    damages.push_back({"cut to " + std::to_string(length) + " bytes of " + std::to_string(journal.size()),
                       journal.substr(0, length), length >= hours_end});
  }
  for (const int week : {1, 9, WEEK_COUNT}) {
    std::string damaged = journal;
    damaged[chunks[static_cast<std::size_t>(week - 1)]] ^= 0x04;  // '1' to '5', '0' to '4'
    damages.push_back({"one byte of the saved hours of " + WeekFileName(week) + " changed", damaged, false});
  }

  TempDir copy;
  auto fresh_copy = [&](const std::string& bytes) {
    WriteWeeks(copy.path(), set.central);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      fs::last_write_time(copy / WeekFileName(week), modified[static_cast<std::size_t>(week - 1)]);
    }
    WriteBytes(copy / kJournal, bytes);
  };
  // Failures are reported by the test; this counts them.
  auto reported = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
  int failures = 0;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const int failed_before = reported();
    for (const char* answers : {"y\ny\n", "y\nc\ny\n"}) {
      SCOPED_TRACE(std::string("a plain run answering ") + (answers[2] == 'y' ? "y, y" : "y, c, y"));
      fresh_copy(damage.journal);
      const ProgramRun run = RunIn(copy.path(), answers);
      ExpectWeeks(ReadWeeks(copy.path()), set.eastern, set.central, 'C');
      ExpectNotShown(run, "Time changes completed.");
      if (damage.whole_hours) {
        ExpectShown(run, "These week files were converted to CENTRAL TIME ZONE");
        ExpectShown(run, "Convert them again anyway?");
      } else {
        EXPECT_EQ(run.exit_status, 1);
        ExpectShown(run, "zentharo: .zentharo-journal is damaged (");
      }
    }
    {
      SCOPED_TRACE("--undo");
      fresh_copy(damage.journal);
      const ProgramRun undo = RunIn(copy.path(), "y\n", {"--undo"});
      const Weeks now = ReadWeeks(copy.path());
      const bool restored = Said(undo).find("Eastern times restored.") != std::string::npos;
      // Record by record at one of the two, and wholly Eastern when it says so.
      ExpectWeeks(now, set.eastern, set.central, restored ? 'E' : 0);
      if (damage.whole_hours) {
        EXPECT_EQ(undo.exit_status, 0) << undo.out << undo.err;
        EXPECT_TRUE(restored) << undo.out << undo.err;
        EXPECT_FALSE(fs::exists(copy / kJournal));
      } else {
        EXPECT_EQ(undo.exit_status, 1);
        EXPECT_FALSE(restored) << undo.out;
        ExpectShown(undo, "zentharo: .zentharo-journal is damaged (");
        ExpectWeeks(now, set.eastern, set.central, 'C');
      }
    }
    // One damage that fails is shown in full; more would repeat it.
    if (reported() > failed_before && ++failures >= 3) {
      ADD_FAILURE() << "stopped after three damaged journals that failed";
      return;
    }
  }
}

TEST(IdentityCases, ARecordIsTheJournalsOnlyIfItIsTheSameRecord) {
  const struct {
    const char* what;
    std::function<void()> play;
  } cases[] = {
      {"a new delivery into a folder with the last journal: converted, then undone",
       NewDeliveryConvertedThenUndone},
      {"--undo on a new delivery", UndoOnANewDelivery},
      {"one byte outside the hours of a record changed, then --undo",
       [] { UndoAfterEdits(OneByteOutsideTheHours); }},
      {"the dates of the records that crossed midnight mended, then --undo", UndoAfterMendedDates},
      {"the only record that reads as converted edited outside its hours", TheOnlyConvertedRecordEdited},
      {"a week replaced by another week's records of the same size",
       [] {
         AWeekReplaced([](const Converted& set) {
           return Week(set.eastern, 8).substr(0, Week(set.eastern, 3).size());
         });
       }},
      {"a week replaced by the same week of a fresh delivery",
       [] { AWeekReplaced([](const Converted& set) { return Week(NextDelivery(set.eastern, 1), 3); }); }},
      {"the journal cut short, or a byte of its saved hours changed", CutOrDamagedJournals},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.play();
  }
}

}  // namespace
}  // namespace zentharo

// The journal on its own: what it keeps, what it reads back, and what it
// refuses.
#include "dialogue/journal_dialogue.h"
#include "dialogue/fault_words.h"
#include "journal/reader.h"
#include "journal/writer.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <filesystem>

#include "fake_file_system.h"
#include "test_support.h"
#include "journal/format.h"
#include "weekset/journal_opening.h"
#include "weekset/week_walk.h"
#include "journal_again.h"

namespace zentharo {
namespace {

using testing::FakeFileSystem;
using testing::Record;
using Op = FakeFileSystem::Op;
namespace jf = journal_format;

const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

// A new journal for a first conversion to `zone`, saving hours as a run
// does, at most `most_records` of them after the first week's.
Fault NewJournal(FileSystem& files, const ZoneChoice& zone, std::int64_t run_time, bool replace,
                 std::unique_ptr<JournalWriter>* writer,
                 std::uint64_t most_records = kAheadRecords) {
  return JournalWriter::Create(
      files, zone, run_time, replace,
      [&](JournalWriter& w) { return SaveHoursAhead(files, w, 1, most_records); }, writer);
}

class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), Week(week));
  }

  // Week 5 spans several chunks of saved hours; the others hold a few records.
  static std::string Week(int week) {
    std::string bytes;
    const int records = week == 5 ? static_cast<int>(2 * jf::kChunkRecords + 3) : week % 3 + 1;
    for (int i = 0; i < records; ++i) bytes += Record(i % 2 ? "0745" : "2310", week + i);
    return bytes + (week == 2 ? "tail" : "");
  }

  // A journal that, like a run on large week files, saves the hours of one
  // week at a time, unless told otherwise.
  std::unique_ptr<JournalWriter> Create(std::uint64_t most_records = 1) {
    std::unique_ptr<JournalWriter> journal;
    const Fault fault = NewJournal(files_, Zone('M'), 1798021920, false, &journal, most_records);
    EXPECT_FALSE(fault) << fault.file << ": " << FaultWords(fault);
    return journal;
  }

  // Marks the week converted as a run does, with the next week's hours
  // saved and on disk.
  Fault Converted(JournalWriter& journal, int week) {
    if (week < WEEK_COUNT && !journal.contents().holds_hours[week + 1]) {
      if (Fault fault = SaveHoursAhead(files_, journal, week + 1, 1)) return fault;
    }
    if (Fault fault = journal.MarkConverted(week, files_.StatusOf(WeekFileName(week)))) return fault;
    return journal.Flush();
  }

  // The hour characters of the week's whole records.
  static std::string HoursOf(const std::string& week) {
    std::string hours;
    for (std::size_t at = 0; at + RECORD_LENGTH <= week.size(); at += RECORD_LENGTH) {
      hours += week.substr(at + TIME_FIELD_OFFSET, HOUR_LENGTH);
    }
    return hours;
  }

  // Every hour the journal saved for the week, read back chunk by chunk.
  static std::string SavedHours(JournalReader& journal, int week) {
    std::string hours;
    for (std::uint64_t first = 0; first < journal.contents().records(week);) {
      const char* at = nullptr;
      const char* identities = nullptr;
      std::size_t count = 0;
      const Fault fault = journal.SavedHours(week, first, 1000, &at, &identities, &count);
      EXPECT_FALSE(fault) << FaultWords(fault);
      if (fault || count == 0) break;
      hours.append(at, count * HOUR_LENGTH);
      first += count;
    }
    return hours;
  }

  // Reads the journal; what is wrong with it, if anything, as the user
  // is told it, in *problem.
  JournalReader::Opening Reopen(std::unique_ptr<JournalReader>* journal, std::string* problem) {
    JournalDamage damage;
    const JournalReader::Opening found = OpenJournal(files_, journal, &damage);
    *problem = DamageWords(damage);
    return found;
  }

  // A writer that goes on with the journal as `read` found it.
  std::unique_ptr<JournalWriter> GoOn(const JournalReader& read) {
    std::unique_ptr<JournalWriter> writer;
    const Fault fault = JournalWriter::Reopen(files_, read, &writer);
    EXPECT_FALSE(fault) << FaultWords(fault);
    return writer;
  }

  // Changes one byte of the journal on disk.
  void FlipByte(std::size_t at) {
    std::string bytes = files_.Contents(jf::kJournalName);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    files_.AddFile(jf::kJournalName, bytes);
  }

  FakeFileSystem files_;
};

TEST_F(JournalTest, KeepsTheRunAndTheFilesAsTheyWere) {
  Create();
  EXPECT_EQ(files_.Names().size(), WEEK_COUNT + 1u) << "the temporary name is left behind";

  std::unique_ptr<JournalReader> journal;
  std::string problem;
  ASSERT_EQ(Reopen(&journal, &problem), JournalReader::Opening::kRead) << problem;
  ASSERT_EQ(journal->contents().conversions(), 1);
  EXPECT_STREQ(journal->contents().last_zone().name, "MOUNTAIN");
  EXPECT_EQ(journal->contents().began(0), 1798021920);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(week);
    const FileStatus status = files_.StatusOf(WeekFileName(week));
    EXPECT_EQ(journal->contents().before(week), (Stamp{status.size, status.modified_ns, 0, 0}));
    EXPECT_EQ(journal->contents().records(week), status.size / RECORD_LENGTH);
    EXPECT_EQ(journal->contents().holds_hours[week], week == 1);
    EXPECT_FALSE(journal->contents().LooksConverted(week, status));
  }
  EXPECT_FALSE(journal->contents().AnyMarkedConverted());
  EXPECT_FALSE(journal->contents().undo_begun);
}

// The hours of the weeks after the first are saved with it while they fit
// the limit, and read back as they were in the files.
TEST_F(JournalTest, SavesTheHoursOfLaterWeeksWhileTheyFit) {
  const struct {
    std::uint64_t most_records;
    int saved;  // weeks 1 to `saved`
  } cases[] = {{1, 1}, {6, 3}, {8200, 4}, {kAheadRecords, WEEK_COUNT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.most_records);
    files_.RemoveName(jf::kJournalName);
    std::unique_ptr<JournalWriter> journal = Create(c.most_records);
    std::unique_ptr<JournalReader> read;
    std::string problem;
    ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(week);
      EXPECT_EQ(journal->contents().holds_hours[week], week <= c.saved);
      EXPECT_EQ(read->contents().holds_hours[week], week <= c.saved);
      if (week <= c.saved) {
        EXPECT_EQ(SavedHours(*read, week), HoursOf(Week(week)));
      }
    }
  }
}

// The marks are read back as they were written: a converted week is taken
// as converted only while its file is exactly as the mark says.
TEST_F(JournalTest, MarksAreReadBackAsAQuickFirstLook) {
  std::unique_ptr<JournalWriter> journal = Create();
  for (int week = 1; week <= 3; ++week) ASSERT_FALSE(Converted(*journal, week));
  std::unique_ptr<JournalReader> read;
  std::string problem;
  ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
  const FileStatus status = files_.StatusOf("PWEEK-03");
  EXPECT_TRUE(read->contents().LooksConverted(3, status));
  EXPECT_FALSE(read->contents().LooksConverted(4, files_.StatusOf("PWEEK-04")));
  FileStatus touched = status, copied = status, moved = status;
  touched.modified_ns += 1;
  copied.inode += 100;
  moved.device += 1;
  for (const FileStatus& other : {touched, copied, moved}) EXPECT_FALSE(read->contents().LooksConverted(3, other));
  EXPECT_FALSE(read->contents().undo_begun);

  ASSERT_FALSE(GoOn(*read)->MarkUndoBegun());
  ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
  EXPECT_TRUE(read->contents().undo_begun);
  // A mark from before the undo says nothing of the week since: the undo
  // may have restored it on a disk that kept its data but not its time.
  EXPECT_FALSE(read->contents().LooksConverted(3, status));
  EXPECT_FALSE(read->contents().SaysConverted(3));
}

TEST_F(JournalTest, AWeekMarkedConvertedIsKnownAfterwards) {
  std::unique_ptr<JournalWriter> journal = Create();
  ASSERT_FALSE(Converted(*journal, 1));
  std::unique_ptr<JournalReader> read;
  std::string problem;
  ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead);
  EXPECT_TRUE(read->contents().AnyMarkedConverted());
}

// The standard CRC-32, reckoned bit by bit, going on from `from`.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t from = 0) {
  std::uint32_t crc = ~from;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}
void Put32(std::string* bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// The checksums are the standard CRC-32, so that other tools can check a
// journal: here the header's, against a plain bitwise reckoning of it.
TEST_F(JournalTest, ChecksumsAreTheStandardCrc32) {
  ASSERT_EQ(Crc32("123456789"), 0xCBF43926u);  // the check value of CRC-32
  Create();
  const std::string bytes = files_.Contents(jf::kJournalName);
  EXPECT_EQ(Get32(bytes, jf::kHeaderLength - 4),
            Crc32(std::string_view(bytes).substr(0, jf::kHeaderLength - 4)));
}

// A journal of an earlier version, with its short header and marks, is
// read: its zone, its saved hours and its marks.
TEST_F(JournalTest, JournalsOfEarlierVersionsAreRead) {
  Create(kAheadRecords);
  const std::string now = files_.Contents(jf::kJournalName);
  for (const std::uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    std::string header(jf::kOldHeaderLength, '\0');
    header.replace(0, 8, jf::kMagic, 8);
    Put32(&header, 8, version);
    Put32(&header, 12, jf::kChunkRecords);
    header[16] = 'M';
    Put32(&header, 24, 1798021920);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      header.replace(32 + static_cast<std::size_t>(week - 1) * jf::kWeekEntryLength,
                     jf::kWeekEntryLength,
                     now.substr(24 + kMostConversions * jf::kConversionLength +
                                    static_cast<std::size_t>(week - 1) * jf::kWeekEntryLength5,
                                jf::kWeekEntryLength));
    }
    const std::uint32_t header_crc = Crc32(std::string_view(header).substr(0, 304));
    Put32(&header, 304, header_crc);
    std::string mark(jf::kOldMarkLength, '\0');
    Put32(&mark, 0, 4);  // an undo begun
    Put32(&mark, 28, Crc32(std::string_view(mark).substr(0, 28), header_crc));
    // The hours alone, as those versions keep them, chunk by chunk.
    std::string hours;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      const std::string all = HoursOf(Week(week));
      for (std::size_t at = 0; at < all.size(); at += jf::kChunkRecords * HOUR_LENGTH) {
        const std::string chunk = all.substr(at, jf::kChunkRecords * HOUR_LENGTH);
        hours += chunk + std::string(4, '\0');
        Put32(&hours, hours.size() - 4,
              jf::ChunkCrc(week, at / (jf::kChunkRecords * HOUR_LENGTH), chunk.data(), chunk.size()));
      }
    }
    files_.AddFile(jf::kJournalName, header + hours + mark);

    std::unique_ptr<JournalReader> read;
    std::string problem;
    ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    EXPECT_EQ(read->contents().conversions(), 1);
    EXPECT_STREQ(read->contents().last_zone().name, "MOUNTAIN");
    EXPECT_EQ(read->contents().began(0), 1798021920);
    EXPECT_TRUE(read->contents().undo_begun);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(week);
      EXPECT_EQ(SavedHours(*read, week), HoursOf(Week(week)));
    }
  }
}

// A mark cut short by a crash is not damage: the next mark takes its place.
TEST_F(JournalTest, ATornMarkIsWrittenOver) {
  std::unique_ptr<JournalWriter> journal = Create();
  ASSERT_FALSE(Converted(*journal, 1));
  ASSERT_FALSE(Converted(*journal, 2));
  const std::string whole = files_.Contents(jf::kJournalName);
  for (const std::size_t cut : {std::size_t{1}, jf::kMarkLength / 2, jf::kMarkLength - 1}) {
    SCOPED_TRACE(cut);
    files_.AddFile(jf::kJournalName, whole.substr(0, whole.size() - cut));
    std::unique_ptr<JournalReader> read;
    std::string problem;
    ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    EXPECT_TRUE(read->contents().LooksConverted(1, files_.StatusOf("PWEEK-01")));
    EXPECT_FALSE(read->contents().LooksConverted(2, files_.StatusOf("PWEEK-02")));

    ASSERT_FALSE(Converted(*GoOn(*read), 3));
    ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    EXPECT_TRUE(read->contents().LooksConverted(3, files_.StatusOf("PWEEK-03")));
  }
}

// A run saves a week's hours before it writes that week. A later week
// whose hours are not there whole was never written.
TEST_F(JournalTest, AWeekWhoseHoursAreNotWholeWasNeverWritten) {
  const struct {
    const char* label;
    bool saved;
    bool torn;  // a byte of them is not as written
  } cases[] = {{"never saved", false, false}, {"torn", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_.RemoveName(jf::kJournalName);
    std::unique_ptr<JournalWriter> journal = Create();
    if (c.saved) {
      ASSERT_FALSE(SaveHoursAhead(files_, *journal, 2, 1));
      ASSERT_FALSE(journal->Flush());
    }
    ASSERT_FALSE(journal->MarkConverted(1, files_.StatusOf("PWEEK-01")));
    if (c.torn) FlipByte(jf::kHeaderLength + 2 * jf::EntryLength(jf::kVersion) + jf::kChunkCrcLength + 1);
    std::unique_ptr<JournalReader> read;
    std::string problem;
    ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    EXPECT_TRUE(read->contents().holds_hours[1]);
    EXPECT_FALSE(read->contents().holds_hours[2]);
  }
}

// In a journal that saved every week's hours before it wrote any, a week
// whose saved hours do not hold needs them only when its file is no longer
// as they were saved from it, which the week's fingerprint tells: every
// byte of the week's saved hours counts towards it, the last one too.
TEST_F(JournalTest, AWeekStillAsSavedDoesWithoutItsTornHours) {
  const struct {
    const char* label;
    int week;
    bool edit_last_hour;  // the last hour character of the week file changed
  } cases[] = {
      {"the first week", 1, false},
      {"a week of one record", 3, false},
      {"a week of several chunks", 5, false},
      {"a week of several chunks, its last hour changed", 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), Week(week));
    files_.RemoveName(jf::kJournalName);
    std::unique_ptr<JournalWriter> journal = Create(kAheadRecords);
    ASSERT_NE(journal, nullptr);
    ASSERT_TRUE(journal->contents().header.saved_first[c.week]);
    const jf::Header header = journal->contents().header;
    journal.reset();
    // The last byte of the week's saved hours, before the last chunk's CRC.
    FlipByte(jf::HoursOffset(header, c.week + 1) - jf::kChunkCrcLength - 1);
    const std::string name = WeekFileName(c.week);
    if (c.edit_last_hour) {
      std::string bytes = files_.Contents(name);
      const std::size_t last = (bytes.size() / RECORD_LENGTH - 1) * RECORD_LENGTH;
      bytes[last + TIME_FIELD_OFFSET + HOUR_LENGTH - 1] ^= 1;
      files_.AddFile(name, bytes);
    }
    std::unique_ptr<JournalReader> read;
    std::string problem;
    if (c.edit_last_hour) {
      EXPECT_EQ(Reopen(&read, &problem), JournalReader::Opening::kDamaged);
      EXPECT_EQ(problem, "the Eastern times it saved for " + name + " are unreadable, and " + name +
                             " is not as they were saved from it");
    } else {
      EXPECT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
    }
  }
}

// The reader reads the journal alone: it tells its caller, in week order,
// of each week whose saved hours do not hold, opening no week file, and
// the caller decides. Weeks it lets go count as never written; the first
// it needs ends the reading with the journal damaged there.
TEST_F(JournalTest, TellsItsCallerOfEachWeekWhoseHoursDoNotHold) {
  std::unique_ptr<JournalWriter> journal = Create(kAheadRecords);
  ASSERT_NE(journal, nullptr);
  const jf::Header header = journal->contents().header;
  journal.reset();
  for (const int week : {3, 5}) FlipByte(jf::HoursOffset(header, week + 1) - jf::kChunkCrcLength - 1);
  for (int week = 1; week <= WEEK_COUNT; ++week) files_.RemoveName(WeekFileName(week));
  for (const int needed : {0, 3, 5}) {
    SCOPED_TRACE("the caller needs the hours of week " + std::to_string(needed));
    std::vector<int> told;
    std::unique_ptr<JournalReader> read;
    JournalDamage damage;
    const JournalReader::Opening opening = JournalReader::Open(
        files_,
        [&](const JournalContents&, int week, JournalDamage* lost) {
          EXPECT_EQ(lost->kind, JournalDamage::Kind::kHoursUnreadable);
          EXPECT_EQ(lost->week, week);
          told.push_back(week);
          return week == needed;
        },
        &read, &damage);
    const std::vector<int> expected = needed == 3 ? std::vector<int>{3} : std::vector<int>{3, 5};
    EXPECT_EQ(told, expected);
    if (needed != 0) {
      EXPECT_EQ(opening, JournalReader::Opening::kDamaged);
      EXPECT_EQ(damage.week, needed);
      EXPECT_EQ(read, nullptr);
      continue;
    }
    ASSERT_EQ(opening, JournalReader::Opening::kRead) << DamageWords(damage);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      EXPECT_EQ(read->contents().holds_hours[week], week != 3 && week != 5) << week;
    }
  }
}

// The quick first look takes a week as converted only when its size, time,
// device and inode are as marked, and the time is one: a file dated beyond
// the range of times is always read.
TEST(JournalContents, AWeekLooksConvertedOnlyWithATimeWithinTheRange) {
  const struct {
    std::int64_t marked, now;
    bool looks_converted;
  } cases[] = {
      {1798021920000000000, 1798021920000000000, true},
      {1798021920000000000, 1798021920000000001, false},
      {INT64_MIN + 1, INT64_MIN + 1, true},
      {kTimeBeforeRange, kTimeBeforeRange, false},
      {kTimeBeyondRange, kTimeBeyondRange, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.marked) + " against " + std::to_string(c.now));
    JournalContents contents;
    contents.marked[3] = true;
    contents.after[3] = {700, c.marked, 0x801, 42};
    FileStatus now;
    now.kind = FileKind::kRegular;
    now.size = 700;
    now.modified_ns = c.now;
    now.device = 0x801;
    now.inode = 42;
    EXPECT_EQ(contents.LooksConverted(3, now), c.looks_converted);
    now.inode = 43;
    EXPECT_FALSE(contents.LooksConverted(3, now));
  }
}

// Before version 5 a journal kept no fingerprint of a week, and a week
// whose hours are not there was never written only while its file keeps
// the size and modification time from before, to the 100 ns that Windows
// keeps: a time read to the nanosecond on one system and to 100 ns on
// another is the same, a time 100 ns on is not.
TEST_F(JournalTest, AWeekOfAnEarlierJournalWithoutItsHoursMustKeepItsTime) {
  constexpr std::int64_t kTime = 1798021920000000000;  // a multiple of 1000 ns
  const struct {
    const char* label;
    std::int64_t before, now;  // the week file's time in the header, and on disk
    bool grows;                // a record is appended to the week file
    bool never_written;
    bool first_hours = true;   // the journal holds the hours of PWEEK-01
  } cases[] = {
      {"the same time", kTime + 500, kTime + 500, false, true},
      {"within the same 100 ns", kTime + 510, kTime + 599, false, true},
      {"to 100 ns against to the ns", kTime + 500, kTime + 537, false, true},
      {"100 ns on, within the microsecond", kTime, kTime + 100, false, false},
      {"1 ns across a tick of 100 ns", kTime + 99, kTime + 100, false, false},
      {"an earlier time", kTime + 100, kTime + 99, false, false},
      {"before 1970, within the same 100 ns", -150, -101, false, true},
      {"before 1970, 1 ns across a tick", -1, 0, false, false},
      {"the earliest times of the range, in one tick", INT64_MIN + 1, INT64_MIN + 2, false, true},
      {"the latest times of the range, in one tick", INT64_MAX - 1, INT64_MAX - 2, false, true},
      // A bound is no time, not even the same bound.
      {"the bound before the range in the header", INT64_MIN, 0, false, false},
      {"the bound before the range on both sides", INT64_MIN, INT64_MIN, false, false},
      {"the bound beyond the range on both sides", INT64_MAX, INT64_MAX, false, false},
      {"the same time, but bigger", kTime, kTime, true, false},
      // The journal had the hours of PWEEK-01 when it took its name.
      {"no hours of PWEEK-01", kTime, kTime, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    jf::Header header;
    header.version = 4;
    header.conversions = 1;
    header.conversion[0] = {'M', 1798021920};
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      files_.AddFile(WeekFileName(week), Week(week));
      const FileStatus status = files_.StatusOf(WeekFileName(week));
      header.before[week] = {status.size, status.modified_ns, 0, 0};
      header.week_conversions[week] = 1;
      header.identity[week] = IdentityKind::kSum;
    }
    header.before[2].modified_ns = c.before;
    files_.SetModified("PWEEK-02", c.now);
    if (c.grows) {
      files_.AddFile("PWEEK-02", Week(2) + Record("1200"));
      files_.SetModified("PWEEK-02", c.now);
    }
    // The header and the hours of PWEEK-01, as a run of version 4 left
    // them before it saved those of PWEEK-02.
    std::string journal = jf::EncodeHeader(&header);
    const std::string week1 = Week(1);
    const std::size_t records = week1.size() / RECORD_LENGTH;
    std::string chunk(jf::ChunkLength(header, 1, 0) + jf::kChunkCrcLength, '\0');
    jf::PutEntries(header, 1, week1.data(), records, 0, records, chunk.data());
    jf::StoreChunkCrc(chunk.data(), chunk.size() - jf::kChunkCrcLength,
                      jf::ChunkCrc(1, 0, chunk.data(), chunk.size() - jf::kChunkCrcLength));
    ASSERT_EQ(journal.size(), jf::HoursOffset(header, 1));
    files_.AddFile(jf::kJournalName, c.first_hours ? journal + chunk : journal);

    std::unique_ptr<JournalReader> read;
    std::string problem;
    if (c.never_written) {
      ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
      EXPECT_TRUE(read->contents().holds_hours[1]);
      EXPECT_FALSE(read->contents().holds_hours[2]);
      EXPECT_EQ(SavedHours(*read, 1), HoursOf(week1));
    } else {
      EXPECT_EQ(Reopen(&read, &problem), JournalReader::Opening::kDamaged);
      EXPECT_EQ(problem, c.first_hours ? "cut short before the Eastern times of PWEEK-02, and "
                                         "PWEEK-02 has changed since the conversion began"
                                       : "cut short before the Eastern times of PWEEK-01");
    }
  }
}

// A journal that cannot be trusted is refused and left exactly as it is:
// it may hold the only copy of the Eastern times.
TEST_F(JournalTest, ADamagedJournalIsRefusedAndLeftAlone) {
  std::unique_ptr<JournalWriter> journal = Create();
  for (int week = 1; week <= 5; ++week) ASSERT_FALSE(Converted(*journal, week));
  const std::string whole = files_.Contents(jf::kJournalName);
  const std::size_t week5_hours =
      jf::kHeaderLength + (2 + 3 + 1 + 2) * jf::EntryLength(jf::kVersion) + 4 * jf::kChunkCrcLength;
  // Hours that are not whole are damage only where the week file is no
  // longer as they were saved from it.
  auto edit_week = [&](int week) {
    std::string bytes = files_.Contents(WeekFileName(week));
    bytes[TIME_FIELD_OFFSET] = '#';
    files_.AddFile(WeekFileName(week), bytes);
  };
  const struct {
    const char* label;
    std::function<void()> damage;
    std::string problem;
  } cases[] = {
      {"wrong magic", [&] { FlipByte(0); },
       "it is not a journal of this program"},
      {"wrong version", [&] { FlipByte(9); },
       "it is in a form that this version of zentharo cannot read (journal format 8197)"},
      {"header", [&] { FlipByte(24 + kMostConversions * jf::kConversionLength + 3); },
       "its opening part is unreadable"},
      {"an unknown mark", [&] { files_.AddFile(jf::kJournalName, whole + jf::EncodeMark({jf::MarkKind::kWeekRestored, 3, {}, 5}, jf::kVersion, Get32(whole, jf::kHeaderLength - 4))); },
       "it holds a progress mark that this version of zentharo does not know"},
      {"a week's mark for week 0", [&] { files_.AddFile(jf::kJournalName, whole + jf::EncodeMark({jf::MarkKind::kWeekConverted, 0, {}, 5}, jf::kVersion, Get32(whole, jf::kHeaderLength - 4))); },
       "it holds a progress mark that this version of zentharo does not know"},
      {"a week's mark for week 18", [&] { files_.AddFile(jf::kJournalName, whole + jf::EncodeMark({jf::MarkKind::kWeekConverted, WEEK_COUNT + 1, {}, 5}, jf::kVersion, Get32(whole, jf::kHeaderLength - 4))); },
       "it holds a progress mark that this version of zentharo does not know"},
      {"a saved hour", [&] { FlipByte(week5_hours + jf::kChunkRecords * jf::EntryLength(jf::kVersion) + 7); edit_week(5); },
       "the Eastern times it saved for PWEEK-05 are unreadable"},
      {"a saved hour of the first week", [&] { FlipByte(jf::kHeaderLength + 1); edit_week(1); },
       "the Eastern times it saved for PWEEK-01 are unreadable, and PWEEK-01 is not as they "
       "were saved from it"},
      {"a saved hour of the first week, and a record added to it",
       [&] {
         FlipByte(jf::kHeaderLength + 1);
         files_.AddFile("PWEEK-01", Week(1) + Record("1200"));
       },
       "the Eastern times it saved for PWEEK-01 are unreadable, and PWEEK-01 is not as they "
       "were saved from it"},
      {"a saved hour of the first week, which cannot be read",
       [&] {
         FlipByte(jf::kHeaderLength + 1);
         files_.FailOn(Op::kOpenRead, "PWEEK-01", EACCES);
       },
       "the Eastern times it saved for PWEEK-01 are unreadable, and PWEEK-01 cannot open: "
       "Permission denied"},
      {"header cut short", [&] { files_.AddFile(jf::kJournalName, whole.substr(0, jf::kHeaderLength - 200)); },
       "it is cut short at its start"},
      {"cut short", [&] { files_.AddFile(jf::kJournalName, whole.substr(0, jf::kHeaderLength + 3)); edit_week(1); },
       "cut short before the Eastern times of PWEEK-01, and PWEEK-01 is not as they were saved "
       "from it"},
      {"empty", [&] { files_.AddFile(jf::kJournalName, ""); },
       "it is not a journal of this program"},
      {"directory",
       [&] {
         files_.RemoveName(jf::kJournalName);
         files_.AddDirectory(jf::kJournalName);
       },
       "it is a folder, not a journal"},
      {"symbolic link",
       [&] {
         files_.AddFile("elsewhere", whole);
         files_.RemoveName(jf::kJournalName);
         files_.AddSymlink(jf::kJournalName, "elsewhere");
       },
       "it is a symbolic link, not a journal"},
      {"FIFO",
       [&] {
         files_.RemoveName(jf::kJournalName);
         files_.AddFifo(jf::kJournalName);
       },
       "it is not an ordinary file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_.RemoveName(jf::kJournalName);
    files_.AddFile(jf::kJournalName, whole);
    c.damage();
    const FileStatus before = files_.StatusOf(jf::kJournalName);
    const std::string bytes = before.kind == FileKind::kRegular ? files_.Contents(jf::kJournalName) : "";
    std::unique_ptr<JournalReader> read;
    std::string problem;
    EXPECT_EQ(Reopen(&read, &problem), JournalReader::Opening::kDamaged);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(files_.StatusOf(jf::kJournalName).modified_ns, before.modified_ns);
    if (before.kind == FileKind::kRegular) {
      EXPECT_TRUE(files_.Contents(jf::kJournalName) == bytes);
    }
  }
  files_.RemoveName(jf::kJournalName);
  std::unique_ptr<JournalReader> none;
  std::string problem;
  EXPECT_EQ(Reopen(&none, &problem), JournalReader::Opening::kNoJournal);
}

// A new journal never writes over anything that has the name already.
TEST_F(JournalTest, ANewJournalWritesOverNothing) {
  const struct {
    const char* label;
    std::function<void()> place;
    bool replace;
    std::string fault;
  } cases[] = {
      {"a journal", [&] { files_.AddFile(jf::kJournalName, "old"); }, false,
       "cannot rename .zentharo-journal.new: File exists"},
      {"a link under the temporary name", [&] { files_.AddSymlink(jf::kJournalTempName, "x"); },
       true, "cannot create .zentharo-journal.new: File exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    files_.RemoveName(jf::kJournalName);
    files_.RemoveName(jf::kJournalTempName);
    c.place();
    const std::vector<std::string> names = files_.Names();
    std::unique_ptr<JournalWriter> journal;
    const Fault fault = NewJournal(files_, Zone('C'), 0, c.replace, &journal);
    EXPECT_EQ(fault.file, jf::kJournalName);
    EXPECT_EQ(FaultWords(fault), c.fault);
    EXPECT_EQ(journal, nullptr);
    EXPECT_EQ(files_.Names(), names);
    if (files_.Has(jf::kJournalName)) {
      EXPECT_EQ(files_.Contents(jf::kJournalName), "old");
    }
  }
  // Told to replace it, a new journal takes the old one's place in one step.
  files_.RemoveName(jf::kJournalTempName);
  files_.AddFile(jf::kJournalName, "old");
  std::unique_ptr<JournalWriter> journal;
  EXPECT_FALSE(NewJournal(files_, Zone('C'), 0, true, &journal));
  EXPECT_EQ(files_.Contents(jf::kJournalName).substr(0, 8), "ZNTHJRNL");
}

TEST_F(JournalTest, AFailedCreationLeavesNothingBehind) {
  const struct {
    Op op;
    std::string name;
    Error error;
    std::string fault;
  } cases[] = {
      {Op::kWrite, jf::kJournalTempName, ENOSPC, ".zentharo-journal: cannot write: No space left on device"},
      {Op::kFlush, jf::kJournalTempName, EIO, ".zentharo-journal: cannot flush to disk: Input/output error"},
      {Op::kRead, "PWEEK-01", EIO, "PWEEK-01: cannot read: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    files_.FailOn(c.op, c.name, c.error);
    std::unique_ptr<JournalWriter> journal;
    const Fault fault = NewJournal(files_, Zone('C'), 0, false, &journal);
    EXPECT_EQ(fault.file + ": " + FaultWords(fault), c.fault);
    EXPECT_EQ(files_.Names().size(), std::size_t{WEEK_COUNT});
    EXPECT_EQ(files_.open_files(), 0);
  }
}

// A further conversion keeps the hours saved before the first one, and
// both conversions, in order.
TEST_F(JournalTest, AFurtherConversionKeepsTheEasternHours) {
  std::unique_ptr<JournalWriter> first = Create(kAheadRecords);
  first->Close();
  for (int week = 1; week <= WEEK_COUNT; ++week) files_.AddFile(WeekFileName(week), "changed");
  std::unique_ptr<JournalReader> earlier;
  std::string opened;
  ASSERT_EQ(Reopen(&earlier, &opened), JournalReader::Opening::kRead) << opened;
  std::unique_ptr<JournalWriter> again;
  const Fault fault = testing::ConvertAgain(files_, *earlier, Zone('W'), 1798022400, &again);
  ASSERT_FALSE(fault) << FaultWords(fault);
  std::unique_ptr<JournalReader> read;
  std::string problem;
  ASSERT_EQ(Reopen(&read, &problem), JournalReader::Opening::kRead) << problem;
  ASSERT_EQ(read->contents().conversions(), 2);
  EXPECT_STREQ(read->contents().zone(0).name, "MOUNTAIN");
  EXPECT_STREQ(read->contents().zone(1).name, "WESTERN");
  EXPECT_EQ(read->contents().began(1), 1798022400);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(week);
    EXPECT_TRUE(read->contents().holds_hours[week]);
    EXPECT_EQ(SavedHours(*read, week), HoursOf(Week(week)));
  }
  EXPECT_EQ(files_.Names().size(), WEEK_COUNT + 1u);
}

// The journal holds kMostConversions conversions at most: a new one is
// refused while the weeks kept take them all, and fits once no week
// keeps them.
TEST_F(JournalTest, ARebuildIsRefusedWhenTheKeptWeeksHoldEveryConversion) {
  Create(kAheadRecords)->Close();
  for (int made = 1; made < kMostConversions; ++made) {
    std::unique_ptr<JournalReader> earlier;
    std::string problem;
    ASSERT_EQ(Reopen(&earlier, &problem), JournalReader::Opening::kRead) << problem;
    std::unique_ptr<JournalWriter> again;
    const Fault fault = testing::ConvertAgain(files_, *earlier, Zone('C'), 1798022400 + made, &again);
    ASSERT_FALSE(fault) << FaultWords(fault);
  }
  std::unique_ptr<JournalReader> full;
  std::string problem;
  ASSERT_EQ(Reopen(&full, &problem), JournalReader::Opening::kRead) << problem;
  ASSERT_EQ(full->contents().conversions(), kMostConversions);

  RebuildPlan one_new;  // PWEEK-01 another file, the other weeks kept
  one_new.weeks[1] = RebuildPlan::Week::kFresh;
  RebuildPlan all_new;
  all_new.weeks.fill(RebuildPlan::Week::kFresh);
  EXPECT_FALSE(JournalWriter::RebuildFits(full->contents(), one_new));
  EXPECT_TRUE(JournalWriter::RebuildFits(full->contents(), all_new));

  const std::string before = files_.Contents(jf::kJournalName);
  std::unique_ptr<JournalWriter> writer;
  const Fault fault = JournalWriter::Rebuild(
      files_, *full, Zone('W'), 1798030000, one_new,
      [&](JournalWriter& w) { return SaveWeeks(files_, w, {}); }, &writer);
  EXPECT_EQ(FaultWords(fault), "holds 8 conversions already; undo them first");
  EXPECT_EQ(writer, nullptr);
  EXPECT_TRUE(files_.Contents(jf::kJournalName) == before);
}

// Hours saved after the journal took its name, as for a journal of an
// earlier version, are on disk before their week is written: a power cut
// right after must find them whole. A week whose hours are not saved is
// never ready.
TEST_F(JournalTest, HoursSavedLaterAreOnDiskBeforeTheirWeekIsWritten) {
  std::unique_ptr<JournalWriter> journal = Create();
  const Fault early = journal->ReadyToWrite(2);
  EXPECT_EQ(FaultWords(early), "does not hold the saved hours of PWEEK-02");
  ASSERT_FALSE(SaveHoursAhead(files_, *journal, 2, 1));
  const Fault ready = journal->ReadyToWrite(2);
  ASSERT_FALSE(ready) << FaultWords(ready);

  FakeFileSystem after = files_.AfterCrash(FakeFileSystem::Survivors::kNone);
  std::unique_ptr<JournalReader> read;
  JournalDamage damage;
  ASSERT_EQ(OpenJournal(after, &read, &damage), JournalReader::Opening::kRead)
      << DamageWords(damage);
  EXPECT_TRUE(read->contents().holds_hours[2]);
  EXPECT_EQ(SavedHours(*read, 2), HoursOf(Week(2)));
  EXPECT_FALSE(read->contents().holds_hours[3]);
}

// A journal removed, as at the end of an undo, stays removed through a
// power cut: the folder's entry is flushed.
TEST_F(JournalTest, ARemovedJournalStaysRemovedThroughAPowerCut) {
  std::unique_ptr<JournalWriter> journal = Create(kAheadRecords);
  ASSERT_FALSE(journal->MarkUndoBegun());
  const Fault fault = journal->Remove(files_);
  ASSERT_FALSE(fault) << FaultWords(fault);
  EXPECT_FALSE(files_.Has(jf::kJournalName));
  EXPECT_FALSE(files_.AfterCrash(FakeFileSystem::Survivors::kNone).Has(jf::kJournalName));
}

#if !defined(_WIN32)  // the umask and file modes are POSIX's
// On a real disk: the journal is an ordinary file of the user's, made with
// the permissions of the umask, and removing it leaves the folder clean.
TEST(RealJournal, IsMadeWithTheUmaskAndRemovedWhole) {
  testing::TempDir dir;
  testing::WriteWeekSet(dir);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const mode_t umask_before = ::umask(027);
  std::unique_ptr<JournalWriter> journal;
  const Fault fault = NewJournal(RealFileSystem(), Zone('W'), 0, false, &journal);
  ::umask(umask_before);
  ASSERT_FALSE(fault) << FaultWords(fault);
  struct stat st;
  ASSERT_EQ(::lstat(jf::kJournalName, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(jf::kJournalTempName));

  std::unique_ptr<JournalReader> read;
  JournalDamage problem;
  EXPECT_EQ(OpenJournal(RealFileSystem(), &read, &problem), JournalReader::Opening::kRead)
      << DamageWords(problem);
  read->Close();
  EXPECT_FALSE(journal->Remove(RealFileSystem()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), WEEK_COUNT);
  std::filesystem::current_path(previous);
}
#endif

}  // namespace
}  // namespace zentharo

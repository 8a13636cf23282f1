// Week files read and rewritten in place against the hours the journal
// saved for them, record by record.
#include "weekset/week_walk.h"
#include "weekset/journal_opening.h"
#include "dialogue/fault_words.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "core/record_identity.h"
#include "dialogue/journal_dialogue.h"
#include "fake_file_system.h"
#include "journal/format.h"
#include "test_support.h"
#include "weekset/record_stream.h"
#include "core/week_files.h"

namespace zentharo {
namespace {

using testing::Record;
using Moment = testing::FakeFileSystem::Moment;
using Op = testing::FakeFileSystem::Op;

// The pointer is dereferenced unchecked, so the letter must be one that ZoneByLetter knows. The
// tests below use 'C', one hour earlier than the time in the file, and 'W', three hours earlier.
const ZoneChoice& Zone(char letter) { return *ZoneByLetter(std::string(1, letter)); }

// A journal of a conversion to `zone` with every week's hours saved.
std::unique_ptr<JournalReader> MakeJournal(FileSystem& files, char zone = 'C') {
  std::unique_ptr<JournalWriter> writer;
  const Fault fault = JournalWriter::Create(
      files, Zone(zone), 0, true,
      [&](JournalWriter& w) { return SaveHoursAhead(files, w, 1, kAheadRecords); }, &writer);
  EXPECT_FALSE(fault) << fault.file << ": " << FaultWords(fault);
  writer->Close();
  // As a later run finds it.
  std::unique_ptr<JournalReader> journal;
  JournalDamage problem;
  EXPECT_EQ(OpenJournal(files, &journal, &problem), JournalReader::Opening::kRead) << DamageWords(problem);
  return journal;
}

// Walks the week as `aim` says and, when it wrote, flushes and closes it.
Fault Walk(FileSystem& files, JournalReader& journal, int week, WalkAim aim, RecordTally* tally) {
  const HourLevels levels = journal.contents().levels(week);
  const WalkOrder order{.week = week, .aim = aim, .levels = levels};
  if (aim == WalkAim::kRead) return ReadWeekFile(files, journal, order, tally);
  WrittenWeek written;
  if (Fault fault = WriteWeekFile(files, journal, order, tally, &written)) return fault;
  if (written.file == nullptr) return {};
  FileStatus after;
  Fault close_fault;
  return FinishWeekFile(week, std::move(written.file), &after, &close_fault);
}

// Week files on a real disk, the current directory for the test.
class WeekWalkTest : public ::testing::Test {
 protected:
  WeekWalkTest() : previous_(std::filesystem::current_path()) {
    testing::WriteWeekSet(dir_);
    std::filesystem::current_path(dir_.path());
  }
  // The destructor body runs before the members are destroyed, so the process has already left the
  // folder when dir_ goes.
  ~WeekWalkTest() override { std::filesystem::current_path(previous_); }

  testing::TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(WeekWalkTest, RewritesWholeRecordsAndNothingElse) {
  const std::string two = Record("1330", 1) + Record("0005", 2);
  const struct {
    const char* label;
    std::string before;
    bool has_record;
    std::string after;
  } cases[] = {
      {"empty", "", false, ""},
      {"69 bytes", Record("1330").substr(0, 69), false, ""},
      {"140 bytes", two, true, Record("1230", 1) + Record("2305", 2)},
      {"150 bytes", two + "0123456789", true,
       Record("1230", 1) + Record("2305", 2) + "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::WriteBytes("PWEEK-04", c.before);
    WeekCheck check;
    ASSERT_FALSE(CheckWeekFile(RealFileSystem(), 4, &check));
    EXPECT_EQ(check.has_record, c.has_record);
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.before) << "the check wrote";
    if (!c.has_record) continue;
    std::unique_ptr<JournalReader> journal = MakeJournal(RealFileSystem());
    RecordTally tally;
    ASSERT_FALSE(Walk(RealFileSystem(), *journal, 4, WalkAim::kConvert, &tally));
    EXPECT_EQ(testing::ReadBytes("PWEEK-04"), c.after);
    EXPECT_EQ(tally.written, 2u);
    EXPECT_EQ(tally.as_converted, 2u);
    EXPECT_EQ(tally.crossed, 1u);
    EXPECT_EQ(tally.crossed_at[0], 2u);
    EXPECT_EQ(tally.changed, 0u);
  }
}

#if !defined(_WIN32)  // sparse files, inodes and modes, FIFOs, as POSIX has them
// A sparse week file whose holes hold no time keeps its holes.
TEST_F(WeekWalkTest, ASparseFileStaysSparse) {
  constexpr off_t kSize = 64 << 20;
  {
    const int fd = ::open("PWEEK-05", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string first = Record("1200") + Record("0930");
    ASSERT_EQ(::pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  struct stat before;
  ASSERT_EQ(::stat("PWEEK-05", &before), 0);
  if (before.st_blocks * 512 > kSize / 4) GTEST_SKIP() << "this file system does not keep holes";

  std::unique_ptr<JournalReader> journal = MakeJournal(RealFileSystem());
  RecordTally tally;
  const Fault fault = Walk(RealFileSystem(), *journal, 5, WalkAim::kConvert, &tally);
  ASSERT_FALSE(fault) << FaultWords(fault);
  struct stat after;
  ASSERT_EQ(::stat("PWEEK-05", &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  EXPECT_LE(after.st_blocks, before.st_blocks + 1024) << "the holes were filled in";
  EXPECT_EQ(testing::ReadBytes("PWEEK-05").substr(0, 2 * RECORD_LENGTH),
            Record("1100") + Record("0830"));
}

// The file keeps its inode and permissions, and a second walk finds every
// record converted and writes nothing: no record is shifted twice.
TEST_F(WeekWalkTest, KeepsTheFileItselfAndNeverShiftsARecordTwice) {
  // 0100 becomes 0000, which is still the same day. Shifted a second time it would become 2300 on
  // the day before, so a repeated shift would show in the bytes.
  testing::WriteBytes("PWEEK-01", Record("1300") + Record("0100"));
  std::filesystem::permissions("PWEEK-01", std::filesystem::perms(0640));
  struct stat before;
  ASSERT_EQ(::stat("PWEEK-01", &before), 0);
  std::unique_ptr<JournalReader> journal = MakeJournal(RealFileSystem());

  RecordTally first, second;
  ASSERT_FALSE(Walk(RealFileSystem(), *journal, 1, WalkAim::kConvert, &first));
  EXPECT_EQ(first.written, 2u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1200") + Record("0000"));
  // Taken between the two walks: the modification time must move no further once the first walk is
  // done.
  FileStatus converted;
  ASSERT_EQ(RealFileSystem().Status("PWEEK-01", &converted), 0);
  ASSERT_FALSE(Walk(RealFileSystem(), *journal, 1, WalkAim::kConvert, &second));
  EXPECT_EQ(second.written, 0u);
  EXPECT_EQ(second.as_converted, 2u);
  EXPECT_EQ(testing::ReadBytes("PWEEK-01"), Record("1200") + Record("0000"));

  struct stat after;
  ASSERT_EQ(::stat("PWEEK-01", &after), 0);
  // Writing a new file and renaming it over the old one would give another inode, so this holds
  // only for a rewrite in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  FileStatus after_status;
  ASSERT_EQ(RealFileSystem().Status("PWEEK-01", &after_status), 0);
  EXPECT_EQ(after_status.modified_ns, converted.modified_ns) << "the second walk wrote";
}

TEST_F(WeekWalkTest, TheCheckRejectsWhatCannotBeConverted) {
  std::filesystem::remove("PWEEK-01");
  std::filesystem::remove("PWEEK-02");
  std::filesystem::remove("PWEEK-03");
  ASSERT_EQ(::mkdir("PWEEK-02", 0755), 0);
  ASSERT_EQ(::mkfifo("PWEEK-03", 0644), 0);
  const struct {
    int week;
    const char* fault;
  } cases[] = {{1, "cannot open for update: No such file or directory"},
               {2, "cannot open for update: Is a directory"},
               {3, "cannot open for update: not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.week);
    WeekCheck check;
    const Fault fault = CheckWeekFile(RealFileSystem(), c.week, &check);
    EXPECT_EQ(fault.file, WeekFileName(c.week));
    EXPECT_EQ(FaultWords(fault), c.fault);
  }
  EXPECT_FALSE(std::filesystem::exists("PWEEK-01"));
}

#endif

// A set of week files in memory, with a journal whose hours are saved.
class FakeWalkTest : public ::testing::Test {
 protected:
  // Every week gets a file because the journal saves the hours of the whole set; only `week` holds
  // the bytes under test. The journal is made last, so it knows those bytes as the original.
  void SetUpWeek(int week, const std::string& bytes, char zone = 'C') {
    for (int other = 1; other <= WEEK_COUNT; ++other) {
      files_.AddFile(WeekFileName(other), other == week ? bytes : Record("1200", other));
    }
    journal_ = MakeJournal(files_, zone);
  }

  // Declared before journal_ and so destroyed after it: the journal keeps a file of this file
  // system open.
  testing::FakeFileSystem files_;
  std::unique_ptr<JournalReader> journal_;
};

// A file holds a record once it holds all 70 of its bytes.
TEST_F(FakeWalkTest, TheCheckFindsAWholeRecordFromItsLastByteOn) {
  const std::string one = Record("1330", 1);
  const struct {
    std::string bytes;
    bool has_record;
  } cases[] = {{"", false}, {one.substr(0, 69), false}, {one, true}, {one + one.substr(0, 69), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    files_.AddFile("PWEEK-04", c.bytes);
    WeekCheck check;
    ASSERT_FALSE(CheckWeekFile(files_, 4, &check));
    EXPECT_EQ(check.has_record, c.has_record);
  }
}

// Records that tell apart by their titles: the week's record `i`, and the
// week made of the records `from` of them.
std::string Titled(int i, const std::string& time = "1200") {
  std::string record = Record(time);
  record.replace(20, 4, std::to_string(1000 + i));
  return record;
}
std::string WeekOf(const std::vector<int>& from) {
  std::string week;
  for (const int i : from) week += Titled(i);
  return week;
}
std::vector<int> Numbers(int first, int last) {
  std::vector<int> numbers;
  for (int i = first; i <= last; ++i) numbers.push_back(i);
  return numbers;
}
std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record like `record` but for two bytes of its title, whose identity is
// `identity`.
std::string WithIdentity(std::string record, std::uint16_t identity) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      record[30] = static_cast<char>(a);
      record[31] = static_cast<char>(b);
      if (RecordIdentity(record.data()) == identity) return record;
    }
  }
  ADD_FAILURE() << "no record has the identity " << identity;
  return record;
}

// A walk of week 9 that matches its records to the saved ones by their
// identities, or not, and that doubts records saved alike, or not.
class FakeReadTest : public FakeWalkTest {
 protected:
  RecordTally ReadWeek(const std::string& now, bool align, bool doubt = false) {
    files_.AddFile("PWEEK-09", now);
    HourLevels levels = journal_->contents().levels(9);
    levels.Align(align);
    levels.DoubtAlike(doubt);
    RecordTally tally;
    const Fault fault = ReadWeekFile(files_, *journal_, {.week = 9, .levels = levels}, &tally);
    EXPECT_FALSE(fault) << FaultWords(fault);
    EXPECT_EQ(files_.Contents("PWEEK-09"), now) << "a reading wrote";
    return tally;
  }
  // The two bytes the journal keeps right after the week's last saved
  // identity, read as one: those of the checksum of its last chunk.
  std::uint16_t AfterTheLastIdentity(int week) const {
    const journal_format::Header& header = journal_->contents().header;
    const std::uint64_t last = (journal_->contents().records(week) - 1) / header.chunk_records;
    const std::string& bytes = files_.Contents(journal_format::kJournalName);
    const std::size_t at = journal_format::ChunkOffset(header, week, last) +
                           journal_format::ChunkLength(header, week, last);
    return StoredIdentity(bytes.data() + at);
  }
};

// A record found a few places off, below or above its own place: the
// first saved record, the last one, and one at most eight places away.
TEST_F(FakeReadTest, RecordsAFewPlacesOffAreNear) {
  SetUpWeek(9, WeekOf(Numbers(0, 19)));
  const struct {
    const char* label;
    std::vector<int> now;
    std::uint64_t near;
    bool below;  // found below their own place
  } cases[] = {
      {"a record added at the start", Joined({99}, Numbers(0, 19)), 19, true},
      {"the third last taken out", Joined(Numbers(0, 16), {18, 19}), 2, false},
      {"eight taken out", Joined({0}, Numbers(9, 19)), 11, false},
      {"nine taken out", Joined({0}, Numbers(10, 19)), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A record is looked for below its place among the saved records of
    // its own buffer only: with buffers smaller than the week, fewer of
    // the records moved up by one are found.
    if (c.below && kRecordsPerBuffer < c.now.size()) continue;
    const RecordTally tally = ReadWeek(WeekOf(c.now), false);
    EXPECT_EQ(tally.foreign_near, c.near);
  }
}

// Past the last saved identity lies the chunk's checksum, which is no
// record's: a record that happens to have its value is not near.
TEST_F(FakeReadTest, NothingPastTheLastSavedRecordIsNear) {
  SetUpWeek(9, WeekOf(Numbers(0, 4)));
  const std::string other = WithIdentity(Titled(50), AfterTheLastIdentity(9));
  const RecordTally read = ReadWeek(WeekOf(Numbers(0, 3)) + other, false);
  EXPECT_EQ(read.foreign, 1u);
  EXPECT_EQ(read.foreign_near, 0u);
  // Nor, matching the records, the saved one after the last.
  const RecordTally aligned = ReadWeek(WeekOf(Numbers(0, 4)) + other, true);
  EXPECT_EQ(aligned.foreign, 1u);
  EXPECT_EQ(aligned.changed, 1u);
  EXPECT_EQ(aligned.changed_at[0], 6u);
}

// Records alike but for their hours count from the second of a run on,
// the first one with it; a record by itself is alike to none.
TEST_F(FakeReadTest, RecordsSavedAlikeAreCountedRunByRun) {
  const std::string a = Titled(1), b = Titled(2), c = Titled(3);
  const std::string zero = WithIdentity(Titled(4), 0);
  const struct {
    const char* label;
    std::string week;
    std::uint64_t alike;
  } cases[] = {
      {"none", a + b + c, 0},
      {"a run of two", a + b + Titled(2, "1300") + c, 2},
      {"a run of three", a + Titled(2, "0900") + b + Titled(2, "1500") + c, 3},
      {"runs of two and three", b + Titled(2, "1300") + c + Titled(3, "0800") + Titled(3, "0700"), 5},
      {"a first record whose identity is 0", zero + a + b, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    SetUpWeek(9, k.week);
    const RecordTally tally = ReadWeek(k.week, false);
    EXPECT_EQ(tally.alike, k.alike);
    EXPECT_EQ(tally.alike_mixed, 0u);
    EXPECT_EQ(tally.changed, 0u);
  }
}

// Matching the records: another place is taken only where two more
// records after the first confirm it, read from the file past a buffer's
// end; records beyond the file's end confirm nothing.
TEST_F(FakeReadTest, AMatchElsewhereNeedsThreeRecordsInARow) {
  const struct {
    const char* label;
    std::vector<int> saved, now;
    std::uint64_t changed;
    std::vector<std::uint64_t> changed_at;  // the first of them
  } cases[] = {
      // 3 and 4 are one place off, but the record after them is not.
      {"two in a row", Numbers(0, 7), {0, 1, 3, 4, 90, 91, 6, 7}, 4, {3, 4, 5, 6}},
      // The third record is the file's last.
      {"the third one the last", Numbers(0, 5), {0, 1, 3, 4, 5}, 1, {6}},
      {"eight taken out", Numbers(0, 19), Joined({0}, Numbers(9, 19)), 8, {13, 14, 15, 16, 17}},
      // The third record is the first of the second buffer.
      {"across buffers", Numbers(0, 4099),
       Joined(Numbers(0, static_cast<int>(kRecordsPerBuffer) - 3),
              Numbers(static_cast<int>(kRecordsPerBuffer) - 1, 4099)),
       1, {4100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUpWeek(9, WeekOf(c.saved));
    const RecordTally tally = ReadWeek(WeekOf(c.now), true);
    EXPECT_EQ(tally.changed, c.changed);
    for (std::size_t i = 0; i < c.changed_at.size(); ++i) {
      EXPECT_EQ(tally.changed_at[i], c.changed_at[i]) << i;
    }
  }
}

// A record saved alike to the one after it is doubted, though the file
// now ends before that one.
TEST_F(FakeReadTest, ARecordAlikeToOneGoneIsDoubted) {
  const std::string a = Titled(1), b = Titled(2);
  SetUpWeek(9, a + b + Titled(3, "0300") + Titled(3, "0400"));
  const RecordTally tally = ReadWeek(a + b + Titled(3, "0300"), false, true);
  EXPECT_EQ(tally.changed, 2u);
  EXPECT_EQ(tally.changed_at[0], 3u);
  EXPECT_EQ(tally.changed_at[1], 4u);
}

// Records spread over many buffers and chunks, and transfers cut short by
// the system.
TEST_F(FakeWalkTest, ConvertsLargeFilesThroughShortTransfers) {
  // Even i gives 2155 to 1855 on the same day, odd i gives 0210 to 2310 on the day before. Of the
  // indexes 0 to 20010, 10005 are odd, and the fifth of them, 9, is record 10, which is what
  // crossed_at[4] holds.
  std::string before, after;
  for (int i = 0; i < 20011; ++i) {
    before += Record(i % 2 ? "0210" : "2155", i);
    after += Record(i % 2 ? "2310" : "1855", i);
  }
  before += "xyz";
  after += "xyz";
  // 0 sets no limit. 4099 is 58 records and 39 bytes, so a transfer cut there ends inside a record
  // and the walk has to carry on from the middle of it.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{4099}}) {
    SCOPED_TRACE(limit);
    SetUpWeek(11, before, 'W');
    // Set only after the journal is made, so that the walk alone meets the short transfers.
    files_.LimitTransfers(limit);
    RecordTally tally;
    ASSERT_FALSE(Walk(files_, *journal_, 11, WalkAim::kConvert, &tally));
    EXPECT_EQ(tally.compared, 20011u);
    EXPECT_EQ(tally.written, 20011u);
    EXPECT_EQ(tally.crossed, 10005u);
    EXPECT_EQ(tally.crossed_at[4], 10u);
    // A plain comparison in EXPECT_TRUE keeps a failure from printing two strings of 1.4 MB.
    EXPECT_TRUE(files_.Contents("PWEEK-11") == after);
    EXPECT_EQ(files_.open_files(), 1) << "only the journal stays open";
    files_.LimitTransfers(0);
  }
}

// Records whose hours are neither as saved nor as converted are the user's:
// neither a conversion nor an undo writes them. Records beyond the saved
// ones, or missing, count as changed too.
TEST_F(FakeWalkTest, RecordsChangedSinceAreLeftAsTheyAre) {
  // The journal holds 1300, 1400 and 1500 for all the cases, which makes 1200, 1300 and 1400 the
  // converted hours. In the first case 0900 is neither 1400 nor 1300, so record 2 is counted as
  // changed and left, while records 1 and 3 are written.
  const std::string original = Record("1300", 1) + Record("1400", 2) + Record("1500", 3);
  SetUpWeek(6, original);
  const struct {
    const char* label;
    std::string now;
    WalkAim aim;
    std::string after;
    std::uint64_t written, changed, first_changed;
  } cases[] = {
      {"an edit, then the conversion", Record("1300", 1) + Record("0900", 2) + Record("1500", 3),
       WalkAim::kConvert, Record("1200", 1) + Record("0900", 2) + Record("1400", 3), 2, 1, 2},
      {"half converted, then the conversion", Record("1200", 1) + Record("1400", 2) + Record("1500", 3),
       WalkAim::kConvert, Record("1200", 1) + Record("1300", 2) + Record("1400", 3), 2, 0, 0},
      {"an edit, then the undo", Record("1200", 1) + Record("0900", 2) + Record("1400", 3),
       WalkAim::kRestore, Record("1300", 1) + Record("0900", 2) + Record("1500", 3), 2, 1, 2},
      {"a record appended, then the undo",
       Record("1200", 1) + Record("1300", 2) + Record("1400", 3) + Record("1800", 4),
       WalkAim::kRestore, original + Record("1800", 4), 3, 1, 4},
      {"a record gone, then the undo", Record("1200", 1) + Record("1300", 2), WalkAim::kRestore,
       Record("1300", 1) + Record("1400", 2), 2, 1, 3},
      {"only read", Record("1200", 1) + Record("0900", 2) + Record("1500", 3), WalkAim::kRead,
       Record("1200", 1) + Record("0900", 2) + Record("1500", 3), 0, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Replaces only the week file; journal_ still holds the original hours.
    files_.AddFile("PWEEK-06", c.now);
    RecordTally tally;
    ASSERT_FALSE(Walk(files_, *journal_, 6, c.aim, &tally));
    EXPECT_EQ(files_.Contents("PWEEK-06"), c.after);
    EXPECT_EQ(tally.written, c.written);
    EXPECT_EQ(tally.changed, c.changed);
    // Stays 0 when no record changed, as in the half-converted case.
    EXPECT_EQ(tally.changed_at[0], c.first_changed);
  }
}

TEST_F(FakeWalkTest, AFileThatShrinksDuringTheWalkIsReported) {
  std::string before;
  for (int i = 0; i < 5000; ++i) before += Record("1200", i);
  SetUpWeek(2, before);
  // Another program cuts the file short after the first buffer was read.
  files_.BeforeCall(Op::kRead, "PWEEK-02", Moment::kOnceRead,
                    [&] { files_.AddFile("PWEEK-02", before.substr(0, 4500 * RECORD_LENGTH)); });
  RecordTally tally;
  const Fault fault = Walk(files_, *journal_, 2, WalkAim::kConvert, &tally);
  EXPECT_EQ(fault.file, "PWEEK-02");
  EXPECT_EQ(FaultWords(fault), "cannot read: the file became shorter during the conversion");
  EXPECT_EQ(files_.open_files(), 1);
}

TEST_F(FakeWalkTest, EveryFailedOperationIsReported) {
  const struct {
    Op op;
    std::string name;
    Error error;
    const char* fault;
    bool wrote;
  } cases[] = {
      {Op::kOpenUpdate, "PWEEK-07", EACCES, "PWEEK-07: cannot open for update: Permission denied", false},
      {Op::kRead, "PWEEK-07", EIO, "PWEEK-07: cannot read: Input/output error", false},
      {Op::kRead, ".zentharo-journal", EIO, ".zentharo-journal: cannot read: Input/output error", false},
      {Op::kWrite, "PWEEK-07", ENOSPC, "PWEEK-07: cannot write: No space left on device", false},
      {Op::kFlush, "PWEEK-07", EIO, "PWEEK-07: cannot flush to disk: Input/output error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    journal_.reset();
    files_ = testing::FakeFileSystem();
    SetUpWeek(7, Record("1200") + Record("1300"));
    files_.FailOn(c.op, c.name, c.error);
    RecordTally tally;
    const Fault fault = Walk(files_, *journal_, 7, WalkAim::kConvert, &tally);
    EXPECT_EQ(fault.file + ": " + FaultWords(fault), c.fault);
    EXPECT_EQ(files_.Contents("PWEEK-07") != Record("1200") + Record("1300"), c.wrote);
    EXPECT_EQ(files_.open_files(), 1);
  }
}

#if !defined(_WIN32)  // EDQUOT and its wording are POSIX's
// The conversion is on disk before the close: a failed close is only a warning.
TEST_F(FakeWalkTest, AFailedCloseAfterTheFlushStillConverts) {
  SetUpWeek(7, Record("1200"));
  files_.FailOn(Op::kClose, "PWEEK-07", EDQUOT);
  WrittenWeek written;
  RecordTally tally;
  ASSERT_FALSE(WriteWeekFile(
      files_, *journal_,
      {.week = 7, .aim = WalkAim::kConvert, .levels = journal_->contents().levels(7)}, &tally,
      &written));
  FileStatus after;
  Fault close_fault;
  EXPECT_FALSE(FinishWeekFile(7, std::move(written.file), &after, &close_fault));
  EXPECT_EQ(FileAndFaultWords(close_fault), "PWEEK-07: cannot close: Disk quota exceeded");
  EXPECT_EQ(files_.Contents("PWEEK-07"), Record("1100"));
  EXPECT_EQ(after.modified_ns, files_.StatusOf("PWEEK-07").modified_ns);
}

#endif

// Buffers in which no record needs writing are read but never written.
TEST_F(FakeWalkTest, BuffersWithNothingToWriteAreNotWrittenBack) {
  const std::string blank(kRecordsPerBuffer * RECORD_LENGTH, '\0');
  const std::string timed = Record("1200") + std::string((kRecordsPerBuffer - 1) * RECORD_LENGTH, '\0');
  SetUpWeek(3, blank + timed + blank);
  // A write to any buffer but the second fails the walk.
  files_.FailOn(Op::kWrite, "PWEEK-03", ENOSPC, Moment::kOnceWritten);
  RecordTally tally;
  const Fault fault = Walk(files_, *journal_, 3, WalkAim::kConvert, &tally);
  EXPECT_FALSE(fault) << FaultWords(fault);
  EXPECT_TRUE(files_.Contents("PWEEK-03") == blank + Record("1100") + timed.substr(RECORD_LENGTH) + blank);
}

}  // namespace
}  // namespace zentharo

// The journal's bytes on their own: headers and marks encoded and decoded,
// refusals, and where the saved hours and marks lie. No file is involved.
#include "journal/format.h"

#include <gtest/gtest.h>

#include <string>

#include "core/schedule_record.h"

namespace zentharo::journal_format {
namespace {

// Gives a header in which the weeks differ from one another in size, time and fingerprint, so that
// reading one week's values from another's place shows. The version and chunk_records keep the
// defaults of a new journal, and crc is left for EncodeHeader to fill in.
Header TwoConversions() {
  Header header;
  header.conversions = 2;
  header.conversion[0] = {'C', 1798021920};
  header.conversion[1] = {'W', -5};
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    // The size is whole records plus `week` spare bytes. With 17 weeks and records of 70 bytes the
    // spare never makes up another record: PWEEK-02 has 2 * 4097 * 70 + 2 = 573582 bytes and 8194
    // records.
    header.before[week] = {static_cast<std::uint64_t>(week) * 4097 * RECORD_LENGTH + week,
                           -1000 * week, 0, 0};
    // Bit 0 stands for the first conversion and bit 1 for the second: week 3 gets 1, week 1 gets 2
    // and week 2 gets 3. No week gets 0.
    header.week_conversions[week] = static_cast<std::uint8_t>(1 + week % 3);  // first, last, both
    header.identity[week] = week % 2 == 0 ? IdentityKind::kCrc : IdentityKind::kSum;
    // The product wraps at 32 bits, so week 2 gets 0x3C6EF372. The factor is odd, which keeps the
    // weeks' values distinct.
    header.fingerprint[week] = 0x9E3779B9u * static_cast<std::uint32_t>(week);
  }
  return header;
}

TEST(JournalFormat, AHeaderReadsBackAsItWasWritten) {
  Header written = TwoConversions();
  // EncodeHeader takes a pointer because it also stores the checksum in the header; the comparison
  // of crc below needs that.
  const std::string bytes = EncodeHeader(&written);
  ASSERT_EQ(bytes.size(), kHeaderLength);
  Header read;
  ASSERT_EQ(DecodeHeader(bytes, &read), HeaderProblem::kNone);
  EXPECT_EQ(read.version, kVersion);
  EXPECT_EQ(read.crc, written.crc);
  EXPECT_EQ(read.chunk_records, kChunkRecords);
  ASSERT_EQ(read.conversions, 2);
  EXPECT_EQ(read.conversion[0].letter, 'C');
  EXPECT_EQ(read.conversion[0].began, 1798021920);
  EXPECT_EQ(read.conversion[1].letter, 'W');
  EXPECT_EQ(read.conversion[1].began, -5);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    SCOPED_TRACE(week);
    EXPECT_EQ(read.before[week], written.before[week]);
    EXPECT_EQ(read.week_conversions[week], written.week_conversions[week]);
    EXPECT_EQ(read.identity[week], written.identity[week]);
    EXPECT_EQ(read.fingerprint[week], written.fingerprint[week]);
  }
}

TEST(JournalFormat, AHeaderThatCannotBeTrustedIsRefused) {
  Header header = TwoConversions();
  const std::string good = EncodeHeader(&header);
  // Each row spoils a good header in one way. The version is four bytes at offset 8, lowest first;
  // changing it also breaks the checksum, yet kUnknownVersion is expected, so the version has to
  // be judged first. Byte 200 is PWEEK-02's week_conversions: the flip makes 3 into 2, a valid
  // value, so only the checksum can tell.
  const struct {
    const char* label;
    std::string bytes;
    HeaderProblem problem;
    std::uint32_t version;  // with kUnknownVersion
  } cases[] = {
      {"short", good.substr(0, 100), HeaderProblem::kNotAJournal, 0},
      {"magic", "X" + good.substr(1), HeaderProblem::kNotAJournal, 0},
      {"version 6", good.substr(0, 8) + std::string("\x06\0\0\0", 4) + good.substr(12),
       HeaderProblem::kUnknownVersion, 6},
      {"version 0", good.substr(0, 8) + std::string(4, '\0') + good.substr(12),
       HeaderProblem::kUnknownVersion, 0},
      {"cut inside", good.substr(0, kOldHeaderLength + 10), HeaderProblem::kCutShort, 0},
      {"a flipped byte", good.substr(0, 200) + static_cast<char>(good[200] ^ 1) + good.substr(201),
       HeaderProblem::kUnreadable, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Header read;
    // Starts at a number that no row expects, so a version left unset is noticed, even where 0 is
    // the answer.
    std::uint32_t version = 99;
    EXPECT_EQ(DecodeHeader(c.bytes, &read, &version), c.problem);
    if (c.problem == HeaderProblem::kUnknownVersion) {
      EXPECT_EQ(version, c.version);
    }
  }
  // Whole and checked, but holding values no writer of this program writes.
  Header none = TwoConversions(), odd_zone = TwoConversions(), odd_chunks = TwoConversions();
  Header odd_week = TwoConversions(), odd_identity = TwoConversions();
  none.conversions = 0;
  odd_zone.conversion[1].letter = 'E';
  odd_chunks.chunk_records = 0;
  odd_week.week_conversions[5] = 0x04;  // a third conversion, of two
  odd_identity.identity[9] = static_cast<IdentityKind>(3);
  // Encoding gives each odd header a checksum that fits it, so the refusal has to come from the
  // one changed value.
  for (Header* odd : {&none, &odd_zone, &odd_chunks, &odd_week, &odd_identity}) {
    Header read;
    EXPECT_EQ(DecodeHeader(EncodeHeader(odd), &read), HeaderProblem::kUnknownSettings);
  }
}

TEST(JournalFormat, MarksReadBackWholeAndTornOnesDoNot) {
  const Mark written{MarkKind::kWeekConverted, 7, {70000, -3, 12, 34}, 5};
  const std::string bytes = EncodeMark(written, kVersion, 0xABCD);
  ASSERT_EQ(bytes.size(), kMarkLength);
  Mark read;
  ASSERT_EQ(DecodeMark(bytes, kVersion, 0xABCD, 5, &read), MarkReading::kWhole);
  EXPECT_EQ(read.kind, MarkKind::kWeekConverted);
  EXPECT_EQ(read.week, 7);
  EXPECT_EQ(read.after, written.after);

  // A mark's checksum starts from its header's crc, which ties it to one journal, and the mark
  // holds its own index, which ties it to one place. Byte 9 is the second byte of the size: the
  // flip turns 70000 into 71024.
  const struct {
    const char* label;
    std::string bytes;
    std::uint32_t header_crc, index;
  } torn[] = {
      {"cut short", bytes.substr(0, kMarkLength - 1), 0xABCD, 5},
      {"a flipped byte", bytes.substr(0, 9) + static_cast<char>(bytes[9] ^ 4) + bytes.substr(10), 0xABCD, 5},
      {"of another journal", bytes, 0xABCE, 5},
      {"out of place", bytes, 0xABCD, 6},
  };
  for (const auto& c : torn) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(DecodeMark(c.bytes, kVersion, c.header_crc, c.index, &read), MarkReading::kTorn);
  }
  // Whole, but of a kind this version does not write, or of no week.
  for (const Mark& odd : {Mark{MarkKind::kWeekRestored, 3, {}, 0}, Mark{MarkKind::kWeekConverted, 18, {}, 0},
                          Mark{MarkKind::kUndoBegun, 2, {}, 0}}) {
    // The checksum, header crc and index all agree here, so the answer is kUnknown and not kTorn.
    EXPECT_EQ(DecodeMark(EncodeMark(odd, kVersion, 1), kVersion, 1, 0, &read), MarkReading::kUnknown);
  }
}

// Version 4 keeps an identity beside the hours of every record; version 3
// the hours alone.
// Version 5 says for each week whether it keeps identities.
TEST(JournalFormat, HoursAndMarksLieWhereTheHeaderSays) {
  for (const std::uint32_t version : {3u, 4u, 5u}) {
    SCOPED_TRACE(version);
    Header header = TwoConversions();
    header.version = version;
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      // Only version 5 heeds this choice: version 3 keeps no identities and version 4 keeps them
      // for every week, whatever is set here.
      header.identity[week] = week % 3 == 0 ? IdentityKind::kNone : IdentityKind::kCrc;
    }
    EncodeHeader(&header);
    ASSERT_EQ(header.version, version);
    std::uint64_t offset = HeaderLength(version);
    for (int week = 1; week <= WEEK_COUNT; ++week) {
      SCOPED_TRACE(week);
      const bool identities = version == 4 || (version == 5 && week % 3 != 0);
      const std::uint64_t entry = identities ? HOUR_LENGTH + IDENTITY_LENGTH : HOUR_LENGTH;
      EXPECT_EQ(EntryLength(header, week), entry);
      const std::uint64_t records = static_cast<std::uint64_t>(week) * 4097;  // the byte over is no record
      ASSERT_EQ(WeekRecords(header, week), records);
      EXPECT_EQ(HoursOffset(header, week), offset);
      // Rounds up, so a part-filled chunk counts: 3 records at 2 a chunk make (3 + 2 - 1) / 2 = 2
      // chunks, the last holding 3 - 1 * 2 = 1 record.
      const std::uint64_t chunks = (records + kChunkRecords - 1) / kChunkRecords;
      const std::uint64_t last = records - (chunks - 1) * kChunkRecords;
      // The chunks before the last are full, and each is followed by its own checksum, which
      // ChunkLength leaves out.
      EXPECT_EQ(ChunkOffset(header, week, chunks - 1),
                offset + (chunks - 1) * (kChunkRecords * entry + kChunkCrcLength));
      EXPECT_EQ(ChunkRecordCount(header, week, chunks - 1), last);
      EXPECT_EQ(ChunkHoursLength(header, week, 0), kChunkRecords * HOUR_LENGTH);
      EXPECT_EQ(ChunkHoursLength(header, week, chunks - 1), last * HOUR_LENGTH);
      EXPECT_EQ(ChunkLength(header, week, chunks - 1), last * entry);
      // An index just past the last chunk gives a length of 0.
      EXPECT_EQ(ChunkHoursLength(header, week, chunks), 0u);
      EXPECT_EQ(ChunkLength(header, week, chunks), 0u);
      // Adds up the layout apart from HoursOffset, with weeks in order and no gaps. After the last
      // week the sum is where the marks begin.
      offset += records * entry + chunks * kChunkCrcLength;
    }
    EXPECT_EQ(MarkOffset(header, 0), offset);
    EXPECT_EQ(MarkOffset(header, 3), offset + 3 * kMarkLength);
  }
}

}  // namespace
}  // namespace zentharo::journal_format

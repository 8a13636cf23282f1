// The bytes of a small journal of each version, pinned: a header, chunks
// of saved hours with their checksums, and marks. Any change of layout, of
// a checksum's seed or of a field's place fails here. The pinned bytes were
// laid out by hand from the layout in journal/format.h, with the checksums
// of a CRC-32 computed apart from this program.
#include "journal/format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/checksum.h"
#include "core/record_identity.h"
#include "core/schedule_record.h"

namespace zentharo::journal_format {
namespace {

// Bytes from hexadecimal digits; spaces are for the reader.
std::string Bytes(const std::string& hex) {
  std::string digits;
  for (const char c : hex) {
    if (c != ' ') digits += c;
  }
  std::string bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// The week entries of every journal below: PWEEK-01 of 3 records and a
// stray byte, PWEEK-02 of 1 record, modified at -1 ns, and the other weeks
// empty.
const std::string kWeekEntries =
    Bytes("d300000000000000 150d53f768dbf318"     // PWEEK-01: 211 bytes, 1798021920123456789 ns
          "4600000000000000 ffffffffffffffff") +  // PWEEK-02: 70 bytes, -1 ns
    Zeros(15 * 16);

// The saved hours, two records a chunk: PWEEK-01's "19", "08" and "TB" (an
// unscheduled time), in two chunks, then PWEEK-02's "23". Each chunk's
// crc32 is of its week and index, then its hours.
struct PinnedChunk {
  int week;
  std::uint64_t index;
  const char* hours;
  std::uint32_t crc;
  const char* bytes;  // the hours, then the crc32
};
const PinnedChunk kChunks[] = {
    {1, 0, "1908", 0x741945b6, "31393038 b6451974"},
    {1, 1, "TB", 0x81116801, "5442 01681181"},
    {2, 0, "23", 0xb5df8d2c, "3233 2c8ddfb5"},
};

Header SmallHeader(int conversions) {
  Header header;
  header.chunk_records = 2;
  header.conversions = conversions;
  header.before[1] = {211, 1798021920123456789, 0, 0};
  header.before[2] = {70, -1, 0, 0};
  return header;
}

TEST(JournalGolden, AJournalOfVersion3IsWrittenAndReadAsPinned) {
  const std::string header_bytes =
      Bytes("5a4e54484a524e4c"  // magic
            "03000000"          // version 3
            "02000000"          // records per chunk
            "02000000"          // conversions made
            "00000000"
            "43 00000000000000 20a32b6b00000000"     // 'C', begun at 1798021920
            "57 00000000000000 fbffffffffffffff") +  // 'W', begun at -5
      Zeros(6 * 16) + kWeekEntries +
      Bytes("e43521cc");  // crc32 of the 424 bytes before it
  const std::string converted_mark =
      Bytes("01000000 01000000"  // a week converted: PWEEK-01
            "d300000000000000"   // its size after it
            "01e07e35c2e2f318"   // its modification time, 1798030000000000001 ns
            "0108000000000000"   // its device, 0x801
            "40e2010000000000"   // its inode, 123456
            "00000000"           // mark 0
            "25ad6dbd");         // crc32 begun from the header's
  const std::string undo_mark = Bytes("04000000 00000000") + Zeros(32) + Bytes("01000000 fa521029");

  Header header = SmallHeader(2);
  header.version = 3;
  header.conversion[0] = {'C', 1798021920};
  header.conversion[1] = {'W', -5};
  EXPECT_EQ(Hex(EncodeHeader(&header)), Hex(header_bytes));
  EXPECT_EQ(header.crc, 0xcc2135e4u);
  EXPECT_EQ(HeaderLength(3), header_bytes.size());

  std::string journal = header_bytes;
  for (const PinnedChunk& chunk : kChunks) {
    SCOPED_TRACE("PWEEK-0" + std::to_string(chunk.week) + " chunk " + std::to_string(chunk.index));
    const std::string hours = chunk.hours;
    EXPECT_EQ(ChunkOffset(header, chunk.week, chunk.index), journal.size());
    EXPECT_EQ(ChunkHoursLength(header, chunk.week, chunk.index), hours.size());
    EXPECT_EQ(ChunkCrc(chunk.week, chunk.index, hours.data(), hours.size()), chunk.crc);
    journal += Bytes(chunk.bytes);
  }
  EXPECT_EQ(HoursOffset(header, 3), journal.size());
  EXPECT_EQ(HoursOffset(header, WEEK_COUNT + 1), journal.size());
  EXPECT_EQ(ChunkHoursLength(header, 1, 2), 0u);

  ASSERT_EQ(MarkOffset(header, 0), journal.size());
  EXPECT_EQ(Hex(EncodeMark({MarkKind::kWeekConverted, 1, {211, 1798030000000000001, 0x801, 123456}, 0},
                           kVersion, header.crc)),
            Hex(converted_mark));
  journal += converted_mark;
  ASSERT_EQ(MarkOffset(header, 1), journal.size());
  EXPECT_EQ(Hex(EncodeMark({MarkKind::kUndoBegun, 0, {}, 1}, kVersion, header.crc)), Hex(undo_mark));
  journal += undo_mark;
  EXPECT_EQ(journal.size(), 544u);

  // The pinned bytes read back.
  Header read;
  ASSERT_EQ(DecodeHeader(journal, &read), HeaderProblem::kNone);
  EXPECT_EQ(read.version, 3u);
  EXPECT_EQ(read.crc, 0xcc2135e4u);
  EXPECT_EQ(read.chunk_records, 2u);
  ASSERT_EQ(read.conversions, 2);
  EXPECT_EQ(read.conversion[0].letter, 'C');
  EXPECT_EQ(read.conversion[0].began, 1798021920);
  EXPECT_EQ(read.conversion[1].letter, 'W');
  EXPECT_EQ(read.conversion[1].began, -5);
  EXPECT_EQ(read.before[1], (Stamp{211, 1798021920123456789, 0, 0}));
  EXPECT_EQ(read.before[2], (Stamp{70, -1, 0, 0}));
  EXPECT_EQ(WeekRecords(read, 1), 3u);
  Mark mark;
  ASSERT_EQ(DecodeMark(std::string_view(journal).substr(MarkOffset(read, 0), kMarkLength), 3,
                         read.crc, 0, &mark), MarkReading::kWhole);
  EXPECT_EQ(mark.kind, MarkKind::kWeekConverted);
  EXPECT_EQ(mark.week, 1);
  EXPECT_EQ(mark.after, (Stamp{211, 1798030000000000001, 0x801, 123456}));
  ASSERT_EQ(DecodeMark(std::string_view(journal).substr(MarkOffset(read, 1), kMarkLength), 3,
                         read.crc, 1, &mark), MarkReading::kWhole);
  EXPECT_EQ(mark.kind, MarkKind::kUndoBegun);
  EXPECT_EQ(mark.week, 0);
}

// Versions 1 and 2 are only read: their bytes are laid out here by hand,
// with every kind of mark they hold, "put back" and "restored" among them.
// Version 4: the same header and marks as version 3, and chunks that keep
// an identity after the hours of their records.
TEST(JournalGolden, AJournalOfVersion4IsWrittenAndReadAsPinned) {
  // The records whose hours and identities the chunks keep: eight bytes
  // of one letter, the hours, "45", and 58 more of the letter.
  auto record = [](char fill, const char* hours) {
    return std::string(8, fill) + hours + "45" + std::string(58, fill);
  };
  const std::string records[] = {record('a', "19"), record('b', "08"), record('c', "TB"),
                                 record('d', "23")};
  const std::uint16_t identities[] = {0xe405, 0x9046, 0x3c86, 0xe8c7};
  const struct {
    int week;
    std::uint64_t index;
    std::size_t first, count;  // of records[]
    const char* bytes;         // the hours, the identities, then the crc32
  } chunks[] = {
      {1, 0, 0, 2, "31393038 05e4 4690 c56e7d6c"},
      {1, 1, 2, 1, "5442 863c 8f081d59"},
      {2, 0, 3, 1, "3233 c7e8 d0188bc1"},
  };
  const std::string header_bytes =
      Bytes("5a4e54484a524e4c 04000000 02000000 02000000 00000000"
            "43 00000000000000 20a32b6b00000000"
            "57 00000000000000 fbffffffffffffff") +
      Zeros(6 * 16) + kWeekEntries + Bytes("fd0600e7");
  const std::string undo_mark = Bytes("04000000 00000000") + Zeros(32) + Bytes("00000000 f5da4cee");

  Header header = SmallHeader(2);
  header.version = 4;
  header.conversion[0] = {'C', 1798021920};
  header.conversion[1] = {'W', -5};
  EXPECT_EQ(Hex(EncodeHeader(&header)), Hex(header_bytes));
  EXPECT_EQ(header.crc, 0xe70006fdu);
  EXPECT_EQ(EntryLength(4), HOUR_LENGTH + IDENTITY_LENGTH);

  std::string journal = header_bytes;
  for (const auto& chunk : chunks) {
    SCOPED_TRACE("PWEEK-0" + std::to_string(chunk.week) + " chunk " + std::to_string(chunk.index));
    std::string body, run;
    for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
      body += records[i].substr(TIME_FIELD_OFFSET, HOUR_LENGTH);
      EXPECT_EQ(SumIdentity(records[i].data()), identities[i]);
      run += records[i];
    }
    std::string kept(chunk.count * IDENTITY_LENGTH, '\0');
    SumIdentities(run.data(), chunk.count, kept.data());
    body += kept;
    EXPECT_EQ(ChunkOffset(header, chunk.week, chunk.index), journal.size());
    ASSERT_EQ(ChunkLength(header, chunk.week, chunk.index), body.size());
    body.resize(body.size() + kChunkCrcLength);
    StoreChunkCrc(body.data(), body.size() - kChunkCrcLength,
                  ChunkCrc(chunk.week, chunk.index, body.data(), body.size() - kChunkCrcLength));
    EXPECT_EQ(Hex(body), Hex(Bytes(chunk.bytes)));
    journal += body;
  }
  EXPECT_EQ(HoursOffset(header, WEEK_COUNT + 1), journal.size());
  ASSERT_EQ(MarkOffset(header, 0), journal.size());
  EXPECT_EQ(Hex(EncodeMark({MarkKind::kUndoBegun, 0, {}, 0}, 4, header.crc)), Hex(undo_mark));

  Header read;
  ASSERT_EQ(DecodeHeader(journal, &read), HeaderProblem::kNone);
  EXPECT_EQ(read.version, 4u);
  EXPECT_EQ(read.crc, header.crc);
}

// Version 5: a header with an entry of 32 bytes a week, which says the
// conversions the week takes, how its identities are made, that its hours
// were saved before the journal took its name, and its fingerprint (the
// crc32 of its chunks' crc32s); chunks
// as in version 4 with the CRC-32C identities; the mark of a conversion
// done. The identities and the crc32s were computed apart from this
// program, from the CRC-32C's and the CRC-32's definitions.
TEST(JournalGolden, AJournalOfVersion5IsWrittenAndReadAsPinned) {
  auto record = [](char fill, const char* hours) {
    return std::string(8, fill) + hours + "45" + std::string(58, fill);
  };
  const std::string records[] = {record('a', "19"), record('b', "08"), record('c', "TB"),
                                 record('d', "23")};
  const std::uint16_t identities[] = {0x7b45, 0xa06a, 0x168f, 0x60c5};
  const struct {
    int week;
    std::uint64_t index;
    std::size_t first, count;
    const char* bytes;  // the hours, the identities, then the crc32
  } chunks[] = {
      {1, 0, 0, 2, "31393038 457b 6aa0 3792ce1e"},
      {1, 1, 2, 1, "5442 8f16 107a6453"},
      {2, 0, 3, 1, "3233 c560 4071de10"},
  };
  const std::string header_bytes =
      Bytes("5a4e54484a524e4c 05000000 02000000 02000000 00000000"
            "43 00000000000000 20a32b6b00000000"
            "57 00000000000000 fbffffffffffffff") +
      Zeros(6 * 16) +
      // PWEEK-01: 211 bytes; takes both conversions; CRC-32C identities;
      // saved first; its fingerprint. PWEEK-02: 70 bytes; the second only.
      Bytes("d300000000000000 150d53f768dbf318 03 02 01 00 cba0c39c 0000000000000000"
            "4600000000000000 ffffffffffffffff 02 02 01 00 b37d6fed 0000000000000000") +
      Zeros(15 * 32) + Bytes("e35581d2");
  const std::string done_mark = Bytes("06000000 00000000") + Zeros(32) + Bytes("00000000 fea8258c");

  Header header = SmallHeader(2);
  ASSERT_EQ(header.version, 5u) << "a new journal is of version 5";
  header.conversion[0] = {'C', 1798021920};
  header.conversion[1] = {'W', -5};
  header.week_conversions[1] = 3;
  header.week_conversions[2] = 2;
  header.identity[1] = header.identity[2] = IdentityKind::kCrc;
  header.saved_first[1] = header.saved_first[2] = true;
  header.fingerprint[1] = 0x9cc3a0cb;
  header.fingerprint[2] = 0xed6f7db3;
  EXPECT_EQ(Hex(EncodeHeader(&header)), Hex(header_bytes));
  EXPECT_EQ(header.crc, 0xd28155e3u);

  std::string journal = header_bytes;
  std::uint32_t fingerprints[3] = {};
  for (const auto& chunk : chunks) {
    SCOPED_TRACE("PWEEK-0" + std::to_string(chunk.week) + " chunk " + std::to_string(chunk.index));
    std::string body, run;
    for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i) {
      body += records[i].substr(TIME_FIELD_OFFSET, HOUR_LENGTH);
      EXPECT_EQ(RecordIdentity(records[i].data()), identities[i]);
      run += records[i];
    }
    std::string kept(chunk.count * IDENTITY_LENGTH, '\0');
    RecordIdentities(run.data(), chunk.count, kept.data());
    body += kept;
    EXPECT_EQ(ChunkOffset(header, chunk.week, chunk.index), journal.size());
    ASSERT_EQ(ChunkLength(header, chunk.week, chunk.index), body.size());
    const std::uint32_t crc = ChunkCrc(chunk.week, chunk.index, body.data(), body.size());
    fingerprints[chunk.week] = Fingerprint(fingerprints[chunk.week], crc);
    body.resize(body.size() + kChunkCrcLength);
    StoreChunkCrc(body.data(), body.size() - kChunkCrcLength, crc);
    EXPECT_EQ(Hex(body), Hex(Bytes(chunk.bytes)));
    journal += body;
  }
  EXPECT_EQ(fingerprints[1], header.fingerprint[1]);
  EXPECT_EQ(fingerprints[2], header.fingerprint[2]);
  EXPECT_EQ(HoursOffset(header, WEEK_COUNT + 1), journal.size());
  EXPECT_EQ(Hex(EncodeMark({MarkKind::kConversionDone, 0, {}, 0}, 5, header.crc)), Hex(done_mark));
  journal += done_mark;

  Header read;
  ASSERT_EQ(DecodeHeader(journal, &read), HeaderProblem::kNone);
  EXPECT_EQ(read.version, 5u);
  EXPECT_EQ(read.week_conversions[1], 3);
  EXPECT_EQ(read.week_conversions[2], 2);
  EXPECT_EQ(read.identity[1], IdentityKind::kCrc);
  EXPECT_TRUE(read.saved_first[2]);
  EXPECT_EQ(read.fingerprint[1], 0x9cc3a0cbu);
  Mark mark;
  ASSERT_EQ(DecodeMark(std::string_view(journal).substr(MarkOffset(read, 0), kMarkLength), 5,
                         read.crc, 0, &mark), MarkReading::kWhole);
  EXPECT_EQ(mark.kind, MarkKind::kConversionDone);
  // Journals before version 5 know no such mark.
  EXPECT_EQ(DecodeMark(EncodeMark({MarkKind::kConversionDone, 0, {}, 0}, 4, 7), 4, 7, 0, &mark), MarkReading::kUnknown);
}

TEST(JournalGolden, JournalsOfVersions1And2AreReadAsPinned) {
  const struct {
    std::uint32_t version;
    const char* header_crc;  // as its bytes
    std::uint32_t crc;
    const char* mark_crcs[5];
  } versions[] = {
      {1, "4ca17bc1", 0xc17ba14c, {"4e46e191", "27bf7965", "f3885cf7", "d72d6793", "7c243ed6"}},
      {2, "4bd7bb1b", 0x1bbbd74b, {"da29ed0d", "b3d075f9", "67e7506b", "43426b0f", "e84b324a"}},
  };
  // The marks of an old journal: kind, week, size, time, and index.
  const struct {
    MarkKind kind;
    int week;
    Stamp after;
    const char* bytes;  // without the crc32
  } marks[] = {
      {MarkKind::kWeekConverted, 1, {211, 1798030000000000001, 0, 0},
       "01000000 01000000 d300000000000000 01e07e35c2e2f318 00000000"},
      {MarkKind::kWeekPutBack, 1, {}, "02000000 01000000 0000000000000000 0000000000000000 01000000"},
      {MarkKind::kResumed, 0, {}, "03000000 00000000 0000000000000000 0000000000000000 02000000"},
      {MarkKind::kWeekRestored, 2, {}, "05000000 02000000 0000000000000000 0000000000000000 03000000"},
      {MarkKind::kUndoBegun, 0, {}, "04000000 00000000 0000000000000000 0000000000000000 04000000"},
  };
  for (const auto& v : versions) {
    SCOPED_TRACE("version " + std::to_string(v.version));
    std::string journal = Bytes("5a4e54484a524e4c") + Bytes(v.version == 1 ? "01000000" : "02000000") +
                          Bytes("02000000"                    // records per chunk
                                "4d 00000000000000"           // 'M'
                                "20a32b6b00000000") +         // begun at 1798021920
                          kWeekEntries + Bytes(v.header_crc);  // crc32 of the 304 bytes before it
    ASSERT_EQ(journal.size(), 308u);
    for (const PinnedChunk& chunk : kChunks) journal += Bytes(chunk.bytes);
    const std::size_t marks_at = journal.size();
    for (std::size_t i = 0; i < std::size(marks); ++i) {
      journal += Bytes(marks[i].bytes) + Bytes(v.mark_crcs[i]);
    }

    Header read;
    ASSERT_EQ(DecodeHeader(journal, &read), HeaderProblem::kNone);
    EXPECT_EQ(read.version, v.version);
    EXPECT_EQ(read.crc, v.crc);
    EXPECT_EQ(read.chunk_records, 2u);
    ASSERT_EQ(read.conversions, 1);
    EXPECT_EQ(read.conversion[0].letter, 'M');
    EXPECT_EQ(read.conversion[0].began, 1798021920);
    EXPECT_EQ(read.before[1], (Stamp{211, 1798021920123456789, 0, 0}));
    EXPECT_EQ(read.before[2], (Stamp{70, -1, 0, 0}));
    for (int week = 3; week <= WEEK_COUNT; ++week) EXPECT_EQ(read.before[week], Stamp{});
    EXPECT_EQ(HeaderLength(v.version), 308u);
    EXPECT_EQ(MarkLength(v.version), 32u);

    // The chunks are framed as in version 3, after the shorter header.
    std::size_t at = 308;
    for (const PinnedChunk& chunk : kChunks) {
      SCOPED_TRACE("PWEEK-0" + std::to_string(chunk.week) + " chunk " + std::to_string(chunk.index));
      EXPECT_EQ(ChunkOffset(read, chunk.week, chunk.index), at);
      const std::size_t length = ChunkHoursLength(read, chunk.week, chunk.index);
      ASSERT_EQ(length, std::string(chunk.hours).size());
      EXPECT_EQ(journal.substr(at, length), chunk.hours);
      EXPECT_EQ(ChunkCrc(chunk.week, chunk.index, journal.data() + at, length), chunk.crc);
      at += length + kChunkCrcLength;
    }
    EXPECT_EQ(HoursOffset(read, WEEK_COUNT + 1), marks_at);

    for (std::uint32_t i = 0; i < std::size(marks); ++i) {
      SCOPED_TRACE("mark " + std::to_string(i));
      ASSERT_EQ(MarkOffset(read, i), marks_at + 32 * i);
      const std::string_view bytes = std::string_view(journal).substr(MarkOffset(read, i), 32);
      Mark mark;
      ASSERT_EQ(DecodeMark(bytes, v.version, read.crc, i, &mark), MarkReading::kWhole) << "a mark of an old journal is refused";
      EXPECT_EQ(mark.kind, marks[i].kind);
      EXPECT_EQ(mark.week, marks[i].week);
      EXPECT_EQ(mark.after, marks[i].after);
      EXPECT_EQ(mark.index, i);
      // A mark appended to an old journal keeps its layout.
      EXPECT_EQ(Hex(EncodeMark({marks[i].kind, marks[i].week, marks[i].after, i}, v.version, read.crc)),
                Hex(std::string(bytes)));
      // Out of place, or read as a mark of version 3, it is not whole.
      EXPECT_EQ(DecodeMark(bytes, v.version, read.crc, i + 1, &mark), MarkReading::kTorn);
      EXPECT_EQ(DecodeMark(std::string_view(journal).substr(MarkOffset(read, i)), 3, read.crc, i,
                              &mark), MarkReading::kTorn);
    }
  }
}

}  // namespace
}  // namespace zentharo::journal_format

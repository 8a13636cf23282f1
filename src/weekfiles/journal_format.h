// The bytes of the journal, ".zentharo-journal", which a conversion leaves
// beside the week files so that every week file can be put back exactly.
//
// The header and the hours of PWEEK-01, with those of some weeks after it,
// are written under kJournalTempName, flushed, and renamed to kJournalName
// before the first byte of any week file is written, so that a journal
// under its own name always has them.
// The hours of later weeks are written into their places, some weeks at a
// time, while an earlier week is flushed, and are flushed before the first
// byte of their own week is written. A week is written while the one
// before it is flushed. Progress marks are appended as the run goes; the
// marks of a week converted or put back reach the disk with the next flush
// of the journal, and every other mark is flushed before the program goes
// on. A mark lost to a power cut leaves its week in hand, to be put back.
//
//   header    kHeaderLength bytes
//   hours     for week 1 to WEEK_COUNT in turn, the hour characters of its
//             whole records before the run, in chunks; the place of a week
//             not yet begun may be empty
//   marks     kMarkLength bytes each, appended as the run goes
//
// Numbers are little-endian. Checksums are the CRC-32 of gzip and zlib,
// here called crc32.
//
// Header:
//   0    8   kMagic
//   8    4   kVersion
//   12   4   records per chunk
//   16   1   the zone letter: 'C', 'M' or 'W'
//   17   7   zero
//   24   8   when the run began, in seconds since 1970 (signed)
//   32   for each week, kWeekEntryLength bytes:
//        0   8   the file's size before the run
//        8   8   its modification time before the run, in ns since 1970 (signed)
//   304  4   crc32 of bytes 0 to 303
//
// Hours: each chunk holds the hour characters (HOUR_LENGTH bytes a record)
// of up to `records per chunk` records, then the crc32 of the week number
// and the chunk's index (4 bytes each) followed by those hour characters.
// A week of n records has ceil(n / records per chunk) chunks, the last one
// possibly shorter; n is the size before the run divided by RECORD_LENGTH.
//
// Mark:
//   0    4   kind (MarkKind)
//   4    4   week number, or 0 for a mark about the whole run
//   8    8   with kWeekConverted and kWeekRestored: the file's size after it
//   16   8   ... and its modification time, in ns since 1970 (signed)
//   24   4   the mark's index, counted from 0
//   28   4   crc32 of bytes 0 to 27, begun from the header's crc32
//
// Reading stops at the first mark that is short or fails its checksum: it
// was being written when the run stopped, and its week is still in hand.
// The next mark is written in its place. Every week not marked converted
// whose hours are whole may be partly converted, unless it was marked put
// back after the last kResumed; a week whose hours are not whole was never
// written. The hours of PWEEK-01 and of every converted week must be whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentharo::journal_format {

inline constexpr char kJournalName[] = ".zentharo-journal";
inline constexpr char kJournalTempName[] = ".zentharo-journal.new";

inline constexpr char kMagic[8] = {'Z', 'N', 'T', 'H', 'J', 'R', 'N', 'L'};
inline constexpr std::uint32_t kVersion = 2;
// Journals of version 1 held every week's hours from the start; they read
// as version 2.
inline constexpr std::uint32_t kFirstVersion = 1;

inline constexpr std::uint32_t kChunkRecords = 4096;     // records a chunk of hours covers
inline constexpr std::uint32_t kMaxChunkRecords = 4096;  // the most a reader takes
inline constexpr std::size_t kWeekEntriesOffset = 32;  // the first week's entry in the header
inline constexpr std::size_t kWeekEntryLength = 16;    // size and modification time
inline constexpr std::size_t kHeaderCrcOffset = 304;   // after 17 week entries
inline constexpr std::size_t kHeaderLength = 308;      // the header with its crc32
inline constexpr std::size_t kChunkCrcLength = 4;      // after each chunk's hour characters
inline constexpr std::size_t kMarkLength = 32;         // one progress mark with its crc32
inline constexpr std::size_t kMarkCrcOffset = 28;      // the crc32 within a mark

enum class MarkKind : std::uint32_t {
  kWeekConverted = 1,  // the week is converted and on disk
  kWeekPutBack = 2,    // a week in hand was put back as it was before the run
  kResumed = 3,        // the conversion goes on: weeks put back may be begun again
  kUndoBegun = 4,      // an undo has begun; no further conversion may follow
  kWeekRestored = 5,   // the week's times are back as they were before the run
};

}  // namespace zentharo::journal_format

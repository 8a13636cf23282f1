// The bytes of the journal, ".zentharo-journal", which a conversion leaves
// beside the week files: the hour characters of every record before the
// first conversion, and the conversions made since. With them the state of
// every record can be read from the week files themselves, and every
// record can be put back. This header says what the bytes are; the
// functions below encode and decode them, and do no I/O.
//
//   header    kHeaderLength bytes
//   hours     for week 1 to WEEK_COUNT in turn, the hour characters and
//             the identity of each of its whole records before the first
//             conversion, in chunks; the place of a week whose hours are
//             not yet saved may be empty
//   marks     kMarkLength bytes each, appended as the run goes
//
// What is written when (each rule is named where the program keeps it):
//   1. The header and the hours of every week are written under
//      kJournalTempName, flushed, renamed to kJournalName, and the folder
//      is flushed, before the first byte of any week file is written.
//      (Journals before version 5 may hold the hours of the first weeks
//      only; their later weeks' hours are appended before they are written.)
//   2. The hours of a week are on disk before the first byte of that week
//      file is written.
//   3. A week's kWeekConverted mark is written after that week is flushed;
//      kConversionDone once every week of the run is.
//      Marks of converted weeks are only a quick first look, and need not
//      reach the disk: the week files' hours say which records are
//      converted. kUndoBegun is flushed before an undo writes anything.
//
// Numbers are little-endian. Checksums are the CRC-32 of gzip and zlib,
// here called crc32.
//
// Header (version 5):
//   0    8   kMagic
//   8    4   kVersion
//   12   4   records per chunk
//   16   4   conversions in the list, 1 to kMostConversions, in order
//   20   4   zero
//   24   for each of kMostConversions conversions, kConversionLength bytes
//        (zero past the last one):
//        0   1   the zone letter: 'C', 'M' or 'W'
//        1   7   zero
//        8   8   when it began, in seconds since 1970 (signed)
//   152  for each week, kWeekEntryLength5 bytes: the week file as its
//        hours were saved, and what was made of it since:
//        0   8   its size
//        8   8   its modification time, in ns since 1970 (signed)
//        16  1   the conversions of this week: bit i for conversion i of
//                the list; each week is converted on its own
//        17  1   how its records' identities are made (IdentityKind): 0
//                none, 1 the sum of version 4, 2 the CRC-32C
//        18  1   1 when its hours were saved whole before the journal
//                took its name, as a conversion saves them; else 0
//        19  1   zero
//        20  4   its fingerprint: the crc32 of its chunks' crc32s (below),
//                4 bytes each, one after the other
//        24  8   zero
//   696  4   crc32 of bytes 0 to 695
//
// Header (versions 3 and 4): as version 5 up to byte 152, then for each
// week 16 bytes (its size and modification time before the first
// conversion, as above), and the crc32 of bytes 0 to 423 at 424. Every
// week takes every conversion; version 4 keeps the sum identities, 3 none.
//
// Hours: each chunk covers up to `records per chunk` records, k of them:
//   0    2k  their hour characters, HOUR_LENGTH bytes a record
//   2k   2k  their identities (core/record_identity.h), IDENTITY_LENGTH
//            bytes a record, where the week keeps them (version 4, and
//            version 5 by the week's identity kind)
//   then 4   the crc32 of the week number and the chunk's index (4 bytes
//            each) followed by the bytes above
// A week of n records has ceil(n / records per chunk) chunks, the last one
// possibly shorter; n is the size before the first conversion divided by
// RECORD_LENGTH. A record is the journal's record when its identity is the
// saved one; journals before version 4 keep none, and take every record
// for theirs.
//
// Mark (versions 3 to 5):
//   0    4   kind (MarkKind)
//   4    4   week number, or 0 for a mark about the whole set
//   8    8   with kWeekConverted: the file's size after it
//   16   8   ... its modification time, in ns since 1970 (signed)
//   24   8   ... its device
//   32   8   ... its inode
//   40   4   the mark's index, counted from 0
//   44   4   crc32 of bytes 0 to 43, begun from the header's crc32
//
// Reading stops at the first mark that is short or fails its checksum: it
// was being written when the run stopped. The next mark is written in its
// place. In version 5 a week whose hours fail their checksum, or are cut
// short, counts as never written only when its file's own records give
// the week's fingerprint: it is then exactly as saved, and its hours are
// saved again from it. Before version 5, when its file still has the size
// and modification time that the header gives. Otherwise the journal is
// damaged. The hours of PWEEK-01 and those of a week marked converted must
// always be whole before version 5.
//
// Versions 1 and 2 had a header of 308 bytes (one conversion: its letter
// at 16, its time at 24, the week entries from 32, the crc32 at 304) and
// marks of 32 bytes (size and time at 8 and 16, index at 24, crc32 at 28).
// They are still read, and their marks appended in their own layout. A
// further conversion of a journal before version 4 makes one of version 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/hour_levels.h"
#include "core/record_identity.h"
#include "core/text_rules.h"
#include "core/week_files.h"

namespace zentharo::journal_format {

inline constexpr char kJournalName[] = ".zentharo-journal";
inline constexpr auto kJournalTempNameText = JoinedText(kJournalName, ".new");
inline constexpr const char* kJournalTempName = kJournalTempNameText.data();

inline constexpr char kMagic[8] = {'Z', 'N', 'T', 'H', 'J', 'R', 'N', 'L'};
inline constexpr std::uint32_t kVersion = 5;
inline constexpr std::uint32_t kFirstIdentityVersion = 4;  // the first to keep identities
inline constexpr std::uint32_t kOldestVersion = 1;

inline constexpr std::uint32_t kChunkRecords = 4096;     // records a chunk of hours covers
inline constexpr std::uint32_t kMaxChunkRecords = 4096;  // the most a reader takes
inline constexpr std::size_t kConversionLength = 16;     // one conversion in the header
inline constexpr std::size_t kWeekEntryLength = 16;      // versions 1 to 4: size and time
inline constexpr std::size_t kWeekEntryLength5 = 32;     // version 5: and what was made of it
inline constexpr std::size_t kHeaderLength = 700;        // the header with its crc32
inline constexpr std::size_t kHeaderLength4 = 428;       // versions 3 and 4
inline constexpr std::size_t kOldHeaderLength = 308;     // versions 1 and 2
inline constexpr std::size_t kChunkCrcLength = 4;        // after each chunk's hour characters
inline constexpr std::size_t kMarkLength = 48;           // one mark with its crc32
inline constexpr std::size_t kOldMarkLength = 32;        // versions 1 and 2

enum class MarkKind : std::uint32_t {
  kWeekConverted = 1,  // the week is converted and on disk, and looked so after
  kWeekPutBack = 2,    // versions 1 and 2: a week put back; read and passed over
  kResumed = 3,        // versions 1 and 2: a conversion went on; read and passed over
  kUndoBegun = 4,      // an undo has begun; no further conversion may follow
  kWeekRestored = 5,   // versions 1 and 2: a week restored; read and passed over
  kConversionDone = 6, // version 5: every week of the last conversion is on disk
};

// A file as the journal describes it: size and modification time, and in
// marks its device and inode.
struct Stamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const Stamp&) const = default;
  // Whether `now` is the file this stamp describes, unchanged: the same in
  // every field, with a time within the range (see kTimeBeforeRange).
  bool Matches(const Stamp& now) const { return *this == now && TimeInRange(modified_ns); }
};

struct Conversion {
  char letter = 0;           // 'C', 'M' or 'W'
  std::int64_t began = 0;    // seconds since 1970
};

struct Header {
  std::uint32_t version = kVersion;
  std::uint32_t chunk_records = kChunkRecords;
  int conversions = 0;
  Conversion conversion[kMostConversions];
  // Each week, [0] unused: the file as its hours were saved (device and
  // inode not kept), its conversions (bit i for conversion i), how its
  // identities are made, and its fingerprint (version 5 only).
  Stamp before[WEEK_COUNT + 1];
  std::uint8_t week_conversions[WEEK_COUNT + 1] = {};
  IdentityKind identity[WEEK_COUNT + 1] = {};
  bool saved_first[WEEK_COUNT + 1] = {};  // saved whole before the journal took its name
  std::uint32_t fingerprint[WEEK_COUNT + 1] = {};
  std::uint32_t crc = 0;         // of the header's bytes, as read or written
};

// The bits of the first `conversions` conversions.
inline std::uint8_t AllConversions(int conversions) {
  return static_cast<std::uint8_t>((1u << conversions) - 1);
}

struct Mark {
  MarkKind kind = MarkKind::kWeekConverted;
  int week = 0;
  Stamp after;
  std::uint32_t index = 0;
};

// The header's bytes, kHeaderLength of them, in the layout of version
// header->version (3 or later), with its crc32 set in *header.
std::string EncodeHeader(Header* header);
// What is wrong with the bytes of a header.
enum class HeaderProblem {
  kNone,
  kNotAJournal,      // not the magic of this program's journals
  kUnknownVersion,   // a version this program cannot read
  kCutShort,         // shorter than its version's header
  kUnreadable,       // it fails its checksum
  kUnknownSettings,  // whole, but with settings no writer of this program writes
};

// Reads a header of any version from the start of `bytes`. Gives kNone
// with *header filled, or what is wrong; with kUnknownVersion, the version
// read in *version when given.
HeaderProblem DecodeHeader(std::string_view bytes, Header* header, std::uint32_t* version = nullptr);
// How many bytes the header of `version` takes.
std::size_t HeaderLength(std::uint32_t version);

// A mark's bytes in the layout of `version`, MarkLength(version) of them,
// chained to the header's crc32. Versions 1 and 2 keep no device or inode.
std::string EncodeMark(const Mark& mark, std::uint32_t version, std::uint32_t header_crc);
// How the bytes of a mark read.
enum class MarkReading {
  kWhole,    // *mark is filled
  kTorn,     // torn, missing or out of place: the marks end before it
  kUnknown,  // whole, but of a kind or week this program does not know
};
// Reads mark `index` from `bytes` (MarkLength(version) of them), chained
// to the header's crc32; *mark is filled with kWhole.
MarkReading DecodeMark(std::string_view bytes, std::uint32_t version, std::uint32_t header_crc,
                       std::uint32_t index, Mark* mark);
std::size_t MarkLength(std::uint32_t version);

// Whether journals of `version` keep the identity of each record.
inline bool KeepsIdentities(std::uint32_t version) { return version >= kFirstIdentityVersion; }
// The bytes a record takes in a chunk of `version`: its hours, and its
// identity where the version keeps one (for version 5, see the week's).
std::size_t EntryLength(std::uint32_t version);
// The bytes a record of the week takes in a chunk of `header`.
std::size_t EntryLength(const Header& header, int week);

// Lays the hours and, where the week keeps them, the identities of the
// `count` records at `records` into `chunk`, as the records from number
// `at` of a chunk of `chunk_count` records of week `week`.
void PutEntries(const Header& header, int week, const char* records, std::size_t count,
                std::size_t at, std::size_t chunk_count, char* chunk);

// The crc32 of a chunk's `length` bytes of hours and identities, tied to
// its week and place; and the fingerprint of a week whose chunks so far
// give `fingerprint`, after a chunk of that crc32.
std::uint32_t ChunkCrc(int week, std::uint64_t chunk, const char* hours, std::size_t length);
std::uint32_t Fingerprint(std::uint32_t fingerprint, std::uint32_t chunk_crc);
// The crc32 stored after the `length` bytes of hours at `hours`, and its
// writing there.
std::uint32_t StoredChunkCrc(const char* hours, std::size_t length);
void StoreChunkCrc(char* hours, std::size_t length, std::uint32_t crc);

// Where things lie in the journal of `header`.
std::uint64_t WeekRecords(const Header& header, int week);
std::uint64_t HoursOffset(const Header& header, int week);  // week WEEK_COUNT + 1: the marks
std::uint64_t ChunkOffset(const Header& header, int week, std::uint64_t chunk);
// How many records chunk `chunk` of the week covers, and the bytes of its
// hours alone and of its hours and identities together, without its crc32.
std::size_t ChunkRecordCount(const Header& header, int week, std::uint64_t chunk);
std::size_t ChunkHoursLength(const Header& header, int week, std::uint64_t chunk);
std::size_t ChunkLength(const Header& header, int week, std::uint64_t chunk);
std::uint64_t MarkOffset(const Header& header, std::uint32_t index);

}  // namespace zentharo::journal_format

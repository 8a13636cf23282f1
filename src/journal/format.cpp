/*
 * Encodes and decodes the journal's header and marks, makes the checksums of its chunks, and works
 * out where its parts lie. The order is header, the weeks' chunks of hours, then the marks, and
 * the offsets come from the header alone, so it has to be decoded before anything after it can be
 * found. Its version picks the layout, and its checksum seeds those of the marks, which ties a
 * mark to one header.
 */
#include "journal/format.h"

#include <algorithm>
#include <cstring>

#include "core/checksum.h"
#include "core/record_identity.h"
#include "core/schedule_record.h"

namespace zentharo::journal_format {
namespace {

// Least significant byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01.
void Put32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
void Put64(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(value >> (8 * i));
}
// The step through unsigned char matters where char is signed: a byte 0xFF would otherwise widen
// to all ones and spoil the bytes above it.
std::uint32_t Get32(const char* at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}
std::uint64_t Get64(const char* at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

bool IsOld(std::uint32_t version) { return version < 3; }
bool KeepsWeeks(std::uint32_t version) { return version >= 5; }

// Where the parts of a header lie, by version.
struct HeaderPlaces {
  // Offsets from the start of the header, except week_entry, which is the length of one entry. The
  // checksum takes the last four bytes and covers all before them.
  std::size_t conversions, week_entries, week_entry, crc;
};
HeaderPlaces PlacesOf(std::uint32_t version) {
  if (IsOld(version)) return {16, 32, kWeekEntryLength, kOldHeaderLength - 4};
  if (!KeepsWeeks(version)) {
    return {24, 24 + kMostConversions * kConversionLength, kWeekEntryLength, kHeaderLength4 - 4};
  }
  return {24, 24 + kMostConversions * kConversionLength, kWeekEntryLength5, kHeaderLength - 4};
}

}  // namespace

std::size_t HeaderLength(std::uint32_t version) {
  return IsOld(version) ? kOldHeaderLength : KeepsWeeks(version) ? kHeaderLength : kHeaderLength4;
}
std::size_t MarkLength(std::uint32_t version) { return IsOld(version) ? kOldMarkLength : kMarkLength; }

// Changes *header too: crc is set to the checksum written, which the marks that follow need as
// their seed. The string starts as zeros, so unused conversion slots have fixed bytes under the
// checksum. More than kMostConversions conversions would run into the week entries.
std::string EncodeHeader(Header* header) {
  // An old header has its zone letter at byte 16, where the count goes below, so it is written in
  // the present version; 3 and 4 stay as they are.
  if (IsOld(header->version)) header->version = kVersion;
  std::string bytes(HeaderLength(header->version), '\0');
  char* const at = bytes.data();
  const HeaderPlaces places = PlacesOf(header->version);
  std::memcpy(at, kMagic, sizeof kMagic);
  Put32(at + 8, header->version);
  Put32(at + 12, header->chunk_records);
  Put32(at + 16, static_cast<std::uint32_t>(header->conversions));
  for (int i = 0; i < header->conversions; ++i) {
    char* const entry = at + places.conversions + static_cast<std::size_t>(i) * kConversionLength;
    entry[0] = header->conversion[i].letter;
    Put64(entry + 8, static_cast<std::uint64_t>(header->conversion[i].began));
  }
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    char* const entry = at + places.week_entries + static_cast<std::size_t>(week - 1) * places.week_entry;
    Put64(entry, header->before[week].size);
    Put64(entry + 8, static_cast<std::uint64_t>(header->before[week].modified_ns));
    if (KeepsWeeks(header->version)) {
      entry[16] = static_cast<char>(header->week_conversions[week]);
      entry[17] = static_cast<char>(header->identity[week]);
      entry[18] = header->saved_first[week] ? 1 : 0;
      Put32(entry + 20, header->fingerprint[week]);
    }
  }
  header->crc = Crc32(0, at, places.crc);
  Put32(at + places.crc, header->crc);
  return bytes;
}

namespace {

// What is wrong with the frame of a header: its magic, its version, its
// length and its checksum; kNone with its version and crc32 in *read.
HeaderProblem CheckFrame(std::string_view bytes, Header* read, std::uint32_t* found_version) {
  // This length lets the magic and the version be read; the full length depends on that version,
  // so it is tested after it.
  if (bytes.size() < kOldHeaderLength || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return HeaderProblem::kNotAJournal;
  }
  const char* const at = bytes.data();
  const std::uint32_t version = Get32(at + 8);
  if (version < kOldestVersion || version > kVersion) {
    if (found_version != nullptr) *found_version = version;
    return HeaderProblem::kUnknownVersion;
  }
  if (bytes.size() < HeaderLength(version)) return HeaderProblem::kCutShort;
  const std::size_t crc_at = PlacesOf(version).crc;
  const std::uint32_t crc = Crc32(0, at, crc_at);
  if (Get32(at + crc_at) != crc) return HeaderProblem::kUnreadable;
  read->version = version;
  read->crc = crc;
  return HeaderProblem::kNone;
}

// The records per chunk and the conversions of the header at `at`; a
// count of conversions past kMostConversions reads as none.
void ReadSettings(const char* at, Header* read) {
  read->chunk_records = Get32(at + 12);
  if (IsOld(read->version)) {
    read->conversions = 1;
    read->conversion[0] = {at[16], static_cast<std::int64_t>(Get64(at + 24))};
    return;
  }
  const std::size_t first = PlacesOf(read->version).conversions;
  const std::uint32_t conversions = Get32(at + 16);
  // The count is bounded before the loop, which could otherwise run past the array. KnownSettings
  // then refuses the 0, and the header ends as kUnknownSettings.
  read->conversions = conversions <= kMostConversions ? static_cast<int>(conversions) : 0;
  for (int i = 0; i < read->conversions; ++i) {
    const char* const entry = at + first + static_cast<std::size_t>(i) * kConversionLength;
    read->conversion[i] = {entry[0], static_cast<std::int64_t>(Get64(entry + 8))};
  }
}

// Whether a writer of this program writes the settings of *read.
bool KnownSettings(const Header& read) {
  // Zero records per chunk would make HoursOffset divide by zero.
  bool known = read.chunk_records != 0 && read.chunk_records <= kMaxChunkRecords &&
               read.conversions >= 1;
  for (int i = 0; i < read.conversions; ++i) {
    known = known && ZoneByLetter(std::string_view(&read.conversion[i].letter, 1)) != nullptr;
  }
  return known;
}

// The week entry of `week` at `entry` into *read, whose version and
// conversions are read; false when it holds settings this program does
// not write.
bool ReadWeekEntry(const char* entry, int week, Header* read) {
  read->before[week].size = Get64(entry);
  read->before[week].modified_ns = static_cast<std::int64_t>(Get64(entry + 8));
  if (!KeepsWeeks(read->version)) {
    // Every week took every conversion, with the identities its version kept.
    read->week_conversions[week] = AllConversions(read->conversions);
    read->identity[week] = KeepsIdentities(read->version) ? IdentityKind::kSum : IdentityKind::kNone;
    return true;
  }
  read->week_conversions[week] = static_cast<std::uint8_t>(entry[16]);
  // Compared as a number and cast only after the test, so a byte past the known kinds never
  // becomes an IdentityKind.
  const auto identity = static_cast<std::uint8_t>(entry[17]);
  read->saved_first[week] = entry[18] != 0;
  read->fingerprint[week] = Get32(entry + 20);
  // A week takes only conversions of the list, and identities of a kind
  // this program makes.
  if ((read->week_conversions[week] & ~AllConversions(read->conversions)) != 0 ||
      identity > static_cast<std::uint8_t>(IdentityKind::kCrc)) {
    return false;
  }
  read->identity[week] = static_cast<IdentityKind>(identity);
  return true;
}

}  // namespace

// The settings are read before the weeks because each week's conversions are tested against the
// list. On a problem *header stays untouched, and *found_version is set only for kUnknownVersion.
HeaderProblem DecodeHeader(std::string_view bytes, Header* header, std::uint32_t* found_version) {
  Header read;
  const HeaderProblem frame = CheckFrame(bytes, &read, found_version);
  if (frame != HeaderProblem::kNone) return frame;
  const char* const at = bytes.data();
  ReadSettings(at, &read);
  if (!KnownSettings(read)) return HeaderProblem::kUnknownSettings;
  const HeaderPlaces places = PlacesOf(read.version);
  for (int week = 1; week <= WEEK_COUNT; ++week) {
    const char* const entry =
        at + places.week_entries + static_cast<std::size_t>(week - 1) * places.week_entry;
    if (!ReadWeekEntry(entry, week, &read)) return HeaderProblem::kUnknownSettings;
  }
  *header = read;
  return HeaderProblem::kNone;
}

// The checksum starts from the header's, so a mark left from another header does not read as
// whole. An old mark has no place for the device and inode, which are dropped.
std::string EncodeMark(const Mark& mark, std::uint32_t version, std::uint32_t header_crc) {
  const std::size_t length = MarkLength(version);
  std::string bytes(length, '\0');
  char* const at = bytes.data();
  Put32(at, static_cast<std::uint32_t>(mark.kind));
  Put32(at + 4, static_cast<std::uint32_t>(mark.week));
  Put64(at + 8, mark.after.size);
  Put64(at + 16, static_cast<std::uint64_t>(mark.after.modified_ns));
  if (IsOld(version)) {
    Put32(at + 24, mark.index);
  } else {
    Put64(at + 24, mark.after.device);
    Put64(at + 32, mark.after.inode);
    Put32(at + 40, mark.index);
  }
  Put32(at + length - 4, Crc32(header_crc, at, length - 4));
  return bytes;
}

namespace {

// Whether a mark of kind `kind`, as a journal of version `version` stores
// it, is about one week, and whether it is about the whole set.
bool AboutAWeek(std::uint32_t kind, std::uint32_t version) {
  // Marks for a week put back or restored count only in old journals; from version 3 on DecodeMark
  // calls them unknown.
  return kind == static_cast<std::uint32_t>(MarkKind::kWeekConverted) ||
         (IsOld(version) && (kind == static_cast<std::uint32_t>(MarkKind::kWeekPutBack) ||
                             kind == static_cast<std::uint32_t>(MarkKind::kWeekRestored)));
}
// In a version 4 journal kConversionDone is unknown, as it counts from version 5 on.
bool AboutTheSet(std::uint32_t kind, std::uint32_t version) {
  return kind == static_cast<std::uint32_t>(MarkKind::kUndoBegun) ||
         (IsOld(version) && kind == static_cast<std::uint32_t>(MarkKind::kResumed)) ||
         (KeepsWeeks(version) && kind == static_cast<std::uint32_t>(MarkKind::kConversionDone));
}

// The fields of the whole mark at `at`, the `index`th (from 0).
Mark MarkFields(const char* at, std::uint32_t version, std::uint32_t index) {
  Mark read;
  read.kind = static_cast<MarkKind>(Get32(at));
  read.week = static_cast<int>(Get32(at + 4));
  read.after.size = Get64(at + 8);
  read.after.modified_ns = static_cast<std::int64_t>(Get64(at + 16));
  if (!IsOld(version)) {
    read.after.device = Get64(at + 24);
    read.after.inode = Get64(at + 32);
  }
  read.index = index;
  return read;
}

}  // namespace

// Tells a mark that is not whole, kTorn, from a whole one whose kind or week means nothing in this
// version, kUnknown. A whole mark standing at another index is torn too. Bytes past the mark's
// length are ignored, and *mark is set only for kWhole.
MarkReading DecodeMark(std::string_view bytes, std::uint32_t version, std::uint32_t header_crc,
                       std::uint32_t index, Mark* mark) {
  const std::size_t length = MarkLength(version);
  if (bytes.size() < length) return MarkReading::kTorn;
  const char* const at = bytes.data();
  const std::size_t index_at = IsOld(version) ? 24 : 40;
  if (Get32(at + length - 4) != Crc32(header_crc, at, length - 4) || Get32(at + index_at) != index) {
    return MarkReading::kTorn;
  }
  const Mark read = MarkFields(at, version, index);
  const auto kind = Get32(at);
  // A week's mark needs a week from 1 to WEEK_COUNT, a mark of the set needs 0: kUndoBegun with
  // week 3 is unknown, and so is a kind that passes neither test.
  const bool unknown = AboutAWeek(kind, version) ? read.week < 1 || read.week > WEEK_COUNT
                                                 : !AboutTheSet(kind, version) || read.week != 0;
  if (unknown) return MarkReading::kUnknown;
  *mark = read;
  return MarkReading::kWhole;
}

// A chunk holds all its hours first and its identities after them, so their place depends on
// chunk_count, not on count. A chunk filled in pieces needs the same chunk_count each time: with
// 100 records, a piece at 40 puts its hours at 40 * HOUR_LENGTH and its identities at 100 *
// HOUR_LENGTH + 40 * IDENTITY_LENGTH.
void PutEntries(const Header& header, int week, const char* records, std::size_t count,
                std::size_t at, std::size_t chunk_count, char* chunk) {
  char* const hours = chunk + at * HOUR_LENGTH;
  if (EntryLength(header, week) == HOUR_LENGTH) {
    CopyHours(records, count, hours);
    return;
  }
  char* const identities = chunk + chunk_count * HOUR_LENGTH + at * IDENTITY_LENGTH;
  if (header.identity[week] == IdentityKind::kCrc) {
    RecordEntries(records, count, hours, identities);  // each record read once
    return;
  }
  CopyHours(records, count, hours);
  IdentitiesOf(header.identity[week], records, count, identities);
}

// The week and chunk numbers are summed ahead of the bytes, so that a whole chunk found in
// another's place fails the check.
std::uint32_t ChunkCrc(int week, std::uint64_t chunk, const char* hours, std::size_t length) {
  char place[8];
  Put32(place, static_cast<std::uint32_t>(week));
  Put32(place + 4, static_cast<std::uint32_t>(chunk));
  return Crc32(Crc32(0, place, sizeof place), hours, length);
}

// Chains the chunk checksums, each result seeding the next, so fingerprints compare only when the
// chunks are added in the same order.
std::uint32_t Fingerprint(std::uint32_t fingerprint, std::uint32_t chunk_crc) {
  char bytes[4];
  Put32(bytes, chunk_crc);
  return Crc32(fingerprint, bytes, sizeof bytes);
}

// The checksum lies right behind the chunk's entries, so the buffer needs four bytes more than
// length.
std::uint32_t StoredChunkCrc(const char* hours, std::size_t length) { return Get32(hours + length); }
void StoreChunkCrc(char* hours, std::size_t length, std::uint32_t crc) { Put32(hours + length, crc); }

// Counts from the size kept in the header, not the file's present one, so the offsets hold when
// the file grows or shrinks. A part of a record at the end is not counted.
std::uint64_t WeekRecords(const Header& header, int week) {
  return header.before[week].size / RECORD_LENGTH;
}

std::size_t EntryLength(std::uint32_t version) {
  return KeepsIdentities(version) ? HOUR_LENGTH + IDENTITY_LENGTH : HOUR_LENGTH;
}

// From version 5 on a week may go without identities, so entry lengths can differ within one
// journal.
std::size_t EntryLength(const Header& header, int week) {
  if (!KeepsWeeks(header.version)) return EntryLength(header.version);
  return header.identity[week] == IdentityKind::kNone ? HOUR_LENGTH : HOUR_LENGTH + IDENTITY_LENGTH;
}

// The chunks are rounded up: 10 records in chunks of 4 make (10 + 3) / 4 = 3, thus 10 entries and
// 3 checksums. Week WEEK_COUNT + 1 gives the end of the hours, where the marks start.
std::uint64_t HoursOffset(const Header& header, int week) {
  std::uint64_t offset = HeaderLength(header.version);
  for (int earlier = 1; earlier < week; ++earlier) {
    const std::uint64_t records = WeekRecords(header, earlier);
    const std::uint64_t chunks = (records + header.chunk_records - 1) / header.chunk_records;
    offset += records * EntryLength(header, earlier) + chunks * kChunkCrcLength;
  }
  return offset;
}

// Counting the chunks before this one as full is right because only a week's last chunk can be
// short.
std::uint64_t ChunkOffset(const Header& header, int week, std::uint64_t chunk) {
  return HoursOffset(header, week) +
         chunk * (std::uint64_t{header.chunk_records} * EntryLength(header, week) + kChunkCrcLength);
}

// With 10 records in chunks of 4, chunks 0 and 1 have 4, chunk 2 has 2 and chunk 3 none. The early
// return keeps the unsigned records - first from wrapping round.
std::size_t ChunkRecordCount(const Header& header, int week, std::uint64_t chunk) {
  const std::uint64_t records = WeekRecords(header, week);
  const std::uint64_t first = chunk * header.chunk_records;
  if (first >= records) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(records - first, header.chunk_records));
}

// The hours alone, which is also where the identities begin within the chunk; ChunkLength takes in
// both, and neither counts the checksum.
std::size_t ChunkHoursLength(const Header& header, int week, std::uint64_t chunk) {
  return ChunkRecordCount(header, week, chunk) * HOUR_LENGTH;
}

std::size_t ChunkLength(const Header& header, int week, std::uint64_t chunk) {
  return ChunkRecordCount(header, week, chunk) * EntryLength(header, week);
}

// The marks of a journal share one length, so a mark is found by its index without reading those
// before it.
std::uint64_t MarkOffset(const Header& header, std::uint32_t index) {
  return HoursOffset(header, WEEK_COUNT + 1) + std::uint64_t{index} * MarkLength(header.version);
}

}  // namespace zentharo::journal_format

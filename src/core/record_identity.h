// The identity of a schedule record: a short value computed from all of its
// bytes except the hour characters, by which the journal tells whether a
// record is still the one it saw, whatever its hours now read.
//
// Two identities are kept here. SumIdentity is the one of journal format 4,
// kept bit for bit so that those journals still read. RecordIdentity is a
// CRC-32C of the record cut to 16 bits, which sees the edits that cancel
// in the sum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/schedule_record.h"

namespace zentharo {

// An identity takes 16 bits. The journal keeps the saved hours (HOUR_LENGTH
// bytes) and the identity of every record, and must stay within 6% of the
// week files' size: the hours take 2 bytes of every 70, which leaves 2 bytes
// for the identity. 16 bits is also the most that space holds, so an
// identity is as strong as it can be there.
inline constexpr std::size_t IDENTITY_LENGTH = 2;

// The identity of the RECORD_LENGTH-byte record at `record`: the CRC-32C
// (Castagnoli, reflected polynomial 0x82F63B78, with the usual inversion
// before and after, as Crc32c below) of the 68 bytes 0 to 7 and 10 to 69
// taken in that order, as if the two hour characters were cut out (the
// minutes count), cut to 16 bits: the low 16 bits of the CRC inverted,
// that is of its register before the final inversion.
// It is the same on every system and with every compiler, whether the
// processor's CRC instructions or a table compute it.
//
// Any change confined to one byte outside the hours always gives another
// identity (proved when record_identity.cpp is compiled). Measured by the
// tests:
//   - one byte changed: never kept (all 68 x 255 changes, any record);
//   - two bytes changed: 2,297 of all 148,126,950 changes keep the identity,
//     1 in 64,488 (exact, and the same for every record, the CRC being
//     linear; 2,260 would be kept by chance); every swap of two bytes (6,160
//     over six records) and every title moved by 1 to 32 columns (64): none
//     kept;
//   - 3 to 68 random bytes changed: 68 of 2^22 changes kept, 1 in 61,700;
//   - unrelated random records: 64 of 2^22 pairs alike, 1 in 65,500; dates
//     far apart, 76 of 2^22.
// A date moved by up to a month either way, 1900 to 2099, always shows.
std::uint16_t RecordIdentity(const char* record);

// Writes the identities of `count` consecutive records into `identities`,
// IDENTITY_LENGTH bytes a record, each the value of RecordIdentity with its
// low byte first, whatever the system's byte order.
void RecordIdentities(const char* records, std::size_t count, char* identities);

// RecordIdentities and the hour characters of the same records together,
// each record read once: its HOUR_LENGTH hour characters into `hours` and
// its identity into `identities`, as CopyHours and RecordIdentities would
// write them.
void RecordEntries(const char* records, std::size_t count, char* hours, char* identities);

// The identity of journal format 4: the record read as nine 64-bit words,
// summed, times a constant, top 16 bits (record_identity.cpp has the
// details). Any change confined to one byte outside the hours always gives
// another identity, but changes that cancel in the sum never show: a byte
// raised and the byte 8 or 14 further on lowered by as much, such as two
// bytes swapped or a title moved by 8 columns: 636 of the 6,160 swaps of
// the tests keep it. Of random changes of two bytes of random records, 1 in
// about 3,400 keeps it (4,889 of 2^24).
std::uint16_t SumIdentity(const char* record);

// SumIdentity's values of `count` consecutive records, as RecordIdentities.
void SumIdentities(const char* records, std::size_t count, char* identities);

// The CRC-32C of `length` bytes, continuing `crc`, the CRC-32C of the bytes
// before them (0 to begin): Crc32c(0, "123456789", 9) is 0xE3069283, and
// Crc32c(Crc32c(0, a, n), b, m) is the CRC-32C of a followed by b. With the
// processor's instructions where it has them.
std::uint32_t Crc32c(std::uint32_t crc, const void* bytes, std::size_t length);

// For tests: the same functions computed with the table only, which builds
// for processors without CRC instructions take, so that the tests compare
// the two paths on the processor they run on.
std::uint32_t Crc32cByTable(std::uint32_t crc, const void* bytes, std::size_t length);
void RecordIdentitiesByTable(const char* records, std::size_t count, char* identities);
// RecordEntries by one of its paths: the table, the CRC instructions record
// by record, or those with the hours of eight records gathered by AVX2
// instructions. False, writing nothing, where this processor or build has
// no such path; RecordEntries takes the last one there is.
enum class EntriesPath { kTable, kInstructions, kVectors };
bool RecordEntriesByPath(EntriesPath path, const char* records, std::size_t count, char* hours,
                         char* identities);

// For tests and the benchmark: whether this processor's CRC instructions
// compute Crc32c and RecordIdentity here, or the table does.
bool Crc32cUsesInstructions();

}  // namespace zentharo

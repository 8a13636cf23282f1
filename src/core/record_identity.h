// The identity of a schedule record: a short value computed from all of its
// bytes except the hour characters, by which the journal tells whether a
// record is still the one it saw, whatever its hours now read.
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

// The identity of the RECORD_LENGTH-byte record at `record`, computed from
// every byte but the two hour characters (the minutes count). It is the
// same on every system and with every compiler. Any change confined to one
// byte outside the hours always gives another identity; records that differ
// in more bytes share an identity by chance, about once in 65,536 pairs.
std::uint16_t RecordIdentity(const char* record);

// The identity that journals of version 4 keep: until the CRC-32C lands,
// the same function.
inline std::uint16_t SumIdentity(const char* record);
void SumIdentities(const char* records, std::size_t count, char* identities);

// Writes the identities of `count` consecutive records into `identities`,
// IDENTITY_LENGTH bytes a record, each the value of RecordIdentity with its
// low byte first, whatever the system's byte order.
void RecordIdentities(const char* records, std::size_t count, char* identities);

inline std::uint16_t SumIdentity(const char* record) { return RecordIdentity(record); }

}  // namespace zentharo

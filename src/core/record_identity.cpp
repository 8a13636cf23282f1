#include "core/record_identity.h"

#include <bit>
#include <cstring>
#include <iterator>

namespace zentharo {
namespace {

// How the identity is computed. The record is read as nine 64-bit words,
// low byte first, starting at these offsets: they cover bytes 0 to 7 and
// 10 to 69 and leave out the hour characters at bytes 8 and 9, with bytes
// 16, 17, 62 and 63 read twice. The words are added (mod 2^64) into S and
// the identity is the top 16 bits of S * kMultiplier (mod 2^64).
//
// Why one changed byte always shows: S is the sum over the bytes b[p] of
// b[p] * W[p], where W[p] adds 2^(8 * (p - offset)) for each word that
// holds byte p. A change of byte p by d (-255 to 255, not 0) moves S by
// exactly d * W[p] and the product by T = d * W[p] * kMultiplier, all mod
// 2^64. Adding T moves the top 16 bits by top16(T) plus a carry of 0 or 1,
// so they change unless top16(T) is 0 or 0xFFFF. SingleBytesShow checks,
// when this file is compiled, that it is neither for every p and d.
//
// Several changed bytes move the product by the sum of their T, which
// leaves the top 16 bits unchanged about once in 65,536 for records that
// have nothing to do with each other. Changes that cancel in the sum are
// never seen, such as a byte from 18 to 53 raised by d and the byte 8
// further on lowered by d.
constexpr std::size_t kWordOffsets[] = {0, 10, 16, 24, 32, 40, 48, 56, 62};
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;  // odd, bits spread evenly

static_assert(RECORD_LENGTH == 70 && TIME_FIELD_OFFSET == 8 && HOUR_LENGTH == 2,
              "the word offsets are laid out for this record");

constexpr std::uint64_t Top16(std::uint64_t value) { return value >> 48; }

constexpr bool SingleBytesShow() {
  for (std::size_t p = 0; p < RECORD_LENGTH; ++p) {
    if (p >= TIME_FIELD_OFFSET && p < TIME_FIELD_OFFSET + HOUR_LENGTH) continue;
    std::uint64_t weight = 0;
    for (const std::size_t offset : kWordOffsets) {
      if (p >= offset && p < offset + 8) weight += std::uint64_t{1} << (8 * (p - offset));
    }
    if (weight == 0) return false;  // a byte that no word reads
    for (int d = -255; d <= 255; ++d) {
      if (d == 0) continue;
      const std::uint64_t top = Top16(static_cast<std::uint64_t>(d) * weight * kMultiplier);
      if (top == 0 || top == 0xFFFF) return false;
    }
  }
  return true;
}
static_assert(SingleBytesShow(), "a change of one byte could leave the identity as it was");

// The 8 bytes at `bytes` as a number, the first byte lowest.
inline std::uint64_t LoadLow(const char* bytes) {
  std::uint64_t value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

inline std::uint16_t Identity(const char* record) {
  // Written out, so that each word is one load folded into an add.
  static_assert(std::size(kWordOffsets) == 9);
  const std::uint64_t sum =
      LoadLow(record + kWordOffsets[0]) + LoadLow(record + kWordOffsets[1]) +
      LoadLow(record + kWordOffsets[2]) + LoadLow(record + kWordOffsets[3]) +
      LoadLow(record + kWordOffsets[4]) + LoadLow(record + kWordOffsets[5]) +
      LoadLow(record + kWordOffsets[6]) + LoadLow(record + kWordOffsets[7]) +
      LoadLow(record + kWordOffsets[8]);
  return static_cast<std::uint16_t>(Top16(sum * kMultiplier));
}

}  // namespace

std::uint16_t RecordIdentity(const char* record) { return Identity(record); }

void RecordIdentities(const char* records, std::size_t count, char* identities) {
  const char* const end = records + count * RECORD_LENGTH;
#pragma GCC unroll 4
  for (const char* record = records; record != end; record += RECORD_LENGTH) {
    const std::uint16_t identity = Identity(record);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(identities, &identity, IDENTITY_LENGTH);
    } else {
      identities[0] = static_cast<char>(identity & 0xFF);
      identities[1] = static_cast<char>(identity >> 8);
    }
    identities += IDENTITY_LENGTH;
  }
}

void SumIdentities(const char* records, std::size_t count, char* identities) {
  RecordIdentities(records, count, identities);
}

}  // namespace zentharo

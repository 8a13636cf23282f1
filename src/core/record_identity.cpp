#include "core/record_identity.h"

#include <array>
#include <bit>
#include <cstring>
#include <iterator>

// The processor's CRC-32C instructions, where this build can reach them.
// x86-64: SSE4.2, asked of the processor at run time, so that the default
// build still runs on any x86-64. arm64: the CRC extension, known when the
// compiler was told so, always there on Apple's processors, or else asked
// of Linux. Clang's builtins are used directly, because the <arm_acle.h> of
// older clangs declares the intrinsics only for builds told of the
// extension; GCC's declares them for any function that asks for it.
#if defined(__GNUC__) && defined(__x86_64__)
#define ZENTHARO_CRC32C_X86 1
#include <nmmintrin.h>
// AVX2, also asked at run time, gathers the hours of eight records at once.
// Not on macOS, where the processor would be asked by hand.
#if !defined(__APPLE__)
#define ZENTHARO_AVX2 1
#include <immintrin.h>
#endif
#if defined(__APPLE__)
// Zig's clang has no __cpu_model for __builtin_cpu_supports on macOS: the
// processor is asked directly there.
#include <cpuid.h>
#endif
#elif defined(__GNUC__) && defined(__aarch64__)
#define ZENTHARO_CRC32C_ARM 1
#if defined(__ARM_FEATURE_CRC32)
#define ZENTHARO_CRC32C_ARM_TARGET
#elif defined(__clang__)
#define ZENTHARO_CRC32C_ARM_TARGET __attribute__((target("crc")))
#else
#define ZENTHARO_CRC32C_ARM_TARGET __attribute__((target("+crc")))
#endif
#if !defined(__clang__)
#include <arm_acle.h>
#endif
#if !defined(__ARM_FEATURE_CRC32) && !defined(__APPLE__)
#if defined(__linux__)
#define ZENTHARO_CRC32C_ARM_ASK_LINUX 1
#include <sys/auxv.h>
#else
#undef ZENTHARO_CRC32C_ARM  // no way to ask here: the table
#endif
#endif
#endif

namespace zentharo {
namespace {

// The sum identity of journal format 4 (SumIdentity), unchanged since.
//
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

inline std::uint16_t Sum(const char* record) {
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


inline std::uint32_t LoadLow32(const char* bytes) {
  std::uint32_t value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

inline void StoreIdentity(char* at, std::uint16_t identity) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &identity, IDENTITY_LENGTH);
  } else {
    at[0] = static_cast<char>(identity & 0xFF);
    at[1] = static_cast<char>(identity >> 8);
  }
}

// The CRC-32C identity (RecordIdentity).
//
// The record is taken as one word of 8 bytes at offset 0, seven words of 8
// from offset 10, and one of 4 at offset 66: the 68 bytes other than the
// hours, in order, each word low byte first, as the processors' CRC
// instructions take them.
constexpr std::size_t kCrcLength = RECORD_LENGTH - HOUR_LENGTH;
constexpr std::size_t kFirstWordsFrom = TIME_FIELD_OFFSET + HOUR_LENGTH;  // 10
constexpr std::size_t kLastWordAt = kFirstWordsFrom + 7 * 8;              // 66
static_assert(TIME_FIELD_OFFSET == 8 && kLastWordAt + 4 == RECORD_LENGTH && kCrcLength == 68,
              "the words are laid out for this record");

constexpr std::uint32_t kCastagnoli = 0x82F63B78;  // reflected

// kTables[0][b] is the CRC step of the byte b; kTables[k][b] that of b
// followed by k zero bytes, so that the table path takes 8 bytes a step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? crc >> 1 ^ kCastagnoli : crc >> 1;
    tables[0][b] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t b = 0; b < 256; ++b) {
      const std::uint32_t before = tables[k - 1][b];
      tables[k][b] = before >> 8 ^ tables[0][before & 0xFF];
    }
  }
  return tables;
}
constexpr auto kTables = MakeTables();

// The 16 bits of an identity: the low half of the CRC's register before
// its final inversion, so that the processor's path stores it as it is.
constexpr std::uint16_t Fold(std::uint32_t crc) { return static_cast<std::uint16_t>(crc); }

// Why one changed byte always shows: the CRC without its inversions is
// linear over the bits, and so is Fold. Changing byte p of the 68 by x
// (exclusive or, not 0) changes the CRC by that of x followed by 67 - p
// zero bytes, and the identity by Fold of that, which must not be 0. This
// walks every x and every p.
constexpr bool SingleBytesShowInTheCrc() {
  for (std::uint32_t x = 1; x < 256; ++x) {
    std::uint32_t change = kTables[0][x];
    for (std::size_t after = 0; after < kCrcLength; ++after) {
      if (Fold(change) == 0) return false;
      change = kTables[0][change & 0xFF] ^ change >> 8;
    }
  }
  return true;
}
static_assert(SingleBytesShowInTheCrc(), "a change of one byte could leave the CRC identity as it was");

inline std::uint32_t TableStep8(std::uint32_t crc, std::uint64_t word) {
  word ^= crc;
  return kTables[7][word & 0xFF] ^ kTables[6][word >> 8 & 0xFF] ^ kTables[5][word >> 16 & 0xFF] ^
         kTables[4][word >> 24 & 0xFF] ^ kTables[3][word >> 32 & 0xFF] ^
         kTables[2][word >> 40 & 0xFF] ^ kTables[1][word >> 48 & 0xFF] ^ kTables[0][word >> 56];
}

inline std::uint32_t TableStep4(std::uint32_t crc, std::uint32_t word) {
  word ^= crc;
  return kTables[3][word & 0xFF] ^ kTables[2][word >> 8 & 0xFF] ^ kTables[1][word >> 16 & 0xFF] ^
         kTables[0][word >> 24];
}

inline std::uint32_t TableStep1(std::uint32_t crc, unsigned char byte) {
  return kTables[0][(crc ^ byte) & 0xFF] ^ crc >> 8;
}

std::uint32_t TableCrc32c(std::uint32_t crc, const char* bytes, std::size_t length) {
  crc = ~crc;
  for (; length >= 8; bytes += 8, length -= 8) crc = TableStep8(crc, LoadLow(bytes));
  for (; length > 0; ++bytes, --length) crc = TableStep1(crc, static_cast<unsigned char>(*bytes));
  return ~crc;
}

inline std::uint16_t TableIdentity(const char* record) {
  std::uint32_t crc = ~std::uint32_t{0};
  crc = TableStep8(crc, LoadLow(record));
  for (std::size_t at = kFirstWordsFrom; at < kLastWordAt; at += 8) crc = TableStep8(crc, LoadLow(record + at));
  crc = TableStep4(crc, LoadLow32(record + kLastWordAt));
  return Fold(crc);  // the register, before the final inversion
}

void TableEntries(const char* records, std::size_t count, char* hours, char* identities) {
  for (const char* const end = records + count * RECORD_LENGTH; records != end; records += RECORD_LENGTH) {
    std::memcpy(hours, records + TIME_FIELD_OFFSET, HOUR_LENGTH);
    StoreIdentity(identities, TableIdentity(records));
    hours += HOUR_LENGTH;
    identities += IDENTITY_LENGTH;
  }
}

void TableIdentities(const char* records, std::size_t count, char* identities) {
  for (const char* const end = records + count * RECORD_LENGTH; records != end; records += RECORD_LENGTH) {
    StoreIdentity(identities, TableIdentity(records));
    identities += IDENTITY_LENGTH;
  }
}

// The processor's instructions: the same steps, 8 or 4 bytes an instruction.
#if defined(ZENTHARO_CRC32C_X86)
// Newer clangs keep the crc32 instruction as a feature of its own.
#if defined(__clang__)
#define ZENTHARO_CRC32C_TARGET __attribute__((target("sse4.2,crc32")))
#else
#define ZENTHARO_CRC32C_TARGET __attribute__((target("sse4.2")))
#endif
// The CRC in a 64-bit register, whose top half the instruction clears, so
// that no step spends an instruction on cutting it to 32 bits.
using CrcRegister = std::uint64_t;
ZENTHARO_CRC32C_TARGET inline CrcRegister Step8(CrcRegister crc, std::uint64_t word) {
  return _mm_crc32_u64(crc, word);
}
ZENTHARO_CRC32C_TARGET inline CrcRegister Step4(CrcRegister crc, std::uint32_t word) {
  return _mm_crc32_u32(static_cast<std::uint32_t>(crc), word);
}
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step1(std::uint32_t crc, unsigned char byte) {
  return _mm_crc32_u8(crc, byte);
}
#elif defined(ZENTHARO_CRC32C_ARM)
#define ZENTHARO_CRC32C_TARGET ZENTHARO_CRC32C_ARM_TARGET
using CrcRegister = std::uint32_t;
#if defined(__clang__)
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step8(std::uint32_t crc, std::uint64_t word) {
  return __builtin_arm_crc32cd(crc, word);
}
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step4(std::uint32_t crc, std::uint32_t word) {
  return __builtin_arm_crc32cw(crc, word);
}
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step1(std::uint32_t crc, unsigned char byte) {
  return __builtin_arm_crc32cb(crc, byte);
}
#else
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step8(std::uint32_t crc, std::uint64_t word) {
  return __crc32cd(crc, word);
}
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step4(std::uint32_t crc, std::uint32_t word) {
  return __crc32cw(crc, word);
}
ZENTHARO_CRC32C_TARGET inline std::uint32_t Step1(std::uint32_t crc, unsigned char byte) {
  return __crc32cb(crc, byte);
}
#endif
#endif

#if defined(ZENTHARO_CRC32C_TARGET)
ZENTHARO_CRC32C_TARGET std::uint32_t InstructionCrc32c(std::uint32_t crc, const char* bytes,
                                                       std::size_t length) {
  crc = ~crc;
  for (; length >= 8; bytes += 8, length -= 8) crc = static_cast<std::uint32_t>(Step8(crc, LoadLow(bytes)));
  for (; length > 0; ++bytes, --length) crc = Step1(crc, static_cast<unsigned char>(*bytes));
  return ~crc;
}

ZENTHARO_CRC32C_TARGET inline std::uint16_t InstructionIdentityInline(const char* record) {
  CrcRegister crc = ~std::uint32_t{0};
  crc = Step8(crc, LoadLow(record));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 8));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 16));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 24));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 32));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 40));
  crc = Step8(crc, LoadLow(record + kFirstWordsFrom + 48));
  crc = Step4(crc, LoadLow32(record + kLastWordAt));
  return Fold(static_cast<std::uint32_t>(crc));  // the register, before the final inversion
}

ZENTHARO_CRC32C_TARGET std::uint16_t InstructionIdentity(const char* record) {
  return InstructionIdentityInline(record);
}

// The records' CRCs do not depend on each other, so the processor overlaps
// the instructions of several records.
ZENTHARO_CRC32C_TARGET void InstructionIdentities(const char* records, std::size_t count,
                                                  char* identities) {
#pragma GCC unroll 4
  for (const char* const end = records + count * RECORD_LENGTH; records != end; records += RECORD_LENGTH) {
    StoreIdentity(identities, InstructionIdentityInline(records));
    identities += IDENTITY_LENGTH;
  }
}

// The hours and the identity of each record in one pass over it: the
// record is in the cache once, for both.
ZENTHARO_CRC32C_TARGET void InstructionEntries(const char* records, std::size_t count, char* hours,
                                               char* identities) {
#pragma GCC unroll 4
  for (const char* const end = records + count * RECORD_LENGTH; records != end; records += RECORD_LENGTH) {
    std::memcpy(hours, records + TIME_FIELD_OFFSET, HOUR_LENGTH);
    StoreIdentity(identities, InstructionIdentityInline(records));
    hours += HOUR_LENGTH;
    identities += IDENTITY_LENGTH;
  }
}
#endif

#if defined(ZENTHARO_AVX2) && defined(ZENTHARO_CRC32C_TARGET)
#if defined(__clang__)
#define ZENTHARO_AVX2_TARGET __attribute__((target("avx2,sse4.2,crc32")))
#else
#define ZENTHARO_AVX2_TARGET __attribute__((target("avx2,sse4.2")))
#endif
// InstructionEntries with the hours of sixteen records gathered in two
// instructions, four bytes from each record: from the even ones their hours
// and minutes, from the odd ones the two bytes before their hours and the
// hours, so that each 32-bit lane of the two holds two records' hours in
// turn, and one blend of 16-bit lanes puts the sixteen in order. Every read
// lies within the sixteen records.
ZENTHARO_AVX2_TARGET inline void SixteenEntries(const char* sixteen, char* hours, char* identities) {
  constexpr int kTime = static_cast<int>(TIME_FIELD_OFFSET);
  constexpr int kLength = static_cast<int>(RECORD_LENGTH);
  constexpr int kBefore = kTime - static_cast<int>(HOUR_LENGTH);
  const __m256i evens =
      _mm256_setr_epi32(kTime, 2 * kLength + kTime, 4 * kLength + kTime, 6 * kLength + kTime,
                        8 * kLength + kTime, 10 * kLength + kTime, 12 * kLength + kTime,
                        14 * kLength + kTime);
  const __m256i odds =
      _mm256_setr_epi32(kLength + kBefore, 3 * kLength + kBefore, 5 * kLength + kBefore,
                        7 * kLength + kBefore, 9 * kLength + kBefore, 11 * kLength + kBefore,
                        13 * kLength + kBefore, 15 * kLength + kBefore);
  const __m256i even = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sixteen), evens, 1);
  const __m256i odd = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sixteen), odds, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(hours), _mm256_blend_epi16(even, odd, 0xAA));
#pragma GCC unroll 16
  for (std::size_t k = 0; k < 16; ++k) {
    StoreIdentity(identities + k * IDENTITY_LENGTH, InstructionIdentityInline(sixteen + k * RECORD_LENGTH));
  }
}

// Thirty-two records a round, then sixteen, then the rest record by record.
ZENTHARO_AVX2_TARGET void VectorEntries(const char* records, std::size_t count, char* hours,
                                        char* identities) {
  static_assert(HOUR_LENGTH == 2 && IDENTITY_LENGTH == 2 && TIME_FIELD_OFFSET >= HOUR_LENGTH,
                "the hours are gathered as 16-bit lanes, two records to a 32-bit one");
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const char* const at = records + i * RECORD_LENGTH;
    SixteenEntries(at, hours + i * HOUR_LENGTH, identities + i * IDENTITY_LENGTH);
    SixteenEntries(at + 16 * RECORD_LENGTH, hours + (i + 16) * HOUR_LENGTH,
                   identities + (i + 16) * IDENTITY_LENGTH);
  }
  if (i + 16 <= count) {
    SixteenEntries(records + i * RECORD_LENGTH, hours + i * HOUR_LENGTH, identities + i * IDENTITY_LENGTH);
    i += 16;
  }
  InstructionEntries(records + i * RECORD_LENGTH, count - i, hours + i * HOUR_LENGTH,
                     identities + i * IDENTITY_LENGTH);
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

bool ProcessorHasCrcInstructions() {
#if defined(ZENTHARO_CRC32C_X86) && defined(__APPLE__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSE4_2) != 0;
#elif defined(ZENTHARO_CRC32C_X86)
  __builtin_cpu_init();  // in case this runs before the constructors that would do it
  return __builtin_cpu_supports("sse4.2") != 0;
#elif defined(ZENTHARO_CRC32C_ARM_ASK_LINUX)
#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)
#endif
  return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
#elif defined(ZENTHARO_CRC32C_ARM)
  return true;
#else
  return false;
#endif
}

// Asked once, as the program starts. Anything that computes an identity
// before then (another file's static constructor) meets false and takes the
// table, which gives the same values.
const bool kInstructions = ProcessorHasCrcInstructions();
#if defined(ZENTHARO_AVX2_TARGET)
const bool kVectors = kInstructions && ProcessorHasAvx2();
#endif

}  // namespace

std::uint16_t SumIdentity(const char* record) { return Sum(record); }

void SumIdentities(const char* records, std::size_t count, char* identities) {
  const char* const end = records + count * RECORD_LENGTH;
#pragma GCC unroll 4
  for (const char* record = records; record != end; record += RECORD_LENGTH) {
    StoreIdentity(identities, Sum(record));
    identities += IDENTITY_LENGTH;
  }
}

std::uint16_t RecordIdentity(const char* record) {
#if defined(ZENTHARO_CRC32C_TARGET)
  if (kInstructions) return InstructionIdentity(record);
#endif
  return TableIdentity(record);
}

void RecordIdentities(const char* records, std::size_t count, char* identities) {
#if defined(ZENTHARO_CRC32C_TARGET)
  if (kInstructions) return InstructionIdentities(records, count, identities);
#endif
  TableIdentities(records, count, identities);
}

void RecordEntries(const char* records, std::size_t count, char* hours, char* identities) {
#if defined(ZENTHARO_AVX2_TARGET)
  if (kVectors) return VectorEntries(records, count, hours, identities);
#endif
#if defined(ZENTHARO_CRC32C_TARGET)
  if (kInstructions) return InstructionEntries(records, count, hours, identities);
#endif
  TableEntries(records, count, hours, identities);
}

bool RecordEntriesByPath(EntriesPath path, const char* records, std::size_t count, char* hours,
                         char* identities) {
  switch (path) {
    case EntriesPath::kTable:
      TableEntries(records, count, hours, identities);
      return true;
    case EntriesPath::kInstructions:
#if defined(ZENTHARO_CRC32C_TARGET)
      if (!kInstructions) return false;
      InstructionEntries(records, count, hours, identities);
      return true;
#else
      return false;
#endif
    case EntriesPath::kVectors:
#if defined(ZENTHARO_AVX2_TARGET)
      if (!kVectors) return false;
      VectorEntries(records, count, hours, identities);
      return true;
#else
      return false;
#endif
  }
  return false;
}

std::uint32_t Crc32c(std::uint32_t crc, const void* bytes, std::size_t length) {
#if defined(ZENTHARO_CRC32C_TARGET)
  if (kInstructions) return InstructionCrc32c(crc, static_cast<const char*>(bytes), length);
#endif
  return TableCrc32c(crc, static_cast<const char*>(bytes), length);
}

std::uint32_t Crc32cByTable(std::uint32_t crc, const void* bytes, std::size_t length) {
  return TableCrc32c(crc, static_cast<const char*>(bytes), length);
}

void RecordIdentitiesByTable(const char* records, std::size_t count, char* identities) {
  TableIdentities(records, count, identities);
}

bool Crc32cUsesInstructions() { return kInstructions; }

}  // namespace zentharo

#include "core/vector_walk.h"

#include <atomic>
#include <cstring>

#include "core/schedule_record.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__APPLE__)
#define ZENTHARO_VECTOR_WALK 1
#include <immintrin.h>
#endif

namespace zentharo {
namespace {

#if defined(ZENTHARO_VECTOR_WALK)
bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
const bool kAvx2 = ProcessorHasAvx2();
#else
constexpr bool kAvx2 = false;
#endif
std::atomic<bool> taken{kAvx2};

#if defined(ZENTHARO_VECTOR_WALK)
// The hours of lane `k` of `packed` into the `k`th record from `eight`.
template <int k>
__attribute__((target("avx2"), always_inline)) inline void StoreLane(char* eight, __m128i packed) {
  const auto value = static_cast<std::uint16_t>(_mm_extract_epi16(packed, k));
  std::memcpy(eight + k * RECORD_LENGTH, &value, HOUR_LENGTH);
}

// Eight records a round. The gathers read four bytes at each record's hours
// (the hours and the minutes), all within the round's records; the entries
// are gathered only for the records that hold their saved hours, and every
// record's hours are stored back, the others' as they were.
__attribute__((target("avx2"))) std::size_t Avx2QuickPass(const std::uint64_t* entries, char* first,
                                                          const char* before, std::size_t run,
                                                          std::uint64_t* sum,
                                                          std::uint64_t* others) {
  constexpr int kLength = static_cast<int>(RECORD_LENGTH);
  const __m256i fields = _mm256_setr_epi32(0, kLength, 2 * kLength, 3 * kLength, 4 * kLength,
                                           5 * kLength, 6 * kLength, 7 * kLength);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  // The low 32 bits of each of four 64-bit entries, in the low half.
  const __m256i low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  __m256i sums_low = _mm256_setzero_si256(), sums_high = _mm256_setzero_si256();
  __m256i matched = _mm256_setzero_si256();  // records that held their saved hours, by lane
  std::size_t done = 0;
  for (; done + 8 <= run; done += 8) {
    char* const eight = first + done * RECORD_LENGTH;
    const __m256i fields_now =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(eight), fields, 1);
    const __m256i now = _mm256_and_si256(fields_now, low16);
    const __m256i saved = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + done * HOUR_LENGTH)));
    const __m256i same = _mm256_cmpeq_epi32(now, saved);
    matched = _mm256_sub_epi32(matched, same);  // a lane of all ones is -1
    const __m256i entries_low = _mm256_mask_i32gather_epi64(
        _mm256_setzero_si256(), reinterpret_cast<const long long*>(entries),
        _mm256_castsi256_si128(saved), _mm256_cvtepi32_epi64(_mm256_castsi256_si128(same)), 8);
    const __m256i entries_high = _mm256_mask_i32gather_epi64(
        _mm256_setzero_si256(), reinterpret_cast<const long long*>(entries),
        _mm256_extracti128_si256(saved, 1),
        _mm256_cvtepi32_epi64(_mm256_extracti128_si256(same, 1)), 8);
    sums_low = _mm256_add_epi64(sums_low, entries_low);
    sums_high = _mm256_add_epi64(sums_high, entries_high);
    // The entries' XOR bits, one 32-bit lane a record, turned into the new
    // hours; the others keep theirs (their entry is 0).
    const __m256i xors = _mm256_blend_epi32(
        _mm256_permutevar8x32_epi32(entries_low, low_halves),
        _mm256_permutevar8x32_epi32(entries_high, low_halves), 0xF0);
    // The XOR bits of an entry are its low 16 bits, so the new hours stay
    // within 16 bits too.
    const __m256i after = _mm256_xor_si256(now, xors);
    // Eight 16-bit hours in one register, each stored from it.
    const __m128i packed =
        _mm_packus_epi32(_mm256_castsi256_si128(after), _mm256_extracti128_si256(after, 1));
    StoreLane<0>(eight, packed), StoreLane<1>(eight, packed), StoreLane<2>(eight, packed);
    StoreLane<3>(eight, packed), StoreLane<4>(eight, packed), StoreLane<5>(eight, packed);
    StoreLane<6>(eight, packed), StoreLane<7>(eight, packed);
  }
  alignas(32) std::uint64_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums_low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), sums_high);
  for (const std::uint64_t lane : lanes) *sum += lane;
  alignas(32) std::uint32_t counts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), matched);
  std::uint64_t held = 0;
  for (const std::uint32_t count : counts) held += count;
  *others += done - held;
  return done;
}
#endif

}  // namespace

std::size_t VectorQuickPass(const std::uint64_t* entries, char* first, const char* before,
                            std::size_t run, std::uint64_t* sum, std::uint64_t* others) {
#if defined(ZENTHARO_VECTOR_WALK)
  if (taken.load(std::memory_order_relaxed)) {
    return Avx2QuickPass(entries, first, before, run, sum, others);
  }
#else
  (void)entries, (void)first, (void)before, (void)run, (void)sum, (void)others;
#endif
  return 0;
}

bool UseVectorWalk(bool use) { return taken.exchange(use && kAvx2); }
bool VectorWalkTaken() { return taken.load(); }

}  // namespace zentharo

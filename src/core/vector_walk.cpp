#include "core/vector_walk.h"

#include <algorithm>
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
#define ZENTHARO_AVX2_TARGET __attribute__((target("avx2")))
#define ZENTHARO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// What the rounds add up, lane by lane, in 32 bits: the low halves of the
// entries of the records that held their saved hours, with kOther for each
// record that did not, and the high halves of those entries. An entry's low
// half is its XOR bits, below 2^16: 128 of them add up to less than kOther,
// and 128 times kOther is 2^31; its high half is below 2^21, and 8 times 128
// of them add up to less than 2^31. A block of kBlock records and the 31
// after it put at most 128 into a lane, so that no lane overflows, nor the
// sum of the eight lanes.
struct LaneSums {
  __m256i low, high;
};
constexpr int kOtherBit = 24;
constexpr std::size_t kBlock = 992;  // 31 rounds of 32

// The new hours of lane `k` of `after`, a record's hours in the low 16 bits
// of each 32-bit lane, into the `k`th record from `eight`.
template <int k>
ZENTHARO_AVX2_INLINE void StoreLane(char* eight, __m256i after) {
  const __m128i half = k < 4 ? _mm256_castsi256_si128(after) : _mm256_extracti128_si256(after, 1);
  const auto value = static_cast<std::uint16_t>(_mm_extract_epi16(half, 2 * (k % 4)));
  std::memcpy(eight + k * RECORD_LENGTH, &value, HOUR_LENGTH);
}

// Eight records from `eight`, their saved hours at `before`: the hours and
// minutes of each gathered as one 32-bit lane (four bytes, all within the
// eight records) and compared with the saved hours; the two 32-bit halves
// of the entry of each record's saved hours gathered, and for those that
// hold them, the low one (the XOR bits) XORed into the hours; for the
// others, kOther in place of the low half, which the 16 bits stored leave
// out, and 0 for the high one. Every record's
// hours are stored back, the others' as they were. With kSome, only the
// lanes set in `lanes` are looked at: the others were taken by the round
// before, are stored back as they are now and count as others.
template <bool kSome>
ZENTHARO_AVX2_INLINE void Eight(const std::uint64_t* entries, char* eight, const char* before,
                                __m256i lanes, LaneSums* sums) {
  constexpr int kLength = static_cast<int>(RECORD_LENGTH);
  const __m256i fields = _mm256_setr_epi32(0, kLength, 2 * kLength, 3 * kLength, 4 * kLength,
                                           5 * kLength, 6 * kLength, 7 * kLength);
  const __m256i fields_now = _mm256_i32gather_epi32(reinterpret_cast<const int*>(eight), fields, 1);
  const __m256i now = _mm256_and_si256(fields_now, _mm256_set1_epi32(0xFFFF));
  const __m256i saved =
      _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before)));
  __m256i same = _mm256_cmpeq_epi32(now, saved);
  if constexpr (kSome) same = _mm256_and_si256(same, lanes);
  // An entry is 8 bytes: its halves are 32-bit lanes 2h and 2h + 1 of the
  // table, which has one for every value of 16 bits. They are gathered for
  // every record, the others' then left out: a gather with a mask of lanes
  // takes twice as long on some processors.
  const int* const halves = reinterpret_cast<const int*>(entries);
  const __m256i low = _mm256_blendv_epi8(_mm256_set1_epi32(1 << kOtherBit),
                                         _mm256_i32gather_epi32(halves, saved, 8), same);
  const __m256i high = _mm256_and_si256(_mm256_i32gather_epi32(halves + 1, saved, 8), same);
  sums->low = _mm256_add_epi32(sums->low, low);
  sums->high = _mm256_add_epi32(sums->high, high);
  // Added here, not summed first with the next round's: that takes copies.
  asm("" : "+x"(sums->low), "+x"(sums->high));
  const __m256i after = _mm256_xor_si256(fields_now, low);
  StoreLane<0>(eight, after), StoreLane<1>(eight, after), StoreLane<2>(eight, after);
  StoreLane<3>(eight, after), StoreLane<4>(eight, after), StoreLane<5>(eight, after);
  StoreLane<6>(eight, after), StoreLane<7>(eight, after);
}

// The lanes' sums of entries into *sum; gives how many others they counted.
// Each of the three adds up within 32 bits over the eight lanes.
ZENTHARO_AVX2_TARGET std::uint64_t AddLanes(const LaneSums& sums, std::uint64_t* sum) {
  const __m256i others = _mm256_srli_epi32(sums.low, kOtherBit);
  const __m256i low = _mm256_and_si256(sums.low, _mm256_set1_epi32((1 << kOtherBit) - 1));
  // Lanes 0 to 3 of each half: the others, the low halves, the high halves twice.
  const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(others, low),
                                          _mm256_hadd_epi32(sums.high, sums.high));
  const __m128i total =
      _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
  *sum += static_cast<std::uint32_t>(_mm_extract_epi32(total, 1)) +
          (std::uint64_t{static_cast<std::uint32_t>(_mm_extract_epi32(total, 2))} << 32);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(total));
}

// Sixteen records from `at`, their saved hours at `hours`.
ZENTHARO_AVX2_INLINE void Sixteen(const std::uint64_t* entries, char* at, const char* hours,
                                  LaneSums* sums) {
  const __m256i none = _mm256_setzero_si256();
  Eight<false>(entries, at, hours, none, sums);
  Eight<false>(entries, at + 8 * RECORD_LENGTH, hours + 8 * HOUR_LENGTH, none, sums);
}

// Thirty-two records a round, then sixteen, then eight, then the last eight
// of the run once more with only the lanes not yet taken; runs of fewer
// than eight records are left to the caller. The lanes' sums are added up
// every kBlock records and once at the end, the last block's with those of
// the records after it.
ZENTHARO_AVX2_TARGET std::size_t Avx2QuickPass(const std::uint64_t* entries, char* first,
                                               const char* before, std::size_t run,
                                               std::uint64_t* sum, std::uint64_t* others) {
  if (run < 8) return 0;
  const __m256i none = _mm256_setzero_si256();
  LaneSums sums{none, none};
  std::size_t done = 0;
  for (;;) {
    const std::size_t end = done + std::min(kBlock, (run - done) / 32 * 32);
    char* at = first + done * RECORD_LENGTH;
    for (const char *hours = before + done * HOUR_LENGTH, *const last = before + end * HOUR_LENGTH;
         hours != last; at += 32 * RECORD_LENGTH, hours += 32 * HOUR_LENGTH) {
      Sixteen(entries, at, hours, &sums);
      Sixteen(entries, at + 16 * RECORD_LENGTH, hours + 16 * HOUR_LENGTH, &sums);
    }
    done = end;
    if (run - done < 32) break;
    *others += AddLanes(sums, sum);
    sums = LaneSums{none, none};
  }
  if (run - done >= 16) {
    Sixteen(entries, first + done * RECORD_LENGTH, before + done * HOUR_LENGTH, &sums);
    done += 16;
  }
  if (run - done >= 8) {
    Eight<false>(entries, first + done * RECORD_LENGTH, before + done * HOUR_LENGTH, none, &sums);
    done += 8;
  }
  if (done != run) {
    // The last eight records, of which the first 8 - (run - done) are taken.
    const auto left = static_cast<int>(run - done);
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                             _mm256_set1_epi32(7 - left));
    Eight<true>(entries, first + (run - 8) * RECORD_LENGTH, before + (run - 8) * HOUR_LENGTH,
                lanes, &sums);
    *others -= static_cast<std::uint64_t>(8 - left);  // counted as others by the lanes left out
    done = run;
  }
  *others += AddLanes(sums, sum);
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

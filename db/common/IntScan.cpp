// The wide integer pass for two values, picked once by what the processor offers; kept apart so
// that the index arrays need no knowledge of processor features.
#include "db/common/IntScan.h"

#include "db/common/ProcessorFeatures.h"

namespace dbcommon {

// Looks through an array of 32-bit integers for either of two values, 32 items a step, and gives
// the start of the first step holding one. ScanStepHolding chooses the eight-wide or four-wide
// pass at run time; without x86 vectors the answer is just From.
bool CanScanFourAtOnce() {
#if defined(TAGVANE_X86_VECTORS)
  return true;  // every x86-64 processor compares four at once
#else
  return false;
#endif
}

bool CanScanEightAtOnce() { return ProcessorHasAvx2(); }

std::int32_t ScanStepHoldingFour(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A,
                                 std::int32_t B) {
#if defined(TAGVANE_X86_VECTORS)
  const __m128i a = _mm_set1_epi32(A), b = _mm_set1_epi32(B);
  std::int32_t i = From;
  // Steps count from From, not from a multiple of 32: with From = 10 and N = 100 they start at 10
  // and 42, and 74 is returned, leaving 26 items unexamined.
  for (; i + ScanStep <= N; i += ScanStep) {
    __m128i hit = _mm_setzero_si128();
    for (std::int32_t k = 0; k < ScanStep; k += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i + k));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi32(x, a), _mm_cmpeq_epi32(x, b)));
    }
    // Eight compares are gathered into one test, so a hit tells the step but not the item.
    if (_mm_movemask_epi8(hit) != 0) return i;
  }
  return i;
#else
  (void)P, (void)N, (void)A, (void)B;
  return From;
#endif
}

#if defined(TAGVANE_X86_VECTORS)
// Enables AVX2 for this function alone; calling it on a processor without AVX2 would hit an
// illegal instruction.
__attribute__((target("avx2")))
#endif
std::int32_t
ScanStepHoldingEight(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A, std::int32_t B) {
#if defined(TAGVANE_X86_VECTORS)
  const __m256i a = _mm256_set1_epi32(A), b = _mm256_set1_epi32(B);
  std::int32_t i = From;
  for (; i + ScanStep <= N; i += ScanStep) {
    __m256i hit = _mm256_setzero_si256();
    for (std::int32_t k = 0; k < ScanStep; k += 8) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P + i + k));
      hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi32(x, a), _mm256_cmpeq_epi32(x, b)));
    }
    // testz gives 1 when all bits are zero, hence the negation.
    if (!_mm256_testz_si256(hit, hit)) return i;
  }
  return i;
#else
  return ScanStepHoldingFour(P, From, N, A, B);
#endif
}

std::int32_t ScanStepHolding(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A, std::int32_t B) {
  if (CanScanEightAtOnce()) return ScanStepHoldingEight(P, From, N, A, B);
  return ScanStepHoldingFour(P, From, N, A, B);
}

}  // namespace dbcommon

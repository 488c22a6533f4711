// The Adler-32 sum in two ways, plain and several bytes at a step where the processor can, chosen
// once at start; apart from its callers so that every zlib stream of the engine shares one checked
// sum.
#include "db/common/Adler32.h"

#include "db/common/ProcessorFeatures.h"

namespace dbcommon {

namespace {

constexpr std::uint32_t Base = 65521;
// The most bytes whose sums stay within 32 bits before they are reduced.
constexpr std::size_t MaxRun = 5552;

}  // namespace

std::uint32_t Adler32Plain(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size) {
  std::uint32_t a = Adler & 0xFFFF, b = Adler >> 16;
  while (Size > 0) {
    const std::size_t n = Size < MaxRun ? Size : MaxRun;
    for (std::size_t i = 0; i < n; ++i) {
      a += Data[i];
      b += a;
    }
    a %= Base;
    b %= Base;
    Data += n;
    Size -= n;
  }
  return (b << 16) | a;
}

bool CanAdler32Wide() { return ProcessorHasAvx2(); }

#if defined(TAGVANE_X86_VECTORS)
// Over a run of k steps of 32 bytes c[0..31] each, starting from sums a and b:
//   a' = a + the sum of all bytes,
//   b' = b + 32k·a + the sum over steps j of (32·(bytes of the steps before j) + the sum
//        of (32 - i)·c[i]).
// The vector lanes keep the byte sums (sad), the sums of the steps before (prior), and
// the weighted sums; all are reduced once a run ends.
__attribute__((target("avx2"))) std::uint32_t Adler32Wide(std::uint32_t Adler, const std::uint8_t* Data,
                                                          std::size_t Size) {
  std::uint32_t a = Adler & 0xFFFF, b = Adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (Size >= 32) {
    const std::size_t steps = (Size < MaxRun ? Size : MaxRun) / 32;
    __m256i sums = zero, prior = zero, weighted = zero;
    for (std::size_t j = 0; j < steps; ++j) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + 32 * j));
      prior = _mm256_add_epi32(prior, sums);
      sums = _mm256_add_epi32(sums, _mm256_sad_epu8(c, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(c, weights), ones));
    }
    alignas(32) std::uint32_t s[8], p[8], w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), prior);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    std::uint64_t bytes = 0, before = 0, weight = 0;
    for (int i = 0; i < 8; ++i) {
      bytes += s[i];
      before += p[i];
      weight += w[i];
    }
    b = std::uint32_t((b + 32 * std::uint64_t(steps) * a + 32 * before + weight) % Base);
    a = std::uint32_t((a + bytes) % Base);
    Data += 32 * steps;
    Size -= 32 * steps;
  }
  return Adler32Plain((b << 16) | a, Data, Size);
}
#else
std::uint32_t Adler32Wide(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size) {
  return Adler32Plain(Adler, Data, Size);
}
#endif

std::uint32_t Adler32(std::uint32_t Adler, const std::uint8_t* Data, std::size_t Size) {
  static const bool wide = CanAdler32Wide();
  return wide ? Adler32Wide(Adler, Data, Size) : Adler32Plain(Adler, Data, Size);
}

}  // namespace dbcommon

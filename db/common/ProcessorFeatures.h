// The wide compares and sums the database's hot passes may use. TAGVANE_X86_VECTORS is
// defined (with the vector intrinsics included) where the compiler can emit x86 vector
// code for a function that asks for it by its target attribute; whether the processor
// running has AVX2 is asked at run time.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAGVANE_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace dbcommon {

inline bool ProcessorHasAvx2() {
#if defined(TAGVANE_X86_VECTORS)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace dbcommon

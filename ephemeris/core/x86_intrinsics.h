// The x86 vector intrinsics of the library's lane paths, and the attribute of their 256-bit
// code. Functions so built are called only where the processor has the instructions.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
// GCC's AVX-512 header starts some vectors as copies of themselves ("undefined" values), which
// its own uninitialised-value warnings report at every inlined use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define EPHEMERIS_X86_INTRINSICS 1
#define AVX2_CODE __attribute__((target("avx2"))) inline
#endif

// Which vector code the engine compiles: the x86-64 kernels (the SSE2 baseline, and AVX2 or
// AVX-512F chosen when a model is prepared) where GCC or Clang builds for x86-64, else the
// portable forms. MX4_PORTABLE forces the portable forms, as an ARM build compiles them, so
// that the tests can run them here too.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(MX4_PORTABLE)
#define MX4_X86 1
#else
#define MX4_X86 0
#endif

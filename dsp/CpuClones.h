#pragma once

// Marks a hot loop function to be built twice, for AVX2 and for the baseline, the processor's
// best picked at load time. AVX2 fuses no multiply and add, so both give the same bits.
// Sanitizer builds keep one plain version: their runtimes need not meet a load-time resolver.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)                              \
    && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    #define ORVEL_CPU_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
    #define ORVEL_CPU_CLONES
#endif

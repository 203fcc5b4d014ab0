#pragma once
// Runtime choice of instruction set for the pixel loops. The build targets
// baseline x86-64 (SSE2) so the program runs on any PC; a loop marked
// PICTAVINE_SIMD_CLONES is also compiled for AVX2 and SSE4.1, and the loader
// picks the best one the processor has. Elsewhere the mark does nothing.

#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && !defined(__clang__)
#define PICTAVINE_SIMD_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#else
#define PICTAVINE_SIMD_CLONES
#endif

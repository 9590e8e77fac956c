#pragma once

// Marks the engine's heaviest block functions for further builds for AVX2 and for AVX-512 (the
// x86-64-v4 level), one of which is picked when the program loads on a processor that has it. None
// of the builds may fuse a multiply and an add (the DSP library is compiled with contraction off,
// and AVX2 alone has no fused instructions), so each runs the very same IEEE operations in the same
// order and gives the same bits: what changes is only the encoding (three-operand instructions,
// wider loads, element-wise loops of four or eight lanes, and with AVX-512 twice the vector
// registers, which keeps the paired filter states out of memory), which means fewer instructions
// for the same work. Only ELF targets on x86-64 have the loader support for picking a clone, and
// only GCC takes the attribute on a definition alone (Clang wants it on the first declaration);
// elsewhere the functions are built once, as before.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__) &&                   \
    defined(__has_attribute) && !defined(VELMOR_NO_HOT_CLONES)
#if __has_attribute(target_clones)
#define VELMOR_HOT_PATH __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif

#ifndef VELMOR_HOT_PATH
#define VELMOR_HOT_PATH
#endif

// For the small per-sample functions those block functions call: inlined into them, they are
// built for the same processor as the caller.
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_INLINE_IN_HOT_PATH __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define VELMOR_INLINE_IN_HOT_PATH __forceinline
#else
#define VELMOR_INLINE_IN_HOT_PATH inline
#endif

// The same for a lambda a block function hands to such a helper (written after its parameters).
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_INLINE_LAMBDA_IN_HOT_PATH __attribute__((always_inline))
#else
#define VELMOR_INLINE_LAMBDA_IN_HOT_PATH
#endif

// For rare work a block function calls (after a sleep, while winding down): kept out of line, so
// that its code does not count against what the block function can inline.
#if defined(__GNUC__) || defined(__clang__)
#define VELMOR_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define VELMOR_OUT_OF_LINE __declspec(noinline)
#else
#define VELMOR_OUT_OF_LINE
#endif

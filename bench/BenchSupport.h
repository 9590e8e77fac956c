#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// The plug-in's audio callback runs every block with flush-to-zero and denormals-are-zero set, so
// the benchmarks do the same around each block and restore the caller's mode afterwards.
class ScopedFlushToZero
{
public:
#if defined(__SSE__) || defined(_M_X64)
    ScopedFlushToZero() : saved(_mm_getcsr())
    {
        _mm_setcsr(saved | flushToZero | denormalsAreZero);
    }
    ~ScopedFlushToZero()
    {
        _mm_setcsr(saved);
    }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;
    unsigned saved;
#else
    // Other architectures keep their default mode; the figures then include any denormal cost.
    ScopedFlushToZero() = default;
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;
#endif
};

// Per-sample figures that are comparable across block sizes and rates: the CPU time of one stereo
// sample, and how many seconds of audio one second of CPU renders. Both use CPU time, so a busy
// machine stretches them less than wall-clock figures would.
inline void reportPerSample(benchmark::State& state, std::int64_t samplesPerIteration, double sampleRate)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(samplesPerIteration) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(double(samplesPerIteration) / sampleRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

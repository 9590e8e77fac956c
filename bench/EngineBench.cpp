#include "BenchSupport.h"
#include "EngineSetup.h"
#include "MusicLikeSignal.h"

#include "engine/AudioDevEffect.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// A round 50 % feedback over the plug-in's first settings.
void configure(AudioDevEffect& engine, double sampleRate, int flavour)
{
    configureEngine(engine, sampleRate, flavour, 50);
}

// Host-sized blocks cut from a looped input, processed in place as the plug-in's block loop does.
class BlockFeeder
{
public:
    BlockFeeder(AudioDevEffect& engineToFeed, const MusicLikeSignal& signal)
        : engine(engineToFeed), input(signal), left(blockSize), right(blockSize)
    {
    }

    void processInputBlock()
    {
        input.copyLooped(position, left.data(), right.data(), blockSize);
        processBlock();
    }

    void processSilentBlock()
    {
        std::fill(left.begin(), left.end(), 0.0);
        std::fill(right.begin(), right.end(), 0.0);
        processBlock();
    }

    bool engineIsAsleep() const { return engine.isAsleep(); }

    void processBurstBlock(std::uint32_t& noiseState)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            left[i] = right[i] = 0.9 * (noiseState / 2147483648.0 - 1.0);
        }
        processBlock();
    }

private:
    void processBlock()
    {
        const ScopedFlushToZero flush;
        engine.setTempo(120);
        engine.processSamples(left.data(), right.data(), blockSize, 2);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }

    AudioDevEffect& engine;
    const MusicLikeSignal& input;
    std::vector<double> left;
    std::vector<double> right;
    std::size_t position = 0;
};

int blocksFor(double seconds, double sampleRate)
{
    return static_cast<int>(seconds * sampleRate / blockSize) + 1;
}

// Steady-state cost: two seconds of music first, so the repeats, the reverb tail and every
// smoother are where they sit during playback rather than at their start-up values.
void engineWithMusic(benchmark::State& state, int flavour, double sampleRate)
{
    AudioDevEffect engine;
    configure(engine, sampleRate, flavour);
    BlockFeeder feeder(engine, MusicLikeSignal::at(sampleRate));
    for (int i = blocksFor(2.0, sampleRate); i > 0; --i)
        feeder.processInputBlock();

    for (auto _ : state)
        feeder.processInputBlock();

    reportPerSample(state, blockSize, sampleRate);
}

BENCHMARK_CAPTURE(engineWithMusic, Clean_48k, AudioDevEffect::clean, 48000.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, Wide_48k, AudioDevEffect::wide, 48000.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, LongTail_48k, AudioDevEffect::longTail, 48000.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, PsyDelay_48k, AudioDevEffect::psyDelay, 48000.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, Dub_48k, AudioDevEffect::dub, 48000.0)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(engineWithMusic, Clean_192k, AudioDevEffect::clean, 192000.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, Wide_192k, AudioDevEffect::wide, 192000.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, LongTail_192k, AudioDevEffect::longTail, 192000.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, PsyDelay_192k, AudioDevEffect::psyDelay, 192000.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineWithMusic, Dub_192k, AudioDevEffect::dub, 192000.0)->Unit(benchmark::kMicrosecond);

// Silent input in two states: with the repeats of a loud burst still decaying through the loop,
// the reverb and the phaser, and with nothing ever played. A gap between the two means some stage
// pays for tiny numbers (or for the special cases of a dead-quiet key) that flushing does not
// cover. The burst is followed by one untimed second so the timed part is all tail.
void engineSilence(benchmark::State& state, int flavour, bool ringFirst)
{
    const double sampleRate = 48000;
    AudioDevEffect engine;
    configure(engine, sampleRate, flavour);
    BlockFeeder feeder(engine, MusicLikeSignal::at(sampleRate));
    std::uint32_t noiseState = 1;
    for (int i = blocksFor(0.1, sampleRate); i > 0; --i)
    {
        if (ringFirst)
            feeder.processBurstBlock(noiseState);
        else
            feeder.processSilentBlock();
    }
    for (int i = blocksFor(1.0, sampleRate); i > 0; --i)
        feeder.processSilentBlock();

    for (auto _ : state)
        feeder.processSilentBlock();

    reportPerSample(state, blockSize, sampleRate);
}

// The same idle instance with its sleep switched off: what every silent block cost before there
// was a sleep. Its tail has had a minute to die away.
void engineIdleAwake(benchmark::State& state, int flavour, double sampleRate)
{
    AudioDevEffect engine;
    configure(engine, sampleRate, flavour);
    engine.setSleepEnabled(false);
    BlockFeeder feeder(engine, MusicLikeSignal::at(sampleRate));
    for (int i = blocksFor(2.0, sampleRate); i > 0; --i)
        feeder.processInputBlock();
    for (int i = blocksFor(60.0, sampleRate); i > 0; --i)
        feeder.processSilentBlock();

    for (auto _ : state)
        feeder.processSilentBlock();

    reportPerSample(state, blockSize, sampleRate);
}

// An idle instance: two seconds of music, then silence until the engine falls asleep. The timed
// blocks are the sleep's steady state; the counters add how long the silence lasted before the
// sleep and what the sleep's first ten seconds cost, while the followers of the stages still
// release and are stepped.
void engineAsleep(benchmark::State& state, int flavour, double sampleRate)
{
    AudioDevEffect engine;
    configure(engine, sampleRate, flavour);
    BlockFeeder feeder(engine, MusicLikeSignal::at(sampleRate));
    for (int i = blocksFor(2.0, sampleRate); i > 0; --i)
        feeder.processInputBlock();
    int silentBlocks = 0;
    for (; !feeder.engineIsAsleep() && silentBlocks < blocksFor(300.0, sampleRate); ++silentBlocks)
        feeder.processSilentBlock();
    if (!feeder.engineIsAsleep())
    {
        state.SkipWithError("not asleep after five minutes of silence");
        return;
    }
    const int firstBlocks = blocksFor(10.0, sampleRate);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < firstBlocks; ++i)
        feeder.processSilentBlock();
    const std::chrono::duration<double, std::nano> firstSleep = std::chrono::steady_clock::now() - start;
    for (int i = blocksFor(120.0, sampleRate); i > 0; --i)
        feeder.processSilentBlock();

    for (auto _ : state)
        feeder.processSilentBlock();

    if (!feeder.engineIsAsleep())
        state.SkipWithError("woke up in silence");
    reportPerSample(state, blockSize, sampleRate);
    state.counters["silence_before_sleep_s"] = silentBlocks * double(blockSize) / sampleRate;
    state.counters["first_10s_ns_per_sample"] = firstSleep.count() / (double(firstBlocks) * blockSize);
}

// Both idle benchmarks for every flavour at 48 kHz, named as BENCHMARK_CAPTURE would name them.
const bool idleBenchmarksRegistered = []
{
    const char* names[AudioDevEffect::numFlavours] = {"Clean", "Wide", "LongTail", "PsyDelay", "Dub"};
    for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
    {
        const std::string suffix = std::string("/") + names[flavour] + "_48k";
        benchmark::RegisterBenchmark(("engineIdleAwake" + suffix).c_str(), engineIdleAwake, flavour, 48000.0)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("engineAsleep" + suffix).c_str(), engineAsleep, flavour, 48000.0)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

// Wide, Long tail and Psy delay cost about the same per sample with music (their order changes from
// run to run); Long tail is the one whose modulated loop and reverb keep a tail circulating longest.
constexpr int heaviestFlavour = AudioDevEffect::longTail;

BENCHMARK_CAPTURE(engineSilence, AfterRingingRepeats, heaviestFlavour, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(engineSilence, FromTheStart, heaviestFlavour, false)->Unit(benchmark::kMicrosecond);

} // namespace

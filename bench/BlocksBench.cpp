#include "BenchSupport.h"
#include "MusicLikeSignal.h"

#include "audiodev/BiquadDesign.h"
#include "audiodev/DuckerStereo.h"
#include "audiodev/OnePole.h"
#include "audiodev/ReverbAdvancedStereo.h"
#include "audiodev/StereoBiquad.h"
#include "engine/Phaser.h"
#include "engine/Tape.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000;
constexpr int blockSize = 512;

// Runs `process(left, right)` over host-sized blocks of the shared music, in place, so each
// block sees realistic levels and its cheap paths for silence never kick in.
template <typename Process> void runBlocks(benchmark::State& state, Process process)
{
    const MusicLikeSignal& input = MusicLikeSignal::at(sampleRate);
    std::vector<double> left(blockSize), right(blockSize);
    std::size_t position = 0;
    for (auto _ : state)
    {
        input.copyLooped(position, left.data(), right.data(), blockSize);
        const ScopedFlushToZero flush;
        for (int i = 0; i < blockSize; ++i)
            process(left[i], right[i]);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, blockSize, sampleRate);
}

// Corner frequencies swept over the audio band, as the modulated loop filters do every sample;
// a fixed frequency would let the compiler or the branch predictor learn a single path.
std::vector<double> sweptFrequencies()
{
    std::vector<double> f(blockSize);
    for (int i = 0; i < blockSize; ++i)
        f[i] = 20 * std::pow(1000.0, double(i) / blockSize);
    return f;
}

// The design alone, per filter shape (the argument is the BiquadType value).
void designBiquad(benchmark::State& state)
{
    const auto type = static_cast<AudioDev::Filters::BiquadType>(state.range(0));
    const std::vector<double> frequencies = sweptFrequencies();
    std::size_t i = 0;
    for (auto _ : state)
    {
        auto c = AudioDev::Filters::designBiquad(type, frequencies[i], 0.75, -3, sampleRate);
        benchmark::DoNotOptimize(c);
        i = (i + 1) % frequencies.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(designBiquad)->DenseRange(0, 4)->ArgName("type");

// What the engine pays twice per sample for its modulated loop filters: design plus copy.
void stereoBiquadUpdate(benchmark::State& state)
{
    AudioDev::Filters::StereoBiquad filter;
    filter.type = AudioDev::Filters::BiquadType::LowPass;
    filter.q = 0.75;
    filter.setSampleRate(sampleRate);
    const std::vector<double> frequencies = sweptFrequencies();
    std::size_t i = 0;
    for (auto _ : state)
    {
        filter.frequency = frequencies[i];
        filter.update();
        benchmark::DoNotOptimize(filter.left.coefficients);
        i = (i + 1) % frequencies.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(stereoBiquadUpdate);

void stereoBiquadSample(benchmark::State& state)
{
    AudioDev::Filters::StereoBiquad filter;
    filter.type = AudioDev::Filters::BiquadType::Peak;
    filter.frequency = 3000;
    filter.q = 1;
    filter.gainDb = 2;
    filter.setSampleRate(sampleRate);
    runBlocks(state, [&](double& l, double& r) { filter.process(l, r); });
}
BENCHMARK(stereoBiquadSample)->Unit(benchmark::kMicrosecond);

// Set up as the Long tail flavour uses it: full mono width and its mix.
void reverbAdvancedStereo(benchmark::State& state)
{
    AudioDev::ReverbAlgo::ReverbAdvancedStereo reverb;
    reverb.setSampleRate(sampleRate);
    reverb.setWidth(0);
    reverb.setMix(0.36 * 0.36 / 2.85);
    runBlocks(state, [&](double& l, double& r) { reverb.process(l, r); });
}
BENCHMARK(reverbAdvancedStereo)->Unit(benchmark::kMicrosecond);

void tape(benchmark::State& state)
{
    Tape<40, -32, 5> stage;
    stage.setDrive(38);
    stage.setSampleRate(sampleRate);
    runBlocks(state, [&](double& l, double& r) { stage.process(l, r); });
}
BENCHMARK(tape)->Unit(benchmark::kMicrosecond);

void phaser(benchmark::State& state)
{
    Phaser stage;
    stage.stages = 6;
    stage.minFrequency = 250;
    stage.maxFrequency = 2500;
    stage.setLfoFrequency(0.2);
    stage.setSampleRate(sampleRate);
    stage.mix = 0.3525;
    stage.feedback = 0.3675;
    runBlocks(state, [&](double& l, double& r) { stage.process(l, r); });
}
BENCHMARK(phaser)->Unit(benchmark::kMicrosecond);

// Set up as the engine does at 50 % ducking, keyed by the same music so it keeps ducking.
void duckerStereo(benchmark::State& state)
{
    AudioDev::Compression::DuckerStereo ducker;
    ducker.setTimeConstantFactor(AudioDev::Smoothing::oneTimeConstant);
    ducker.setRatio(10);
    ducker.setKnee(0);
    ducker.setAttack(0);
    ducker.setHold(10);
    ducker.setThreshold(-24);
    ducker.setRelease(81.25);
    ducker.setSampleRate(sampleRate);
    runBlocks(state, [&](double& l, double& r) { ducker.process(l, r, (l + r) * 0.5); });
}
BENCHMARK(duckerStereo)->Unit(benchmark::kMicrosecond);

} // namespace

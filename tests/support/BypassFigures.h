// The bypass switch as a host flips it, measured the same way in every format and every flavour:
// a 0.3 s burst at 0.5 and then a quiet bed at 0.05, bypassed from block 94 (1.003 s at 48 kHz in
// blocks of 512) to block 188 (2.005 s). The same signal played without a bypass is the reference
// for what the music's own steps and repeats are. Each flavour matters: the colouring ones hold
// audio in front of the loop too (the pre-delay, the chorus), which an emptied loop would take in
// again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::bypasstest
{
constexpr double sampleRate = 48000;
constexpr int blockSize = 512;
constexpr int onBlock = 94, offBlock = 188;
constexpr int onFrame = onBlock * blockSize, offFrame = offBlock * blockSize;
constexpr int frames = 282 * blockSize; // some 3 s, in whole blocks
// Past the fade, which lasts a few milliseconds.
constexpr int settled = 480;
constexpr int numFlavours = 5;
inline const char* const flavourNames[numFlavours] = {"Clean", "Wide", "Long tail", "Psy delay", "Dub"};

// One channel of the input, the right one in another pitch. Both sines cross zero where the burst
// ends, so that the input itself has no step there.
inline std::vector<float> input(int channel)
{
    std::vector<float> x(frames);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const double hz = channel == 0 ? 330.0 : 250.0;
        x[size_t(i)] = float(t < 0.3 ? 0.5 * std::sin(6.283185307179586 * hz * t)
                                     : 0.05 * std::sin(6.283185307179586 * hz * 0.5 * t));
    }
    return x;
}

inline bool bypassedInBlock(int block)
{
    return block >= onBlock && block < offBlock;
}

struct Channel
{
    std::vector<float> in, out, reference;
};

inline double largestStep(const std::vector<float>& x, int from, int to)
{
    double step = 0;
    for (int i = std::max(from, 1); i < to; ++i)
        step = std::max(step, double(std::abs(x[size_t(i)] - x[size_t(i - 1)])));
    return step;
}

inline double largestDifference(const std::vector<float>& a, const std::vector<float>& b, int from, int to)
{
    double d = 0;
    for (int i = from; i < to; ++i)
        d = std::max(d, double(std::abs(a[size_t(i)] - b[size_t(i)])));
    return d;
}

// What a musician hears at the switches: no click either way, the input exactly while bypassed,
// and after it none of the repeats from before, which the reference still plays. Prints the
// figures, so that a run shows them.
inline void expectAClickFreeBypass(const std::vector<Channel>& channels, const char* format)
{
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
    {
        const auto& c = channels[ch];
        SCOPED_TRACE(std::string(format) + ", channel " + std::to_string(ch));
        ASSERT_EQ(c.out.size(), size_t(frames));
        ASSERT_EQ(c.reference.size(), size_t(frames));
        const int window = 2400; // 50 ms around each switch
        const double stepOn = largestStep(c.out, onFrame, onFrame + window);
        const double stepOff = largestStep(c.out, offFrame, offFrame + window);
        const double ownOn = std::max(largestStep(c.reference, onFrame - window, onFrame + window),
                                      largestStep(c.in, onFrame - window, onFrame + window));
        const double ownOff = std::max(largestStep(c.reference, offFrame - window, offFrame + window),
                                       largestStep(c.in, offFrame - window, offFrame + window));
        const double dry = largestDifference(c.out, c.in, onFrame + settled, offFrame);
        // Before the bed's first repeat since the switch comes round (a dotted eighth at 120 bpm,
        // 375 ms), the output is the dry bed and what the repeats of before would have added.
        const int repeatsFrom = offFrame + settled, repeatsTo = offFrame + int(0.3 * sampleRate);
        const double oldRepeats = largestDifference(c.out, c.in, repeatsFrom, repeatsTo);
        const double referenceRepeats = largestDifference(c.reference, c.in, repeatsFrom, repeatsTo);
        std::printf("%s channel %zu: step at bypass on %.4g (the signal's own %.4g), off %.4g (own %.4g); "
                    "largest difference from the input while bypassed %g; repeats after switching back %.3g "
                    "(without a bypass %.3g)\n",
                    format, ch, stepOn, ownOn, stepOff, ownOff, dry, oldRepeats, referenceRepeats);
        EXPECT_LE(stepOn, 1.25 * ownOn);
        EXPECT_LE(stepOff, 1.25 * ownOff);
        EXPECT_EQ(dry, 0.0);
        EXPECT_GT(referenceRepeats, 0.01) << "the case must have repeats for the bypass to silence";
        EXPECT_LT(oldRepeats, 1e-3);
    }
}
} // namespace velmor::bypasstest

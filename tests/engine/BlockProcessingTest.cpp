#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The engine runs each stage over a stretch of samples at a time. Splitting the work that way must
// not change a single bit of the output, whatever the host's block size and wherever the engine's
// own stretches begin, so every case compares against the same input fed one sample at a time.

namespace
{
constexpr double fs = 48000;
constexpr int frames = 24000;

std::unique_ptr<AudioDevEffect> makeEngine(int flavour)
{
    auto engine = std::make_unique<AudioDevEffect>();
    engine->setSampleRate(fs);
    engine->seedNoise(3);
    engine->setSyncNote(2);
    engine->setDelayFeel(0);
    engine->setFeedback(70);
    engine->setDucking(40);
    engine->setDryGain(0.8);
    engine->setWetGain(1.5);
    engine->setFlavour(flavour);
    engine->setTempo(120);
    return engine;
}

// Plucks with different material per channel, loud enough to reach the limiter now and then.
double input(int n, int channel)
{
    const double t = (n % 6000) / fs;
    return 1.3 * std::exp(-t * 9) * std::sin(n * (0.031 + 0.007 * channel)) + 0.05 * std::sin(n * 1.7);
}

struct Output
{
    std::vector<double> left, right;
};

Output sampleBySample(int flavour, int numChannels)
{
    auto engine = makeEngine(flavour);
    Output out;
    for (int n = 0; n < frames; ++n)
    {
        double l = input(n, 0);
        double r = numChannels == 2 ? input(n, 1) : 0.0;
        engine->processSample(l, r, numChannels);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

Output inBlocks(int flavour, int numChannels, int blockSize)
{
    auto engine = makeEngine(flavour);
    Output out{std::vector<double>(frames), std::vector<double>(frames)};
    for (int n = 0; n < frames; ++n)
    {
        out.left[n] = input(n, 0);
        out.right[n] = numChannels == 2 ? input(n, 1) : 0.0;
    }
    for (int start = 0; start < frames; start += blockSize)
    {
        const int count = std::min(blockSize, frames - start);
        engine->processSamples(out.left.data() + start, out.right.data() + start, count, numChannels);
    }
    return out;
}

struct BlockCase
{
    int flavour;
    int numChannels;
};

class BlockProcessing : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockProcessing, AnyBlockSizeGivesTheSampleBySampleResultBitForBit)
{
    const BlockCase& c = GetParam();
    const Output reference = sampleBySample(c.flavour, c.numChannels);
    for (int blockSize : {1, 63, 64, 65, 512, frames})
    {
        const Output blocks = inBlocks(c.flavour, c.numChannels, blockSize);
        // EXPECT_EQ on the vectors would also pass for -0 against +0; compare the bits.
        for (int n = 0; n < frames; ++n)
        {
            ASSERT_EQ(std::memcmp(&blocks.left[n], &reference.left[n], sizeof(double)), 0)
                << "block size " << blockSize << ", left at " << n;
            ASSERT_EQ(std::memcmp(&blocks.right[n], &reference.right[n], sizeof(double)), 0)
                << "block size " << blockSize << ", right at " << n;
        }
    }
}

const BlockCase blockCases[] = {{AudioDevEffect::clean, 2}, {AudioDevEffect::wide, 2},
                                 {AudioDevEffect::longTail, 2}, {AudioDevEffect::psyDelay, 2},
                                 {AudioDevEffect::dub, 2}, {AudioDevEffect::wide, 1}};

std::string blockCaseName(const ::testing::TestParamInfo<BlockCase>& info)
{
    const char* names[] = {"Clean", "Wide", "LongTail", "PsyDelay", "Dub"};
    return std::string(names[info.param.flavour]) + (info.param.numChannels == 1 ? "Mono" : "Stereo");
}

INSTANTIATE_TEST_SUITE_P(Engine, BlockProcessing, ::testing::ValuesIn(blockCases), blockCaseName);

// The host-facing loop: single precision in and out, converted around the double-precision engine,
// with the right channel touched only in a stereo block.
TEST(FloatBlockLoop, ConvertsAroundTheEngineAndWritesOnlyTheChannelsItOwns)
{
    constexpr int n = 700; // more than one of the loop's stretches
    for (int numChannels : {1, 2, 3})
    {
        auto reference = makeEngine(AudioDevEffect::wide);
        auto engine = makeEngine(AudioDevEffect::wide);
        std::vector<float> left(n), right(n);
        for (int i = 0; i < n; ++i)
        {
            left[i] = float(input(i, 0));
            right[i] = float(input(i, 1));
        }
        const std::vector<float> untouchedRight = right;
        engine->processFloatBlock(left.data(), numChannels == 2 ? right.data() : nullptr, n, numChannels);
        for (int i = 0; i < n; ++i)
        {
            double l = float(input(i, 0));
            double r = numChannels == 2 ? double(float(input(i, 1))) : 0.0;
            reference->processSample(l, r, numChannels);
            ASSERT_EQ(left[i], float(l)) << numChannels << " channels, sample " << i;
            ASSERT_EQ(right[i], numChannels == 2 ? float(r) : untouchedRight[i]) << numChannels << " channels";
        }
    }

    // A block without channels is left alone.
    std::vector<float> left(8, 0.25f);
    makeEngine(AudioDevEffect::wide)->processFloatBlock(left.data(), nullptr, 8, 0);
    EXPECT_EQ(left, std::vector<float>(8, 0.25f));
}

// Asleep, a block of exact zeros is taken without converting it; it must leave the engine as the
// double-precision loop does, and a block with anything else in it (a negative zero aside) must
// take that loop. Both engines here hear the same long silence and the same wake.
TEST(FloatBlockLoop, SilenceAsleepLeavesWhatTheDoubleLoopLeaves)
{
    constexpr int block = 32;
    for (int flavour : {AudioDevEffect::wide, AudioDevEffect::psyDelay})
        for (int numChannels : {2, 1})
        {
            auto floats = makeEngine(flavour);
            auto doubles = makeEngine(flavour);
            bool slept = false;
            const int blocks = static_cast<int>(45 * fs) / block;
            for (int b = 0; b < blocks; ++b)
            {
                const int start = b * block;
                std::vector<float> left(block), right(block);
                for (int i = 0; i < block; ++i)
                {
                    const int n = start + i;
                    // Music, then silence with a negative zero now and then and a lone subnormal,
                    // then music that starts inside a block.
                    const bool heard = n < fs / 2 || n >= 44 * fs + 5;
                    left[i] = heard ? float(input(n, 0)) : (n % 1000 == 3 ? -0.0f : 0.0f);
                    right[i] = heard ? float(input(n, 1)) : 0.0f;
                    if (n == static_cast<int>(30 * fs))
                        right[i] = 1e-40f;
                }
                std::vector<double> l(left.begin(), left.end()), r(right.begin(), right.end());
                if (numChannels == 1)
                    std::fill(r.begin(), r.end(), 0.0);
                floats->processFloatBlock(left.data(), numChannels == 2 ? right.data() : nullptr, block, numChannels);
                doubles->processSamples(l.data(), r.data(), block, numChannels);
                slept = slept || floats->isAsleep();
                ASSERT_EQ(floats->isAsleep(), doubles->isAsleep()) << flavour << " block " << b;
                for (int i = 0; i < block; ++i)
                {
                    // Bit for bit: a zero of the wrong sign would differ here.
                    const float expectedLeft = float(l[i]), expectedRight = float(r[i]);
                    ASSERT_EQ(std::memcmp(&left[i], &expectedLeft, sizeof(float)), 0) << flavour << " sample " << start + i;
                    if (numChannels == 2)
                    {
                        ASSERT_EQ(std::memcmp(&right[i], &expectedRight, sizeof(float)), 0)
                            << flavour << " sample " << start + i;
                    }
                }
            }
            EXPECT_TRUE(slept) << flavour;
        }
}

} // namespace

#include "engine/ModulationLfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The LFO's block form and its skip move the three oscillators as process and nextAngle do, bit
// for bit: over many minutes, through every quarter turn and every wrap of the three sines, in
// blocks of every length up to the batches the sleep takes, at several rates.

namespace
{
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameOscillators(const ModulationLfo& a, const ModulationLfo& b)
{
    for (int k = 0; k < 3; ++k)
        if (!sameBits(a.oscillators[k].phase, b.oscillators[k].phase) ||
            !sameBits(a.oscillators[k].lastAngle, b.oscillators[k].lastAngle))
            return false;
    return true;
}
} // namespace

TEST(ModulationLfo, BlocksAndSkipsStepAsProcessDoes)
{
    for (double rate : {44100.0, 48000.0, 192000.0})
    {
        ModulationLfo single, blocks;
        single.setSampleRate(rate);
        blocks.setSampleRate(rate);
        const long long periods = static_cast<long long>(rate * 200);
        std::vector<double> out(256);
        for (long long done = 0, k = 0; done < periods; ++k)
        {
            const int lengths[] = {1, 7, 32, 63, 64, 256, 200};
            const int n = lengths[k % 7];
            if (k % 11 == 10)
            {
                // A stretch whose values nobody needs.
                blocks.oscillators[0].skip(n);
                blocks.oscillators[1].skip(n);
                blocks.oscillators[2].skip(n);
                for (int i = 0; i < n; ++i)
                    for (auto& o : single.oscillators)
                        o.nextAngle();
            }
            else
            {
                blocks.processBlock(out.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const double expected = single.process();
                    ASSERT_TRUE(sameBits(out[static_cast<std::size_t>(i)], expected)) << rate << " " << done + i;
                }
            }
            done += n;
            ASSERT_TRUE(sameOscillators(single, blocks)) << rate << " " << done;
        }
    }
}

// The sleep cuts its batches where steadyLength says the oscillators leave a stretch or a quarter
// turn: beginSteady must take that many periods, and not one more, wherever the phases stand.
TEST(ModulationLfo, SteadyLengthIsTheLongestSteadyBlock)
{
    ModulationLfo lfo;
    lfo.setSampleRate(48000);
    int shorter = 0;
    for (int k = 0; k < 20000; ++k)
    {
        const int most = 1 + (k * 37) % ModulationLfo::maxSteadyBlock;
        const int steady = lfo.steadyLength(most);
        ASSERT_LE(steady, most);
        ModulationLfo::SteadyBlock block;
        if (steady > 0)
        {
            ModulationLfo copy = lfo;
            ASSERT_TRUE(copy.beginSteady(steady, block)) << k;
        }
        if (steady < most)
        {
            ModulationLfo copy = lfo;
            ASSERT_FALSE(copy.beginSteady(steady + 1, block)) << k;
            ++shorter;
        }
        for (auto& o : lfo.oscillators)
            o.skip(97 + k % 131);
    }
    // The walk crosses quarter turns and stretch ends often enough to test the cut.
    EXPECT_GT(shorter, 500);
}

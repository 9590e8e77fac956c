// What a host may throw at the engine: samples that are not numbers, infinities, and finite but
// absurd levels. None of it may crash, poison the repeats, or let them grow past full scale.
#include "engine/AudioDevEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<AudioDevEffect> makeEngine(int flavour, double feedback)
{
    auto engine = std::make_unique<AudioDevEffect>();
    engine->seedNoise(7);
    engine->setSampleRate(48000);
    engine->setSyncNote(2); // 1/16: many repeats within the test
    engine->setDelayFeel(0);
    engine->setFeedback(feedback);
    engine->setFlavour(flavour);
    engine->setDryGain(1);
    engine->setWetGain(1);
    engine->setTempo(120);
    return engine;
}
} // namespace

TEST(BadInput, NonFiniteSamplesCountAsSilence)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
    {
        auto poisoned = makeEngine(flavour, 80);
        auto clean = makeEngine(flavour, 80);
        for (int i = 0; i < 48000; ++i)
        {
            const double music = 0.4 * std::sin(i * 0.02) * (i < 12000 ? 1.0 : 0.0);
            const bool bad = i == 100 || (i >= 3000 && i < 3010) || i == 20000;
            double l = bad ? (i % 2 == 0 ? nan : inf) : music;
            double r = bad ? -inf : music;
            double cl = bad ? 0.0 : music, cr = bad ? 0.0 : music;
            poisoned->processSample(l, r, 2);
            clean->processSample(cl, cr, 2);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "flavour " << flavour << " sample " << i;
            ASSERT_EQ(l, cl) << "flavour " << flavour << " sample " << i;
            ASSERT_EQ(r, cr) << "flavour " << flavour << " sample " << i;
        }
    }
}

TEST(BadInput, ExtremeLevelsStayFiniteAndTheRepeatsStayAtFullScale)
{
    struct Signal
    {
        const char* name;
        double (*at)(int);
    };
    const Signal signals[] = {
        {"1e6 sine", [](int i) { return 1e6 * std::sin(i * 0.05); }},
        {"full-scale square", [](int i) { return (i / 50) % 2 == 0 ? 1.0 : -1.0; }},
        {"DC", [](int) { return 1.0; }},
    };
    for (const auto& signal : signals)
        for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
        {
            auto engine = makeEngine(flavour, 99.5);
            engine->setDryGain(0); // the wet path alone, so its level is what is measured
            // The loop limiter fades in over its first 20 ms after construction; from then on
            // nothing written into the line exceeds full scale.
            for (int i = 0; i < 4800; ++i)
            {
                double l = 0, r = 0;
                engine->processSample(l, r, 2);
            }
            double wetPeakLate = 0;
            for (int i = 0; i < 96000; ++i)
            {
                if (i % 512 == 0)
                    engine->setTempo(120);
                // One second of the signal, then one second of silence in which only repeats sound.
                double l = i < 48000 ? signal.at(i) : 0.0, r = l;
                engine->processSample(l, r, 2);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << signal.name << " flavour " << flavour;
                if (i >= 48000)
                    wetPeakLate = std::max({wetPeakLate, std::abs(l), std::abs(r)});
            }
            // The limiter keeps what circulates at or below full scale; the colouring after the
            // loop (tape make-up, EQ, phaser, reverb, up to +12 dB of wet gain at most) may add a
            // few dB on top, never the runaway growth of an unlimited loop.
            EXPECT_LT(wetPeakLate, 4.0) << signal.name << " flavour " << flavour;
        }
}

// Every flavour's band edges were chosen for 44.1 kHz and up; below that (32, 24, 22.05 kHz) some lie
// beyond half the rate. The repeats of an impulse must still die away there, not grow.
TEST(BadInput, LowSampleRatesKeepEveryFlavourStable)
{
    for (const double rate : {22050.0, 24000.0, 32000.0})
        for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
        {
            auto engine = makeEngine(flavour, 80);
            engine->setSampleRate(rate);
            engine->setDryGain(0);
            double peak = 0;
            for (int i = 0; i < int(4 * rate); ++i)
            {
                double l = i == 100 ? 1.0 : 0.0, r = l;
                engine->processSample(l, r, 2);
                peak = std::max({peak, std::abs(l), std::abs(r)});
            }
            EXPECT_LT(peak, 4.0) << "flavour " << flavour << " at " << rate << " Hz";
        }
}

// A lone sample far beyond any audio (a corrupt block from an upstream plug-in) must not leave a
// tail that sounds for seconds, nor one that a sleeping engine would cut off: the tail dies away as
// a loud sample's does, and the sleeping engine follows the full computation. It arrives where the
// engine is most open to it: while the loop limiter still fades in after construction, and, later,
// through a free delay shorter than a sample, whose repeat is the input itself.
TEST(BadInput, ALoneAbsurdSampleLeavesNoTailThatOutlivesItsRepeats)
{
    struct Case
    {
        const char* name;
        double level;
        int frame;
        double freeTimeMs; // negative: the default note value
    };
    const Case cases[] = {
        {"1e30 while the limiter fades in", 1e30, 100, -1},
        {"1e30 into a sub-sample delay", 1e30, 48000, 0.0},
        {"-3e38 into a sub-sample delay", -3e38, 48000, 0.01},
        {"+60 dBFS into a sub-sample delay", 1000, 48000, 0.0},
    };
    constexpr int frames = 8 * 48000;
    for (const auto& c : cases)
        for (int flavour = 0; flavour < AudioDevEffect::numFlavours; ++flavour)
        {
            std::unique_ptr<AudioDevEffect> engines[] = {makeEngine(flavour, 49.75), makeEngine(flavour, 49.75)};
            engines[1]->setSleepEnabled(false);
            for (auto& engine : engines)
            {
                engine->setSyncNote(4); // 1/4: the repeats come every half second
                if (c.freeTimeMs >= 0)
                {
                    engine->setDelayFeel(3);
                    engine->setDelayTimeMs(c.freeTimeMs);
                }
            }
            std::vector<double> out[2][2];
            for (int e = 0; e < 2; ++e)
            {
                out[e][0].assign(frames, 0.0);
                out[e][1].assign(frames, 0.0);
                out[e][0][c.frame] = out[e][1][c.frame] = c.level;
                for (int start = 0; start < frames; start += 512)
                {
                    engines[e]->setTempo(120);
                    engines[e]->processSamples(&out[e][0][start], &out[e][1][start], 512, 2);
                }
            }
            double afterTwoSeconds = 0, lastSecond = 0, difference = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < frames; ++i)
                {
                    const double x = std::abs(out[1][ch][i]);
                    if (i > c.frame + 2 * 48000)
                        afterTwoSeconds = std::max(afterTwoSeconds, x);
                    if (i >= frames - 48000)
                        lastSecond = std::max(lastSecond, x);
                    difference = std::max(difference, std::abs(out[0][ch][i] - out[1][ch][i]));
                }
            // Past the first repeats the loop limiter holds the tail under full scale, and it keeps
            // dying away: each half-second repeat returns at under half the level of the one before.
            EXPECT_LT(afterTwoSeconds, 1.0) << c.name << ", flavour " << flavour;
            EXPECT_LT(lastSecond, 0.1 * afterTwoSeconds + 1e-30) << c.name << ", flavour " << flavour;
            EXPECT_LE(difference, 1e-9) << c.name << ", flavour " << flavour << ": the sleeping engine strays";
        }
}

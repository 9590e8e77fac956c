#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>

// A sleeping processor passes its quiet blocks without setting the flush-to-zero mode. Whether the
// host runs its audio thread with that mode or without, every block must come out the same, bit for
// bit, and so must every follower the sleep releases: here two processors hear the same music,
// three quarters of an hour of silence (through every follower's release down to zero, the slowest
// included) with a bypassed stretch in it, and music again, one on a thread with the mode off and
// one with it on.

namespace
{
// The host's thread, with denormals flushed or not, for one call.
class HostMode
{
public:
    explicit HostMode(bool flushing) : saved(_mm_getcsr())
    {
        _mm_setcsr(flushing ? (saved | 0x8040u) : (saved & ~0x8040u));
    }
    ~HostMode() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

float plucks(int n, int channel)
{
    const double t = (n % 12000) / 48000.0;
    return float(0.7 * std::exp(-t * 6) * std::sin(n * (0.03 + 0.005 * channel)));
}
} // namespace

TEST(QuietBlocks, ComeOutTheSameWithTheHostsFlushToZeroOrWithout)
{
    constexpr int block = 64;
    constexpr int rate = 48000;
    for (const float flavour : {1.0f, 3.0f, 4.0f})
    {
        TemplateEffectAudioProcessor plain, flushing;
        for (auto* p : {&plain, &flushing})
        {
            p->getEngine().seedNoise(5);
            p->getParameterManager().setParameterValue("delayFlavorId", flavour);
            p->getParameterManager().setParameterValue("delayDuckingId", 60.0f);
            p->prepareToPlay(rate, block);
        }
        const long long music = rate, silence = 45LL * 60 * rate;
        for (long long n = 0, k = 0; n < 2 * music + silence; n += block, ++k)
        {
            const bool heard = n < music || n >= music + silence;
            const bool bypassed = n >= music + silence / 2 && n < music + silence / 2 + 10 * rate;
            juce::AudioBuffer<float> a(2, block), b(2, block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const float x = heard ? plucks(static_cast<int>(n) + i, c) : 0.0f;
                    a.setSample(c, i, x);
                    b.setSample(c, i, x);
                }
            juce::MidiBuffer midi;
            {
                const HostMode mode(false);
                bypassed ? plain.processBlockBypassed(a, midi) : plain.processBlock(a, midi);
            }
            {
                const HostMode mode(true);
                bypassed ? flushing.processBlockBypassed(b, midi) : flushing.processBlock(b, midi);
            }
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * block), 0)
                    << "flavour " << flavour << ", block " << k;
            if (k % 4096 == 0)
            {
                ASSERT_EQ(plain.getEngine().isAsleep(), flushing.getEngine().isAsleep()) << k;
                // The followers that release to zero pass the subnormal range in this silence.
                const auto a = plain.getEngine().getReleasingFollowers();
                const auto b = flushing.getEngine().getReleasingFollowers();
                ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0)
                    << "flavour " << flavour << ", block " << k;
                const double meters[] = {plain.getEngine().getMeterLevelDb(0), flushing.getEngine().getMeterLevelDb(0),
                                         plain.getEngine().getMeterLevelDb(1), flushing.getEngine().getMeterLevelDb(1)};
                ASSERT_EQ(std::memcmp(&meters[0], &meters[1], sizeof(double)), 0) << k;
                ASSERT_EQ(std::memcmp(&meters[2], &meters[3], sizeof(double)), 0) << k;
            }
        }
        EXPECT_FALSE(plain.getEngine().isAsleep());
    }
}
#endif

#include "audiodev/FractionalDelayLine.h"
#include "audiodev/ReverbAdvancedStereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using AudioDev::ReverbAlgo::BufferSizing;
using AudioDev::ReverbAlgo::FractionalDelayLine;
using AudioDev::ReverbAlgo::ReverbAdvancedStereo;

// The reverb runs its room and tail over stretches, reading each line's taps for the stretch
// before writing it. That must give the output of one period at a time bit for bit, wherever the
// stretches fall against the buffers' wrap points, and must fall back to one period at a time when
// a line is shorter than the stretch.

namespace
{

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Decaying bursts with different material per channel, silence between them so the filters'
// flushing to zero is exercised too.
double input(int n, int channel)
{
    const int phase = n % 5000;
    if (phase > 3000)
        return 0.0;
    return std::exp(-phase / 400.0) * std::sin(n * (0.05 + 0.013 * channel));
}

void configure(ReverbAdvancedStereo& reverb, double fs, BufferSizing sizing)
{
    reverb.setBufferSizing(sizing);
    reverb.setMix(0.4);
    reverb.setWidth(0.7);
    reverb.setSampleRate(fs);
}

struct BlockCase
{
    double sampleRate;
    BufferSizing sizing;
    int blockSize;
};

class ReverbBlockTest : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(ReverbBlockTest, StretchesGiveTheOutputOfOnePeriodAtATime)
{
    const BlockCase c = GetParam();
    const int frames = static_cast<int>(c.sampleRate * 0.6) + 17;
    ReverbAdvancedStereo single, blocked;
    configure(single, c.sampleRate, c.sizing);
    configure(blocked, c.sampleRate, c.sizing);

    std::vector<double> left(frames), right(frames);
    for (int n = 0; n < frames; ++n)
    {
        left[n] = input(n, 0);
        right[n] = input(n, 1);
    }
    for (int start = 0; start < frames; start += c.blockSize)
        blocked.processBlock(left.data() + start, right.data() + start, std::min(c.blockSize, frames - start));

    int mismatches = 0;
    for (int n = 0; n < frames; ++n)
    {
        double l = input(n, 0), r = input(n, 1);
        single.process(l, r);
        if (bitsOf(l) != bitsOf(left[n]) || bitsOf(r) != bitsOf(right[n]))
            ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

// Fitted buffers wrap every few hundred periods, full ones once a second; 37 and 100 do not divide
// the line lengths, 100 also exceeds one stretch; at 3000 Hz the shortest all-passes (27 periods
// at 9 ms) are shorter than a stretch and take the fallback, at 1000 Hz the tail's lines too.
INSTANTIATE_TEST_SUITE_P(Reverb, ReverbBlockTest,
                         ::testing::Values(BlockCase{48000, BufferSizing::fitDelays, 64},
                                           BlockCase{44100, BufferSizing::fitDelays, 37},
                                           BlockCase{48000, BufferSizing::fullCapacity, 100},
                                           BlockCase{192000, BufferSizing::fitDelays, 1},
                                           BlockCase{3000, BufferSizing::fitDelays, 64},
                                           BlockCase{1000, BufferSizing::fitDelays, 64}));

TEST(FractionalDelayLineBlock, ReadsAheadExactlyAsFarAsTheWholeDelay)
{
    FractionalDelayLine line;
    line.setDelay(10.25); // 10.25 ms at 1000 Hz: 10 whole periods and a quarter
    line.allocate(1000, 16);
    EXPECT_TRUE(line.canReadAhead(10));
    EXPECT_FALSE(line.canReadAhead(11));

    // Taps and writes over several wraps of the 16-slot buffer match read and writeAndAdvance.
    FractionalDelayLine reference;
    reference.setDelay(10.25);
    reference.allocate(1000, 16);
    int n = 0;
    for (int stretch : {3, 10, 7, 10, 1, 9, 10, 4})
    {
        ASSERT_TRUE(line.canReadAhead(stretch));
        double taps[FractionalDelayLine::maxBlock], values[FractionalDelayLine::maxBlock];
        line.readAhead(taps, stretch);
        for (int i = 0; i < stretch; ++i, ++n)
        {
            values[i] = std::sin(n * 0.7) + n;
            EXPECT_EQ(bitsOf(taps[i]), bitsOf(reference.read(values[i]))) << "period " << n;
            reference.writeAndAdvance(values[i]);
        }
        line.writeAndAdvance(values, stretch);
    }
}

} // namespace

#include "engine/TamrikDelay.h"

#include "audiodev/BiquadDesign.h"

#include "support/BlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using Line = TamrikDelay<5000>;

struct Stereo
{
    std::vector<double> left;
    std::vector<double> right;
};

// Runs the line over an impulse on the left (and optionally the right) input followed by silence.
Stereo impulseResponse(Line& line, int samples, double left = 1.0, double right = 0.0)
{
    Stereo out;
    for (int i = 0; i < samples; ++i)
    {
        double l = i == 0 ? left : 0.0;
        double r = i == 0 ? right : 0.0;
        line.process(l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

double energy(const std::vector<double>& x, int from, int to)
{
    double e = 0;
    for (int i = from; i < to; ++i)
        e += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
    return e;
}

} // namespace

TEST(TamrikDelay, LoopFiltersAreTheDefaultBand)
{
    Line line;
    EXPECT_EQ(line.loopHighPass.type, AudioDev::Filters::BiquadType::HighPass);
    EXPECT_EQ(line.loopHighPass.frequency, 20.0);
    EXPECT_EQ(line.loopHighPass.q, 0.75);
    EXPECT_EQ(line.loopLowPass.type, AudioDev::Filters::BiquadType::LowPass);
    EXPECT_EQ(line.loopLowPass.frequency, 20000.0);
    EXPECT_EQ(line.loopLowPass.q, 0.75);
}

// 1000 ms at 48 kHz (60 bpm, 1/4). The line with feedback 0.5 matches the same line without
// feedback sample for sample until the second repeat starts at exactly 96 000, and the first
// repeat itself starts at exactly 48 000. The second repeat is the first one written back at half
// level and filtered once more: its first sample is 0.5 b0(HP) b0(LP) times the first repeat's.
TEST(TamrikDelay, RepeatsStartExactlyOneAndTwoDelaysAfterTheImpulse)
{
    auto run = [](double feedback)
    {
        Line line;
        line.setSampleRate(48000);
        line.setTempo(60);
        line.left.feedback = feedback;
        line.right.feedback = feedback;
        return impulseResponse(line, 96001, 0.5, 0.5);
    };
    const auto with = run(0.5);
    const auto without = run(0.0);

    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(with.left[static_cast<size_t>(i)], 0.0) << "sample " << i;
    EXPECT_NE(with.left[48000], 0.0);
    for (int i = 0; i < 96000; ++i)
        ASSERT_EQ(with.left[static_cast<size_t>(i)], without.left[static_cast<size_t>(i)]) << "sample " << i;

    using namespace AudioDev::Filters;
    const double b0 = designBiquad(BiquadType::HighPass, 20, 0.75, 0, 48000).b0 *
                      designBiquad(BiquadType::LowPass, 20000, 0.75, 0, 48000).b0;
    const double second = with.left[96000] - without.left[96000];
    EXPECT_NEAR(second / with.left[48000], 0.5 * b0, 1e-9);
    EXPECT_EQ(with.right, with.left);
}

// Ping-pong, impulse on the left only, feedback 1: the repeats come out left, right, left. The
// right output stays silent until the second repeat.
TEST(TamrikDelay, PingPongAlternatesLeftRightLeft)
{
    Line line;
    line.setSampleRate(48000);
    line.setTempo(120);
    line.left.syncNote = 2; // 1/16: 125 ms, 6000 samples
    line.right.syncNote = 2;
    line.setTempo(120);
    line.pingPong = true;
    line.left.feedback = 1.0;
    line.right.feedback = 1.0;
    const int t = 6000;
    const auto out = impulseResponse(line, 3 * t + 200, 0.5, 0.0);

    for (int i = 0; i < 2 * t; ++i)
        ASSERT_EQ(out.right[static_cast<size_t>(i)], 0.0) << "sample " << i;
    EXPECT_NE(out.right[2 * t], 0.0);

    // Each repeat's energy sits in the first samples after its arrival, on one side only.
    const int w = 64;
    EXPECT_GT(energy(out.left, t, t + w), 0.1);
    EXPECT_GT(energy(out.right, 2 * t, 2 * t + w), 0.1);
    EXPECT_LT(energy(out.left, 2 * t, 2 * t + w), 1e-3 * energy(out.right, 2 * t, 2 * t + w));
    EXPECT_GT(energy(out.left, 3 * t, 3 * t + w), 0.1);
    EXPECT_LT(energy(out.right, 3 * t, 3 * t + w), 1e-3 * energy(out.left, 3 * t, 3 * t + w));
}

TEST(TamrikDelay, PingPongFeedsTheSumOfBothInputsIntoTheLeftLine)
{
    auto run = [](double left, double right)
    {
        Line line;
        line.setSampleRate(48000);
        line.setTempo(480); // 1/4: 125 ms, 6000 samples
        line.pingPong = true;
        return impulseResponse(line, 6001, left, right);
    };
    const auto both = run(0.25, 0.25);
    EXPECT_NE(both.left[6000], 0.0);
    EXPECT_EQ(both.right[6000], 0.0);
    EXPECT_EQ(run(0.5, 0.0).left, both.left);
}

struct ReductionCase
{
    double in;
    double out;
};

class TamrikDelayBitReduction : public ::testing::TestWithParam<ReductionCase>
{
};

TEST_P(TamrikDelayBitReduction, RoundsToElevenBitsInSinglePrecision)
{
    EXPECT_EQ(Line::reduceBits(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Values, TamrikDelayBitReduction,
                         ::testing::Values(ReductionCase{0.30004, 614.0 / 2048},
                                           ReductionCase{2.5 / 2048, 3.0 / 2048},
                                           ReductionCase{-2.5 / 2048, -3.0 / 2048}, // halves away from zero
                                           ReductionCase{0.0, 0.0}, ReductionCase{1.0, 1.0},
                                           // 614.4999999 is 614.5 once in single precision, so it rounds up;
                                           // rounding the double would give 614.
                                           ReductionCase{614.4999999 / 2048, 615.0 / 2048}));

// The reduction rounds without the library; it must agree with std::round bit for bit on every
// kind of float (a spread of bit patterns over the whole range, and the awkward ones by name),
// except that a NaN only has to stay a NaN: the library quiets signalling ones.
TEST(TamrikDelay, RoundingAgreesBitForBitWithTheLibrary)
{
    auto bitsOf = [](float x)
    {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    std::vector<float> inputs = {0.0f,
                                 -0.0f,
                                 0.5f,
                                 -0.5f,
                                 1.5f,
                                 -1.5f,
                                 2.5f,
                                 -2.5f,
                                 std::nextafter(0.5f, 0.0f),
                                 -std::nextafter(0.5f, 0.0f),
                                 8388607.5f,
                                 -8388607.5f,
                                 8388608.0f,
                                 1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 2047.5f,
                                 -614.5f};
    for (std::uint64_t b = 0; b < (1ull << 32); b += 4099)
    {
        float x;
        const auto bits = static_cast<std::uint32_t>(b);
        std::memcpy(&x, &bits, sizeof x);
        inputs.push_back(x);
    }
    int mismatches = 0;
    for (float x : inputs)
    {
        const float rounded = Line::roundHalfAway(x);
        const bool agrees = std::isnan(x) ? std::isnan(rounded) : bitsOf(rounded) == bitsOf(std::round(x));
        if (!agrees && mismatches++ < 5)
            ADD_FAILURE() << "x = " << x << ": " << rounded << " instead of " << std::round(x);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(TamrikDelay, BitReductionQuantisesEveryRepeat)
{
    Line line;
    line.setSampleRate(48000);
    line.setTempo(960); // 1/4: 62.5 ms, 3000 samples
    line.bitReduction = true;
    line.left.feedback = 0.7;
    line.right.feedback = 0.7;
    const auto out = impulseResponse(line, 12000, 0.3, -0.7);
    int nonZero = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        for (double y : {out.left[i], out.right[i]})
        {
            ASSERT_EQ(y * 2048, std::round(y * 2048)) << "sample " << i;
            nonZero += y != 0.0;
        }
    }
    EXPECT_GT(nonZero, 10);
}

// Repeats ringing with feedback 0.9: after clearBuffers and silence only the loop filters' own
// short decay is left, and no further repeat arrives.
TEST(TamrikDelay, ClearBuffersStopsTheRepeatsAtOnce)
{
    Line line;
    line.setSampleRate(48000);
    line.setTempo(240); // 1/4: 250 ms, 12 000 samples
    line.left.feedback = 0.9;
    line.right.feedback = 0.9;
    const int t = 12000;
    const auto ringing = impulseResponse(line, 3 * t + 100, 0.5, 0.5);
    const double repeatEnergy = energy(ringing.left, 3 * t, 3 * t + 100);
    ASSERT_GT(repeatEnergy, 1e-2);

    const int position = line.left.getWritePosition();
    line.clearBuffers();
    EXPECT_EQ(line.left.getWritePosition(), position);
    std::vector<double> after;
    for (int i = 0; i < 3 * t; ++i)
    {
        double l = 0;
        double r = 0;
        line.process(l, r);
        after.push_back(l);
        ASSERT_EQ(l, r);
    }
    EXPECT_EQ(line.left.getWritePosition(), (position + 3 * t) % line.left.getLength());
    // What is left is the loop filters' decay (and its own faint echo, since it is written back):
    // where the next two repeats would have arrived at about 0.9 and 0.8 of the last one's energy,
    // there is almost nothing.
    EXPECT_LT(energy(after, t / 2, 3 * t), 1e-2 * repeatEnergy);
    EXPECT_LT(energy(after, t, t + 100), 1e-3 * repeatEnergy);
    EXPECT_LT(energy(after, 2 * t, 2 * t + 100), 1e-3 * repeatEnergy);
}

TEST(TamrikDelay, SetTempoSetsTheSameTargetOnBothUnits)
{
    Line line;
    line.left.feel = 1;
    line.right.feel = 1;
    line.setTempo(100);
    EXPECT_DOUBLE_EQ(line.left.getTargetTimeMs(), 900.0);
    EXPECT_EQ(line.right.getTargetTimeMs(), line.left.getTargetTimeMs());
}

// Tempos that carry no meaning keep the last good tempo (120 before any arrived); 0 is an endless
// beat clamped to the capacity and +infinity a beat of no length.
TEST(TamrikDelay, HostTempoExtremes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    {
        Line line;
        line.setTempo(nan);
        EXPECT_EQ(line.left.getTargetTimeMs(), 500.0);
        line.setTempo(-inf);
        EXPECT_EQ(line.right.getTargetTimeMs(), 500.0);
    }
    struct Case
    {
        double tempo;
        double expectedMs;
    };
    for (auto c :
         {Case{nan, 1000}, Case{-60, 1000}, Case{-inf, 1000}, Case{0, 5000}, Case{-0.0, 5000}, Case{inf, 0}})
    {
        Line line;
        line.setTempo(60);
        line.setTempo(c.tempo);
        EXPECT_EQ(line.left.getTargetTimeMs(), c.expectedMs) << c.tempo;
        EXPECT_EQ(line.right.getTargetTimeMs(), c.expectedMs) << c.tempo;
    }
}

// A bad tempo still lets a changed note value take effect, at the last good tempo.
TEST(TamrikDelay, NoteChangeDuringABadTempoUsesTheLastGoodTempo)
{
    Line line;
    line.setTempo(60);
    line.left.syncNote = 3;
    line.right.syncNote = 3;
    line.setTempo(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(line.left.getTargetTimeMs(), 500.0);
}

TEST(TamrikDelay, ExtremeTempiNeverReadOutsideTheBuffer)
{
    Line line;
    line.setSampleRate(1000);
    line.left.feedback = 0.9;
    line.right.feedback = 0.9;
    for (double tempo : {0.0, 1e-300, 1e300, std::numeric_limits<double>::infinity(), -5.0,
                         std::numeric_limits<double>::quiet_NaN(), 48.0})
    {
        line.setTempo(tempo);
        for (int i = 0; i < 6000; ++i)
        {
            double l = i % 997 == 0 ? 1.0 : 0.0;
            double r = 0;
            line.process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            ASSERT_GE(line.left.getReadPosition(), 0);
            ASSERT_LT(line.left.getReadPosition(), line.left.getLength());
        }
    }
}

// Block-wise the loop must give what it gives one frame at a time, bit for bit: a synced time
// (taps read ahead), a free time gliding and a free time shorter than a block (frame by frame),
// ping-pong, the bit reduction, and band designs that change every period.
TEST(TamrikDelay, BlocksGiveWhatFramesGive)
{
    struct Case
    {
        const char* name;
        int feel;
        double freeMs;
        bool pingPong;
        bool bits;
        bool sweptBand;
    };
    const Case cases[] = {{"synced", 0, 0, false, false, false},
                          {"syncedSweptPingPong", 2, 0, true, false, true},
                          {"syncedBits", 1, 0, false, true, false},
                          {"freeGlideThenShort", DelayUnit<5000>::freeFeel, 400, false, true, true}};
    for (const Case& c : cases)
    {
        Line single, blocked;
        for (Line* line : {&single, &blocked})
        {
            line->setSampleRate(48000);
            line->left.feel = line->right.feel = c.feel;
            line->left.freeTimeMs = line->right.freeTimeMs = c.freeMs;
            line->pingPong = c.pingPong;
            line->bitReduction = c.bits;
            line->loopHighPass.frequency = 120;
            line->loopLowPass.frequency = 3000;
            line->loopHighPass.update();
            line->loopLowPass.update();
            line->setTempo(150);
        }
        int n = 0;
        for (int block = 1; n < 96000; block = nextBlockSize(block))
        {
            if (n > 48000 && c.feel == DelayUnit<5000>::freeFeel)
                for (Line* line : {&single, &blocked})
                {
                    line->left.freeTimeMs = line->right.freeTimeMs = 0.5; // 24 samples
                    line->setTempo(150);
                }
            double l[64], r[64], sl[64], sr[64], feedback[64];
            AudioDev::Filters::BiquadCoefficients highPass[64], lowPass[64];
            for (int i = 0; i < block; ++i, ++n)
            {
                l[i] = sl[i] = n % 5000 < 300 ? std::sin(n * 0.05) : 0.0;
                r[i] = sr[i] = n % 7000 < 200 ? 0.7 * std::sin(n * 0.09) : 0.0;
                feedback[i] = 0.9 + 0.09 * std::sin(n * 0.001);
                highPass[i] = AudioDev::Filters::designBiquad(AudioDev::Filters::BiquadType::HighPass,
                                                              100 + 50 * std::sin(n * 0.002), 0.75, 0, 48000);
                lowPass[i] = AudioDev::Filters::designBiquad(
                    AudioDev::Filters::BiquadType::LowPass, 2000 + 900 * std::sin(n * 0.003), 0.75, 0, 48000);
            }
            blocked.processBlock(l, r, block, feedback, c.sweptBand ? highPass : nullptr,
                                 c.sweptBand ? lowPass : nullptr);
            for (int i = 0; i < block; ++i)
            {
                single.left.feedback = single.right.feedback = feedback[i];
                if (c.sweptBand)
                {
                    single.loopHighPass.left.coefficients = highPass[i];
                    single.loopLowPass.left.coefficients = lowPass[i];
                }
                single.processFrame(sl[i], sr[i]);
                ASSERT_EQ(l[i], sl[i]) << c.name << ", period " << n - block + i;
                ASSERT_EQ(r[i], sr[i]) << c.name << ", period " << n - block + i;
            }
            ASSERT_EQ(blocked.left.getReadPosition(), single.left.getReadPosition()) << c.name;
            ASSERT_EQ(blocked.right.getFraction(), single.right.getFraction()) << c.name;
        }
    }
}

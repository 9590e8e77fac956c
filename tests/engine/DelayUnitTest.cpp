#include "engine/DelayUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

using Unit = DelayUnit<5000>;

struct TargetCase
{
    double tempo;
    int syncNote;
    int feel;
    bool stretch;
    double freeTimeMs;
    double expectedMs;
};

class DelayUnitTargetTime : public ::testing::TestWithParam<TargetCase>
{
};

// Delay unit whose limiter has settled (engaged, envelope back at 0 dB), so that what it writes is
// exactly what it is given and reads can be compared bit for bit.
class DelayUnitLine : public ::testing::Test
{
protected:
    void prepare(double fs)
    {
        unit.setSampleRate(fs);
        for (int i = 0; i < static_cast<int>(fs) * 20; ++i)
            step(0.0);
    }

    // One sample period the way the stereo line drives a unit without feedback.
    double step(double input)
    {
        double x = input;
        unit.read(x);
        unit.write(input, x);
        return x;
    }

    void setTarget(double tempo, int syncNote, int feel = 0)
    {
        unit.tempo = tempo;
        unit.syncNote = syncNote;
        unit.feel = feel;
        unit.updateTargetTime();
    }

    Unit unit;
};

} // namespace

TEST_P(DelayUnitTargetTime, FollowsTempoNoteFeelAndStretch)
{
    const auto c = GetParam();
    Unit unit;
    unit.tempo = c.tempo;
    unit.syncNote = c.syncNote;
    unit.feel = c.feel;
    unit.stretchEnabled = c.stretch;
    unit.freeTimeMs = c.freeTimeMs;
    unit.updateTargetTime();
    EXPECT_NEAR(unit.getTargetTimeMs(), c.expectedMs, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, DelayUnitTargetTime,
    ::testing::Values(TargetCase{120, 4, 0, false, 250, 500},               // 1/4 straight
                      TargetCase{120, 3, 1, false, 250, 375},               // 1/8 dotted
                      TargetCase{120, 4, 2, false, 250, 333.3333333333333}, // 1/4 triplet
                      TargetCase{120, 0, 0, false, 250, 31.25},             // 1/64 straight
                      TargetCase{120, 6, 0, false, 250, 2000},              // 1/1 straight
                      TargetCase{60, 6, 0, false, 250, 4000},               // 1/1 straight
                      TargetCase{60, 6, 1, false, 250, 5000},               // 6000 ms, clamped
                      TargetCase{48, 6, 0, false, 250, 5000},               // exactly the capacity
                      TargetCase{120, 4, 0, true, 250, 505},                // stretched by 1 %
                      TargetCase{120, 7, 0, false, 250, 0},                 // no such note
                      TargetCase{120, -1, 0, false, 250, 0},                // no such note
                      TargetCase{93, 4, 3, false, 250, 250},                // free ignores tempo
                      TargetCase{120, 4, 3, true, 250, 252.5},              // free, stretched
                      TargetCase{120, 4, 3, true, 2500, 2525},              // longest free time
                      TargetCase{120, 4, 3, true, 4990, 5000}));            // stretch is clamped too

TEST(DelayUnit, TargetStartsAtZeroAndKeepsTheLastGoodValueOnNonsense)
{
    Unit unit;
    EXPECT_EQ(unit.getTargetTimeMs(), 0.0);
    unit.updateTargetTime();
    EXPECT_EQ(unit.getTargetTimeMs(), 500.0);

    unit.tempo = std::numeric_limits<double>::quiet_NaN();
    unit.updateTargetTime();
    EXPECT_EQ(unit.getTargetTimeMs(), 500.0);
    unit.tempo = -30;
    unit.updateTargetTime();
    EXPECT_EQ(unit.getTargetTimeMs(), 500.0);
    unit.feel = 3;
    unit.freeTimeMs = -1;
    unit.updateTargetTime();
    EXPECT_EQ(unit.getTargetTimeMs(), 500.0);
}

// Two samples beyond the capacity: a delay of the full capacity and its older interpolation partner
// must both be in the buffer and neither may be the slot written in the same period.
TEST(DelayUnit, BufferHoldsTheCapacityPlusTwoSamples)
{
    for (auto [fs, length] :
         {std::pair{44100.0, 220502}, std::pair{48000.0, 240002}, std::pair{96000.0, 480002}})
    {
        Unit unit;
        unit.setSampleRate(fs);
        EXPECT_EQ(unit.getLength(), length) << fs;
        EXPECT_EQ(unit.getWritePosition(), 0);
    }
}

TEST_F(DelayUnitLine, ZeroTargetReturnsTheCurrentInput)
{
    prepare(1000);
    setTarget(120, 7); // no such note: 0 ms
    for (double x : {0.25, -0.5, 1.0, 0.125})
        EXPECT_EQ(step(x), x);
}

// 48 bpm, whole note: exactly 5000 ms, the longest delay. Every output is the input of exactly
// 5000 samples (at 1000 Hz) earlier, never the sample being written.
TEST_F(DelayUnitLine, LongestDelayReadsTheSampleWrittenFiveSecondsEarlier)
{
    prepare(1000);
    setTarget(48, 6);
    ASSERT_EQ(unit.getTargetTimeMs(), 5000.0);
    std::vector<double> in;
    std::vector<double> out;
    for (int i = 0; i < 12000; ++i)
    {
        in.push_back(std::sin(i * 0.37) * 0.9);
        out.push_back(step(in.back()));
    }
    for (size_t i = 5000; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i - 5000]) << "sample " << i;
}

// At a rate that is not a whole number the capacity has a fractional part too: 5000 ms at 1000.5 Hz
// is 5002.5 samples, and both interpolation taps are still read, not cut to the buffer's length.
TEST_F(DelayUnitLine, LongestDelayKeepsItsFractionAtAFractionalRate)
{
    prepare(1000.5);
    setTarget(48, 6);
    std::vector<double> out;
    for (int i = 0; i < 5005; ++i)
        out.push_back(step(i == 0 ? 1.0 : 0.0));
    EXPECT_EQ(unit.getFraction(), 0.5);
    EXPECT_EQ(out[5001], 0.0);
    EXPECT_EQ(out[5002], 0.5);
    EXPECT_EQ(out[5003], 0.5);
    EXPECT_EQ(out[5004], 0.0);
}

// 500 ms at 1000.5 Hz is 500.25 samples: 0.75 of the sample 500 periods old plus 0.25 of the one
// 501 periods old.
TEST_F(DelayUnitLine, FractionalDelayInterpolatesLinearly)
{
    prepare(1000.5);
    setTarget(120, 4);
    std::vector<double> out;
    for (int i = 0; i < 510; ++i)
        out.push_back(step(i == 0 ? 1.0 : 0.0));
    EXPECT_EQ(unit.getFraction(), 0.25);
    for (int i = 0; i < 510; ++i)
    {
        const double expected = i == 500 ? 0.75 : (i == 501 ? 0.25 : 0.0);
        EXPECT_EQ(out[static_cast<size_t>(i)], expected) << "sample " << i;
    }
}

// In a synchronised feel a new target applies at once; in free mode the delay glides, 99 % of the
// way in one second.
TEST_F(DelayUnitLine, TempoChangesJumpAndFreeTimeChangesGlide)
{
    const double fs = 1000;
    prepare(fs);
    setTarget(120, 4);
    step(0);
    EXPECT_EQ(unit.getDelaySamples(), 500.0);
    setTarget(60, 4);
    step(0);
    EXPECT_EQ(unit.getDelaySamples(), 1000.0);

    // Entering free mode resumes the glide from where it last was: 0 after construction.
    unit.freeTimeMs = 250;
    setTarget(60, 4, 3);
    for (int i = 0; i < 5000; ++i)
        step(0);
    EXPECT_NEAR(unit.getDelaySamples(), 250.0, 1e-6);

    unit.freeTimeMs = 500;
    unit.updateTargetTime();
    double previous = unit.getDelaySamples();
    for (int i = 0; i < 1000; ++i)
    {
        step(0);
        const double d = unit.getDelaySamples();
        ASSERT_GT(d, previous);
        ASSERT_LT(d - previous, 2.0); // a bend, never a jump
        previous = d;
    }
    EXPECT_NEAR(500.0 - unit.getDelaySamples(), 250.0 * 0.0100017, 1e-3);
}

// The glide is held in samples: after the rate drops, what it holds (2525 ms at 96 kHz) is far
// beyond the new buffer. Reads stay inside the buffer while it glides back.
TEST_F(DelayUnitLine, SampleRateDropDuringAHeldGlideNeverReadsOutsideTheBuffer)
{
    unit.setSampleRate(96000);
    unit.stretchEnabled = true;
    unit.freeTimeMs = 2500;
    setTarget(120, 4, 3);
    for (int i = 0; i < 96000 * 5; ++i)
        step(0.1);
    ASSERT_NEAR(unit.getDelaySamples(), 2525 * 96.0, 1e-3);

    for (double fs : {8000.0, 100.0})
    {
        unit.setSampleRate(fs);
        const int length = unit.getLength();
        for (int i = 0; i < static_cast<int>(fs) * 3; ++i)
        {
            const double y = step(0.1);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_GE(unit.getReadPosition(), 0);
            ASSERT_LT(unit.getReadPosition(), length);
            ASSERT_LE(unit.getDelaySamples(), length - 2.0);
        }
    }
}

TEST_F(DelayUnitLine, FeedbackScalesTheRepeatWrittenBack)
{
    prepare(1000);
    setTarget(120, 2); // 1/16 at 120 bpm: 125 ms
    unit.feedback = 0.5;
    std::vector<double> out;
    for (int i = 0; i < 400; ++i)
    {
        const double in = i == 0 ? 0.8 : 0.0;
        double x = in;
        unit.read(x);
        unit.write(in, x);
        out.push_back(x);
    }
    EXPECT_EQ(out[125], 0.8);
    EXPECT_EQ(out[250], 0.4);
    EXPECT_EQ(out[375], 0.2);
    EXPECT_EQ(out[124] + out[126] + out[249] + out[251], 0.0);
}

TEST_F(DelayUnitLine, ClearSilencesTheBufferButNotThePositions)
{
    prepare(1000);
    setTarget(120, 2);
    step(1.0);
    const int position = unit.getWritePosition();
    unit.clear();
    EXPECT_EQ(unit.getWritePosition(), position);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(step(0.0), 0.0);
}

// A clear leaves the old contents in place and lets them read as zero until they are overwritten.
// Seen from outside, the line must be the same as one wiped in full: here, a line that held a
// signal and was cleared against a line that only ever held zeros, fed the same afterwards, read
// at delays short and long, sample by sample and a block at a time, bit for bit.
TEST(DelayUnit, AClearedLineReadsExactlyAsAWipedOne)
{
    constexpr double fs = 1000;
    Unit cleared, wiped;
    cleared.setSampleRate(fs);
    wiped.setSampleRate(fs);
    // Quiet enough that the limiters leave it alone, so that both write exactly what they are given.
    std::uint32_t noise = 12345;
    const auto next = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return (double(noise >> 8) / double(1u << 24) - 0.5) * 0.1;
    };
    // Both limiters settle first (engaged, back at 0 dB) over zeros; then one line fills with a
    // signal while the other keeps holding zeros.
    for (int i = 0; i < 20000; ++i)
        for (Unit* unit : {&cleared, &wiped})
        {
            double x = 0.0;
            unit->read(x);
            unit->write(0.0, 0.0);
        }
    for (int i = 0; i < 7000; ++i)
    {
        const double in = next();
        double x = in;
        cleared.read(x);
        cleared.write(in, 0.0);
        x = 0.0;
        wiped.read(x);
        wiped.write(0.0, 0.0);
    }
    cleared.clear();

    // One period, or a block of n when the line allows it, as the stereo line drives it.
    const auto run = [](Unit& unit, const double* in, double* out, int n)
    {
        if (unit.readAhead(out, n))
        {
            for (int i = 0; i < n; ++i)
                unit.write(in[i], 0.0);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            out[i] = in[i];
            unit.read(out[i]);
            unit.write(in[i], 0.0);
        }
    };
    // Delays (in ms at 1 kHz, so in periods) that reach back before the clear for a while, and
    // change while they do, up to the longest the line holds; each with a fraction, so that both
    // taps count. Blocks of up to 37 periods, one of them starting just as the oldest tap becomes
    // the first one written after the clear.
    const double targets[] = {3.5, 40.25, 1200.75, 2500.25, 4998.5, 700.5, 4999.5, 15.5};
    int written = 0;
    for (double target : targets)
    {
        // A synchronised time jumps to its target, with no glide, so that the block reads come in.
        for (Unit* unit : {&cleared, &wiped})
        {
            unit->tempo = 60000.0 / target;
            unit->syncNote = 4;
            unit->updateTargetTime();
        }
        const int whole = static_cast<int>(target);
        for (int block = 0; written < whole || block < 40; ++block)
        {
            const int n = written < whole ? std::min(37, whole - written) : 1 + block % 37;
            double in[37], fromCleared[37], fromWiped[37];
            for (int i = 0; i < n; ++i)
                in[i] = next();
            run(cleared, in, fromCleared, n);
            run(wiped, in, fromWiped, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(fromCleared[i], fromWiped[i]) << "target " << target << " ms, " << written + i
                                                        << " periods after the clear";
            written += n;
        }
    }
    EXPECT_TRUE(cleared.holdsOnlyZeros() == wiped.holdsOnlyZeros());
}

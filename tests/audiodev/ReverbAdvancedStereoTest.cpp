/*
 * Tests the complete stereo reverb: its default settings, the delay before its first output, mix,
 * width, resets and decay. Settings are read back through the room and tail it owns, while audio
 * goes either through process, which blends in the dry input, or through processReverbPath, which
 * gives the wet signal alone. Both advance the same internal state, so every call counts as one
 * sample of time and the order of calls within a test matters.
 */
#include "audiodev/ReverbAdvancedStereo.h"

#include "audiodev/MyRoom.h"
#include "audiodev/MyTail.h"

#include <gtest/gtest.h>

#include <cmath>

using AudioDev::ReverbAlgo::MyRoom;
using AudioDev::ReverbAlgo::MyTail;
using AudioDev::ReverbAlgo::ReverbAdvancedStereo;

namespace
{

class ReverbAdvancedStereoTest : public ::testing::Test
{
protected:
    void SetUp() override { reverb.setSampleRate(44100); }

    // dynamic_cast gives null for any other type, so the construction test asserts both casts
    // before it uses these helpers.
    const MyRoom& room() const { return *dynamic_cast<const MyRoom*>(reverb.getRoom()); }
    const MyTail& tail() const { return *dynamic_cast<const MyTail*>(reverb.getTail()); }

    ReverbAdvancedStereo reverb;
};

} // namespace

TEST_F(ReverbAdvancedStereoTest, ConstructionBuildsAFullSizeStereoRoomAndA75PercentTail)
{
    ASSERT_NE(dynamic_cast<const MyRoom*>(reverb.getRoom()), nullptr);
    ASSERT_NE(dynamic_cast<const MyTail*>(reverb.getTail()), nullptr);

    const double left[] = {21, 17, 9};
    const double right[] = {23, 15, 11};
    for (int i = 0; i < MyRoom::stages; ++i)
    {
        // Size 100 is the base delays themselves, not the 10 + 0.9 * 100 of setSize.
        EXPECT_EQ(room().leftStage(i).getDelay(), left[i]);
        EXPECT_EQ(room().rightStage(i).getDelay(), right[i]);
        EXPECT_EQ(room().leftStage(i).getGain(), 0.7);
        EXPECT_EQ(room().rightStage(i).getGain(), 0.7);
    }
    // The same gain that MyTail gives for a decay of 75 percent.
    EXPECT_NEAR(tail().left().feedbackGain, 0.32973240666745784, 1e-15);
    for (const auto* channel : {&tail().left(), &tail().right()})
        for (const auto& stage : channel->stages)
        {
            EXPECT_EQ(stage.highPass.getCutoff(), 320);
            EXPECT_EQ(stage.lowPass.getCutoff(), 5000);
            EXPECT_EQ(stage.allPassA.getGain(), 0.5);
            EXPECT_EQ(stage.allPassB.getGain(), 0.5);
        }
    EXPECT_EQ(reverb.getMix(), 0.5);
    EXPECT_EQ(reverb.getWidth(), 1.0);
    EXPECT_EQ(reverb.getPreDelay(), 0.0);
}

// Everything reaches the output through a tail stage, and the shortest way through one is the
// first stage's 49 ms line: 2160.9 samples, so the impulse first shows at sample 2160 with the
// interpolation weight 0.1.
TEST_F(ReverbAdvancedStereoTest, ImpulseFirstReachesTheReverbPathAfterTheFirstTailDelay)
{
    for (int n = 0; n <= 2160; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0;
        double r = n == 0 ? 1.0 : 0.0;
        reverb.processReverbPath(l, r);
        if (n < 2160)
        {
            ASSERT_EQ(l, 0.0) << "sample " << n;
            ASSERT_EQ(r, 0.0) << "sample " << n;
        }
        else
        {
            // The next shortest stage line, 53 ms or 2337.3 samples, cannot deliver anything yet,
            // so this value comes from the first stage alone. Only its being nonzero is checked,
            // because the all-passes and filters also scale it.
            EXPECT_NE(l, 0.0);
            EXPECT_NE(r, 0.0);
        }
    }
}

TEST_F(ReverbAdvancedStereoTest, MixZeroReturnsTheInputUnchanged)
{
    // The mix already starts at 0, so there is no glide and the output must match from the very
    // first sample.
    reverb.setMix(0);
    for (int n = 0; n < 5000; ++n)
    {
        const double inL = std::sin(n * 0.01);
        const double inR = n == 0 ? 1.0 : -0.3;
        double l = inL;
        double r = inR;
        reverb.process(l, r);
        ASSERT_EQ(l, inL) << "sample " << n;
        ASSERT_EQ(r, inR) << "sample " << n;
    }
}

// The mix glides from 0 towards its target, so the dry part fades out and the wet path fades in.
TEST_F(ReverbAdvancedStereoTest, MixOneEndsWithTheReverbPathAlone)
{
    reverb.setMix(1);
    // The reference takes the wet signal directly and has no part in the mix glide. It must be fed
    // from sample 0 as well, since the tail depends on all earlier input; starting it at the
    // comparison would give a different history.
    ReverbAdvancedStereo reference;
    reference.setSampleRate(44100);
    for (int n = 0; n < 44100; ++n)
    {
        const double in = std::sin(n * 0.05);
        double l = in;
        double r = -in;
        reverb.process(l, r);
        double wl = in;
        double wr = -in;
        reference.processReverbPath(wl, wr);
        if (n > 22050) // the 20 ms glide has landed exactly on 1 long before half a second
        {
            ASSERT_EQ(l, wl) << "sample " << n;
            ASSERT_EQ(r, wr) << "sample " << n;
        }
    }
}

TEST_F(ReverbAdvancedStereoTest, WidthZeroMakesTheReverbPathMono)
{
    reverb.setWidth(0);
    for (int n = 0; n < 10000; ++n)
    {
        // The channels get different impulses at different times, so equal outputs can only come
        // from the width setting.
        double l = n == 0 ? 1.0 : 0.0;
        double r = n == 7 ? -0.4 : 0.0;
        reverb.processReverbPath(l, r);
        ASSERT_EQ(l, r) << "sample " << n;
    }
}

TEST_F(ReverbAdvancedStereoTest, SampleRateChangeReallocatesEveryBuffer)
{
    // SetUp ran at 44100, where the room and tail buffers hold 4410 and 44100 samples, so the
    // sizes below prove that they were allocated anew.
    reverb.setSampleRate(48000);
    for (int i = 0; i < MyRoom::stages; ++i)
    {
        EXPECT_EQ(room().leftStage(i).getSize(), 4800);
        EXPECT_EQ(room().rightStage(i).getSize(), 4800);
    }
    for (const auto* channel : {&tail().left(), &tail().right()})
        for (const auto& stage : channel->stages)
        {
            EXPECT_EQ(stage.allPassA.getSize(), 48000);
            EXPECT_EQ(stage.allPassB.getSize(), 48000);
            EXPECT_EQ(stage.delay.getSize(), 48000);
        }
}

TEST_F(ReverbAdvancedStereoTest, SampleRateChangeSilencesWhatTheBuffersHeld)
{
    // After 3000 samples the impulse has passed the first stage's 49 ms line, while longer ones
    // such as the 71 ms line (3131.1 samples) still hold it.
    for (int n = 0; n < 3000; ++n)
    {
        double l = n == 0 ? 1.0 : 0.0;
        double r = l;
        reverb.processReverbPath(l, r);
    }
    // The rate is the one already set, so this also requires that an unchanged rate still clears
    // everything.
    reverb.setSampleRate(44100);
    // One second covers the full length of the tail's buffers, so leftovers anywhere in them would
    // have time to come out.
    for (int n = 0; n < 44100; ++n)
    {
        double l = 0;
        double r = 0;
        reverb.processReverbPath(l, r);
        ASSERT_EQ(l, 0.0) << "sample " << n;
        ASSERT_EQ(r, 0.0) << "sample " << n;
    }
}

// A dense tail: the response keeps its energy well past the longest stage delay and then decays.
TEST_F(ReverbAdvancedStereoTest, ImpulseResponseDecays)
{
    // Feeds silence and sums the squared output of both channels. Each call continues where the
    // last one stopped, so the two calls below measure consecutive half seconds.
    auto energy = [this](int samples)
    {
        double e = 0;
        for (int n = 0; n < samples; ++n)
        {
            double l = 0;
            double r = 0;
            reverb.processReverbPath(l, r);
            EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
            e += l * l + r * r;
        }
        return e;
    };
    double l = 1;
    double r = 1;
    // The impulse goes in outside the lambda, which then only listens to the response.
    reverb.processReverbPath(l, r);
    const double first = energy(22050);
    const double later = energy(22050);
    // The lower limit keeps a silent reverb from passing the decay check.
    EXPECT_GT(first, 1e-4);
    // A factor of 1e-3 in energy is a drop of 30 dB from one half second to the next.
    EXPECT_LT(later, first * 1e-3);
}

/*
 * Checks that MyRoom turns its size, stereo, diffusion and sample-rate settings into delays, gains
 * and buffer lengths, and that its audio equals a chain built by hand from AllPass2. The setter
 * tests read the stages back directly, without processing audio. The audio test takes its delays
 * from the same base tables, so a change to the room's delays must be made here too.
 */
#include "audiodev/MyRoom.h"

#include <gtest/gtest.h>

using AudioDev::ReverbAlgo::AllPass2;
using AudioDev::ReverbAlgo::MyRoom;

namespace
{
constexpr double leftBase[] = {21, 17, 9};
constexpr double rightBase[] = {23, 15, 11};
} // namespace

TEST(MyRoom, SizeMapsOntoTenToHundredPercentOfTheBaseDelays)
{
    MyRoom room;
    room.setStereo(1);
    // The scale is (10 + 0.9 * percent) / 100: 50 percent gives 0.55, so the first left stage
    // lands at 21 * 0.55 = 11.55 ms.
    for (auto [percent, scale] : {std::pair{0.0, 0.1}, std::pair{50.0, 0.55}, std::pair{100.0, 1.0}})
    {
        room.setSize(percent);
        for (int i = 0; i < MyRoom::stages; ++i)
        {
            EXPECT_NEAR(room.leftStage(i).getDelay(), leftBase[i] * scale, 1e-12)
                << percent << "% stage " << i;
            EXPECT_NEAR(room.rightStage(i).getDelay(), rightBase[i] * scale, 1e-12)
                << percent << "% stage " << i;
        }
    }
}

TEST(MyRoom, StereoOffGivesTheRightChannelTheLeftDelays)
{
    MyRoom room;
    room.setSize(100);
    room.setStereo(1);
    // Proves that stereo had an effect first (23 ms against 21 ms); otherwise the equality below
    // could hold without setStereo(0) doing anything.
    EXPECT_NE(room.rightStage(0).getDelay(), room.leftStage(0).getDelay());
    room.setStereo(0);
    for (int i = 0; i < MyRoom::stages; ++i)
        EXPECT_EQ(room.rightStage(i).getDelay(), room.leftStage(i).getDelay());
}

TEST(MyRoom, DiffusionSetsAllSixGains)
{
    MyRoom room;
    room.setDiffusion(50);
    for (int i = 0; i < MyRoom::stages; ++i)
    {
        // Half of the full gain of 0.7.
        EXPECT_DOUBLE_EQ(room.leftStage(i).getGain(), 0.35);
        EXPECT_DOUBLE_EQ(room.rightStage(i).getGain(), 0.35);
    }
}

// The output is the dry input plus the three all-passes in series.
TEST(MyRoom, OutputIsInputPlusTheAllPassChain)
{
    MyRoom room;
    room.setSize(100);
    room.setStereo(1);
    room.setDiffusion(100);
    room.setSampleRate(44100);

    AllPass2<100> left[3];
    AllPass2<100> right[3];
    for (int i = 0; i < 3; ++i)
    {
        left[i].setSampleRate(44100);
        right[i].setSampleRate(44100);
        left[i].setGain(0.7);
        right[i].setGain(0.7);
        left[i].setDelay(leftBase[i]);
        right[i].setDelay(rightBase[i]);
    }
    for (int n = 0; n < 5000; ++n)
    {
        const double inL = n == 0 ? 1.0 : 0.0;
        // The right impulse differs in time, sign and level, so swapped or mixed channels would
        // break the comparison.
        const double inR = n == 3 ? -0.5 : 0.0;
        double l = inL;
        double r = inR;
        room.process(l, r);
        double yL = inL;
        double yR = inR;
        for (int i = 0; i < 3; ++i)
        {
            left[i].process(yL);
            right[i].process(yR);
        }
        // Exact equality needs the room to add the dry input after the whole chain, in the same
        // floating-point order as here.
        ASSERT_EQ(l, inL + yL) << "sample " << n;
        ASSERT_EQ(r, inR + yR) << "sample " << n;
    }
}

TEST(MyRoom, AllPassBuffersHoldOneHundredMilliseconds)
{
    MyRoom room;
    room.setSampleRate(48000);
    for (int i = 0; i < MyRoom::stages; ++i)
    {
        EXPECT_EQ(room.leftStage(i).getSize(), 4800);
        EXPECT_EQ(room.rightStage(i).getSize(), 4800);
    }
}

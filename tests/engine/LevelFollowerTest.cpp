#include "engine/LevelFollower.h"

#include "support/BlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>

// Block-wise the meter must follow exactly as it does one period at a time: through loud passages,
// decays and stretches below the -48 dB floor, where the logarithm is not used.
TEST(LevelFollower, BlocksFollowAsSinglePeriodsDo)
{
    LevelFollower single, blocked;
    single.setSampleRate(48000);
    blocked.setSampleRate(48000);
    int n = 0;
    for (int block = 1; n < 96000; block = nextBlockSize(block))
    {
        double x[64];
        for (int i = 0; i < block; ++i, ++n)
        {
            const double swell = 0.5 + 0.5 * std::sin(n * 0.0003);
            x[i] =
                n % 9000 < 3000 ? 0.001 * std::abs(std::sin(n * 0.2)) : swell * std::abs(std::sin(n * 0.013));
        }
        blocked.trackBlock(x, block);
        for (int i = 0; i < block; ++i)
            single.track(x[i]);
        ASSERT_EQ(blocked.getLevelDb(), single.getLevelDb()) << "after period " << n;
    }
    // Both the floor and loud levels were reached, so both branches were compared.
    EXPECT_GT(single.getLevelDb(), LevelFollower::floorDb);
}

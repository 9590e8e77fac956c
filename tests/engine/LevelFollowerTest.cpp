#include "engine/LevelFollower.h"

#include "support/BlockSizes.h"

#include <gtest/gtest.h>

#include <cmath>

// Block-wise the meter must follow exactly as it does one period at a time: through loud passages,
// decays and stretches below the -48 dB floor, where the logarithm is not used.
TEST(LevelFollower, BlocksFollowAsSinglePeriodsDo)
{
    LevelFollower single[2], blocked[2];
    for (LevelFollower* follower : {&single[0], &single[1], &blocked[0], &blocked[1]})
        follower->setSampleRate(48000);
    int n = 0;
    for (int block = 1; n < 96000; block = nextBlockSize(block))
    {
        double x[2][64];
        for (int i = 0; i < block; ++i, ++n)
        {
            const double swell = 0.5 + 0.5 * std::sin(n * 0.0003);
            x[0][i] =
                n % 9000 < 3000 ? 0.001 * std::abs(std::sin(n * 0.2)) : swell * std::abs(std::sin(n * 0.013));
            x[1][i] = n % 7000 < 5000 ? 0.0 : 0.3 * std::abs(std::sin(n * 0.05));
        }
        LevelFollower::trackBlockPair(blocked[0], blocked[1], x[0], x[1], block);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < block; ++i)
                single[c].track(x[c][i]);
            ASSERT_EQ(blocked[c].getLevelDb(), single[c].getLevelDb())
                << "meter " << c << " after period " << n;
        }
    }
    // Both the floor and loud levels were reached, so both branches were compared.
    EXPECT_GT(single[0].getLevelDb(), LevelFollower::floorDb);
}

#include "audiodev/QuietState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// A line is zeroed when every value in it is under the floor, and left exactly as it was when one
// is not, wherever in the line that one sits: the check runs in blocks, and the last values of a
// line that does not fill a block are checked on their own.
TEST(QuietState, ALineIsZeroedOnlyWhenAllOfItIsUnderTheFloor)
{
    const double floor = 1e-13;
    for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 1000u})
    {
        std::vector<double> quiet(length);
        for (std::size_t i = 0; i < length; ++i)
            quiet[i] = (i % 2 == 0 ? 1 : -1) * 0.9e-13 * double(i + 1) / double(length + 1);
        std::vector<double> line = quiet;
        EXPECT_TRUE(AudioDev::snapIfQuiet(line.data(), length, floor)) << length;
        for (double v : line)
        {
            EXPECT_EQ(v, 0.0);
            EXPECT_FALSE(std::signbit(v));
        }
        const double loud[] = {1e-13, -2e-13, 0.5, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
        for (std::size_t at = 0; at < length; at += std::max<std::size_t>(1, length / 7))
            for (double value : loud)
            {
                line = quiet;
                line[at] = value;
                const std::vector<double> before = line;
                EXPECT_FALSE(AudioDev::snapIfQuiet(line.data(), length, floor)) << length << " " << at;
                EXPECT_EQ(std::memcmp(line.data(), before.data(), length * sizeof(double)), 0) << length << " " << at;
            }
    }
}

// Negative zeros are quiet and come out as positive ones, as any other quiet value does.
TEST(QuietState, NegativeZerosBecomePositive)
{
    std::vector<double> line(100, -0.0);
    EXPECT_TRUE(AudioDev::snapIfQuiet(line.data(), line.size(), 1e-13));
    for (double v : line)
        EXPECT_FALSE(std::signbit(v));
}

/*
 * Runs the two-lane subnormal flush beside the scalar one, whose result is the reference for each
 * lane.
 */
#include "audiodev/StereoPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using AudioDev::StereoPair;
namespace Smoothing = AudioDev::Smoothing;

namespace
{
// Comparing with == would take 0.0 and -0.0 for equal and hide a lost sign.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// The paired flush must treat the edge values exactly as the scalar one does, sign of zero
// included, in either lane.
TEST(StereoPair, FlushMatchesTheScalarFlushOnEveryEdgeValue)
{
    const double edges[] = {0.0,
                            -0.0,
                            Smoothing::subnormalLimit,
                            -Smoothing::subnormalLimit,
                            Smoothing::subnormalLimit * 0.5,
                            -Smoothing::subnormalLimit * 0.99,
                            1e-300,
                            -1.5,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    // Ten values give 100 pairs, so each value meets neighbours that are flushed, kept or NaN,
    // which would expose one lane disturbing the other.
    for (double a : edges)
        for (double b : edges)
        {
            const StereoPair flushed = StereoPair::of(a, b).flushedSubnormal();
            const double expectedLeft = Smoothing::flushSubnormal(a);
            const double expectedRight = Smoothing::flushSubnormal(b);
            // A NaN only has to stay a NaN; its sign and payload bits may differ from the scalar
            // result.
            EXPECT_TRUE(sameBits(flushed.left(), expectedLeft) ||
                        (std::isnan(expectedLeft) && std::isnan(flushed.left())))
                << a;
            EXPECT_TRUE(sameBits(flushed.right(), expectedRight) ||
                        (std::isnan(expectedRight) && std::isnan(flushed.right())))
                << b;
        }
}

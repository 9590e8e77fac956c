#pragma once

#include <cmath>

namespace AudioDev::Smoothing
{

// Time-constant factors for one-pole followers. With the default the time argument is the time
// a follower needs to cover 99 % of a step (exp(-4.605) ~= 0.01); with the second it is one time
// constant (ln 0.367).
inline constexpr double settle99Percent = -4.605;
inline constexpr double oneTimeConstant = -1.00239343;

// Per-sample coefficient of a one-pole follower. A time of exactly 0 gives 1: the follower jumps
// to its input at once.
inline double onePoleCoefficient(double timeMs, double sampleRate, double k = settle99Percent)
{
    if (timeMs == 0.0)
        return 1.0;
    return 1.0 - std::exp(k / (timeMs * 0.001 * sampleRate));
}

// Values this close to zero are subnormal; filters and envelopes flush them so that decaying
// state never drops onto the slow subnormal path of the FPU.
inline constexpr double subnormalLimit = 2.22507e-308;

inline double flushSubnormal(double x)
{
    return (x > -subnormalLimit && x < subnormalLimit) ? 0.0 : x;
}

} // namespace AudioDev::Smoothing

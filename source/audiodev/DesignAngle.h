#pragma once

namespace AudioDev::Filters
{
// The largest angle (2 pi f / fs) a recursive filter is designed at: 0.45 of the sample rate. A
// design at or above half the rate has its poles on or outside the unit circle, and in a feedback
// loop that grows without bound. Fixed frequencies chosen for 44.1 kHz and up (a 19.7 kHz band
// edge) pass half the rate at lower rates (32 kHz, 22.05 kHz), where they are designed at this
// limit instead. Every frequency in use at 44.1 kHz and above lies below it, so those designs are
// untouched, bit for bit.
constexpr double maxDesignAngle = 6.28318530718 * 0.45;

// The angle, or the limit where it is beyond it; a NaN stays a NaN.
inline double limitedDesignAngle(double angle)
{
    return angle < maxDesignAngle ? angle : (angle == angle ? maxDesignAngle : angle);
}
} // namespace AudioDev::Filters

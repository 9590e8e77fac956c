#pragma once

#include "HotPath.h"

#include <algorithm>

namespace AudioDev
{

// Copies n values (n at most length) into a circular buffer of the given length from position
// `at` on, wrapping at its end, and returns the position after the last one written.
VELMOR_INLINE_IN_HOT_PATH int writeIntoRing(double* buffer, int length, int at, const double* values, int n)
{
    int i = 0;
    while (i < n)
    {
        const int run = std::min(n - i, length - at);
        for (int k = 0; k < run; ++k)
            buffer[at + k] = values[i + k];
        i += run;
        at += run;
        if (at == length)
            at = 0;
    }
    return at;
}

// Linear interpolation of the taps of n consecutive periods from a circular buffer: out[i] is
// fraction * the slot before position readPosition + i (wrapped) plus (1 - fraction) * that slot,
// as a line's read gives it. Runs without a wrap are plain loops over neighbouring slots.
VELMOR_INLINE_IN_HOT_PATH void readInterpolated(const double* buffer, int length, int readPosition,
                                                double fraction, double* out, int n)
{
    const double f = fraction;
    const double g = 1 - fraction;
    int r = readPosition;
    int i = 0;
    while (i < n)
    {
        if (r == 0)
        {
            // The older tap wraps to the end of the buffer.
            out[i++] = f * buffer[length - 1] + g * buffer[0];
            r = 1;
            continue;
        }
        const int run = std::min(n - i, length - r);
        const double* newer = buffer + r;
        for (int j = 0; j < run; ++j)
            out[i + j] = f * newer[j - 1] + g * newer[j];
        i += run;
        r += run;
        if (r == length)
            r = 0;
    }
}

} // namespace AudioDev

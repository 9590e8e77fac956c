#pragma once

#include <algorithm>

namespace AudioDev
{

// Copies n values (n at most length) into a circular buffer of the given length from position
// `at` on, wrapping at its end, and returns the position after the last one written.
inline int writeIntoRing(double* buffer, int length, int at, const double* values, int n)
{
    int i = 0;
    while (i < n)
    {
        const int run = std::min(n - i, length - at);
        std::copy(values + i, values + i + run, buffer + at);
        i += run;
        at += run;
        if (at == length)
            at = 0;
    }
    return at;
}

} // namespace AudioDev

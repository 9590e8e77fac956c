#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace AudioDev
{

// An idle engine stops computing its signal path once every state in it has decayed under a floor
// far below anything audible. Those states are then set to exact zero, so that the path, started
// again, begins from silence: zero in, zero states, zero out. These helpers zero a group of states
// only when every one of them is under the floor (a NaN never is), and say whether the group now
// holds only zeros. A group that is not yet quiet is left exactly as it was.
inline bool snapIfQuiet(double* values, std::size_t count, double floor)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!(std::abs(values[i]) < floor))
            return false;
    for (std::size_t i = 0; i < count; ++i)
        values[i] = 0.0;
    return true;
}

inline bool snapIfQuiet(std::initializer_list<double*> values, double floor)
{
    for (double* v : values)
        if (!(std::abs(*v) < floor))
            return false;
    for (double* v : values)
        *v = 0.0;
    return true;
}

// Whether every group is quiet. Taking the results as arguments snaps each group, even after one
// that is not quiet yet.
template <typename... Quiet> bool allQuiet(Quiet... quiet)
{
    return (... && quiet);
}

} // namespace AudioDev

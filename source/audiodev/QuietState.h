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
//
// The lines' buffers go through the function below, built for vector units too (see HotPath.h):
// a line's worth of states is checked in blocks, each as a whole rather than value by value, and a
// line that is not quiet yet is left at the first block that says so.
bool snapIfQuiet(double* values, std::size_t count, double floor);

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

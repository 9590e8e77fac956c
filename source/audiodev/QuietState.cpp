#include "audiodev/QuietState.h"

#include "audiodev/HotPath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace AudioDev
{

VELMOR_HOT_PATH bool snapIfQuiet(double* values, std::size_t count, double floor)
{
    // Whether every value seen so far is +0 exactly: a line the engine zeroed before, and that
    // nothing has written since, is left as it is rather than written over with the same zeros.
    std::uint64_t anyBits = 0;
    auto bitsOf = [](const double* v)
    {
        std::uint64_t b;
        std::memcpy(&b, v, sizeof b);
        return b;
    };
    constexpr std::size_t block = 32;
    std::size_t i = 0;
    for (; i + block <= count; i += block)
    {
        // How many of the block are quiet; each comparison is the one the scalar test makes.
        int quiet = 0;
        for (std::size_t j = i; j < i + block; ++j)
        {
            quiet += std::abs(values[j]) < floor;
            anyBits |= bitsOf(values + j);
        }
        if (quiet != static_cast<int>(block))
            return false;
    }
    for (; i < count; ++i)
    {
        if (!(std::abs(values[i]) < floor))
            return false;
        anyBits |= bitsOf(values + i);
    }
    if (anyBits != 0)
        std::fill(values, values + count, 0.0);
    return true;
}

} // namespace AudioDev

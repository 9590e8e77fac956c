#include "audiodev/FastMathSteady.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/HotPath.h"

namespace AudioDev::FastMath
{
namespace
{
using namespace Detail;

// The smallest and largest of n inputs (n at least 1) when they run one way, rising or falling,
// with no NaN among them: the rounding both functions pick by is monotonic in the input, so the
// two ends then pick what every input between them picks. A modulation's inputs run one way
// through nearly every block; a block in which one turns back or wraps around takes the plain
// functions.
struct Range
{
    bool monotonic = false;
    double lowest = 0, highest = 0;
};

inline Range monotonicRange(const double* x, int n)
{
    int notRising = 0, notFalling = 0;
    for (int i = 0; i + 1 < n; ++i)
    {
        notRising |= !(x[i] <= x[i + 1]);
        notFalling |= !(x[i] >= x[i + 1]);
    }
    if (x[0] != x[0])
        return {};
    if (notRising == 0)
        return {true, x[0], x[n - 1]};
    if (notFalling == 0)
        return {true, x[n - 1], x[0]};
    return {};
}
} // namespace

VELMOR_HOT_PATH void exp2BlockSteady(const double* __restrict x, double* __restrict out, int n)
{
    if (n <= 0)
        return;
    const Range range = monotonicRange(x, n);
    double entry, lastEntry;
    const std::int64_t first = roundToInteger(range.lowest * 64.0, entry);
    // Within +-1020 the inputs pass exp2's clamp unchanged.
    if (!range.monotonic || !(range.lowest >= -1020.0 && range.highest <= 1020.0) ||
        roundToInteger(range.highest * 64.0, lastEntry) != first)
    {
        exp2Block(x, out, n);
        return;
    }
    // exp2's operations for that entry: the remainder's power by the series, times the entry's
    // fraction, with the entry's power of two added to the exponent.
    const double offset = entry * (1.0 / 64);
    const double fraction = Tables::exp2Fraction[static_cast<std::uint64_t>(first) & 63];
    const std::uint64_t exponent = (static_cast<std::uint64_t>(first) << 46) & 0xfff0000000000000ull;
    for (int i = 0; i < n; ++i)
    {
        const double t = (x[i] - offset) * ln2;
        const double p = 1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120)))));
        out[i] = fromBits(bitsOf(fraction * p) + exponent);
    }
}

} // namespace AudioDev::FastMath

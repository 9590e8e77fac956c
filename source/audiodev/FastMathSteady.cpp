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
    // Within +-1020 the inputs pass exp2's clamp unchanged.
    if (!range.monotonic || !(range.lowest >= -1020.0 && range.highest <= 1020.0) ||
        entryBitsOf(range.lowest) != entryBitsOf(range.highest))
    {
        exp2Block(x, out, n);
        return;
    }
    const Exp2Entry entry = exp2EntryOf(range.lowest);
    for (int i = 0; i < n; ++i)
        out[i] = exp2InEntry(x[i], entry);
}

} // namespace AudioDev::FastMath

// The batch's vector code passes vectors of eight doubles between inline functions only. GCC notes
// that such vectors are passed differently with and without AVX-512, which matters for calls
// between separately built code, and there are none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/ModulationAhead.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/FastMathSteady.h"
#include "audiodev/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

void ModulationAhead::take(const Followers& followers, int n)
{
    while (n > 0)
    {
        if (taken == available)
            computeAhead(followers);
        const int m = std::min(n, available - taken);
        taken += m;
        n -= m;
    }
}

namespace
{
// A group's periods, one per lane. Every operation on lanes is the IEEE operation on each of them,
// so a lane holds, bit for bit, what the scalar code computes for its period. A build for AVX-512
// takes a group in one register, one for AVX2 in two, the baseline in four.
using Lanes = double __attribute__((vector_size(64)));
using LaneBits = std::uint64_t __attribute__((vector_size(64)));
static_assert(sizeof(Lanes) == 8 * sizeof(double), "a lane per period of a group");

VELMOR_INLINE_IN_HOT_PATH Lanes load(const double* from)
{
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

VELMOR_INLINE_IN_HOT_PATH void store(double* to, const Lanes& v)
{
    std::memcpy(to, &v, sizeof v);
}

// (A cast between vector types of one size keeps the bits.)
VELMOR_INLINE_IN_HOT_PATH LaneBits bitsOf(const Lanes& v)
{
    return (LaneBits)v;
}

VELMOR_INLINE_IN_HOT_PATH Lanes fromBits(const LaneBits& b)
{
    return (Lanes)b;
}

// FastMath::steadySin of the three sweeps of a steady stretch, for a group whose first period is
// period first of the stretch. The three series are taken step by step side by side: each is a
// chain of dependent operations, and the processor overlaps three chains whose next operations
// come one after another better than three chains one after another.
VELMOR_INLINE_IN_HOT_PATH void sweepSines(const ModulationLfo::Sweep (&sweeps)[3], int first, Lanes (&sines)[3])
{
    using namespace AudioDev::FastMath::Detail;
    const Lanes period = double(first) + Lanes{0, 1, 2, 3, 4, 5, 6, 7};
    Lanes r[3], r2[3], p[3];
    const double* series[3];
    for (int k = 0; k < 3; ++k)
    {
        const ModulationLfo::Sweep& s = sweeps[k];
        r[k] = (((s.first + period * s.step) + s.offset) - s.quarter.high) - s.quarter.low;
        series[k] = sineSeries[s.quarter.odd ? 1 : 0];
    }
    for (int k = 0; k < 3; ++k)
        r2[k] = r[k] * r[k];
    for (int k = 0; k < 3; ++k)
        p[k] = series[k][1] + r2[k] * series[k][0];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
    for (int j = 2; j < seriesTerms; ++j)
        for (int k = 0; k < 3; ++k)
            p[k] = hornerStep(p[k], r2[k], series[k][j]);
    for (int k = 0; k < 3; ++k)
    {
        const ModulationLfo::Sweep& s = sweeps[k];
        const Lanes v = s.quarter.odd ? cosFromSeries(r2[k], p[k]) : sinFromSeries(r[k], r2[k], p[k]);
        sines[k] = fromBits(bitsOf(v) ^ s.quarter.sign);
    }
}

// FastMath::entryBitsOf and exp2InEntry on a group.
VELMOR_INLINE_IN_HOT_PATH LaneBits entryBitsOf(const Lanes& x)
{
    return bitsOf(x * 64.0 + AudioDev::FastMath::Detail::roundingShifter);
}

VELMOR_INLINE_IN_HOT_PATH Lanes exp2InEntry(const Lanes& x, const AudioDev::FastMath::Exp2Entry& e)
{
    using namespace AudioDev::FastMath::Detail;
    const Lanes t = (x - e.offset) * ln2;
    return fromBits(bitsOf(e.fraction * exp2Series(t)) + e.exponentBits);
}
} // namespace

// Moves the oscillators through the batch and records how: the longest steady stretches they
// allow (see ModulationLfo::beginSteady), in whole groups, and between them the groups in which an
// oscillator leaves its stretch or its quarter turn. Those few are taken as processBlock takes
// such a block, their sines at once.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::planGroups(ModulationLfo& lfo)
{
    int stretchCount = 0;
    for (int g = 0; g < groups;)
    {
        const int steadyGroups = lfo.steadyLength(length - g * group) / group;
        ModulationLfo::SteadyBlock steady;
        if (steadyGroups > 0 && lfo.beginSteady(steadyGroups * group, steady))
        {
            Stretch& s = stretches[stretchCount];
            std::copy(std::begin(steady.sweeps), std::end(steady.sweeps), s.sweeps);
            s.start = g * group;
            for (const int end = g + steadyGroups; g < end; ++g)
                stretchOfGroup[g] = stretchCount;
            ++stretchCount;
        }
        else
        {
            double angles[group];
            for (int k = 0; k < 3; ++k)
            {
                lfo.oscillators[k].nextAngles(angles, group);
                AudioDev::FastMath::sinBlock(angles, sines(k) + g * group, group);
            }
            stretchOfGroup[g++] = -1;
        }
    }
}

// A group's sines, the LFO's values, the depth's targets, and the trim's exponents in place of its
// targets.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::targetsOfGroup(int g, double depthAmount)
{
    const int at = g * group;
    Lanes s[3];
    if (stretchOfGroup[g] >= 0)
    {
        const Stretch& stretch = stretches[stretchOfGroup[g]];
        sweepSines(stretch.sweeps, at - stretch.start, s);
    }
    else
        for (int k = 0; k < 3; ++k)
            s[k] = load(sines(k) + at);
    const Lanes v = ModulationLfo::combine(s[0], s[1], s[2]);
    store(lfoValues + at, v);
    store(depthTargets + at, depthTarget(v, depthAmount));
    store(trimTargets + at, trimExponent(v));
}

// A group's trims through exp2's table entry of the last exponent before it; a group in which an
// exponent takes another entry has them taken again by exp2Block.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::trimsOfGroup(int g)
{
    namespace FastMath = AudioDev::FastMath;
    double* trims = trimTargets + g * group;
    const Lanes exponents = load(trims);
    const LaneBits apart = entryBitsOf(exponents) ^ entry.bits;
    store(trims, exp2InEntry(exponents, entry));
    std::uint64_t anyApart = 0;
    for (int i = 0; i < group; ++i)
        anyApart |= apart[i];
    // (An entry within exp2's clamp holds exponents within it; these are all near 0.)
    if (anyApart != 0 || !(std::abs(exponents[0]) < 1000))
    {
        double x[group];
        store(x, exponents);
        FastMath::exp2Block(x, trims, group);
    }
    entry = FastMath::exp2EntryOf(exponents[group - 1]);
}

// The next batch, from where the followers stand; they move on to its end. Each period's targets
// are a long chain of dependent operations (three sines, their average, an exponent and its power),
// and the smoothers' recursions a chain from period to period. The batch goes through them as a
// pipeline: in each step one group has its targets computed, the group before it its trims, and
// the one before that the recursions, so that the processor overlaps the vector work of the later
// groups with the recursions' chain.
VELMOR_HOT_PATH void ModulationAhead::computeAhead(const Followers& followers)
{
    ModulationLfo& lfo = followers.lfo;
    std::copy(std::begin(lfo.oscillators), std::end(lfo.oscillators), before);
    depthBefore = followers.depth.getState();
    trimBefore = followers.trim.getState();
    planGroups(lfo);
    auto follow = [&](int g) VELMOR_INLINE_LAMBDA_IN_HOT_PATH
    {
        Smoother::processBlockPair(followers.depth, depthTargets + g * group, followers.trim, trimTargets + g * group,
                                   group);
    };
    const double amount = followers.depthAmount;
    // The pipeline filling up, full, and emptying.
    targetsOfGroup(0, amount);
    targetsOfGroup(1, amount);
    trimsOfGroup(0);
    for (int g = 2; g < groups; ++g)
    {
        targetsOfGroup(g, amount);
        trimsOfGroup(g - 1);
        follow(g - 2);
    }
    trimsOfGroup(groups - 1);
    follow(groups - 2);
    follow(groups - 1);
    available = length;
    taken = 0;
}

std::optional<ModulationAhead::Last> ModulationAhead::catchUp(const Followers& followers)
{
    if (available == 0)
        return std::nullopt;
    const int last = taken - 1;
    if (taken < available)
    {
        for (int k = 0; k < 3; ++k)
        {
            followers.lfo.oscillators[k] = before[k];
            followers.lfo.oscillators[k].skip(taken);
        }
        followers.depth.setState(depthBefore);
        followers.trim.setState(trimBefore);
        Smoother::processBlockPair(followers.depth, depthTargets, followers.trim, trimTargets, taken);
    }
    available = taken = 0;
    return Last{lfoValues[last], trimTargets[last]};
}

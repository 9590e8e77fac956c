#include "engine/ModulationAhead.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/FastMathSteady.h"
#include "audiodev/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Short loops of independent periods: GCC would unroll them completely before its vectoriser sees
// them, and then leave the unrolled periods scalar.
#if defined(__GNUC__) && !defined(__clang__)
#define VELMOR_VECTORISE_WHOLE _Pragma("GCC unroll 1")
#else
#define VELMOR_VECTORISE_WHOLE
#endif

namespace
{
// A part's sines of one sweep, period i of the part being period first + i of the sweep's stretch.
template <bool Odd>
VELMOR_INLINE_IN_HOT_PATH void sweepSines(const ModulationLfo::Sweep& s, int first, double* out, int n)
{
    VELMOR_VECTORISE_WHOLE
    for (int i = 0; i < n; ++i)
        out[i] = AudioDev::FastMath::steadySin<Odd>((s.first + double(first + i) * s.step) + s.offset, s.quarter);
}
} // namespace

// Moves the oscillators through the batch and records how: the longest steady stretches they
// allow (see ModulationLfo::beginSteady), in whole parts, and between them the parts in which an
// oscillator leaves its stretch or its quarter turn. Those few are taken as processBlock takes
// such a block, their sines at once.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::planParts(ModulationLfo& lfo)
{
    int stretchCount = 0;
    for (int p = 0; p < parts;)
    {
        const int steadyParts = lfo.steadyLength(length - p * part) / part;
        ModulationLfo::SteadyBlock steady;
        if (steadyParts > 0 && lfo.beginSteady(steadyParts * part, steady))
        {
            Stretch& s = stretches[stretchCount];
            std::copy(std::begin(steady.sweeps), std::end(steady.sweeps), s.sweeps);
            s.start = p * part;
            for (const int end = p + steadyParts; p < end; ++p)
                stretchOfPart[p] = stretchCount;
            ++stretchCount;
        }
        else
        {
            double angles[part];
            for (int k = 0; k < 3; ++k)
            {
                lfo.oscillators[k].nextAngles(angles, part);
                AudioDev::FastMath::sinBlock(angles, sines(k) + p * part, part);
            }
            stretchOfPart[p++] = -1;
        }
    }
}

VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::sinesOfPart(int p)
{
    if (stretchOfPart[p] < 0)
        return;
    const Stretch& s = stretches[stretchOfPart[p]];
    const int at = p * part;
    for (int k = 0; k < 3; ++k)
    {
        if (s.sweeps[k].quarter.odd)
            sweepSines<true>(s.sweeps[k], at - s.start, sines(k) + at, part);
        else
            sweepSines<false>(s.sweeps[k], at - s.start, sines(k) + at, part);
    }
}

// The LFO's values, the depth's targets, and the trim's exponents in place of its targets.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::targetsOfPart(int p, double depthAmount)
{
    const int at = p * part;
    VELMOR_VECTORISE_WHOLE
    for (int i = at; i < at + part; ++i)
    {
        const double v = ModulationLfo::combine(lfoValues[i], depthTargets[i], trimTargets[i]);
        lfoValues[i] = v;
        depthTargets[i] = depthTarget(v, depthAmount);
        trimTargets[i] = trimExponent(v);
    }
}

// The trims through exp2's table entry of the last exponent before the part; a part in which an
// exponent takes another entry has them taken again by exp2Block.
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::trimsOfPart(int p)
{
    namespace FastMath = AudioDev::FastMath;
    double* trims = trimTargets + p * part;
    double exponents[part];
    std::copy(trims, trims + part, exponents);
    std::uint64_t apart = 0;
    VELMOR_VECTORISE_WHOLE
    for (int i = 0; i < part; ++i)
    {
        apart |= FastMath::entryBitsOf(exponents[i]) ^ entry.bits;
        trims[i] = FastMath::exp2InEntry(exponents[i], entry);
    }
    // (An entry within exp2's clamp holds exponents within it; these are all near 0.)
    if (apart != 0 || !(std::abs(exponents[0]) < 1000))
        FastMath::exp2Block(exponents, trims, part);
    entry = FastMath::exp2EntryOf(exponents[part - 1]);
}

// The next batch, from where the followers stand; they move on to its end. Each period's targets
// are a long chain of dependent operations (three sines, their average, an exponent and its power),
// and the smoothers' recursions a chain from period to period. The batch goes through them as a
// pipeline: in each step one part has its sines taken, the part before it its targets, the one
// before that its trims, and the one before that the recursions, so that the processor has the
// work of four parts at once to overlap with the recursions' chain.
VELMOR_HOT_PATH void ModulationAhead::computeAhead(const Followers& followers)
{
    ModulationLfo& lfo = followers.lfo;
    std::copy(std::begin(lfo.oscillators), std::end(lfo.oscillators), before);
    depthBefore = followers.depth.getState();
    trimBefore = followers.trim.getState();
    planParts(lfo);
    auto follow = [&](int p) VELMOR_INLINE_LAMBDA_IN_HOT_PATH
    {
        Smoother::processBlockPair(followers.depth, depthTargets + p * part, followers.trim, trimTargets + p * part,
                                   part);
    };
    const double amount = followers.depthAmount;
    // The pipeline filling up, full, and emptying.
    sinesOfPart(0);
    sinesOfPart(1);
    targetsOfPart(0, amount);
    sinesOfPart(2);
    targetsOfPart(1, amount);
    trimsOfPart(0);
    for (int p = 3; p < parts; ++p)
    {
        sinesOfPart(p);
        targetsOfPart(p - 1, amount);
        trimsOfPart(p - 2);
        follow(p - 3);
    }
    targetsOfPart(parts - 1, amount);
    trimsOfPart(parts - 2);
    follow(parts - 3);
    trimsOfPart(parts - 1);
    follow(parts - 2);
    follow(parts - 1);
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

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

namespace
{
template <bool Odd> VELMOR_INLINE_IN_HOT_PATH double sweepSine(const ModulationLfo::Sweep& s, double period)
{
    return AudioDev::FastMath::steadySin<Odd>((s.first + period * s.step) + s.offset, s.quarter);
}
} // namespace

// A steady batch (see ModulationLfo::beginSteady), a part at a time: each part's targets, then the
// smoothers' recursions over the part before it. The recursions are a chain of dependent
// operations from period to period, the targets vector work with none, so the two overlap. A
// part's trims go through exp2's table entry of the last exponent before it; a part in which an
// exponent takes another entry has its trims taken again by exp2Block before the recursions reach
// them.
template <bool Odd0, bool Odd1, bool Odd2>
VELMOR_INLINE_IN_HOT_PATH void ModulationAhead::computeSteady(const ModulationLfo::SteadyBlock& steady,
                                                              const Followers& followers)
{
    namespace FastMath = AudioDev::FastMath;
    const ModulationLfo::Sweep* s = steady.sweeps;
    auto lfoValue = [s](double period)
    {
        return ModulationLfo::combine(sweepSine<Odd0>(s[0], period), sweepSine<Odd1>(s[1], period),
                                      sweepSine<Odd2>(s[2], period));
    };
    auto follow = [&](int from)
    {
        Smoother::processBlockPair(followers.depth, depthTargets + from, depthStates + from, followers.trim,
                                   trimTargets + from, trimStates + from, part);
    };
    FastMath::Exp2Entry entry = FastMath::exp2EntryOf(trimExponent(lfoValue(0.0)));
    for (int from = 0; from < length; from += part)
    {
        double exponents[part];
        std::uint64_t apart = 0;
        for (int i = 0; i < part; ++i)
        {
            const double v = lfoValue(double(from + i));
            lfoValues[from + i] = v;
            depthTargets[from + i] = depthTarget(v, followers.depthAmount);
            exponents[i] = trimExponent(v);
            apart |= FastMath::entryBitsOf(exponents[i]) ^ entry.bits;
            trimTargets[from + i] = FastMath::exp2InEntry(exponents[i], entry);
        }
        // (An entry within exp2's clamp holds exponents within it; these are all near 0.)
        if (apart != 0 || !(std::abs(exponents[0]) < 1000))
            FastMath::exp2Block(exponents, trimTargets + from, part);
        entry = FastMath::exp2EntryOf(exponents[part - 1]);
        if (from > 0)
            follow(from - part);
    }
    follow(length - part);
}

// The next batch, from where the followers stand; they move on to its end.
VELMOR_HOT_PATH void ModulationAhead::computeAhead(const Followers& followers)
{
    ModulationLfo& lfo = followers.lfo;
    std::copy(std::begin(lfo.oscillators), std::end(lfo.oscillators), before);
    ModulationLfo::SteadyBlock steady;
    if (lfo.beginSteady(length, steady))
    {
        const ModulationLfo::Sweep* s = steady.sweeps;
        switch ((s[0].quarter.odd ? 4 : 0) + (s[1].quarter.odd ? 2 : 0) + (s[2].quarter.odd ? 1 : 0))
        {
        case 0: computeSteady<false, false, false>(steady, followers); break;
        case 1: computeSteady<false, false, true>(steady, followers); break;
        case 2: computeSteady<false, true, false>(steady, followers); break;
        case 3: computeSteady<false, true, true>(steady, followers); break;
        case 4: computeSteady<true, false, false>(steady, followers); break;
        case 5: computeSteady<true, false, true>(steady, followers); break;
        case 6: computeSteady<true, true, false>(steady, followers); break;
        default: computeSteady<true, true, true>(steady, followers); break;
        }
    }
    else
    {
        lfo.processBlock(lfoValues, length);
        constexpr int block = ModulationLfo::maxBlock;
        for (int start = 0; start < length; start += block)
        {
            double exponents[block];
            for (int i = start; i < start + block; ++i)
            {
                exponents[i - start] = trimExponent(lfoValues[i]);
                depthTargets[i] = depthTarget(lfoValues[i], followers.depthAmount);
            }
            AudioDev::FastMath::exp2BlockSteady(exponents, trimTargets + start, block);
        }
        Smoother::processBlockPair(followers.depth, depthTargets, depthStates, followers.trim, trimTargets,
                                   trimStates, length);
    }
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
        followers.depth.setState(depthStates[last]);
        followers.trim.setState(trimStates[last]);
    }
    available = taken = 0;
    return Last{lfoValues[last], trimTargets[last]};
}

#include "engine/ModulationAhead.h"

#include "audiodev/FastMathSteady.h"

#include <algorithm>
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

// The next batch, from where the followers stand; they move on to its end.
void ModulationAhead::computeAhead(const Followers& followers)
{
    ModulationLfo& lfo = followers.lfo;
    std::copy(std::begin(lfo.oscillators), std::end(lfo.oscillators), before);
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
    Smoother::processBlockPair(followers.depth, depthTargets, depthStates, followers.trim, trimTargets, trimStates,
                               length);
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

#pragma once

#include "audiodev/FastMathSteady.h"
#include "audiodev/SmootherGeneric.h"
#include "engine/ModulationLfo.h"

#include <optional>

// The modulation of a sleeping engine. Nothing the engine hears depends on it while it sleeps, but
// everything after the sleep does, to the last bit: the LFO's oscillators, and the two smoothers
// that follow its every value (the chorus depth's and the wet trim's). They depend on time alone,
// so they are computed ahead, a batch of periods at a time: over a long batch the LFO's vector
// work costs less per period than over a host's short blocks, and the smoothers' recursions run
// through it in one loop. Meanwhile the oscillators and the smoothers stand at the batch's end; the
// batch keeps its targets and where the smoothers stood at its start, so that catchUp can put
// them back where the periods taken leave them, whichever period the sleep ends after.
class ModulationAhead
{
public:
    using Smoother = AudioDev::Smoothing::SmootherGeneric<double>;

    // What the modulation drives, stepped as processChunk steps it: the LFO, the chorus depth's
    // smoother, which follows depthTarget, and the wet trim's, which follows 2^trimExponent.
    struct Followers
    {
        ModulationLfo& lfo;
        Smoother& depth;
        Smoother& trim;
        double depthAmount;
    };

    // (Real: double, or a vector of doubles taken lane by lane.)
    template <typename Real> static Real depthTarget(const Real& lfoValue, double depthAmount)
    {
        return (0.5 + 0.5 * lfoValue) * depthAmount;
    }
    template <typename Real> static Real trimExponent(const Real& lfoValue)
    {
        constexpr double log2Of10 = 3.321928094887362;
        return (3 * lfoValue - 2) / 20 * log2Of10;
    }

    // n periods asleep.
    void take(const Followers& followers, int n);

    // The last period taken: the LFO's value and the trim's target.
    struct Last
    {
        double lfoValue, trimTarget;
    };

    // Puts the followers where the periods taken since the last catchUp leave them and gives the
    // batch up; returns the last of those periods, if there was one.
    std::optional<Last> catchUp(const Followers& followers);

    static constexpr int length = ModulationLfo::maxSteadyBlock;

private:
    // The periods a batch computes side by side in vector lanes: a group.
    static constexpr int group = 8;
    static constexpr int groups = length / group;
    static_assert(length % group == 0 && groups >= 2,
                  "a batch is a whole number of groups, enough to fill the pipeline");

    void computeAhead(const Followers& followers);
    void planGroups(ModulationLfo& lfo);
    void targetsOfGroup(int g, double depthAmount);
    void trimsOfGroup(int g);

    // The three sines of the periods of a group the steady stretches leave out, in the three target
    // arrays, which the next stage reads before it writes them.
    double* sines(int k) { return k == 0 ? lfoValues : k == 1 ? depthTargets : trimTargets; }

    double lfoValues[length], depthTargets[length], trimTargets[length];
    int available = 0, taken = 0;
    // The batch's steady stretches, and which of them each group lies in (-1: none, and the
    // group's sines are already in place).
    struct Stretch
    {
        ModulationLfo::Sweep sweeps[3];
        int start = 0;
    };
    Stretch stretches[groups];
    int stretchOfGroup[groups] = {};
    // The table entry of exp2 the last exponent took: the next group's exponents most likely take it.
    AudioDev::FastMath::Exp2Entry entry;
    ModulationLfo::Oscillator before[3];
    Smoother::State depthBefore{}, trimBefore{};
};

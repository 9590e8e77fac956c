#pragma once

#include "audiodev/SmootherGeneric.h"
#include "engine/ModulationLfo.h"

#include <optional>

// The modulation of a sleeping engine. Nothing the engine hears depends on it while it sleeps, but
// everything after the sleep does, to the last bit: the LFO's oscillators, and the two smoothers
// that follow its every value (the chorus depth's and the wet trim's). They depend on time alone,
// so they are computed ahead, a batch of periods at a time: over a long batch the LFO's vector
// work costs less per period than over a host's short blocks, and the smoothers' recursions run
// through it in one loop. The batch keeps the smoothers' state after each of its periods, so that
// the sleep can end after any of them: meanwhile the oscillators and the smoothers stand at the
// batch's end, and catchUp puts them back where the periods taken leave them.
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

    static double depthTarget(double lfoValue, double depthAmount) { return (0.5 + 0.5 * lfoValue) * depthAmount; }
    static double trimExponent(double lfoValue)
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
    void computeAhead(const Followers& followers);
    template <bool Odd0, bool Odd1, bool Odd2>
    void computeSteady(const ModulationLfo::SteadyBlock& steady, const Followers& followers);
    // The periods a steady batch computes its targets in, between the smoothers' recursions.
    static constexpr int part = 16;
    static_assert(length % part == 0, "a batch is a whole number of parts");

    double lfoValues[length], depthTargets[length], trimTargets[length];
    Smoother::State depthStates[length], trimStates[length];
    int available = 0, taken = 0;
    ModulationLfo::Oscillator before[3];
};

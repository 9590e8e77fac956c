#pragma once

#include "HotPath.h"
#include "OnePole.h"

#include <cmath>
#include <cstring>

namespace AudioDev::Smoothing
{

// One-pole smoother through which every value that moves while audio runs reaches the signal path.
// It lands exactly on its target: once the recursion stops making progress (the new value equals
// the one two steps back) the output snaps to the target and stays there bit for bit.
template <typename Sample>
class SmootherGeneric
{
public:
    virtual ~SmootherGeneric() = default;

    virtual void setSampleRate(Sample fs)
    {
        sampleRate = fs;
        recompute();
    }

    void configure(Sample timeMs, Sample initialValue)
    {
        k = settle99Percent;
        time = timeMs;
        current = initialValue;
        recompute();
    }

    VELMOR_INLINE_IN_HOT_PATH Sample process(Sample target)
    {
        const Sample e = (target - current) * coefficient + current;
        if (e != previous) // a NaN on either side also counts as progress
        {
            previous = current;
            current = e;
            return e;
        }
        current = target;
        previous = target;
        return target;
    }

    // Whether the smoother has landed on this very target, bit for bit: process(target) would then
    // return target and change nothing, so an owner may take target for a whole block instead.
    VELMOR_INLINE_IN_HOT_PATH bool restsAt(Sample target) const
    {
        return std::isfinite(target) && sameBits(current, target) && sameBits(previous, target);
    }

    Sample getCurrent() const { return current; }
    Sample getCoefficient() const { return coefficient; }

private:
    VELMOR_INLINE_IN_HOT_PATH static bool sameBits(Sample a, Sample b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    // Re-arms the sentinel as well, so the value right after a setter is never taken for a stall.
    void recompute()
    {
        coefficient = time == 0 ? Sample(1) : Sample(onePoleCoefficient(time, sampleRate, k));
        previous = current == 0 ? Sample(1) : -current;
    }

    Sample sampleRate = 44100;
    Sample time = 500;
    Sample coefficient = 1;
    Sample current = 0;
    Sample previous = -1;
    Sample k = settle99Percent;
};

} // namespace AudioDev::Smoothing

#pragma once

#include "OnePole.h"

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

    Sample process(Sample target)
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

    Sample getCurrent() const { return current; }
    Sample getCoefficient() const { return coefficient; }

private:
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

#pragma once

#include "HotPath.h"
#include "OnePole.h"
#include "StereoPair.h"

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
        Step state{current, previous, coefficient};
        const Sample out = state.next(target);
        current = state.current;
        previous = state.previous;
        return out;
    }

    // What a smoother carries from one period to the next.
    struct State
    {
        Sample current, previous;
    };
    State getState() const { return {current, previous}; }
    void setState(State s)
    {
        current = s.current;
        previous = s.previous;
    }

    // process over n periods on two smoothers at once, each given its targets. Each period's step
    // is a chain of three dependent operations: the two smoothers take them side by side in the
    // lanes of one pair, and a period in which either one stalls (and so lands) is taken lane by
    // lane as process takes it.
    static void processBlockPair(SmootherGeneric& a, const Sample* targetsA, SmootherGeneric& b,
                                 const Sample* targetsB, int n)
    {
        using P = StereoPair;
        P current = P::of(a.current, b.current), previous = P::of(a.previous, b.previous);
        const P coefficient = P::of(a.coefficient, b.coefficient);
        for (int i = 0; i < n; ++i)
        {
            const P target = P::of(targetsA[i], targetsB[i]);
            const P e = (target - current) * coefficient + current;
            if (P::bothDiffer(e, previous))
            {
                previous = current;
                current = e;
            }
            else
            {
                Step stateA{current.left(), previous.left(), a.coefficient};
                Step stateB{current.right(), previous.right(), b.coefficient};
                stateA.next(targetsA[i]);
                stateB.next(targetsB[i]);
                current = P::of(stateA.current, stateB.current);
                previous = P::of(stateA.previous, stateB.previous);
            }
        }
        a.setState({current.left(), previous.left()});
        b.setState({current.right(), previous.right()});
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
    // process on copies held in locals, which stay in registers through a block's loop.
    struct Step
    {
        Sample current, previous;
        const Sample coefficient;

        VELMOR_INLINE_IN_HOT_PATH Sample next(Sample target)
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
    };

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

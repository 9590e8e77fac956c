#pragma once

#include "audiodev/AllPass2.h"
#include "audiodev/FractionalDelayLine.h"
#include "audiodev/OnePoleHighPass.h"
#include "audiodev/OnePoleLowPass.h"
#include "audiodev/QuietState.h"

namespace AudioDev::ReverbAlgo
{

// One stage of the reverb tail: two diffusing all-passes, a delay and a band limit. The owner
// chains four of them with feedback.
struct TailStage
{
    TailStage(double allPassAMs, double allPassBMs, double delayMs);

    // Reallocates the lines and clears the filters; the cut-offs are kept.
    void setSampleRate(double fs);
    // Takes effect at the next setSampleRate.
    void setBufferSizing(BufferSizing newSizing);

    double process(double x)
    {
        allPassA.process(x);
        allPassB.process(x);
        delay.process(x);
        x = highPass.process(x);
        return lowPass.process(x);
    }

    bool snapIfQuiet(double floor)
    {
        return AudioDev::allQuiet(allPassA.snapIfQuiet(floor), allPassB.snapIfQuiet(floor), delay.snapIfQuiet(floor),
                                  lowPass.snapIfQuiet(floor), highPass.snapIfQuiet(floor));
    }

    // process on the same stage of both channels of a tail that configures its channels alike.
    static StereoPair processPair(TailStage& a, TailStage& b, StereoPair x)
    {
        AllPass2<1000>::processPair(a.allPassA, b.allPassA, x);
        AllPass2<1000>::processPair(a.allPassB, b.allPassB, x);
        FractionalDelayLine::processPair(a.delay, b.delay, x);
        x = OnePoleHighPass::processPair(a.highPass, b.highPass, x);
        return OnePoleLowPass::processPair(a.lowPass, b.lowPass, x);
    }

    AllPass2<1000> allPassA;
    AllPass2<1000> allPassB;
    FractionalDelayLine delay;
    OnePoleLowPass lowPass;
    OnePoleHighPass highPass;

private:
    BufferSizing sizing = BufferSizing::fullCapacity;
};

} // namespace AudioDev::ReverbAlgo

#pragma once

#include "audiodev/QuietState.h"
#include "audiodev/SmootherGeneric.h"
#include "audiodev/StereoBiquadCascade.h"

// Sample-and-hold rate reduction followed by a low-pass that takes the edge off the steps. The hold
// period scales with the host rate, so the effective rate stays near 14.7 kHz at 44.1 kHz.
struct DownSampler
{
    struct Channel
    {
        int baseHold = 2;
        double sampleRate = 44100;
        double held = 0;
        double holdMs = 0;
        int holdSamples = 0;
        int counter = 0;

        double process(double x)
        {
            if (counter == 0)
                held = x;
            ++counter;
            // Each captured sample is held for holdSamples + baseHold + 1 periods.
            if (counter > holdSamples + baseHold)
                counter = 0;
            return held;
        }
    };

    bool enabled = false;
    Channel left;
    Channel right;
    AudioDev::Filters::StereoBiquadCascade smoothing;
    AudioDev::Smoothing::SmootherGeneric<double> engage;

    DownSampler();

    // Sets the extra hold time of both channels; takes effect at once.
    void setHoldMs(double ms);
    void setSampleRate(double fs);
    void process(double& l, double& r);
    // process on n periods in turn.
    void processBlock(double* left, double* right, int n);

    // n periods of an idle owner: the holds keep their rhythm, so the same samples are captured
    // when the signal returns.
    void holdIdle(int n)
    {
        for (Channel* c : {&left, &right})
        {
            const int last = c->holdSamples + c->baseHold;
            if (c->counter >= 0 && c->counter <= last)
                c->counter = static_cast<int>((static_cast<long long>(c->counter) + n) % (last + 1));
            else
                for (int i = 0; i < n; ++i)
                    if (++c->counter > last)
                        c->counter = 0;
        }
    }
    bool snapIfQuiet(double floor)
    {
        return AudioDev::allQuiet(AudioDev::snapIfQuiet({&left.held, &right.held}, floor),
                                  smoothing.snapIfQuiet(floor));
    }
    bool engageRests() const { return engage.restsAt(enabled ? 1.0 : 0.0); }

private:
    // processBlock with the number of smoothing sections fixed at compile time (or, for 0, taken
    // from the cascade).
    template <int fixedStages> void runStages(double* l, double* r, int n);
};

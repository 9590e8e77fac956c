#pragma once

#include "WobbleVoice.h"
#include "audiodev/QuietState.h"
#include "audiodev/SmootherGeneric.h"

// Three modulated delays in series per channel, each with its own slow rate, for a drifting pitch
// wobble. Left and right voices of a pair run identical oscillators, so both channels wobble alike.
class WobbleChain
{
public:
    // In percent of each voice's span; the engine uses 14.
    double depthTarget = 0;

    WobbleChain();

    // Reallocates the lines and clears them; oscillator phases carry on.
    void setSampleRate(double fs);
    void process(double& left, double& right);
    // n periods in place (at most maxBlock), the same as process on each in turn.
    static constexpr int maxBlock = 64;
    void processBlock(double* left, double* right, int n);

    // n periods of an idle owner: the sweeps move on exactly as processing would move them.
    void sweepIdle(int n)
    {
        if (n <= 0)
            return;
        left1.skipAngles(n);
        left2.skipAngles(n);
        left3.skipAngles(n);
    }
    bool snapIfQuiet(double floor)
    {
        return AudioDev::allQuiet(left1.line.snapIfQuiet(floor), right1.line.snapIfQuiet(floor),
                                  left2.line.snapIfQuiet(floor), right2.line.snapIfQuiet(floor),
                                  left3.line.snapIfQuiet(floor), right3.line.snapIfQuiet(floor));
    }
    bool depthRests() const { return depthSmoother.restsAt(depthTarget); }

    // Samples held by the six voices' lines together.
    long long bufferSamples() const;

private:
    // Only the left voices' oscillators are stepped; their sines drive the right voices too.
    WobbleVoice<30, 15> left1, right1;
    WobbleVoice<40, 20> left2, right2;
    WobbleVoice<54, 27> left3, right3;
    AudioDev::Smoothing::SmootherGeneric<double> depthSmoother;
};

#pragma once

#include "OnePole.h"

#include <cmath>

namespace AudioDev::Compression
{

// Attack/release follower that, once a rise turns into a fall, holds the peak for a while before
// the release is heard. The follower keeps moving underneath the hold; when the hold ends it
// restarts its release from the held peak, so a short gap in the input does not pump.
struct PeakHoldEnvelope
{
    enum Direction
    {
        none = 0,
        rising = 1,
        falling = 2
    };

    double sampleRate = 44100;
    double attackMs = 0;
    double releaseMs = 0;
    double holdMs = 0;
    double attackCoefficient = 1;
    double releaseCoefficient = 1;
    int holdLength = 0;
    double envelope = 0;
    double k = Smoothing::settle99Percent;
    int holdCounter = 0;
    double heldValue = 0;
    int direction = none;
    bool holding = false;

    void setAttack(double ms)
    {
        attackMs = ms;
        attackCoefficient = coefficientFor(ms);
    }

    void setRelease(double ms)
    {
        releaseMs = ms;
        releaseCoefficient = coefficientFor(ms);
    }

    void setHold(double ms)
    {
        holdMs = ms;
        holdLength = static_cast<int>(ms * 0.001 * sampleRate);
    }

    // Forgets any hold in progress but keeps the envelope, so a rate change in the middle of a duck
    // does not release it at once.
    void setSampleRate(double fs);

    void process(double& x);

    // n steps of a falling envelope with no hold in progress, towards an input of 0: each keeps
    // 1 - releaseCoefficient of the envelope, so n of them are taken as one power of it. The
    // envelope reaches exact zero where process would flush it.
    void releaseSteadily(int n)
    {
        if (n <= 0 || envelope == 0.0)
            return;
        envelope *= std::pow(1 - releaseCoefficient, n);
        if (envelope < Smoothing::subnormalLimit && envelope > -Smoothing::subnormalLimit)
            envelope = 0.0;
    }

private:
    double coefficientFor(double ms) const
    {
        return (ms == 0 || sampleRate == 0) ? 1.0 : Smoothing::onePoleCoefficient(ms, sampleRate, k);
    }
};

} // namespace AudioDev::Compression

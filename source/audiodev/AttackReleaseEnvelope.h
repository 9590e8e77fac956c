#pragma once

#include "HotPath.h"
#include "OnePole.h"

#include <cmath>

namespace AudioDev::Smoothing
{

// Attack/release follower: rises with one coefficient, falls with another. Owners feed it a
// rectified level (a magnitude or a level in dB) and read `envelope` afterwards.
struct AttackReleaseEnvelope
{
    double sampleRate = 44100;
    double attackMs = 0;
    double releaseMs = 0;
    double attackCoefficient = 1;
    double releaseCoefficient = 1;
    double envelope = 0;
    double k = settle99Percent;

    void setSampleRate(double fs)
    {
        sampleRate = fs;
        attackCoefficient = onePoleCoefficient(attackMs, sampleRate, k);
        releaseCoefficient = onePoleCoefficient(releaseMs, sampleRate, k);
    }

    void setAttack(double ms)
    {
        attackMs = ms;
        attackCoefficient = onePoleCoefficient(attackMs, sampleRate, k);
    }

    void setRelease(double ms)
    {
        releaseMs = ms;
        releaseCoefficient = onePoleCoefficient(releaseMs, sampleRate, k);
    }

    VELMOR_INLINE_IN_HOT_PATH double step(double x)
    {
        if (x > envelope)
            envelope += (x - envelope) * attackCoefficient;
        else if (x < envelope)
            envelope += (x - envelope) * releaseCoefficient;
        return envelope;
    }

    // n steps on the same input, as an idle owner takes them. Each step takes the same share of
    // the distance to x, so n of them leave (1 - coefficient)^n of it: one multiplication instead
    // of n steps, equal to them but for the last place or so of the distance.
    void stepConstant(double x, int n)
    {
        if (n <= 0 || !(envelope != x))
            return;
        const double coefficient = x > envelope ? attackCoefficient : releaseCoefficient;
        if (coefficient != remainingCoefficient || n != remainingSteps)
        {
            remainingCoefficient = coefficient;
            remainingSteps = n;
            remaining = std::pow(1 - coefficient, n);
        }
        envelope = x + (envelope - x) * remaining;
    }

private:
    // The share of the distance n steps of one coefficient leave, for the last such pair.
    double remainingCoefficient = -1;
    int remainingSteps = 0;
    double remaining = 1;
};

} // namespace AudioDev::Smoothing

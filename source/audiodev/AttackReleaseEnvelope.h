#pragma once

#include "OnePole.h"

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

    double step(double x)
    {
        if (x > envelope)
            envelope += (x - envelope) * attackCoefficient;
        else if (x < envelope)
            envelope += (x - envelope) * releaseCoefficient;
        return envelope;
    }

    // n steps on the same input, as an idle owner takes them. A step that changes nothing means
    // every later one would not either, so the rest are skipped.
    void stepConstant(double x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const double before = envelope;
            step(x);
            if (envelope == before)
                return;
        }
    }
};

} // namespace AudioDev::Smoothing

#include "Phaser.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMathBlock.h"
#include "audiodev/StereoPair.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.28318530718;
} // namespace

void Phaser::setLfoFrequency(double hz)
{
    lfoFrequency = hz;
    lfoIncrement = lfoFrequency / lfoSampleRate * twoPi;
}

void Phaser::setSampleRate(double fs)
{
    sampleRate = fs;
    for (Stage& s : stage)
        s = Stage{s.coefficient};
    lastLeft = 0;
    lastRight = 0;
    lfoSampleRate = fs;
    lfoIncrement = lfoFrequency / fs * twoPi;
}

void Phaser::process(double& left, double& right)
{
    processBlock(&left, &right, &feedback, 1);
}

void Phaser::refreshSpan()
{
    // The sweep's span in octaves changes only with its bounds.
    if (!(minFrequency == spanMin && maxFrequency == spanMax))
    {
        spanMin = minFrequency;
        spanMax = maxFrequency;
        span = minFrequency > 0 ? std::log2(maxFrequency / minFrequency) : 1.0;
    }
}

double Phaser::nextPhase()
{
    const double phase = lfoPhase;
    lfoPhase += lfoIncrement;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;
    return phase;
}

// nextPhase n times, in a few steps.
void Phaser::sweepIdle(int n)
{
    lfoPhase = AudioDev::PhaseStepping::advance<AudioDev::PhaseStepping::Wrap::atOrAbove>(lfoPhase, lfoIncrement, twoPi, n,
                                                                                        sweepCursor);
}

VELMOR_HOT_PATH void Phaser::nextCoefficients(double* coefficients, int n)
{
    refreshSpan();
    // The phases run ahead on their own; the rest of the sweep is a pure function of the phase,
    // taken for two periods at a time. f = min 2^((sin(phase) / 2 + 1/2) span) sweeps
    // exponentially between the bounds; each section turns the phase by 90 degrees at f, and with
    // t = tan w = sin w / cos w the bilinear coefficient (t - 1) / (t + 1) is
    // (sin w - cos w) / (sin w + cos w).
    // Each step runs over the whole stretch before the next: the periods of one step do not depend
    // on each other, so they keep the processor busy, where one period's chain of functions would
    // leave it waiting on each result in turn.
    // Every step runs over the whole stretch in vector lanes.
    constexpr int stretch = 64;
    double phases[stretch], sines[stretch], exponents[stretch], powers[stretch], angles[stretch];
    double sinW[stretch], cosW[stretch];
    const double angleScale = 3.141592653589793 / sampleRate; // taken once, not divided by per period
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        for (int i = 0; i < count; ++i)
            phases[i] = nextPhase();
        AudioDev::FastMath::sinBlock(phases, sines, count);
        for (int i = 0; i < count; ++i)
            exponents[i] = (sines[i] * 0.5 + 0.5) * span;
        AudioDev::FastMath::exp2Block(exponents, powers, count);
        for (int i = 0; i < count; ++i)
            angles[i] = minFrequency * powers[i] * angleScale;
        AudioDev::FastMath::sinCosBlock(angles, sinW, cosW, count);
        for (int i = 0; i < count; ++i)
            coefficients[start + i] = (sinW[i] - cosW[i]) / (sinW[i] + cosW[i]);
    }
}

VELMOR_HOT_PATH void Phaser::processBlock(double* left, double* right, const double* feedbacks, int n)
{
    processBlockAfter([](AudioDev::StereoPair x) { return x; }, left, right, feedbacks, n);
}

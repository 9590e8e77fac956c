#include "Phaser.h"

#include "audiodev/FastMath.h"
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

double Phaser::nextCoefficient()
{
    // The sweep's span in octaves changes only with its bounds.
    if (!(minFrequency == spanMin && maxFrequency == spanMax))
    {
        spanMin = minFrequency;
        spanMax = maxFrequency;
        span = minFrequency > 0 ? std::log2(maxFrequency / minFrequency) : 1.0;
    }
    const double s = AudioDev::FastMath::sin(lfoPhase);
    lfoPhase += lfoIncrement;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;
    const double f = minFrequency * AudioDev::FastMath::exp2((s * 0.5 + 0.5) * span);

    // Bilinear-transform corner: each section turns the phase by 90 degrees at f. With
    // t = tan w = sin w / cos w, (t - 1) / (t + 1) is (sin w - cos w) / (sin w + cos w).
    double sinW, cosW;
    AudioDev::FastMath::sinCos(f * 3.141592653589793 / sampleRate, sinW, cosW);
    return (sinW - cosW) / (sinW + cosW);
}

void Phaser::processBlock(double* left, double* right, const double* feedbacks, int n)
{
    using P = AudioDev::StereoPair;
    constexpr int stretch = 64;
    const int active = std::min(stages, maxStages);
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        // The sweep does not depend on the signal: all of the stretch's coefficients first, so
        // their transcendental functions overlap rather than wait on the all-pass chain.
        double coefficients[stretch];
        for (int i = 0; i < count; ++i)
            coefficients[i] = nextCoefficient();

        // Both channels share every coefficient and run as one pair; the histories stay in
        // registers for the stretch.
        P previousInput[maxStages], previousOutput[maxStages];
        for (int k = 0; k < active; ++k)
        {
            previousInput[k] = P::of(stage[k].previousInputLeft, stage[k].previousInputRight);
            previousOutput[k] = P::of(stage[k].previousOutputLeft, stage[k].previousOutputRight);
        }
        P last = P::of(lastLeft, lastRight);
        const P wet = P::both(mix);
        for (int i = start; i < start + count; ++i)
        {
            feedback = feedbacks[i];
            const P in = P::of(left[i], right[i]);
            P x = P::both(feedback) * last + in;
            const P a = P::both(coefficients[i - start]);
            for (int k = 0; k < active; ++k)
            {
                const P y = a * x + previousInput[k] - a * previousOutput[k];
                previousInput[k] = x;
                previousOutput[k] = y;
                x = y;
            }
            // With no active stage the chain is a wire.
            last = x;
            const P out = in + x * wet;
            left[i] = out.left();
            right[i] = out.right();
        }
        for (int k = 0; k < active; ++k)
        {
            stage[k].coefficient = coefficients[count - 1];
            stage[k].previousInputLeft = previousInput[k].left();
            stage[k].previousInputRight = previousInput[k].right();
            stage[k].previousOutputLeft = previousOutput[k].left();
            stage[k].previousOutputRight = previousOutput[k].right();
        }
        lastLeft = last.left();
        lastRight = last.right();
    }
}

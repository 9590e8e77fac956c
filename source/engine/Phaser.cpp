#include "Phaser.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMathPair.h"
#include "audiodev/StereoPair.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.28318530718;

// A constant as a double or as both lanes of a pair.
template <typename T> T splat(double x);
template <> double splat<double>(double x)
{
    return x;
}
template <> AudioDev::StereoPair splat<AudioDev::StereoPair>(double x)
{
    return AudioDev::StereoPair::both(x);
}

// The swept corner frequency at an LFO phase, for one period or for two as a pair.
template <typename T> VELMOR_INLINE_IN_HOT_PATH T frequencyAt(T phase, double minFrequency, double span)
{
    using AudioDev::FastMath::exp2, AudioDev::FastMath::sin;
    const T s = sin(phase);
    return splat<T>(minFrequency) * exp2((s * splat<T>(0.5) + splat<T>(0.5)) * splat<T>(span));
}

// The all-pass coefficient for a corner frequency. angleScale is pi / sampleRate, taken once rather
// than divided by for every period.
template <typename T> VELMOR_INLINE_IN_HOT_PATH T coefficientFor(T frequency, double angleScale)
{
    T sinW, cosW;
    AudioDev::FastMath::sinCos(frequency * splat<T>(angleScale), sinW, cosW);
    return (sinW - cosW) / (sinW + cosW);
}

// values[i] = step(values[i]) over the array, two elements at a time as a pair.
template <typename Step> VELMOR_INLINE_IN_HOT_PATH void mapInPairs(double* values, int n, Step step)
{
    using P = AudioDev::StereoPair;
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const P y = step(P::of(values[i], values[i + 1]));
        values[i] = y.left();
        values[i + 1] = y.right();
    }
    if (i < n)
        values[i] = step(values[i]);
}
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
    for (int i = 0; i < n; ++i)
        coefficients[i] = nextPhase();
    const double low = minFrequency, octaves = span;
    mapInPairs(coefficients, n, [low, octaves](auto phase) { return frequencyAt(phase, low, octaves); });
    const double angleScale = 3.141592653589793 / sampleRate;
    mapInPairs(coefficients, n,
               [angleScale](auto frequency) { return coefficientFor(frequency, angleScale); });
}

VELMOR_HOT_PATH void Phaser::processBlock(double* left, double* right, const double* feedbacks, int n)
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
        nextCoefficients(coefficients, count);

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

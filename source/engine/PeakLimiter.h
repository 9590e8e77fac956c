#pragma once

#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/HotPath.h"
#include "audiodev/SmootherGeneric.h"

#include <algorithm>
#include <cmath>

// Keeps what the main delay line writes at or below full scale. The attack is immediate, so no
// overshoot ever reaches the buffer; that bounds the feedback loop at any feedback setting.
class PeakLimiter
{
public:
    PeakLimiter();

    void setSampleRate(double fs);

    // Inline: it runs in the delay loop, once per channel and period, and is built with the loop.
    VELMOR_INLINE_IN_HOT_PATH double process(double x)
    {
        const double gain = stepEnvelope(x);
        const double g = engage.process(enabled ? 1.0 : 0.0);
        return (1 - g) * x + g * gain * x;
    }

    // process over n values in place. A crossfade resting on its target stays there for the whole
    // block (its target only changes between blocks), so it is not stepped then.
    VELMOR_INLINE_IN_HOT_PATH void processBlock(double* x, int n)
    {
        const double target = enabled ? 1.0 : 0.0;
        if (engage.restsAt(target))
        {
            for (int i = 0; i < n; ++i)
            {
                const double gain = stepEnvelope(x[i]);
                x[i] = (1 - target) * x[i] + target * gain * x[i];
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                x[i] = process(x[i]);
        }
    }

    // processBlock on two limiters (the two channels' lines) in one loop, so that the two
    // envelopes' recursions overlap instead of running one after the other.
    VELMOR_INLINE_IN_HOT_PATH static void processBlockPair(PeakLimiter& a, PeakLimiter& b, double* xa,
                                                           double* xb, int n)
    {
        const double targetA = a.enabled ? 1.0 : 0.0;
        const double targetB = b.enabled ? 1.0 : 0.0;
        if (!a.engage.restsAt(targetA) || !b.engage.restsAt(targetB))
        {
            a.processBlock(xa, n);
            b.processBlock(xb, n);
            return;
        }
        if (a.passesThrough(xa, n) && b.passesThrough(xb, n))
        {
            releaseUnderUnity(a, b, n);
            return;
        }
        // Copies, which stay in registers: the writes to the blocks could otherwise reach the
        // limiters' members, and a and b might be one limiter as far as the compiler knows.
        PeakLimiter limiterA = a, limiterB = b;
        for (int i = 0; i < n; ++i)
        {
            const double gainA = limiterA.stepEnvelope(xa[i]);
            const double gainB = limiterB.stepEnvelope(xb[i]);
            xa[i] = (1 - targetA) * xa[i] + targetA * gainA * xa[i];
            xb[i] = (1 - targetB) * xb[i] + targetB * gainB * xb[i];
        }
        a = limiterA;
        b = limiterB;
    }

    // n periods of zero input: nothing to limit, the envelope releases.
    void releaseOverSilence(int n) { envelope.stepConstant(0.0, n); }
    bool engageRests() const { return engage.restsAt(enabled ? 1.0 : 0.0); }

    double getEnvelopeDb() const { return envelope.envelope; }
    double getEngage() const { return engage.getCurrent(); }

    bool enabled = true;
    double floorDb = -96;
    // -96 dBFS: 10^-4.8.
    double threshold = 1.584893192461114e-5;

    // Envelopes (in dB) below this give a gain of exactly 1; 2^-52, half the largest such value.
    static constexpr double gainIsUnityBelowDb = 0x1p-52;

private:
    // Whether n values leave a fully engaged limiter whose gain is exactly 1 as they are. At or
    // under full scale the envelope is fed 0 dB, so it only falls and its gain stays 1, and
    // (1 - 1) x + 1 * 1 * x is x, zeros with their signs included.
    VELMOR_INLINE_IN_HOT_PATH bool passesThrough(const double* x, int n) const
    {
        const double e = envelope.envelope;
        if (!(enabled && e >= 0.0 && e < gainIsUnityBelowDb))
            return false;
        bool withinFullScale = true;
        for (int i = 0; i < n; ++i)
            withinFullScale &= std::abs(x[i]) <= 1.0;
        return withinFullScale;
    }

    // The envelopes of two limiters that pass n values through, stepped as those values step them:
    // a release towards 0 dB, e + (0 - e) r, which is e - e r to the last bit (0 - e is -e exactly)
    // and waits on one operation less. The two recursions run side by side. Flushed to zero, e r
    // vanishes long before e does, and from there on a step leaves e as it is: once neither moves,
    // the steps still to come would not move them either.
    VELMOR_INLINE_IN_HOT_PATH static void releaseUnderUnity(PeakLimiter& a, PeakLimiter& b, int n)
    {
        double ea = a.envelope.envelope, eb = b.envelope.envelope;
        const double ra = a.envelope.releaseCoefficient, rb = b.envelope.releaseCoefficient;
        for (int i = 0; i < n; ++i)
        {
            const double nextA = 0.0 < ea ? ea - ea * ra : ea;
            const double nextB = 0.0 < eb ? eb - eb * rb : eb;
            if (nextA == ea && nextB == eb)
                break;
            ea = nextA;
            eb = nextB;
        }
        a.envelope.envelope = ea;
        b.envelope.envelope = eb;
    }

    // Follows x's overshoot and returns the gain it calls for.
    VELMOR_INLINE_IN_HOT_PATH double stepEnvelope(double x)
    {
        // Only the overshoot above 0 dBFS drives the envelope. Below full scale the level in dB would be
        // clipped to 0 anyway, so the logarithm is skipped there; a NaN still takes the logarithm so it
        // reaches the envelope exactly as its level would.
        const double magnitude = std::abs(x);
        double over = 0.0;
        if (!(magnitude <= 1.0))
        {
            const double level = magnitude < threshold ? floorDb : 20 * std::log10(magnitude);
            over = std::max(level, 0.0);
        }
        envelope.step(over);
        // 10^(-e/20) differs from 1 by about 0.115 e, which rounds to exactly 1 for every e below
        // 4.8e-16 dB. A release runs through some 700 000 samples of such envelopes (from there down to
        // the smallest double) before it reaches 0, so the power is skipped for the whole stretch, not
        // only at 0.
        return envelope.envelope < gainIsUnityBelowDb ? 1.0 : std::pow(10.0, envelope.envelope / -20);
    }

    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    AudioDev::Smoothing::SmootherGeneric<double> engage;
};

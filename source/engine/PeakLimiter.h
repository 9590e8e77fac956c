#pragma once

#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/SmootherGeneric.h"

// Keeps what the main delay line writes at or below full scale. The attack is immediate, so no
// overshoot ever reaches the buffer; that bounds the feedback loop at any feedback setting.
class PeakLimiter
{
public:
    PeakLimiter();

    void setSampleRate(double fs);

    double process(double x);

    double getEnvelopeDb() const { return envelope.envelope; }
    double getEngage() const { return engage.getCurrent(); }

    bool enabled = true;
    double floorDb = -96;
    // -96 dBFS: 10^-4.8.
    double threshold = 1.584893192461114e-5;

    // Envelopes (in dB) below this give a gain of exactly 1; 2^-52, half the largest such value.
    static constexpr double gainIsUnityBelowDb = 0x1p-52;

private:
    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    AudioDev::Smoothing::SmootherGeneric<double> engage;
};

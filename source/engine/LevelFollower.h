#pragma once

#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/FastMath.h"

#include <atomic>
#include <cmath>

// Peak level in dB for a meter: rises at once, falls back over 2.5 s. The level is written once
// per sample on the audio thread and read by the editor's timer, hence the relaxed atomic.
class LevelFollower
{
public:
    static constexpr double floorDb = -48.0;
    static constexpr double threshold = 0.003981071705534973; // -48 dBFS

    LevelFollower()
    {
        envelope.setAttack(0);
        envelope.setRelease(2500);
        envelope.envelope = floorDb;
    }

    void setSampleRate(double fs) { envelope.setSampleRate(fs); }

    void track(double x)
    {
        const double levelDb = x < threshold ? floorDb : 20.0 * AudioDev::FastMath::log10(std::abs(x));
        envelope.step(levelDb);
        level.store(envelope.envelope, std::memory_order_relaxed);
    }

    double getLevelDb() const { return level.load(std::memory_order_relaxed); }

private:
    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    std::atomic<double> level{floorDb};
};

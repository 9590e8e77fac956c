#pragma once

#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/FastMathPair.h"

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
        stepLevel(x < threshold ? floorDb : 20.0 * AudioDev::FastMath::log10(std::abs(x)));
    }

    // track on two followers at once: both levels in dB come from one paired logarithm, each
    // lane exactly as track would take it.
    static void trackPair(LevelFollower& first, LevelFollower& second, double firstX, double secondX)
    {
        using P = AudioDev::StereoPair;
        const P x = P::of(firstX, secondX);
        const P levelDb =
            P::ifLess(x, P::both(threshold), P::both(floorDb),
                      P::both(20.0) * AudioDev::FastMath::log10(P::of(std::abs(firstX), std::abs(secondX))));
        first.stepLevel(levelDb.left());
        second.stepLevel(levelDb.right());
    }

    double getLevelDb() const { return level.load(std::memory_order_relaxed); }

private:
    void stepLevel(double levelDb)
    {
        envelope.step(levelDb);
        level.store(envelope.envelope, std::memory_order_relaxed);
    }

    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    std::atomic<double> level{floorDb};
};

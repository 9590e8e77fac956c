#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"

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

    // track over n periods (at most maxBlock): the logarithms of the whole block first, in vector
    // lanes, then the follower; the level is published once, as the last track would leave it.
    static constexpr int maxBlock = 64;
    VELMOR_INLINE_IN_HOT_PATH void trackBlock(const double* x, int n)
    {
        if (n <= 0)
            return;
        double magnitude[maxBlock], levelLog2[maxBlock];
        for (int i = 0; i < n; ++i)
            magnitude[i] = std::abs(x[i]);
        AudioDev::FastMath::log2Block(magnitude, levelLog2, n);
        // FastMath::log10 is log2 times log10Of2.
        for (int i = 0; i < n; ++i)
            envelope.step(x[i] < threshold ? floorDb
                                           : 20.0 * (levelLog2[i] * AudioDev::FastMath::Detail::log10Of2));
        level.store(envelope.envelope, std::memory_order_relaxed);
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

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

    static constexpr int maxBlock = 64;

    // track over n periods (at most maxBlock) on two followers (the two meters): the logarithms of
    // the whole block first, in vector lanes, then both followers in one loop, so that their
    // recursions overlap; each level is published once, as the last track would leave it.
    VELMOR_INLINE_IN_HOT_PATH static void trackBlockPair(LevelFollower& a, LevelFollower& b, const double* xa,
                                                         const double* xb, int n)
    {
        if (n <= 0)
            return;
        double magnitude[2 * maxBlock], levelLog2[2 * maxBlock];
        for (int i = 0; i < n; ++i)
        {
            magnitude[i] = std::abs(xa[i]);
            magnitude[n + i] = std::abs(xb[i]);
        }
        AudioDev::FastMath::log2Block(magnitude, levelLog2, 2 * n);
        // Copies, which stay in registers: a and b might be one follower as far as the compiler knows.
        AudioDev::Smoothing::AttackReleaseEnvelope envelopeA = a.envelope, envelopeB = b.envelope;
        for (int i = 0; i < n; ++i)
        {
            envelopeA.step(levelDbFor(xa[i], levelLog2[i]));
            envelopeB.step(levelDbFor(xb[i], levelLog2[n + i]));
        }
        a.envelope = envelopeA;
        b.envelope = envelopeB;
        a.level.store(a.envelope.envelope, std::memory_order_relaxed);
        b.level.store(b.envelope.envelope, std::memory_order_relaxed);
    }

    // n periods of silence: the meter falls as tracking zeros would let it.
    void trackSilence(int n)
    {
        envelope.stepConstant(floorDb, n);
        level.store(envelope.envelope, std::memory_order_relaxed);
    }

    double getLevelDb() const { return level.load(std::memory_order_relaxed); }

private:
    // track's level in dB from x and its magnitude's log2 (FastMath::log10 is log2 times log10Of2).
    static double levelDbFor(double x, double magnitudeLog2)
    {
        return x < threshold ? floorDb : 20.0 * (magnitudeLog2 * AudioDev::FastMath::Detail::log10Of2);
    }

    void stepLevel(double levelDb)
    {
        envelope.step(levelDb);
        level.store(envelope.envelope, std::memory_order_relaxed);
    }

    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    std::atomic<double> level{floorDb};
};

#pragma once

#include "audiodev/HotPath.h"
#include "audiodev/AttackReleaseEnvelope.h"
#include "audiodev/BiquadSection.h"
#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"
#include "audiodev/SmootherGeneric.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Tape-style saturation as a level-dependent gain: a tanh curve driven by up to driveDb (at full
// amount) decides how much a low-shelved key is squashed, that gain is applied to both channels
// alike with make-up, and the result is blended in parallel with the dry repeats. The gain falls
// within releaseMs (time constants, shorter at high drive) and recovers at once.
template <int driveDb, int makeupDb, int releaseMs> class Tape
{
public:
    Tape()
    {
        envelope.k = AudioDev::Smoothing::oneTimeConstant;
        envelope.setAttack(0);
        envelope.setRelease(10);
        envelope.envelope = 1.0;
        driveSmoother.configure(20, 0.0);
        designKeyFilter();
    }

    virtual ~Tape() = default;

    // The curve; processBlock takes the same one through tanhBlock.
    virtual void shape(double& x) { x = AudioDev::FastMath::tanh(x); }

    // amount 0..100. The drive follows its square root, so the low settings already colour.
    void setDrive(double amount)
    {
        const double s = std::pow(amount / 100, 0.5);
        drivePercent = s * 100;
        envelope.setRelease((100 - s * 75) / 100 * releaseMs);
    }

    // Keeps the envelope and the drive smoother where they are; only the key filter starts afresh.
    void setSampleRate(double fs)
    {
        envelope.setSampleRate(fs);
        driveSmoother.setSampleRate(fs);
        keySampleRate = fs;
        keyFilter.clear();
        snappedTail = false;
        designKeyFilter();
    }

    void process(double& left, double& right)
    {
        const double k = keyFilter.process((std::abs(left) + std::abs(right)) * 0.5);
        const double beta = driveSmoother.process(drivePercent / 100);
        updateDrivePowers(beta);
        const double g = blendShare; // wet share of the parallel blend

        // Gain the curve applies to the key. For a silent key this is 0/0, and the NaN leaves the
        // envelope where it is, which is what silence should do.
        double driven = driveGain * k;
        shape(driven);
        envelope.step(driven / k);

        const double m = makeupGain;
        left = left * envelope.envelope * m * g + (1 - g) * left;
        right = (1 - g) * right + right * envelope.envelope * m * g;
    }

    // process over n periods (at most maxBlock): the key filter through the block, then the curve
    // over the whole block in vector lanes (tanhBlock gives what shape gives), then the envelope
    // and the gain. Each period comes out as process computes it.
    static constexpr int maxBlock = 64;
    VELMOR_INLINE_IN_HOT_PATH void processBlock(double* left, double* right, int n)
    {
        double key[maxBlock], driven[maxBlock], curve[maxBlock];
        double blend[maxBlock], makeup[maxBlock], gains[maxBlock];
        for (int i = 0; i < n; ++i)
            key[i] = keyFilter.process((std::abs(left[i]) + std::abs(right[i])) * 0.5);
        const double betaTarget = drivePercent / 100;
        const bool driveRestsNow = driveSmoother.restsAt(betaTarget);
        if (driveRestsNow)
        {
            updateDrivePowers(betaTarget);
            for (int i = 0; i < n; ++i)
                driven[i] = driveGain * key[i];
            std::fill(blend, blend + n, blendShare);
            std::fill(makeup, makeup + n, makeupGain);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                updateDrivePowers(driveSmoother.process(betaTarget));
                driven[i] = driveGain * key[i];
                gains[i] = driveGain;
                blend[i] = blendShare;
                makeup[i] = makeupGain;
            }
        }
        AudioDev::FastMath::tanhBlock(driven, curve, n);
        // A silent key leaves the envelope where it is, unless it is silent only because the engine
        // zeroed a tail under its floor: that tail, tiny as it was, would have drawn the envelope to
        // the curve's gain for small keys, which is the drive gain. Such periods come only after a
        // sleep, and the first key that is heard ends them.
        if (snappedTail)
            followSnappedTail(curve, key, driveRestsNow ? nullptr : gains, n);
        // The envelope's recursion alone, on a copy the compiler keeps in a register (the block's
        // writes could otherwise reach the member), then the gains in vector lanes.
        double follower[maxBlock];
        AudioDev::Smoothing::AttackReleaseEnvelope env = envelope;
        for (int i = 0; i < n; ++i)
            follower[i] = env.step(curve[i] / key[i]);
        envelope = env;
        for (int i = 0; i < n; ++i)
        {
            const double e = follower[i];
            const double g = blend[i];
            const double m = makeup[i];
            left[i] = left[i] * e * m * g + (1 - g) * left[i];
            right[i] = (1 - g) * right[i] + right[i] * e * m * g;
        }
    }

    // The periods of a zeroed tail, up to the first key heard: the envelope is handed the drive gain
    // (each period's, or the resting one when none are given) as curve over a key of 1.
    VELMOR_OUT_OF_LINE void followSnappedTail(double* curve, double* key, const double* gains, int n)
    {
        for (int i = 0; i < n && snappedTail; ++i)
        {
            snappedTail = key[i] == 0.0;
            if (snappedTail)
            {
                curve[i] = gains != nullptr ? gains[i] : driveGain;
                key[i] = 1.0;
            }
        }
    }

    // Only the key filter holds signal; zeroing a tail that was there is remembered, see
    // processBlock. Asleep, the envelope then goes on towards the drive gain as the tail would have
    // drawn it; a key that was silent already leaves it where it is.
    bool snapIfQuiet(double floor)
    {
        const bool heldTail = keyFilter.x1 != 0.0 || keyFilter.x2 != 0.0 || keyFilter.y1 != 0.0 || keyFilter.y2 != 0.0;
        const bool quiet = keyFilter.snapIfQuiet(floor);
        snappedTail = snappedTail || (quiet && heldTail);
        return quiet;
    }
    void followSilence(int n)
    {
        if (snappedTail)
            envelope.stepConstant(driveGain, n);
    }
    bool driveRests() const { return driveSmoother.restsAt(drivePercent / 100); }

    double getDrivePercent() const { return drivePercent; }
    const AudioDev::Smoothing::AttackReleaseEnvelope& getEnvelope() const { return envelope; }

private:
    // The three powers depend on the smoothed drive alone, which settles on its target and then
    // stays bit for bit: they are taken again only when it moves.
    void updateDrivePowers(double beta)
    {
        if (beta == powersBeta && beta == beta)
            return;
        powersBeta = beta;
        blendShare = std::pow(beta, 0.5);
        driveGain = std::pow(10.0, beta * driveDb / 20);
        makeupGain = std::pow(10.0, beta * makeupDb / 20);
    }

    void designKeyFilter()
    {
        keyFilter.coefficients =
            AudioDev::Filters::designBiquad(keyType, keyFrequency, keyQ, keyGainDb, keySampleRate);
    }

    double drivePercent = 0;
    bool snappedTail = false;
    double powersBeta = std::numeric_limits<double>::quiet_NaN();
    double blendShare = 0, driveGain = 1, makeupGain = 1;
    AudioDev::Smoothing::AttackReleaseEnvelope envelope;
    AudioDev::Smoothing::SmootherGeneric<double> driveSmoother;
    // The detector hears less below 250 Hz, so bass does not pump the saturation.
    AudioDev::Filters::BiquadSection keyFilter;
    double keySampleRate = 44100;
    double keyFrequency = 250;
    double keyQ = 1;
    double keyGainDb = -6;
    AudioDev::Filters::BiquadType keyType = AudioDev::Filters::BiquadType::LowShelf;
};

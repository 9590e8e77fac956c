#include "TransientShaper.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMath.h"
#include "audiodev/FastMathBlock.h"

#include <algorithm>
#include <cmath>

TransientShaper::TransientShaper()
{
    // The times below are time constants, not 99 % settling times.
    envelopeA.k = AudioDev::Smoothing::oneTimeConstant;
    envelopeB.k = AudioDev::Smoothing::oneTimeConstant;
    envelopeA.setAttack(0.5);
    envelopeA.setRelease(100);
    envelopeB.setAttack(10);
    envelopeB.setRelease(100);
}

double TransientShaper::levelLog2(double envelope) const
{
    // floorDb in the same unit: a level of floorDb dB is 2^(floorDb / 20 * log2 10).
    constexpr double log2Of10Over20 = 0.1660964047443681;
    return envelope < threshold ? floorDb * log2Of10Over20 : AudioDev::FastMath::log2(envelope);
}

void TransientShaper::process(double& left, double& right)
{
    processBlock(&left, &right, 1);
}

VELMOR_INLINE_IN_HOT_PATH void TransientShaper::applyGains(const double* levelA, const double* levelB,
                                                           double* left, double* right, int count)
{
    // A neutral shaper still follows the level, so switching it on later starts from settled
    // envelopes; only the logarithms are skipped, since the gain would be exactly 1.
    if (amount == 0)
        return;
    // 10^((dA - dB) amount / 20) with the levels in dB is (A / B)^amount with them as
    // amplitudes, or (B / A)^-amount: one division instead of two logarithms, and no power at
    // all when the amount is -1 or 1. The ratio is also the more accurate form, since the
    // difference of two logarithms cancels most of their digits. Below the threshold a
    // follower reads the floor, which the ratio knows nothing of: such periods keep the
    // levels' own route.
    const bool invert = amount < 0;
    const double exponent = invert ? -amount : amount;
    const double* numerator = invert ? levelB : levelA;
    const double* denominator = invert ? levelA : levelB;
    double ratio[stretch];
    for (int i = 0; i < count; ++i)
        ratio[i] = numerator[i] / denominator[i];
    // The exponent each period's power takes; the logarithms and powers run over the whole
    // stretch in vector lanes, and only the quiet periods take their logarithms one by one.
    double logRatio[stretch], exponents[stretch], powers[stretch];
    bool quiet[stretch];
    const bool plainRatio = exponent == 1;
    if (!plainRatio)
        AudioDev::FastMath::log2Block(ratio, logRatio, count);
    // Every period the ratio's way first, in vector lanes; the quiet ones, which music seldom
    // has, are then taken again one by one.
    bool anyQuiet = false;
    for (int i = 0; i < count; ++i)
    {
        quiet[i] = (levelA[i] < threshold) | (levelB[i] < threshold);
        anyQuiet |= quiet[i];
        exponents[i] = plainRatio ? 0.0 : logRatio[i] * exponent;
    }
    if (anyQuiet)
        for (int i = 0; i < count; ++i)
            if (quiet[i])
                exponents[i] = (levelLog2(levelA[i]) - levelLog2(levelB[i])) * amount;
    if (anyQuiet || !plainRatio)
        AudioDev::FastMath::exp2Block(exponents, powers, count);
    for (int i = 0; i < count; ++i)
    {
        const double g = quiet[i] | !plainRatio ? powers[i] : ratio[i];
        left[i] = g * left[i];
        right[i] = g * right[i];
    }
}

VELMOR_HOT_PATH void TransientShaper::processBlock(double* left, double* right, int n)
{
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        // The followers depend on their previous values; the gains only on the followers. Stepping
        // the followers through the stretch first lets the gains' logarithms and powers of
        // consecutive samples overlap.
        double levelA[stretch], levelB[stretch];
        // Copies, which the compiler keeps in registers: the block might hold the members as far
        // as it knows.
        AudioDev::Smoothing::AttackReleaseEnvelope followerA = envelopeA, followerB = envelopeB;
        for (int i = 0; i < count; ++i)
        {
            const double x = (std::abs(left[start + i]) + std::abs(right[start + i])) * 0.5;
            levelA[i] = followerA.step(x);
            levelB[i] = followerB.step(x);
        }
        envelopeA = followerA;
        envelopeB = followerB;
        applyGains(levelA, levelB, left + start, right + start, count);
    }
}

VELMOR_HOT_PATH void TransientShaper::processBlockPair(TransientShaper& first, TransientShaper& second,
                                                       double* left, double* right, int n)
{
    if (first.amount != 0)
    {
        first.processBlock(left, right, n);
        second.processBlock(left, right, n);
        return;
    }
    // A neutral first shaper hands its input on as it is, so both shapers hear the same level: all
    // four followers step in one loop, where their recursions overlap.
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        double levelA[stretch], levelB[stretch];
        // Copies, which the compiler can keep in registers: the two shapers might be one and the
        // same to it, and every step of one follower would then have to go through memory.
        AudioDev::Smoothing::AttackReleaseEnvelope firstA = first.envelopeA, firstB = first.envelopeB;
        AudioDev::Smoothing::AttackReleaseEnvelope secondA = second.envelopeA, secondB = second.envelopeB;
        for (int i = 0; i < count; ++i)
        {
            const double x = (std::abs(left[start + i]) + std::abs(right[start + i])) * 0.5;
            firstA.step(x);
            firstB.step(x);
            levelA[i] = secondA.step(x);
            levelB[i] = secondB.step(x);
        }
        first.envelopeA = firstA;
        first.envelopeB = firstB;
        second.envelopeA = secondA;
        second.envelopeB = secondB;
        second.applyGains(levelA, levelB, left + start, right + start, count);
    }
}

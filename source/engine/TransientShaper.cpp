#include "TransientShaper.h"

#include "audiodev/FastMath.h"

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
    const double x = (std::abs(left) + std::abs(right)) * 0.5;
    envelopeA.step(x);
    envelopeB.step(x);
    // A neutral shaper still follows the level, so switching it on later starts from settled
    // envelopes; only the logarithms are skipped, since the gain would be exactly 1.
    if (amount == 0)
        return;
    // 10^((dA - dB) amount / 20) with the levels in dB is 2^((lA - lB) amount) with them in
    // octaves of amplitude, which saves the scaling and uses the cheaper base-2 functions.
    const double difference = levelLog2(envelopeA.envelope) - levelLog2(envelopeB.envelope);
    const double g = AudioDev::FastMath::exp2(difference * amount);
    left = g * left;
    right = g * right;
}

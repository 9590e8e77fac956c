#include "TransientShaper.h"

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

double TransientShaper::levelDb(double envelope) const
{
    return envelope < threshold ? floorDb : 20 * std::log10(envelope);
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
    const double difference = levelDb(envelopeA.envelope) - levelDb(envelopeB.envelope);
    const double g = std::pow(10.0, difference * amount / 20);
    left = g * left;
    right = g * right;
}

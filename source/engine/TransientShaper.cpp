#include "TransientShaper.h"

#include "audiodev/FastMathPair.h"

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

namespace
{
// floorDb in octaves of amplitude: a level of floorDb dB is 2^(floorDb / 20 * log2 10).
constexpr double log2Of10Over20 = 0.1660964047443681;
} // namespace

double TransientShaper::levelLog2(double envelope) const
{
    return envelope < threshold ? floorDb * log2Of10Over20 : AudioDev::FastMath::log2(envelope);
}

AudioDev::StereoPair TransientShaper::levelLog2(AudioDev::StereoPair envelopes) const
{
    using P = AudioDev::StereoPair;
    return P::ifLess(envelopes, P::both(threshold), P::both(floorDb * log2Of10Over20),
                     AudioDev::FastMath::log2(envelopes));
}

void TransientShaper::process(double& left, double& right)
{
    processBlock(&left, &right, 1);
}

void TransientShaper::processBlock(double* left, double* right, int n)
{
    constexpr int stretch = 64;
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        // The followers depend on their previous values; the gains only on the followers. Stepping
        // the followers through the stretch first lets the gains' logarithms and powers of
        // consecutive samples overlap.
        double levelA[stretch], levelB[stretch];
        for (int i = 0; i < count; ++i)
        {
            const double x = (std::abs(left[start + i]) + std::abs(right[start + i])) * 0.5;
            levelA[i] = envelopeA.step(x);
            levelB[i] = envelopeB.step(x);
        }
        // A neutral shaper still follows the level, so switching it on later starts from settled
        // envelopes; only the logarithms are skipped, since the gain would be exactly 1.
        if (amount == 0)
            continue;
        // 10^((dA - dB) amount / 20) with the levels in dB is 2^((lA - lB) amount) with them in
        // octaves of amplitude, which saves the scaling and uses the cheaper base-2 functions. Two
        // consecutive periods share each evaluation, lane by lane exactly as one at a time.
        using P = AudioDev::StereoPair;
        const P scale = P::both(amount);
        int i = 0;
        for (; i + 1 < count; i += 2)
        {
            const P difference =
                levelLog2(P::of(levelA[i], levelA[i + 1])) - levelLog2(P::of(levelB[i], levelB[i + 1]));
            const P g = AudioDev::FastMath::exp2(difference * scale);
            double* l = left + start + i;
            double* r = right + start + i;
            const P outLeft = g * P::of(l[0], l[1]);
            const P outRight = g * P::of(r[0], r[1]);
            l[0] = outLeft.left();
            l[1] = outLeft.right();
            r[0] = outRight.left();
            r[1] = outRight.right();
        }
        for (; i < count; ++i)
        {
            const double difference = levelLog2(levelA[i]) - levelLog2(levelB[i]);
            const double g = AudioDev::FastMath::exp2(difference * amount);
            left[start + i] = g * left[start + i];
            right[start + i] = g * right[start + i];
        }
    }
}

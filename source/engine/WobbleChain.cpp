#include "WobbleChain.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMathPair.h"

WobbleChain::WobbleChain()
{
    // Rates chosen so the three sweeps never line up for long.
    left1.setFrequency(0.20888888888888887);
    right1.setFrequency(0.20888888888888887);
    left2.setFrequency(0.3244444444444444);
    right2.setFrequency(0.3244444444444444);
    left3.setFrequency(0.48444444444444446);
    right3.setFrequency(0.48444444444444446);
    // Fades the wobble in over 50 ms rather than starting at full depth.
    depthSmoother.configure(50, 0.0);
}

void WobbleChain::setSampleRate(double fs)
{
    depthSmoother.setSampleRate(fs);
    left1.setSampleRate(fs);
    right1.setSampleRate(fs);
    left2.setSampleRate(fs);
    right2.setSampleRate(fs);
    left3.setSampleRate(fs);
    right3.setSampleRate(fs);
}

long long WobbleChain::bufferSamples() const
{
    return static_cast<long long>(left1.line.getLength()) + right1.line.getLength() + left2.line.getLength() +
           right2.line.getLength() + left3.line.getLength() + right3.line.getLength();
}

void WobbleChain::process(double& left, double& right)
{
    processBlock(&left, &right, 1);
}

namespace
{
// The sines of n consecutive periods of one oscillator, two periods per evaluation.
template <typename Voice> VELMOR_INLINE_IN_HOT_PATH void sweep(Voice& voice, double* sines, int n)
{
    using P = AudioDev::StereoPair;
    for (int i = 0; i < n; ++i)
        sines[i] = voice.nextAngle();
    int i = 0;
    for (; i + 1 < n; i += 2)
    {
        const P s = AudioDev::FastMath::sin(P::of(sines[i], sines[i + 1]));
        sines[i] = s.left();
        sines[i + 1] = s.right();
    }
    if (i < n)
        sines[i] = AudioDev::FastMath::sin(sines[i]);
}
} // namespace

VELMOR_HOT_PATH void WobbleChain::processBlock(double* left, double* right, int n)
{
    // The oscillators and the depth depend on nothing but time, so they run through the block
    // first; the six lines then take their times from the arrays.
    double depth[maxBlock], s1[maxBlock], s2[maxBlock], s3[maxBlock];
    for (int i = 0; i < n; ++i)
        depth[i] = depthSmoother.process(depthTarget) / 100;
    // Each right voice was built with its left partner's rate and phase and is never set apart
    // from it, so its sine would be the left one bit for bit: one sine per pair serves both.
    sweep(left1, s1, n);
    sweep(left2, s2, n);
    sweep(left3, s3, n);
    for (int i = 0; i < n; ++i)
    {
        left1.depth = right1.depth = depth[i];
        left2.depth = right2.depth = depth[i];
        left3.depth = right3.depth = depth[i];
        // Partners share depth and sine, hence delay time, and their lines run in step: each
        // pair of lines takes its time and positions once.
        double l = left[i], r = right[i];
        decltype(left1)::delayPairBy(left1, right1, l, r, s1[i]);
        decltype(left2)::delayPairBy(left2, right2, l, r, s2[i]);
        decltype(left3)::delayPairBy(left3, right3, l, r, s3[i]);
        left[i] = l;
        right[i] = r;
    }
}

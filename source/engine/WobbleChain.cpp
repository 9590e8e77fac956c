#include "WobbleChain.h"
#include "audiodev/HotPath.h"

#include "audiodev/FastMathBlock.h"

#include <algorithm>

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
// The sines of n consecutive periods of one oscillator.
template <typename Voice> VELMOR_INLINE_IN_HOT_PATH void sweep(Voice& voice, double* sines, int n)
{
    double angles[WobbleChain::maxBlock];
    for (int i = 0; i < n; ++i)
        angles[i] = voice.nextAngle();
    AudioDev::FastMath::sinBlock(angles, sines, n);
}

// One pair of partner voices over the block: partners share depth and sine, hence delay time, and
// their lines run in step, so the pair takes its times and positions once.
template <typename Voice>
VELMOR_INLINE_IN_HOT_PATH void delayPairBy(Voice& left, Voice& right, const double* depth,
                                           const double* sines, double* l, double* r, int n)
{
    double ms[WobbleChain::maxBlock];
    for (int i = 0; i < n; ++i)
        ms[i] = Voice::delayMsFor(sines[i], depth[i]);
    decltype(left.line)::processPairBlockAt(left.line, right.line, ms, l, r, n);
    left.depth = right.depth = depth[n - 1];
}
} // namespace

VELMOR_HOT_PATH void WobbleChain::processBlock(double* left, double* right, int n)
{
    if (n <= 0)
        return;
    // The oscillators and the depth depend on nothing but time, so they run through the block
    // first. The three lines of a channel are in series, but each line only depends on its own
    // past: the first runs through the whole block, then the second on its output, then the third.
    double depth[maxBlock], s1[maxBlock], s2[maxBlock], s3[maxBlock];
    if (depthSmoother.restsAt(depthTarget))
        std::fill(depth, depth + n, depthTarget / 100);
    else
        for (int i = 0; i < n; ++i)
            depth[i] = depthSmoother.process(depthTarget) / 100;
    // Each right voice was built with its left partner's rate and phase and is never set apart
    // from it, so its sine would be the left one bit for bit: one sine per pair serves both.
    sweep(left1, s1, n);
    sweep(left2, s2, n);
    sweep(left3, s3, n);
    delayPairBy(left1, right1, depth, s1, left, right, n);
    delayPairBy(left2, right2, depth, s2, left, right, n);
    delayPairBy(left3, right3, depth, s3, left, right, n);
}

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
// The sines of n consecutive periods of three oscillators. Their phases step side by side, each a
// chain of dependent additions, so that the three chains overlap.
template <typename A, typename B, typename C>
VELMOR_INLINE_IN_HOT_PATH void sweep(A& a, B& b, C& c, double* sinesA, double* sinesB, double* sinesC, int n)
{
    double angles[3][WobbleChain::maxBlock];
    auto sweepA = a.sweep();
    auto sweepB = b.sweep();
    auto sweepC = c.sweep();
    for (int i = 0; i < n; ++i)
    {
        angles[0][i] = sweepA.nextAngle();
        angles[1][i] = sweepB.nextAngle();
        angles[2][i] = sweepC.nextAngle();
    }
    a.take(sweepA);
    b.take(sweepB);
    c.take(sweepC);
    AudioDev::FastMath::sinBlock(angles[0], sinesA, n);
    AudioDev::FastMath::sinBlock(angles[1], sinesB, n);
    AudioDev::FastMath::sinBlock(angles[2], sinesC, n);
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
    sweep(left1, left2, left3, s1, s2, s3, n);
    delayPairBy(left1, right1, depth, s1, left, right, n);
    delayPairBy(left2, right2, depth, s2, left, right, n);
    delayPairBy(left3, right3, depth, s3, left, right, n);
}

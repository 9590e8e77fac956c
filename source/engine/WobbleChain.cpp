#include "WobbleChain.h"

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
    const double depth = depthSmoother.process(depthTarget) / 100;
    left1.depth = right1.depth = depth;
    left2.depth = right2.depth = depth;
    left3.depth = right3.depth = depth;
    // Each right voice was built with its left partner's rate and phase and is never set apart
    // from it, so its sine would be the left one bit for bit: one sine per pair serves both.
    const double s1 = left1.tick();
    left1.delayBy(left, s1);
    right1.delayBy(right, s1);
    const double s2 = left2.tick();
    left2.delayBy(left, s2);
    right2.delayBy(right, s2);
    const double s3 = left3.tick();
    left3.delayBy(left, s3);
    right3.delayBy(right, s3);
}

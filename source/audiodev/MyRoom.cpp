/*
 * Runs each channel through its own chain of all-passes and adds the result to the dry signal,
 * sample by sample or in stretches. The size and stereo setters store their value and let
 * updateDelays recompute the delays of both chains, while diffusion goes straight to the gains.
 * setSize and setScale write the same field, so the later call wins.
 */
#include "audiodev/MyRoom.h"
#include "audiodev/HotPath.h"

#include <algorithm>
#include <utility>

namespace AudioDev::ReverbAlgo
{

void MyRoom::setSampleRate(double fs)
{
    for (auto& allPass : leftAllPasses)
        allPass.setSampleRate(fs);
    for (auto& allPass : rightAllPasses)
        allPass.setSampleRate(fs);
}

void MyRoom::setBufferSizing(BufferSizing sizing)
{
    for (auto& allPass : leftAllPasses)
        allPass.setBufferSizing(sizing);
    for (auto& allPass : rightAllPasses)
        allPass.setBufferSizing(sizing);
}

void MyRoom::process(double& left, double& right)
{
    double y = left;
    for (auto& allPass : leftAllPasses)
        allPass.process(y);
    left = left + y;

    y = right;
    for (auto& allPass : rightAllPasses)
        allPass.process(y);
    right = right + y;
}

void MyRoom::processBlock(double* left, double* right, int n)
{
    processStretches(left, right, n);
}

VELMOR_HOT_PATH void MyRoom::processStretches(double* left, double* right, int n)
{
    for (int start = 0; start < n; start += FractionalDelayLine::maxBlock)
    {
        // For n = 150 the stretches are 64, 64 and 22 samples.
        const int count = std::min(FractionalDelayLine::maxBlock, n - start);
        for (auto [x, allPasses] : {std::pair{left + start, &leftAllPasses}, std::pair{right + start, &rightAllPasses}})
        {
            double y[FractionalDelayLine::maxBlock];
            // The all-passes work in place, so they get a copy and x keeps the dry input for the
            // sum.
            std::copy(x, x + count, y);
            for (auto& allPass : *allPasses)
                allPass.processBlock(y, count);
            for (int i = 0; i < count; ++i)
                x[i] = x[i] + y[i];
        }
    }
}

void MyRoom::setSize(double percent)
{
    // 50 % gives 55, so the 21 ms base delay becomes 11.55 ms.
    size = percent * 0.9 + 10;
    updateDelays();
}

void MyRoom::setDiffusion(double percent)
{
    setAllPassGains(percent * 0.7 / 100);
}

void MyRoom::setStereo(int on)
{
    stereo = on;
    updateDelays();
}

void MyRoom::setScale(double percent)
{
    size = percent;
    updateDelays();
}

void MyRoom::setAllPassGains(double g)
{
    for (auto& allPass : leftAllPasses)
        allPass.setGain(g);
    for (auto& allPass : rightAllPasses)
        allPass.setGain(g);
}

void MyRoom::updateDelays()
{
    for (size_t i = 0; i < stages; ++i)
    {
        leftAllPasses[i].setDelay(leftBaseDelays[i] * size / 100);
        // With stereo off the right channel takes the left delays: at size 50 its first stage gets
        // 10.5 ms instead of 11.5.
        const double rightBase = stereo != 0 ? rightBaseDelays[i] : leftBaseDelays[i];
        rightAllPasses[i].setDelay(rightBase * size / 100);
    }
}

} // namespace AudioDev::ReverbAlgo

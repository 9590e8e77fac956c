#include "audiodev/Reverb.h"

#include "audiodev/HotPath.h"

#include <algorithm>
#include <initializer_list>

namespace AudioDev::ReverbAlgo
{

Reverb::Reverb()
{
    mixSmoother.configure(20, 0);
    widthSmoother.configure(20, 0);
    preDelaySmoother.configure(20, 0);
}

void Reverb::setSampleRate(double fs)
{
    if (room)
        room->setSampleRate(fs);
    if (tail)
        tail->setSampleRate(fs);
    for (FractionalDelayLine* line : {&preDelayLeft, &preDelayRight})
    {
        if (bufferSizing == BufferSizing::fitDelays)
            line->allocateForCurrentDelay(fs);
        else
            line->setSampleRate(fs);
    }
    mixSmoother.setSampleRate(fs);
    widthSmoother.setSampleRate(fs);
    preDelaySmoother.setSampleRate(fs);
}

void Reverb::setBufferSizing(BufferSizing sizing)
{
    bufferSizing = sizing;
    if (room)
        room->setBufferSizing(sizing);
    if (tail)
        tail->setBufferSizing(sizing);
}

VELMOR_HOT_PATH void Reverb::processBlock(double* left, double* right, int n)
{
    constexpr int stretch = FractionalDelayLine::maxBlock;
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min(stretch, n - start);
        double* dryLeft = left + start;
        double* dryRight = right + start;
        double l[stretch], r[stretch];
        std::copy(dryLeft, dryLeft + count, l);
        std::copy(dryRight, dryRight + count, r);
        room->processBlock(l, r, count);
        tail->processBlock(l, r, count);
        for (int i = 0; i < count; ++i)
        {
            finishReverbPath(l[i], r[i]);
            const double m = mixSmoother.process(mix);
            dryLeft[i] = (1 - m) * dryLeft[i] + m * l[i];
            dryRight[i] = (1 - m) * dryRight[i] + m * r[i];
        }
    }
}

} // namespace AudioDev::ReverbAlgo

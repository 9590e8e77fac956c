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
        if (settled())
        {
            finishSettledStretch(dryLeft, dryRight, l, r, count);
            continue;
        }
        for (int i = 0; i < count; ++i)
        {
            finishReverbPath(l[i], r[i]);
            const double m = mixSmoother.process(mix);
            dryLeft[i] = blend(dryLeft[i], l[i], m);
            dryRight[i] = blend(dryRight[i], r[i], m);
        }
    }
}

bool Reverb::settled() const
{
    // The pre-delay lines' positions advance together, so a line already set to the delay the
    // resting smoother gives reads where setting it again would put it.
    return widthSmoother.restsAt(width) && preDelaySmoother.restsAt(preDelay) && mixSmoother.restsAt(mix) &&
           preDelayLeft.getDelay() == preDelay && preDelayRight.getDelay() == preDelay;
}

VELMOR_INLINE_IN_HOT_PATH void Reverb::finishSettledStretch(double* dryLeft, double* dryRight, double* l,
                                                            double* r, int n)
{
    // finishReverbPath and the blend for a stretch in which width, pre-delay and mix stand still:
    // the same arithmetic period by period, each step over the whole stretch.
    for (int i = 0; i < n; ++i)
        applyWidth(l[i], r[i], width);
    preDelayLeft.processBlock(l, n);
    preDelayRight.processBlock(r, n);
    for (int i = 0; i < n; ++i)
    {
        dryLeft[i] = blend(dryLeft[i], l[i], mix);
        dryRight[i] = blend(dryRight[i], r[i], mix);
    }
}

} // namespace AudioDev::ReverbAlgo

#include "audiodev/Reverb.h"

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

} // namespace AudioDev::ReverbAlgo

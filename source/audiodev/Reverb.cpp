#include "audiodev/Reverb.h"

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
    preDelayLeft.setSampleRate(fs);
    preDelayRight.setSampleRate(fs);
    mixSmoother.setSampleRate(fs);
    widthSmoother.setSampleRate(fs);
    preDelaySmoother.setSampleRate(fs);
}

} // namespace AudioDev::ReverbAlgo

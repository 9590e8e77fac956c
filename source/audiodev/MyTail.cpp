#include "audiodev/MyTail.h"

#include <cmath>

namespace AudioDev::ReverbAlgo
{

void MyTail::setSampleRate(double fs)
{
    for (auto& stage : leftChannel.stages)
        stage.setSampleRate(fs);
    for (auto& stage : rightChannel.stages)
        stage.setSampleRate(fs);
}

void MyTail::setBufferSizing(BufferSizing sizing)
{
    for (auto& stage : leftChannel.stages)
        stage.setBufferSizing(sizing);
    for (auto& stage : rightChannel.stages)
        stage.setBufferSizing(sizing);
}

void MyTail::setDecay(double percent)
{
    const double g = 0.95 * std::pow(percent / 100, 1.75);
    leftChannel.feedbackGain = g * g;
    rightChannel.feedbackGain = g * g;
}

void MyTail::setLowCut(double hz)
{
    for (auto* channel : {&leftChannel, &rightChannel})
        for (auto& stage : channel->stages)
            stage.highPass.setCutoff(hz);
}

void MyTail::setHighCut(double hz)
{
    for (auto* channel : {&leftChannel, &rightChannel})
        for (auto& stage : channel->stages)
            stage.lowPass.setCutoff(hz);
}

} // namespace AudioDev::ReverbAlgo

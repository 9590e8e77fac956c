#include "engine/Effect.h"

#include <juce_audio_basics/juce_audio_basics.h>

void Effect::processBlock(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    const bool stereo = numChannels == 2;
    float* left = buffer.getWritePointer(0);
    float* right = stereo ? buffer.getWritePointer(1) : nullptr;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double l = left[i];
        double r = stereo ? double(right[i]) : 0.0;
        processSample(l, r, numChannels);
        left[i] = float(l);
        if (stereo)
            right[i] = float(r);
    }
}

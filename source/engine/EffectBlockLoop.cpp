/*
 * Unpacks a JUCE buffer into the plain pointers processFloatBlock takes.
 */
#include "engine/Effect.h"

#include <juce_audio_basics/juce_audio_basics.h>

void Effect::processBlock(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    // Checked here too, because getWritePointer(0) below needs channel 0 to exist.
    if (numChannels == 0)
        return;
    float* right = numChannels == 2 ? buffer.getWritePointer(1) : nullptr;
    processFloatBlock(buffer.getWritePointer(0), right, buffer.getNumSamples(), numChannels);
}

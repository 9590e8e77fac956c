// What every hosted-plug-in test does the same way, whatever the format.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/PluginPaths.h"

namespace velmor::hosttest
{
// The first plug-in the format finds in the file, prepared for the given rate and block size.
inline std::unique_ptr<juce::AudioPluginInstance> loadFirstPlugin(juce::AudioPluginFormat& format,
                                                                  const juce::String& path,
                                                                  double sampleRate = 48000, int blockSize = 512)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, path);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}

// Plays a unit impulse on both channels through blocks of blockSize at 48 kHz and returns the index
// of the first sample that is not silent on the left, or -1 within three seconds.
inline int firstSoundAfterImpulse(juce::AudioPluginInstance& plugin, int blockSize)
{
    plugin.prepareToPlay(48000, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int first = -1;
    for (int block = 0; block * blockSize < 3 * 48000 && first < 0; ++block)
    {
        buffer.clear();
        if (block == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, 1.0f);
        }
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < blockSize && first < 0; ++i)
            if (buffer.getSample(0, i) != 0.0f)
                first = block * blockSize + i;
    }
    plugin.releaseResources();
    return first;
}
} // namespace velmor::hosttest

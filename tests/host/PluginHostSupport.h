// What every hosted-plug-in test does the same way, whatever the format.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/PluginPaths.h"
#include "support/BypassFigures.h"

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

// Plays a unit impulse on both channels through blocks of blockSize into a plug-in already
// prepared, and returns the index of the first sample that is not silent on the left, or -1 within
// three seconds at 48 kHz.
inline int firstSoundOfPreparedPlugin(juce::AudioPluginInstance& plugin, int blockSize)
{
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

// The same, prepared at 48 kHz first.
inline int firstSoundAfterImpulse(juce::AudioPluginInstance& plugin, int blockSize)
{
    plugin.prepareToPlay(48000, blockSize);
    return firstSoundOfPreparedPlugin(plugin, blockSize);
}
// The bypass case (support/BypassFigures.h) played through a hosted plug-in, Clean, the host's
// bypass parameter switched at the case's blocks when withBypass is set; the output per channel.
inline std::vector<std::vector<float>> playBypassCase(juce::AudioPluginInstance& plugin, bool withBypass, int flavour)
{
    namespace b = velmor::bypasstest;
    plugin.getParameters()[5]->setValueNotifyingHost(float(flavour) / float(b::numFlavours - 1));
    auto* bypass = plugin.getBypassParameter();
    EXPECT_NE(bypass, nullptr) << "the host finds no bypass parameter";
    plugin.prepareToPlay(b::sampleRate, b::blockSize);
    const std::vector<float> in[2] = {b::input(0), b::input(1)};
    std::vector<std::vector<float>> out(2, std::vector<float>(b::frames));
    juce::AudioBuffer<float> buffer(2, b::blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block * b::blockSize < b::frames; ++block)
    {
        if (withBypass && bypass != nullptr)
            bypass->setValueNotifyingHost(b::bypassedInBlock(block) ? 1.0f : 0.0f);
        const int start = block * b::blockSize;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, in[ch].data() + start, b::blockSize);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + b::blockSize, out[size_t(ch)].begin() + start);
    }
    plugin.releaseResources();
    return out;
}

// The case through two fresh instances, one bypassed and one not.
template <typename Load>
std::vector<velmor::bypasstest::Channel> measureBypass(Load&& load, int flavour)
{
    auto bypassed = load();
    auto reference = load();
    if (bypassed == nullptr || reference == nullptr)
        return {};
    const auto out = playBypassCase(*bypassed, true, flavour);
    const auto ref = playBypassCase(*reference, false, flavour);
    std::vector<velmor::bypasstest::Channel> channels;
    for (int ch = 0; ch < 2; ++ch)
        channels.push_back({velmor::bypasstest::input(ch), out[size_t(ch)], ref[size_t(ch)]});
    return channels;
}
} // namespace velmor::hosttest

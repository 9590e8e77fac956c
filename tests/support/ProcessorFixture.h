#pragma once

#include "processor/ParameterIds.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <vector>

// A processor that also records which parameters reach handleParameterChange, in order.
class RecordingProcessor : public TemplateEffectAudioProcessor
{
public:
    std::vector<juce::String> handled;

    void handleParameterChange(const juce::String& paramID) override
    {
        handled.push_back(paramID);
        TemplateEffectAudioProcessor::handleParameterChange(paramID);
    }
};

// A play head whose position a test sets directly; an empty position means "no position known".
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set(double bpm, bool playing)
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(playing);
        position = info;
    }
};

inline void processSilentBlock(juce::AudioProcessor& processor, int numChannels = 2, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

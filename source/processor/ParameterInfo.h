#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Plain description of one parameter. The processor keeps one per parameter and editor controls
// receive copies, so a control knows its identifier, range and texts without asking anyone.
struct ParameterInfo
{
    juce::String paramID;
    juce::String name;
    juce::String label;
    juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f, 1.0f};
    float defaultValue = 0.0f;
    std::function<juce::String(float)> valueToText;
    std::function<float(const juce::String&)> textToValue;
};

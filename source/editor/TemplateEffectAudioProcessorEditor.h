#pragma once

#include "editor/FarstepEditorComponent.h"

// The plug-in window: a fixed 780×240 frame around the panel, with the 40 ms timer that keeps the
// panel in step with the parameters, and the answer to a host asking which parameter a control
// stands for.
class TemplateEffectAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 40;

    explicit TemplateEffectAudioProcessorEditor(TemplateEffectAudioProcessor& processor);
    ~TemplateEffectAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    int getControlParameterIndex(juce::Component& control) override;

    FarstepEditorComponent& getPanel() { return panel; }

private:
    void timerCallback() override;

    TemplateEffectAudioProcessor& processor;
    const int editorWidth = 780;
    const int editorHeight = 240;
    FarstepEditorComponent panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TemplateEffectAudioProcessorEditor)
};

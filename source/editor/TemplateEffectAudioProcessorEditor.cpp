#include "editor/TemplateEffectAudioProcessorEditor.h"

#include "editor/EditorResources.h"

TemplateEffectAudioProcessorEditor::TemplateEffectAudioProcessorEditor(TemplateEffectAudioProcessor& p)
    : juce::AudioProcessorEditor(&p), processor(p), panel(p)
{
    setSize(editorWidth, editorHeight);
    addAndMakeVisible(panel);
    panel.refresh();
    startTimer(refreshIntervalMs);
}

TemplateEffectAudioProcessorEditor::~TemplateEffectAudioProcessorEditor()
{
    // No tick may reach a panel that is being taken apart.
    stopTimer();
}

void TemplateEffectAudioProcessorEditor::paint(juce::Graphics&) {}

void TemplateEffectAudioProcessorEditor::resized()
{
    // The panel keeps its size and place whatever size the host gives the window.
    panel.setBounds(0, 0, editorWidth, editorHeight);
}

void TemplateEffectAudioProcessorEditor::parentHierarchyChanged()
{
    // The Standalone app's window is the only place its user can read which Velmor this is; in a
    // plug-in host the window belongs to the host, which names it itself.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName(juce::String(JucePlugin_Name) + " " + JucePlugin_VersionString);
}

int TemplateEffectAudioProcessorEditor::getControlParameterIndex(juce::Component& control)
{
    auto id = control.getProperties()[EditorResources::componentParamId].toString();
    // Text fields inside knobs and the edit box carry no identifier of their own.
    if (id.isEmpty() && control.getParentComponent() != nullptr)
        id = control.getParentComponent()->getProperties()[EditorResources::componentParamId].toString();
    if (id.isNotEmpty())
        if (auto* parameter = processor.parameterManager.getValueTreeState().getParameter(id))
            return parameter->getParameterIndex();
    return -1;
}

void TemplateEffectAudioProcessorEditor::timerCallback()
{
    panel.refresh();
}

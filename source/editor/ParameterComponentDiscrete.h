#pragma once

#include "processor/ParameterManager.h"

#include <memory>

// A two-state button tied to its parameter by the framework's button attachment, which writes 0 or
// 1 inside a change gesture and follows the parameter when the host moves it. Subclasses only say
// how each state looks.
class ParameterComponentDiscrete : public juce::ToggleButton
{
public:
    ParameterComponentDiscrete(ParameterManager& manager, ParameterInfo parameter);
    ~ParameterComponentDiscrete() override;

    void paint(juce::Graphics& g) override;

    // True when the parameter is at or above 0.5, the state the button draws.
    bool isOn() const;

    // Follows the parameter where the attachment does not hear it: a restored state sets values
    // without notifying anyone.
    void refresh();

protected:
    virtual void drawState(juce::Graphics& g, bool on) = 0;

    ParameterManager& manager;
    ParameterInfo parameter;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComponentDiscrete)
};

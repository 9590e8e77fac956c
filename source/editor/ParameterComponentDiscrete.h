#pragma once

#include "processor/ParameterManager.h"

// A two-state button tied to its parameter: a click writes 0 or 1 as one change gesture, and the
// editor's timer makes it follow the parameter when the host moves it. It listens to nothing: a
// listener on the parameter would be told on the audio thread whenever the host automates it, and
// the framework's attachments answer that by posting a message, which allocates, locks and writes
// to a pipe there. Subclasses only say how each state looks.
class ParameterComponentDiscrete : public juce::ToggleButton
{
public:
    ParameterComponentDiscrete(ParameterManager& manager, ParameterInfo parameter);
    ~ParameterComponentDiscrete() override;

    void paint(juce::Graphics& g) override;

    // True when the parameter is at or above 0.5, the state the button draws.
    bool isOn() const;

    // Follows the parameter, whoever set it: the host, a restored state, another control.
    void refresh();

protected:
    void clicked() override;
    virtual void drawState(juce::Graphics& g, bool on) = 0;

    ParameterManager& manager;
    ParameterInfo parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterComponentDiscrete)
};

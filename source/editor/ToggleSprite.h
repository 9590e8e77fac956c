#pragma once

#include "editor/ParameterComponentDiscrete.h"

// A lever switch drawn from a two-frame vertical strip: the top frame when on, the bottom when off.
class ToggleSprite : public ParameterComponentDiscrete
{
public:
    ToggleSprite(ParameterManager& manager, ParameterInfo parameter, juce::Image filmstrip);
    ~ToggleSprite() override;

protected:
    void drawState(juce::Graphics& g, bool on) override;

private:
    juce::Image filmstrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleSprite)
};

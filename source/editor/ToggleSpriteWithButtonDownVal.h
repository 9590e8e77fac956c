#pragma once

#include "editor/ParameterComponentDiscreteWithButtonDown3.h"

// A flavour button drawn with the lever switch strip: lever up (top frame) while its flavour is
// selected, down otherwise.
class ToggleSpriteWithButtonDownVal : public ParameterComponentDiscreteWithButtonDown3
{
public:
    ToggleSpriteWithButtonDownVal(ParameterManager& manager, ParameterInfo parameter, double buttonValue,
                                  juce::Image filmstrip);
    ~ToggleSpriteWithButtonDownVal() override;

protected:
    void drawFrame(juce::Graphics& g, int state) override;

private:
    juce::Image filmstrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleSpriteWithButtonDownVal)
};

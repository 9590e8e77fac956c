#pragma once

#include "editor/ParameterComponentDiscreteWithButtonDown.h"

// A delay-mode button drawn from a three-frame vertical strip (plain, dim plate, lit plate), with a
// strip for each theme.
class ToggleSpriteWithButtonDown2 : public ParameterComponentDiscreteWithButtonDown
{
public:
    ToggleSpriteWithButtonDown2(ParameterManager& manager, ParameterInfo parameter, double buttonValue,
                                juce::Image darkFilmstrip, juce::Image lightFilmstrip);
    ~ToggleSpriteWithButtonDown2() override;

    void setUseLightFilmstrip(bool useLight);
    bool isUsingLightFilmstrip() const { return useLightFilmstrip; }

protected:
    void drawFrame(juce::Graphics& g, int state) override;

private:
    juce::Image darkFilmstrip;
    juce::Image lightFilmstrip;
    bool useLightFilmstrip = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleSpriteWithButtonDown2)
};

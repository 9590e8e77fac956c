#pragma once

#include "editor/ToggleSpriteWithButtonDown2.h"

// The delay-mode selector: four buttons on one parameter in a two-by-two grid, Straight and Dotted
// on top, Triplet and Free below. It draws nothing itself.
class SwitchSprite : public juce::Component
{
public:
    static constexpr int numButtons = 4;

    SwitchSprite(ParameterManager& manager, ParameterInfo parameter);
    ~SwitchSprite() override;

    void resized() override;

    ToggleSpriteWithButtonDown2& getButton(int index) { return *buttons[(size_t)index]; }
    void setUseLightFilmstrips(bool useLight);

private:
    std::array<std::unique_ptr<ToggleSpriteWithButtonDown2>, numButtons> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwitchSprite)
};

/*
 * Builds the buttons from pairs of dark and light strips, gives them all the same parameter, and
 * lays them out by quarters. Clicks and drawing are left to the buttons, so this class only
 * creates, places and re-themes them.
 */
#include "editor/SwitchSprite.h"

#include "editor/EditorResources.h"

SwitchSprite::SwitchSprite(ParameterManager& manager, ParameterInfo parameter)
{
    using namespace BinaryData;
    const std::pair<juce::Image, juce::Image> strips[numButtons] = {
        {EditorResources::image(HXRA_Opt_Straight_Dark_png, HXRA_Opt_Straight_Dark_pngSize),
         EditorResources::image(HXRA_Opt_Straight_Light_png, HXRA_Opt_Straight_Light_pngSize)},
        {EditorResources::image(HXRA_Opt_Dotted_Dark_png, HXRA_Opt_Dotted_Dark_pngSize),
         EditorResources::image(HXRA_Opt_Dotted_Light_png, HXRA_Opt_Dotted_Light_pngSize)},
        {EditorResources::image(HXRA_Opt_Tripplet_Dark_png, HXRA_Opt_Tripplet_Dark_pngSize),
         EditorResources::image(HXRA_Opt_Tripplet_Light_png, HXRA_Opt_Tripplet_Light_pngSize)},
        {EditorResources::image(HXRA_Opt_Free_Dark_png, HXRA_Opt_Free_Dark_pngSize),
         EditorResources::image(HXRA_Opt_Free_Light_png, HXRA_Opt_Free_Light_pngSize)}};

    // The index is also the parameter value the button selects, so the order of the strips above
    // must match the order of the modes: 0 for Straight up to 3 for Free.
    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = buttons[(size_t)i];
        button = std::make_unique<ToggleSpriteWithButtonDown2>(manager, parameter, (double)i, strips[i].first,
                                                               strips[i].second);
        addAndMakeVisible(*button);
    }
}

SwitchSprite::~SwitchSprite() = default;

void SwitchSprite::resized()
{
    // Integer halves: 62 by 16 gives four buttons of 31 by 8. An odd size leaves the last column
    // or row uncovered.
    const int w = getWidth() / 2, h = getHeight() / 2;
    buttons[0]->setBounds(0, 0, w, h);
    buttons[1]->setBounds(w, 0, w, h);
    buttons[2]->setBounds(0, h, w, h);
    buttons[3]->setBounds(w, h, w, h);
}

void SwitchSprite::setUseLightFilmstrips(bool useLight)
{
    for (auto& button : buttons)
        button->setUseLightFilmstrip(useLight);
}

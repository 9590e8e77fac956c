/*
 * Draws a button from one of two theme strips: drawFrame turns the state it is given into a frame
 * index, and the flag set by setUseLightFilmstrip picks the strip.
 */
#include "editor/ToggleSpriteWithButtonDown2.h"

#include "editor/FilmstripFrame.h"

ToggleSpriteWithButtonDown2::ToggleSpriteWithButtonDown2(ParameterManager& m, ParameterInfo info,
                                                         double value, juce::Image dark, juce::Image light)
    : ParameterComponentDiscreteWithButtonDown(m, std::move(info), value), darkFilmstrip(std::move(dark)),
      lightFilmstrip(std::move(light))
{
}

ToggleSpriteWithButtonDown2::~ToggleSpriteWithButtonDown2() = default;

void ToggleSpriteWithButtonDown2::setUseLightFilmstrip(bool useLight)
{
    // Setting the theme already in use returns here, so repeated calls request no repaint.
    if (useLight == useLightFilmstrip)
        return;
    useLightFilmstrip = useLight;
    repaint();
}

void ToggleSpriteWithButtonDown2::drawFrame(juce::Graphics& g, int state)
{
    // The middle frame (a dim plate) is never shown: state 1 falls back to the plain frame.
    const int frame = state == 1 ? 0 : state;
    // State 2 passes through unchanged as the lit frame.
    FilmstripFrame::draw(g, *this, useLightFilmstrip ? lightFilmstrip : darkFilmstrip,
                         FilmstripFrame::Layout::vertical, frame, getLocalBounds());
}

/*
 * Draws a button by using the state handed to drawFrame directly as the frame index into its
 * single strip.
 */
#include "editor/ToggleSpriteWithButtonDownVal.h"

#include "editor/FilmstripFrame.h"

ToggleSpriteWithButtonDownVal::ToggleSpriteWithButtonDownVal(ParameterManager& m, ParameterInfo info,
                                                             double value, juce::Image strip)
    : ParameterComponentDiscreteWithButtonDown3(m, std::move(info), value), filmstrip(std::move(strip))
{
}

ToggleSpriteWithButtonDownVal::~ToggleSpriteWithButtonDownVal() = default;

void ToggleSpriteWithButtonDownVal::drawFrame(juce::Graphics& g, int state)
{
    // With no remapping here, state 0 has to mean selected, since frame 0 is the raised lever.
    FilmstripFrame::draw(g, *this, filmstrip, FilmstripFrame::Layout::vertical, state, getLocalBounds());
}

/*
 * Paints an on/off parameter by turning the state handed to drawState into a filmstrip frame
 * index: on gives 0, off gives 1.
 */
#include "editor/ToggleSprite.h"

#include "editor/FilmstripFrame.h"

ToggleSprite::ToggleSprite(ParameterManager& m, ParameterInfo info, juce::Image strip)
    : ParameterComponentDiscrete(m, std::move(info)), filmstrip(std::move(strip))
{
}

ToggleSprite::~ToggleSprite() = default;

void ToggleSprite::drawState(juce::Graphics& g, bool on)
{
    FilmstripFrame::draw(g, *this, filmstrip, FilmstripFrame::Layout::vertical, on ? 0 : 1, getLocalBounds());
}

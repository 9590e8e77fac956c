#pragma once

#include <juce_graphics/juce_graphics.h>

// Every control shows one frame cut out of a strip whose frames are stored at twice the size they
// take on screen. A frame index outside the strip draws nothing, which is how out-of-range values
// (a meter before its first reading, for one) stay blank instead of showing a wrong frame.
namespace FilmstripFrame
{
enum class Layout
{
    horizontal,
    vertical
};

inline void draw(juce::Graphics& g, const juce::Image& strip, Layout layout, int frame, int frameWidth,
                 int frameHeight, juce::Rectangle<int> destination)
{
    if (!strip.isValid() || frame < 0)
        return;
    const int sourceX = layout == Layout::horizontal ? frame * frameWidth : 0;
    const int sourceY = layout == Layout::vertical ? frame * frameHeight : 0;
    if (sourceX + frameWidth > strip.getWidth() || sourceY + frameHeight > strip.getHeight())
        return;
    g.drawImage(strip, destination.getX(), destination.getY(), destination.getWidth(),
                destination.getHeight(), sourceX, sourceY, frameWidth, frameHeight, false);
}
} // namespace FilmstripFrame

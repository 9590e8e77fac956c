#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Every control shows one frame cut out of a strip. The artwork is drawn at twice the size it takes
// on screen, so at 200 % display scale one image pixel lands on one device pixel, and at 150 % and
// 100 % the frame is scaled down from more detail than the screen shows. A frame index outside the
// strip draws nothing, which is how out-of-range values (a meter before its first reading, for one)
// stay blank instead of showing a wrong frame.
namespace FilmstripFrame
{
inline constexpr int imagePixelsPerLogicalPixel = 2;

enum class Layout
{
    horizontal,
    vertical
};

// Draws frame `frame` of `strip`, whose frames are imagePixelsPerLogicalPixel times the size of
// `destination`, into `destination` of `target` (in target's coordinates) with its edges on whole
// device pixels.
void draw(juce::Graphics& g, const juce::Component& target, const juce::Image& strip, Layout layout,
          int frame, juce::Rectangle<int> destination);
} // namespace FilmstripFrame

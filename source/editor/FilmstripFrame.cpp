/*
 * Cuts one frame from a strip and scales it onto a pixel-aligned area.
 */
#include "editor/FilmstripFrame.h"

#include "editor/DevicePixelGrid.h"

void FilmstripFrame::draw(juce::Graphics& g, const juce::Component& target, const juce::Image& strip,
                          Layout layout, int frame, juce::Rectangle<int> destination)
{
    const int frameWidth = imagePixelsPerLogicalPixel * destination.getWidth();
    const int frameHeight = imagePixelsPerLogicalPixel * destination.getHeight();
    // Negative frames need this test, since their offsets would pass the upper-bound check below.
    if (!strip.isValid() || frame < 0)
        return;
    const int sourceX = layout == Layout::horizontal ? frame * frameWidth : 0;
    const int sourceY = layout == Layout::vertical ? frame * frameHeight : 0;
    // With a 40×40 destination, horizontal frame 3 spans source pixels 240 to 320, so the strip
    // must be at least 320 wide and 80 high.
    if (sourceX + frameWidth > strip.getWidth() || sourceY + frameHeight > strip.getHeight())
        return;

    const auto area = DevicePixelGrid(target, g).snapped(destination);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Scaling precedes translation; reversed, the offset would be scaled too.
    g.drawImageTransformed(strip.getClippedImage({sourceX, sourceY, frameWidth, frameHeight}),
                           juce::AffineTransform::scale(area.getWidth() / (float)frameWidth,
                                                        area.getHeight() / (float)frameHeight)
                               .translated(area.getX(), area.getY()));
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The device pixels of one paint call, seen from the component being painted. At a fractional
// display scale (150 %) a component's edges fall between device pixels: an image drawn to such an
// edge only half covers the last pixel row, and where two opaque frames meet, each covers half of
// the shared row, so a quarter of whatever lies beneath shows through as a faint line. Moving each
// edge to the nearest device-pixel boundary makes neighbours meet exactly, since both move a shared
// edge to the same place. At whole-number scales every edge already lies on a boundary and nothing
// moves.
//
// The grid is that of the component's top-level window (where a host or the desktop paints it),
// found from the component's position in that window and the scale of the paint call.
class DevicePixelGrid
{
public:
    DevicePixelGrid(const juce::Component& component, juce::Graphics& g);

    // The area, in the component's coordinates, with each edge on the nearest device-pixel boundary.
    juce::Rectangle<float> snapped(juce::Rectangle<int> area) const;

private:
    double snappedX(double x) const;
    double snappedY(double y) const;

    double deviceScale;
    juce::Point<double> deviceOrigin; // where the component's (0, 0) lies, in device pixels
};

#include "editor/DevicePixelGrid.h"

#include <cmath>

DevicePixelGrid::DevicePixelGrid(const juce::Component& component, juce::Graphics& g)
    : deviceScale(g.getInternalContext().getPhysicalPixelScaleFactor())
{
    // The paint call's scale is the window's own (desktop or snapshot scale) times the transforms
    // between the window and the component (a host's content scale); the component's position in
    // the window already carries the transforms, so it takes the window's scale alone.
    const auto* window = component.getTopLevelComponent();
    const auto origin = window->getLocalPoint(&component, juce::Point<float>()).toDouble();
    const auto unit = window->getLocalPoint(&component, juce::Point<float>(1.0f, 0.0f)).toDouble();
    const double transformScale = unit.getDistanceFrom(origin);
    const double windowScale = transformScale > 0.0 ? deviceScale / transformScale : deviceScale;
    deviceOrigin = origin * windowScale;
}

double DevicePixelGrid::snappedX(double x) const
{
    return (std::round(deviceOrigin.x + x * deviceScale) - deviceOrigin.x) / deviceScale;
}

double DevicePixelGrid::snappedY(double y) const
{
    return (std::round(deviceOrigin.y + y * deviceScale) - deviceOrigin.y) / deviceScale;
}

juce::Rectangle<float> DevicePixelGrid::snapped(juce::Rectangle<int> area) const
{
    const double left = snappedX(area.getX()), right = snappedX(area.getRight());
    const double top = snappedY(area.getY()), bottom = snappedY(area.getBottom());
    return juce::Rectangle<double>(left, top, right - left, bottom - top).toFloat();
}

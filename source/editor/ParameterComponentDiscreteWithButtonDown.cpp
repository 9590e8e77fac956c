/*
 * Polls the parameter into currentValue, which decides how the button is drawn, and writes the
 * button's own value to the parameter on release. A click does not touch currentValue, so the new
 * look appears at the next refresh.
 */
#include "editor/ParameterComponentDiscreteWithButtonDown.h"

#include "editor/EditorResources.h"

#include <cmath>

ParameterComponentDiscreteWithButtonDown::ParameterComponentDiscreteWithButtonDown(ParameterManager& m,
                                                                                   ParameterInfo info,
                                                                                   double value)
    : buttonValue(value), manager(m), parameter(std::move(info))
{
    getProperties().set(EditorResources::componentParamId, parameter.paramID);
}

ParameterComponentDiscreteWithButtonDown::~ParameterComponentDiscreteWithButtonDown() = default;

void ParameterComponentDiscreteWithButtonDown::refresh()
{
    const float value = manager.getParameterValue(parameter.paramID);
    // A NaN on either side counts as a change, so the button repaints on each poll while one is
    // present.
    if (std::isnan(value) || std::isnan(currentValue) || value != currentValue)
    {
        currentValue = value;
        repaint();
    }
}

bool ParameterComponentDiscreteWithButtonDown::isSelected() const
{
    return (double)currentValue == buttonValue;
}

void ParameterComponentDiscreteWithButtonDown::paint(juce::Graphics& g)
{
    // Frame 2 of the strip is the selected look, frame 0 the plain one.
    drawFrame(g, isSelected() ? 2 : 0);
}

// With a range of 0 to 3, 5 becomes 3 and -1 becomes 0. A NaN fails both comparisons and comes out
// as the range start.
float ParameterComponentDiscreteWithButtonDown::clampedToRange(float value) const
{
    const auto& range = parameter.range;
    return value > range.end ? range.end : juce::jmax(range.start, value);
}

void ParameterComponentDiscreteWithButtonDown::mouseUp(const juce::MouseEvent& e)
{
    // The release is delivered here even when the pointer has left the button, so the position is
    // tested. The far edges are exclusive: at a width of 11, x = 10.9 counts and 11.0 does not.
    const auto p = e.position;
    if (!isEnabled() || p.x < 0.0f || p.y < 0.0f || p.x >= (float)getWidth() || p.y >= (float)getHeight())
        return;
    manager.setParameterValue(parameter.paramID, clampedToRange((float)buttonValue));
}

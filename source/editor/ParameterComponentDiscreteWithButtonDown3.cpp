/*
 * Draws from currentValue, the value last polled by refresh, but decides what a click does from
 * the parameter's value at that moment. Buttons sharing a parameter need no link to each other:
 * selecting one changes the parameter, and the others see the mismatch at their next refresh.
 */
#include "editor/ParameterComponentDiscreteWithButtonDown3.h"

#include "editor/EditorResources.h"

#include <cmath>

ParameterComponentDiscreteWithButtonDown3::ParameterComponentDiscreteWithButtonDown3(ParameterManager& m,
                                                                                     ParameterInfo info,
                                                                                     double value)
    : buttonValue(value), manager(m), parameter(std::move(info))
{
    getProperties().set(EditorResources::componentParamId, parameter.paramID);
}

ParameterComponentDiscreteWithButtonDown3::~ParameterComponentDiscreteWithButtonDown3() = default;

void ParameterComponentDiscreteWithButtonDown3::refresh()
{
    const float value = manager.getParameterValue(parameter.paramID);
    if (std::isnan(value) || std::isnan(currentValue) || value != currentValue)
    {
        currentValue = value;
        repaint();
    }
}

bool ParameterComponentDiscreteWithButtonDown3::isSelected() const
{
    // The match is exact, with no tolerance, so a value between two steps leaves the button unlit.
    return (double)currentValue == buttonValue;
}

void ParameterComponentDiscreteWithButtonDown3::paint(juce::Graphics& g)
{
    // Frame 0 is the selected look here and frame 1 the plain one, so a strip must be ordered that
    // way.
    drawFrame(g, isSelected() ? 0 : 1);
}

float ParameterComponentDiscreteWithButtonDown3::clampedToRange(float value) const
{
    const auto& range = parameter.range;
    return value > range.end ? range.end : juce::jmax(range.start, value);
}

void ParameterComponentDiscreteWithButtonDown3::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (!isEnabled() || p.x < 0.0f || p.y < 0.0f || p.x >= (float)getWidth() || p.y >= (float)getHeight())
        return;
    // For a button of value 2, a parameter at 2 goes to 0, while one at 0, 1 or 3 goes to 2. The
    // clamp would turn that 0 into the range start if the range began above it.
    const bool selected = (double)manager.getParameterValue(parameter.paramID) == buttonValue;
    manager.setParameterValue(parameter.paramID, clampedToRange(selected ? 0.0f : (float)buttonValue));
}

/*
 * Treats the parameter as the truth and the button's toggle state as a copy of it: clicked pushes
 * the copy out, refresh pulls it back, and paint draws from the parameter itself.
 */
#include "editor/ParameterComponentDiscrete.h"

#include "editor/EditorResources.h"

ParameterComponentDiscrete::ParameterComponentDiscrete(ParameterManager& m, ParameterInfo info)
    : manager(m), parameter(std::move(info))
{
    getProperties().set(EditorResources::componentParamId, parameter.paramID);
}

ParameterComponentDiscrete::~ParameterComponentDiscrete() = default;

bool ParameterComponentDiscrete::isOn() const
{
    return manager.getParameterValue(parameter.paramID) >= 0.5f;
}

void ParameterComponentDiscrete::clicked()
{
    // The click has already flipped the button; the parameter follows.
    if (getToggleState() != isOn())
        manager.setParameterNormalised(parameter.paramID, getToggleState() ? 1.0f : 0.0f);
}

void ParameterComponentDiscrete::refresh()
{
    if (getToggleState() == isOn())
        return;
    // Sent without notification, so following the parameter does not run clicked.
    setToggleState(isOn(), juce::dontSendNotification);
    repaint();
}

void ParameterComponentDiscrete::paint(juce::Graphics& g)
{
    drawState(g, isOn());
}

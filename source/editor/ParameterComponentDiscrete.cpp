#include "editor/ParameterComponentDiscrete.h"

#include "editor/EditorResources.h"

ParameterComponentDiscrete::ParameterComponentDiscrete(ParameterManager& m, ParameterInfo info)
    : manager(m), parameter(std::move(info)),
      attachment(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
          manager.getValueTreeState(), parameter.paramID, *this))
{
    getProperties().set(EditorResources::componentParamId, parameter.paramID);
}

ParameterComponentDiscrete::~ParameterComponentDiscrete() = default;

bool ParameterComponentDiscrete::isOn() const
{
    return manager.getParameterValue(parameter.paramID) >= 0.5f;
}

void ParameterComponentDiscrete::refresh()
{
    if (getToggleState() == isOn())
        return;
    setToggleState(isOn(), juce::dontSendNotification);
    repaint();
}

void ParameterComponentDiscrete::paint(juce::Graphics& g)
{
    drawState(g, isOn());
}

#include "processor/ParameterManager.h"

#include "processor/ParameterText.h"

#include <algorithm>

ParameterManager::ParameterManager(juce::AudioProcessor& processor, CallbackListener* listener)
    : valueTreeState(processor, nullptr), callbackListener(listener)
{
}

ParameterManager::~ParameterManager()
{
    const juce::ScopedLock lock(pendingLock);
    pendingChanges.clear();
}

void ParameterManager::addParameter(ParameterInfo info, bool isMetaParameter)
{
    if (!info.valueToText)
        info.valueToText = [](float v) { return ParameterText::twoDecimals(v); };
    if (!info.textToValue)
        info.textToValue = [](const juce::String& text) { return ParameterText::leadingNumber(text); };

    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;
    auto valueToText = info.valueToText;
    auto attributes = Attributes()
                          .withLabel(info.label)
                          .withStringFromValueFunction([valueToText](float v, int) { return valueToText(v); })
                          .withValueFromStringFunction(info.textToValue)
                          .withMeta(isMetaParameter)
                          .withAutomatable(true)
                          .withDiscrete(false)
                          .withBoolean(false)
                          .withCategory(juce::AudioProcessorParameter::genericParameter);

    valueTreeState.createAndAddParameter(std::make_unique<juce::AudioProcessorValueTreeState::Parameter>(
        juce::ParameterID{info.paramID, 1}, info.name, info.range, info.defaultValue, attributes));
    valueTreeState.addParameterListener(info.paramID, this);

    pendingChanges.reserve(pendingChanges.size() + 1);
    pendingChanges.push_back(info.paramID);
}

void ParameterManager::parameterChanged(const juce::String& paramID, float)
{
    const juce::ScopedLock lock(pendingLock);
    if (std::find(pendingChanges.begin(), pendingChanges.end(), paramID) == pendingChanges.end()
        && pendingChanges.size() < pendingChanges.capacity())
        pendingChanges.push_back(paramID);
}

void ParameterManager::dispatchPendingChanges()
{
    const juce::ScopedTryLock lock(pendingLock);
    if (!lock.isLocked())
        return;

    // Indexed, not iterated: a handler may queue another change on this thread (the lock is
    // recursive), which then goes out in this same dispatch.
    for (std::size_t i = 0; i < pendingChanges.size(); ++i)
        callbackListener->handleParameterChange(pendingChanges[i]);
    pendingChanges.clear();
}

float ParameterManager::getParameterValue(const juce::String& paramID) const
{
    if (auto* value = valueTreeState.getRawParameterValue(paramID))
        return value->load();
    return 0.0f;
}

float ParameterManager::getParameterNormalised(const juce::String& paramID) const
{
    auto* parameter = valueTreeState.getParameter(paramID);
    if (parameter == nullptr)
        return 0.0f;
    const auto& range = valueTreeState.getParameterRange(paramID);
    const float plain = juce::jlimit(range.start, range.end, getParameterValue(paramID));
    return range.convertTo0to1(plain);
}

void ParameterManager::setParameterValue(const juce::String& paramID, float plainValue)
{
    auto* parameter = valueTreeState.getParameter(paramID);
    if (parameter == nullptr)
        return;
    const auto& range = valueTreeState.getParameterRange(paramID);
    setParameterNormalised(paramID, range.convertTo0to1(juce::jlimit(range.start, range.end, plainValue)));
}

void ParameterManager::setParameterNormalised(const juce::String& paramID, float normalisedValue)
{
    auto* parameter = valueTreeState.getParameter(paramID);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalisedValue);
    parameter->endChangeGesture();
}

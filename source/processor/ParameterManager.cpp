#include "processor/ParameterManager.h"

#include "processor/ParameterText.h"

#include <algorithm>

ParameterManager::ParameterManager(juce::AudioProcessor& processor, CallbackListener* listener)
    : valueTreeState(processor, nullptr), callbackListener(listener)
{
}

ParameterManager::~ParameterManager() = default;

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
    jassert(identifiers.size() < std::size_t(maximumParameters));
    identifiers.push_back(info.paramID);
    valueTreeState.addParameterListener(info.paramID, this);

    // Every parameter starts out pending, so the first dispatch hands the whole set over.
    raise(int(identifiers.size()) - 1);
}

int ParameterManager::indexOf(const juce::String& paramID) const
{
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        if (identifiers[i] == paramID)
            return int(i);
    return -1;
}

void ParameterManager::raise(int index)
{
    auto& change = pendingChanges[std::size_t(index)];
    // A change already waiting keeps its place. Two threads raising the same flag at once may both
    // stamp it; either stamp is a fair place for it.
    if (change.pending.load(std::memory_order_acquire))
        return;
    change.raisedAt.store(nextRaise.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    change.pending.store(true, std::memory_order_release);
    // An exchange rather than a store: a dispatch that takes another thread's later raise of this
    // flag then also sees this raise's pending flag.
    anyRaised.exchange(true, std::memory_order_acq_rel);
}

void ParameterManager::parameterChanged(const juce::String& paramID, float)
{
    const int index = indexOf(paramID);
    if (index >= 0)
        raise(index);
}

void ParameterManager::dispatchPendingChanges()
{
    // A handler may raise another change on this thread, which then goes out in a further pass of
    // this same dispatch; the passes are bounded so that another thread raising changes without
    // pause cannot hold the audio thread here.
    // A raise that comes after the exchange below leaves the flag up for the next dispatch; one that
    // came before it has its pending flag seen by the passes.
    if (!anyRaised.load(std::memory_order_relaxed) || !anyRaised.exchange(false, std::memory_order_acq_rel))
        return;
    const int count = int(identifiers.size());
    for (int pass = 0; pass <= count; ++pass)
    {
        std::array<std::pair<std::uint32_t, int>, maximumParameters> due;
        int numDue = 0;
        for (int i = 0; i < count; ++i)
        {
            auto& change = pendingChanges[std::size_t(i)];
            if (change.pending.exchange(false, std::memory_order_acq_rel))
                due[std::size_t(numDue++)] = {change.raisedAt.load(std::memory_order_relaxed), i};
        }
        if (numDue == 0)
            return;
        // (Stamps wrap after four billion changes, which at worst misorders that one dispatch.)
        std::sort(due.begin(), due.begin() + numDue);
        for (int k = 0; k < numDue; ++k)
            callbackListener->handleParameterChange(identifiers[std::size_t(due[std::size_t(k)].second)]);
    }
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

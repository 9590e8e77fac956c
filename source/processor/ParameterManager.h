#pragma once

#include "processor/ParameterInfo.h"

#include <vector>

// Creates the parameters inside the value-tree state, hears every change, and hands the changes to
// the processor later, from the processor's own thread. A change made on any thread only queues the
// parameter's identifier; the audio thread drains the queue with a try-lock, so it never waits.
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    class CallbackListener
    {
    public:
        virtual ~CallbackListener() = default;
        virtual void handleParameterChange(const juce::String& paramID) = 0;
    };

    ParameterManager(juce::AudioProcessor& processor, CallbackListener* listener);
    ~ParameterManager() override;

    // Registers the parameter; records without converters get the two-decimal ones (only in this
    // manager's copy). Call during construction only, before any other thread can see the manager.
    void addParameter(ParameterInfo info, bool isMetaParameter);

    void parameterChanged(const juce::String& paramID, float newValue) override;

    // Calls handleParameterChange once per changed parameter, in order of first change. Returns at
    // once, leaving everything pending, when another thread holds the queue.
    void dispatchPendingChanges();

    // Unknown identifiers read as 0 and are ignored by the setters.
    float getParameterValue(const juce::String& paramID) const;
    float getParameterNormalised(const juce::String& paramID) const;
    void setParameterValue(const juce::String& paramID, float plainValue);
    void setParameterNormalised(const juce::String& paramID, float normalisedValue);

    juce::AudioProcessorValueTreeState& getValueTreeState() { return valueTreeState; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const { return valueTreeState; }

    // The lock guarding the queue; exposed so that tests can hold it from another thread.
    const juce::CriticalSection& getPendingLock() const { return pendingLock; }

private:
    juce::AudioProcessorValueTreeState valueTreeState;
    // Capacity is reserved for every registered parameter while registering, and each identifier
    // appears at most once, so appending never allocates, not even on the audio thread.
    std::vector<juce::String> pendingChanges;
    juce::CriticalSection pendingLock;
    CallbackListener* callbackListener;

    JUCE_DECLARE_NON_COPYABLE(ParameterManager)
};

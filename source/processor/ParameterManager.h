#pragma once

#include "processor/ParameterInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Creates the parameters inside the value-tree state, hears every change, and hands the changes to
// the processor later, from the processor's own thread. A change made on any thread only raises the
// parameter's flag, and the audio thread lowers the flags when it dispatches: no lock on either
// side, so host automation on the audio thread and the editor on the message thread never wait for
// each other.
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

    // Calls handleParameterChange once per changed parameter, in order of first change; a change
    // raised meanwhile (by a handler, or another thread) goes out in this dispatch or the next.
    // Real-time safe: no allocation, no lock, no system call.
    void dispatchPendingChanges();
    // Whether a dispatch now might find a change (false only when none has been raised since the
    // last dispatch began).
    bool mayHavePendingChanges() const { return anyRaised.load(std::memory_order_relaxed); }

    // Unknown identifiers read as 0 and are ignored by the setters.
    float getParameterValue(const juce::String& paramID) const;
    float getParameterNormalised(const juce::String& paramID) const;
    void setParameterValue(const juce::String& paramID, float plainValue);
    void setParameterNormalised(const juce::String& paramID, float normalisedValue);

    juce::AudioProcessorValueTreeState& getValueTreeState() { return valueTreeState; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const { return valueTreeState; }

    static constexpr int maximumParameters = 16;

private:
    // A parameter's change waiting for the dispatch, and when it was first raised, which orders the
    // dispatch.
    struct PendingChange
    {
        std::atomic<bool> pending{false};
        std::atomic<std::uint32_t> raisedAt{0};
    };

    int indexOf(const juce::String& paramID) const;
    void raise(int index);

    juce::AudioProcessorValueTreeState valueTreeState;
    // The registered identifiers, in registration order; filled during construction only.
    std::vector<juce::String> identifiers;
    std::array<PendingChange, maximumParameters> pendingChanges;
    // Whether any flag may have been raised since the last dispatch began: most blocks bring no
    // change, and a dispatch then reads this one flag rather than exchanging every parameter's.
    std::atomic<bool> anyRaised{false};
    std::atomic<std::uint32_t> nextRaise{0};
    CallbackListener* callbackListener;

    JUCE_DECLARE_NON_COPYABLE(ParameterManager)
};

#pragma once

#include "processor/ParameterIds.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <gtest/gtest.h>

namespace juce
{
// The Linux message loop's single step; the framework's own run loop is built from it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// Delivers the messages waiting on the message thread's queue, as the host's event loop would
// between two user actions (text fields report return and escape this way).
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

// A key pressed in a text field, followed by the messages the field posts about it.
inline void pressKey(juce::TextEditor& field, int keyCode)
{
    field.keyPressed(juce::KeyPress(keyCode));
    dispatchPendingMessages();
}

// Mouse events as the framework would deliver them to `target`, at `position`, for a press that
// started at `downPosition`.
inline juce::MouseEvent mouseEventAt(juce::Component& target, juce::Point<float> position,
                                     juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks, dragged);
}

inline juce::MouseEvent mouseEventAt(juce::Component& target, juce::Point<float> position, int clicks = 1)
{
    return mouseEventAt(target, position, position, clicks);
}

// Counts change gestures per parameter index, as a host would see them.
class GestureCounter : public juce::AudioProcessorListener
{
public:
    explicit GestureCounter(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureCounter() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++begins[(size_t)index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        ++ends[(size_t)index];
    }

    std::array<int, ParameterIds::count> begins{}, ends{};

private:
    juce::AudioProcessor& processor;
};

class EditorTest : public ::testing::Test
{
protected:
    TemplateEffectAudioProcessor processor;
    ParameterManager& manager = processor.parameterManager;

    void set(const char* id, float plainValue) { manager.setParameterValue(id, plainValue); }
    float value(const char* id) { return manager.getParameterValue(id); }
};

// True when the two images hold the same pixels.
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

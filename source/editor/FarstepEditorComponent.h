#pragma once

#include "editor/MeterSprite.h"
#include "editor/NimbalEditBoxControl.h"
#include "editor/SwitchSprite.h"
#include "editor/TamrikRotarySprite2.h"
#include "editor/ToggleSprite.h"
#include "editor/ToggleSpriteWithButtonDownVal.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <array>

// The 780×240 panel: the background picture with every control at a fixed place on it, the delay-time
// readout, and the two meters. refresh, called every 40 ms, brings all of it in step with the
// parameters and the engine's levels, swaps the synced and free time knobs with the delay mode, and
// switches the pictures between the dark and the light theme.
class FarstepEditorComponent : public juce::Component
{
public:
    static constexpr int numFlavourButtons = 4;

    explicit FarstepEditorComponent(TemplateEffectAudioProcessor& processor);
    ~FarstepEditorComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void refresh();

    TamrikRotarySprite2& getDelayTimeKnob() { return delayTimeKnob; }
    TamrikRotarySprite2& getDelayTimeMsKnob() { return delayTimeMsKnob; }
    SwitchSprite& getModeSelector() { return modeSelector; }
    TamrikRotarySprite2& getFeedbackKnob() { return feedbackKnob; }
    ToggleSprite& getPingPongToggle() { return pingPongToggle; }
    TamrikRotarySprite2& getDuckingKnob() { return duckingKnob; }
    TamrikRotarySprite2& getDryOutKnob() { return dryOutKnob; }
    TamrikRotarySprite2& getWetOutKnob() { return wetOutKnob; }
    ToggleSpriteWithButtonDownVal& getFlavourButton(int index) { return *flavourButtons[(size_t)index]; }
    juce::Label& getTimeReadout() { return timeReadout; }
    MeterSprite& getDryLevelMeter() { return dryLevelMeter; }
    MeterSprite& getWetLevelMeter() { return wetLevelMeter; }
    NimbalEditBoxControl& getMsEditBox() { return msEditBox; }
    bool isShowingLightTheme() const { return showingLightTheme; }

private:
    juce::String readoutText() const;

    TemplateEffectAudioProcessor& processor;
    TamrikRotarySprite2 delayTimeKnob;
    TamrikRotarySprite2 delayTimeMsKnob;
    SwitchSprite modeSelector;
    TamrikRotarySprite2 feedbackKnob;
    ToggleSprite pingPongToggle;
    TamrikRotarySprite2 duckingKnob;
    TamrikRotarySprite2 dryOutKnob;
    TamrikRotarySprite2 wetOutKnob;
    std::array<std::unique_ptr<ToggleSpriteWithButtonDownVal>, numFlavourButtons> flavourButtons;
    juce::Label timeReadout;
    MeterSprite dryLevelMeter;
    MeterSprite wetLevelMeter;
    NimbalEditBoxControl msEditBox;
    juce::Image background;
    bool showingLightTheme = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FarstepEditorComponent)
};

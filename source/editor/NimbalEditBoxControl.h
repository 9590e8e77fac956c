#pragma once

#include "processor/ParameterInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The invisible control over the delay-time readout. Dragging on it moves the free delay time like
// a knob; in the free mode a double-click opens a field for typing milliseconds. While idle it draws
// nothing, so the readout underneath shows through; while typing it is a black field.
class NimbalEditBoxControl : public juce::Slider, public juce::TextEditor::Listener
{
public:
    class OstraLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
        juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;

        juce::Font font;
        bool isIdle = true;
    };

    NimbalEditBoxControl(juce::AudioProcessorValueTreeState& valueTreeState, const ParameterInfo& parameter,
                         const ParameterInfo& modeParameter);
    ~NimbalEditBoxControl() override;

    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void resized() override;

    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    void setDisplayFont(juce::Font font);

    // Takes up the parameter's value, whoever set it (the host, a restored state), so the next drag
    // starts from it. A drag in progress keeps its own. The control listens to nothing: a listener
    // on the parameter would be told on the audio thread whenever the host automates it.
    void refresh();

    bool isEditing() const { return !lookAndFeel.isIdle; }
    juce::TextEditor& getValueEditor() { return valueEditor; }
    const juce::Font& getDisplayFont() const { return lookAndFeel.font; }

private:
    // The slider's own moves, written to the parameter: a drag as one change gesture, any other
    // move as a gesture of its own.
    void valueChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;

    void commit();

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String paramID;
    juce::RangedAudioParameter& audioParameter;
    bool dragging = false;
    OstraLookAndFeel lookAndFeel;
    juce::TextEditor valueEditor;
    juce::String modeParamID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NimbalEditBoxControl)
};

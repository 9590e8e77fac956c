#pragma once

#include "editor/TamrikTextEditor.h"
#include "processor/ParameterManager.h"

// A rotary knob drawn as one of the 128 frames of a knob strip. Vertical drags move it (250 pixels
// for the whole range), a double-click resets it to its default, and on knobs with text entry a
// double-click on the value strip above the knob opens a field for typing a value. The knob follows
// its parameter by polling: the editor's timer calls refresh.
class TamrikRotarySprite2 : public juce::Component, public juce::TextEditor::Listener
{
public:
    // sizeClass: 1 for the small knob (56×66), 2 for the large one (100×107).
    TamrikRotarySprite2(ParameterManager& manager, ParameterInfo parameter, juce::Image filmstrip,
                        int sizeClass, bool textEntryEnabled, bool showValueOnHover);
    ~TamrikRotarySprite2() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    void refresh();

    // The frame the knob shows for a normalised value: the nearest of the strip's frames.
    int frameForNormalised(float normalised) const;
    // The value text the knob draws above itself now: empty unless it is hovered, shows its value
    // on hover and is not being edited.
    juce::String getHoverText() const;

    bool isDarkThemeShown() const { return isDarkTheme; }
    bool isEditingText() const { return isEditing; }
    TamrikTextEditor& getValueEditor() { return valueEditor; }

private:
    juce::String plainValueText(float normalised) const;
    void commitText();

    ParameterManager& manager;
    ParameterInfo parameter;
    juce::Image filmstrip;
    const int numFrames = 128;
    int sizeClass;
    float currentNormalised;
    float dragStartNormalised;
    bool isHovered = false;
    bool isDarkTheme = true;
    TamrikTextEditor valueEditor;
    bool isEditing = false;
    bool textEntryEnabled;
    bool showValueOnHover;
    int knobTop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TamrikRotarySprite2)
};

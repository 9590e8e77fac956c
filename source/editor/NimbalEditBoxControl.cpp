/*
 * Keeps three values in step: the slider's value in plain units, the normalised parameter the host
 * sees, and a text field that stays hidden until a double-click. Slider moves go out through
 * valueChanged, with startedDragging and stoppedDragging bracketing a drag. Typed text goes
 * through commit straight to the parameter, and the slider picks it up at the next refresh. The
 * isIdle flag in the look and feel records whether typing is under way, and both the drawing and
 * commit depend on it.
 */
#include "editor/NimbalEditBoxControl.h"

#include "editor/EditorResources.h"

namespace
{
// The delay-mode value in which the delay time is typed in milliseconds.
constexpr float freeMode = 3.0f;
constexpr float displayFontHeight = 14.0f;
} // namespace

void NimbalEditBoxControl::OstraLookAndFeel::drawRotarySlider(juce::Graphics& g, int, int, int, int, float,
                                                              float, float, juce::Slider&)
{
    if (!isIdle)
        g.fillAll(juce::Colour(0xFF000000));
}

// The text field is a child of this control and inherits its look and feel, so its caret is made
// here. The field takes ownership of the returned object.
juce::CaretComponent*
NimbalEditBoxControl::OstraLookAndFeel::createCaretComponent(juce::Component* keyFocusOwner)
{
    auto* caret = new juce::CaretComponent(keyFocusOwner);
    caret->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xFFFFFFFF));
    return caret;
}

// The state must already hold the parameter, because its lookup is dereferenced at once and kept
// as a reference for the control's lifetime.
NimbalEditBoxControl::NimbalEditBoxControl(juce::AudioProcessorValueTreeState& state,
                                           const ParameterInfo& parameter, const ParameterInfo& modeParameter)
    : juce::Slider(juce::String()), valueTreeState(state), paramID(parameter.paramID),
      audioParameter(*state.getParameter(parameter.paramID)), modeParamID(modeParameter.paramID)
{
    // The slider moves in the parameter's plain units, over its own skewed range.
    const auto range = audioParameter.getNormalisableRange();
    // The functions capture the range by value, so they stay valid after the constructor returns.
    // They convert between the slider's doubles and the parameter's floats.
    juce::NormalisableRange<double> sliderRange(
        range.start, range.end,
        [range](double, double, double normalised) { return (double)range.convertFrom0to1((float)normalised); },
        [range](double, double, double plain) { return (double)range.convertTo0to1((float)plain); },
        [range](double, double, double plain) { return (double)range.snapToLegalValue((float)plain); });
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    setNormalisableRange(sliderRange);
    setDoubleClickReturnValue(true, range.convertFrom0to1(audioParameter.getDefaultValue()));
    setValue(valueTreeState.getRawParameterValue(paramID)->load(), juce::dontSendNotification);

    setBufferedToImage(true);
    setLookAndFeel(&lookAndFeel);
    setSliderStyle(juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus(true);

    const juce::Colour transparent(0x00FFFFFF), white(0xFFFFFFFF);
    valueEditor.setColour(juce::TextEditor::outlineColourId, transparent);
    valueEditor.setColour(juce::TextEditor::focusedOutlineColourId, transparent);
    valueEditor.setColour(juce::TextEditor::backgroundColourId, transparent);
    valueEditor.setColour(juce::TextEditor::textColourId, white);
    valueEditor.setColour(juce::TextEditor::highlightedTextColourId, white);
    valueEditor.setColour(juce::CaretComponent::caretColourId, white);
    // The six-digit string parses with an alpha of zero, so the alpha of 115 out of 255, about 45
    // percent, has to be set separately.
    valueEditor.setColour(juce::TextEditor::highlightColourId,
                          juce::Colour::fromString("FFFFFF").withAlpha((juce::uint8)115));
    valueEditor.setJustification(juce::Justification::centred);
    // Digits, point and minus only: a lone point or minus reads as 0 and so switches the delay off.
    valueEditor.setInputRestrictions(6, "-.0987654321");
    valueEditor.setMultiLine(false);
    valueEditor.setReadOnly(false);
    valueEditor.setWantsKeyboardFocus(true);
    valueEditor.setSelectAllWhenFocused(true);
    valueEditor.setBounds(0, 0, 50, 50);
    addAndMakeVisible(valueEditor);
    valueEditor.setVisible(false);
    valueEditor.addListener(this);

    lookAndFeel.isIdle = true;
    getProperties().set(EditorResources::componentParamId, paramID);
}

NimbalEditBoxControl::~NimbalEditBoxControl()
{
    valueEditor.removeListener(this);
    // The look and feel is a member and is destroyed before the Slider base, so the base has to
    // let go of it first.
    setLookAndFeel(nullptr);
}

void NimbalEditBoxControl::refresh()
{
    if (isMouseButtonDown())
        return;
    const double value = valueTreeState.getRawParameterValue(paramID)->load();
    // The value came from the parameter, so it is set without notification; otherwise valueChanged
    // would run for a change the user did not make.
    if (getValue() != value)
        setValue(value, juce::dontSendNotification);
}

void NimbalEditBoxControl::valueChanged()
{
    // A move that lands on the parameter's present value ends here, so the host gets neither a
    // repeated value nor an empty gesture.
    const float normalised = audioParameter.convertTo0to1((float)getValue());
    if (normalised == audioParameter.getValue())
        return;
    if (dragging)
        audioParameter.setValueNotifyingHost(normalised);
    else
    {
        audioParameter.beginChangeGesture();
        audioParameter.setValueNotifyingHost(normalised);
        audioParameter.endChangeGesture();
    }
}

void NimbalEditBoxControl::startedDragging()
{
    // While this is set, valueChanged leaves out its own begin and end, which would otherwise nest
    // inside the gesture opened here.
    dragging = true;
    audioParameter.beginChangeGesture();
}

void NimbalEditBoxControl::stoppedDragging()
{
    dragging = false;
    audioParameter.endChangeGesture();
}

void NimbalEditBoxControl::setDisplayFont(juce::Font font)
{
    // The font arrives as a copy, so its height can be forced to 14 whatever size the caller
    // chose.
    font.setHeight(displayFontHeight);
    valueEditor.applyFontToAllText(font);
    lookAndFeel.font = font;
}

void NimbalEditBoxControl::resized()
{
    // At 63 by 17 the field becomes 63 by 14, starting 2 pixels down. Below a height of 3 the
    // field's height stays at 0 instead of going negative.
    valueEditor.setBounds(0, 2, getWidth(), juce::jmax(0, getHeight() - 3));
}

void NimbalEditBoxControl::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    const auto* mode = valueTreeState.getRawParameterValue(modeParamID);
    if (mode == nullptr || mode->load() != freeMode)
        return;

    lookAndFeel.isIdle = false;
    repaint();
    // The field must be visible before it can take the keyboard focus, and taking the focus
    // selects the text set in between. A value of 249.6 opens as 250, and the first key typed
    // replaces it.
    valueEditor.setVisible(true);
    // Whole milliseconds: the field opens with the rounded value, ready to be typed over.
    valueEditor.setText(juce::String((int)(getValue() + 0.5)), false);
    valueEditor.grabKeyboardFocus();
}

void NimbalEditBoxControl::textEditorReturnKeyPressed(juce::TextEditor&)
{
    commit();
}

void NimbalEditBoxControl::textEditorFocusLost(juce::TextEditor&)
{
    commit();
}

void NimbalEditBoxControl::commit()
{
    // Hiding the field takes its focus, which calls back here; only the first call commits.
    if (lookAndFeel.isIdle)
        return;
    auto* parameter = valueTreeState.getParameter(paramID);
    if (parameter != nullptr)
    {
        const float typed = (float)valueEditor.getText().getDoubleValue();
        parameter->setValueNotifyingHost(parameter->getNormalisableRange().convertTo0to1(typed));
    }
    // Set before the field is hidden, since the focus-lost callback that hiding triggers tests
    // this flag.
    lookAndFeel.isIdle = true;
    valueEditor.setVisible(false);
    repaint();
}

/*
 * Turns mouse gestures and typed text into normalised writes to the parameter, and turns the
 * parameter back into a strip frame and a hover text. Painting reads the parameter directly, while
 * currentNormalised holds the value last seen by refresh and serves as the start of a drag, the
 * text offered for typing and the test for a repaint. The isEditing flag guards the text field: it
 * suppresses the hover text and lets only one commit through per edit.
 */
#include "editor/TamrikRotarySprite2.h"

#include "editor/EditorResources.h"
#include "editor/FilmstripFrame.h"
#include "editor/PanelLayout.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace
{
// Pixels of vertical drag that cover the whole range.
constexpr double dragPixelsForFullRange = 250.0;

float normalisedDefault(const ParameterInfo& info)
{
    return info.range.convertTo0to1(info.defaultValue);
}

// A NaN on either side counts as different, so the knob keeps repainting while one is present.
bool differs(float a, float b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}
} // namespace

// The starting values are computed from the parameter member, not from info, which has been moved
// from by then. That relies on parameter being declared before them in the class.
TamrikRotarySprite2::TamrikRotarySprite2(ParameterManager& m, ParameterInfo info, juce::Image strip, int size,
                                         bool textEntry, bool valueOnHover)
    : manager(m), parameter(std::move(info)), filmstrip(std::move(strip)), sizeClass(size),
      currentNormalised(normalisedDefault(parameter)), dragStartNormalised(currentNormalised),
      textEntryEnabled(textEntry), showValueOnHover(valueOnHover)
{
    valueEditor.addListener(this);
    addChildComponent(valueEditor);
    valueEditor.setFont(juce::Font(
        EditorResources::typeface(BinaryData::FuturaMedium_ttf, BinaryData::FuturaMedium_ttfSize)));
    isDarkTheme = manager.getParameterValue(ParameterIds::backgroundTheme) != 0.0f;
    getProperties().set(EditorResources::componentParamId, parameter.paramID);
}

TamrikRotarySprite2::~TamrikRotarySprite2()
{
    // The field is destroyed after this body has run, so it must no longer be able to call back
    // into the knob.
    valueEditor.removeListener(this);
}

int TamrikRotarySprite2::frameForNormalised(float normalised) const
{
    // The product is taken in single precision and the half added in double, so 0.5 lands on
    // frame 64 (63.5 rounds up).
    const float position = (float)(numFrames - 1) * normalised;
    // Adding a half and truncating picks the nearest frame: 0.25 gives 31.75 and so frame 32, and
    // 1.0 gives 127, the last one. The input is not clamped here.
    return (int)std::trunc((double)position + 0.5);
}

juce::String TamrikRotarySprite2::plainValueText(float normalised) const
{
    const float plain = parameter.range.convertFrom0to1(normalised);
    // A parameter without its own text function falls back to the plain number.
    return parameter.valueToText ? parameter.valueToText(plain) : juce::String(plain);
}

juce::String TamrikRotarySprite2::getHoverText() const
{
    if (!showValueOnHover || !isHovered || isEditing)
        return {};
    auto text = plainValueText(manager.getParameterNormalised(parameter.paramID));
    // A percent label is left off; any other label follows the number after a space.
    if (parameter.label.isNotEmpty() && parameter.label != "%")
        text << " " << parameter.label;
    return text;
}

void TamrikRotarySprite2::paint(juce::Graphics& g)
{
    const int frame = frameForNormalised(manager.getParameterNormalised(parameter.paramID));
    FilmstripFrame::draw(g, *this, filmstrip, FilmstripFrame::Layout::horizontal, frame,
                         {0, knobTop, getWidth(), getHeight() - knobTop});

    const auto text = getHoverText();
    if (text.isNotEmpty())
    {
        g.setColour(juce::Colour(isDarkTheme ? 0xFF808080 : 0xFFD3D3D3));
        g.setFont(valueEditor.getFont());
        g.drawText(text, valueEditor.getBounds().toFloat(), juce::Justification::centred, true);
    }
}

void TamrikRotarySprite2::resized()
{
    if (sizeClass != 0 && sizeClass != 1 && sizeClass != 2)
        return;
    // At 100 by 107 this leaves a square of 100 for the large knob, and at 56 by 66 a square of 56
    // for the small one. The value strip is 12 pixels high, so it overlaps the top of the knob by
    // 5 or 2 pixels.
    knobTop = sizeClass == 2 ? PanelLayout::largeKnobTop : PanelLayout::smallKnobTop;
    valueEditor.setBounds(0, 0, getWidth(), PanelLayout::valueStripHeight);
    valueEditor.setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::plain));
}

void TamrikRotarySprite2::mouseEnter(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    isHovered = true;
    repaint();
}

void TamrikRotarySprite2::mouseExit(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    isHovered = false;
    repaint();
}

void TamrikRotarySprite2::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    // Hiding the field takes its keyboard focus, and losing the focus commits what was typed.
    if (isEditing)
        valueEditor.setVisible(false);
    dragStartNormalised = currentNormalised;
}

void TamrikRotarySprite2::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const int dy = e.getDistanceFromDragStartY();
    // The distance is negative upwards, so dragging up raises the value: from 0.5, 50 pixels up
    // gives 0.7 and 200 pixels up gives 1.3, clamped to 1. Working from the start of the drag
    // rather than the previous event means returning the pointer returns the value.
    const float n = (float)((double)dragStartNormalised - (double)dy / dragPixelsForFullRange);
    manager.setParameterNormalised(parameter.paramID, juce::jlimit(0.0f, 1.0f, n));
}

void TamrikRotarySprite2::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    // The hidden field keeps its bounds, so they mark the strip even when nothing is being typed.
    // On a knob without text entry a double-click there does nothing, not even a reset.
    if (valueEditor.getBounds().contains(e.getPosition()))
    {
        if (!textEntryEnabled)
            return;
        isEditing = true;
        repaint();
        // Shown before the focus is requested, because a hidden component cannot take it.
        valueEditor.setVisible(true);
        valueEditor.setText(plainValueText(currentNormalised), false);
        valueEditor.grabKeyboardFocus();
        return;
    }
    manager.setParameterNormalised(parameter.paramID, juce::jlimit(0.0f, 1.0f, normalisedDefault(parameter)));
}

void TamrikRotarySprite2::textEditorReturnKeyPressed(juce::TextEditor&)
{
    commitText();
}

void TamrikRotarySprite2::textEditorFocusLost(juce::TextEditor&)
{
    commitText();
}

void TamrikRotarySprite2::commitText()
{
    // Hiding the field below takes its focus, which calls back here; the first call does the work.
    if (!isEditing)
        return;
    // Cleared before the field is hidden; if it were still set, the focus-lost callback would
    // commit the same text a second time.
    isEditing = false;
    repaint();
    valueEditor.setVisible(false);
    // Text without a leading number reads as 0; the range clamps anything outside it.
    const float typed = (float)valueEditor.getText().getDoubleValue();
    const float n = juce::jlimit(0.0f, 1.0f, parameter.range.convertTo0to1(typed));
    manager.setParameterNormalised(parameter.paramID, n);
}

void TamrikRotarySprite2::refresh()
{
    const float n = manager.getParameterNormalised(parameter.paramID);
    if (differs(n, currentNormalised))
    {
        currentNormalised = n;
        repaint();
    }
    // The theme is polled as well because it picks the colour of the hover text. Any value other
    // than 0 means dark.
    const bool dark = manager.getParameterValue(ParameterIds::backgroundTheme) != 0.0f;
    if (dark != isDarkTheme)
    {
        isDarkTheme = dark;
        repaint();
    }
}

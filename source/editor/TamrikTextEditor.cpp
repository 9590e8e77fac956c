/*
 * Does all its work in the constructor, so an owner only has to place the field, show it and
 * listen to it.
 */
#include "editor/TamrikTextEditor.h"

TamrikTextEditor::TamrikTextEditor()
{
    const juce::Colour transparent(0x00FFFFFF), white(0xFFFFFFFF);
    setColour(outlineColourId, transparent);
    setColour(focusedOutlineColourId, transparent);
    setColour(backgroundColourId, transparent);
    setColour(textColourId, white);
    setColour(highlightedTextColourId, white);
    setColour(juce::CaretComponent::caretColourId, white);
    setColour(highlightColourId, juce::Colour(0x7FD3D3D3));
    setFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    setJustification(juce::Justification::centred);
    // This filters characters, not their order, so text such as 1-2 can be entered and whoever
    // reads the field must cope with it.
    setInputRestrictions(6, "-+.0987654321");
    setReadOnly(false);
    setMultiLine(false);
    setWantsKeyboardFocus(true);
    setSelectAllWhenFocused(true);
}

TamrikTextEditor::~TamrikTextEditor() = default;

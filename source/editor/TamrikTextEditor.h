#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knob's typing field: a transparent one-line field whose white text sits over the value strip,
// accepting up to six characters of a signed decimal number.
class TamrikTextEditor : public juce::TextEditor
{
public:
    TamrikTextEditor();
    ~TamrikTextEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TamrikTextEditor)
};

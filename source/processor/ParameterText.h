#pragma once

#include <juce_core/juce_core.h>


// Text conversions shared by the parameters: two-decimal display, leading-number parsing, and the
// label lists of the choice-like parameters.
namespace ParameterText
{

// Fixed point with exactly two decimals and no digit grouping: 50 gives "50.00".
juce::String twoDecimals(float value);

// Below 100 the two-decimal text; from 100 upwards the same text cut at its decimal point, so
// long delay times read "250" (and 999.5 reads "999") while short ones keep hundredths ("12.50").
juce::String milliseconds(float value);

// The decimal number at the start of the text (leading spaces skipped, the rest ignored); 0 when
// there is none, and also for "nan", which the framework's parser reads as a number that is not
// one and which would otherwise become the parameter's value. Infinities are kept: the range
// clamps them to its ends.
float leadingNumber(const juce::String& text);


// The label at the first index i for which i + 0.5 exceeds the value; empty past the last one.
juce::String nearestLabel(float value, const char* const* labels, int numLabels);

// The index of the first label equal to the whole text (case-sensitive), 0 when none matches.
float exactLabelIndex(const juce::String& text, const char* const* labels, int numLabels);

} // namespace ParameterText

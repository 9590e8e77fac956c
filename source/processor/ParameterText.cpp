/*
 * Stateless conversions between parameter values and display text, called through the converters
 * stored in each parameter's record.
 */
#include "processor/ParameterText.h"

#include <cmath>

namespace ParameterText
{

juce::String twoDecimals(float value)
{
    return juce::String(double(value), 2, false);
}

juce::String milliseconds(float value)
{
    const juce::String text = twoDecimals(value);
    if (value < 100.0f)
        return text;
    // The cut works on text already rounded to two decimals, so 999.999 reads "1000", not "999".
    return text.upToFirstOccurrenceOf(".", false, false);
}

float leadingNumber(const juce::String& text)
{
    const double value = text.getDoubleValue();
    return std::isnan(value) ? 0.0f : float(value);
}

juce::String nearestLabel(float value, const char* const* labels, int numLabels)
{
    // A tie goes up (2.5 gives label 3), and a negative value gives the first label.
    for (int i = 0; i < numLabels; ++i)
        if (float(i) + 0.5f > value)
            return labels[i];
    return {};
}

float exactLabelIndex(const juce::String& text, const char* const* labels, int numLabels)
{
    for (int i = 0; i < numLabels; ++i)
        if (text == labels[i])
            return float(i);
    return 0.0f;
}

} // namespace ParameterText

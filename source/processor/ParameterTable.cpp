/*
 * Builds the parameter rows that the processor reads once, in its constructor. makeRows calls a
 * small builder for each kind of parameter, and each builder fills in a range, a default and,
 * where the text is special, converters. The constructor copies each record and registers it in
 * row order, so a row's position becomes its host index.
 */
#include "processor/ParameterTable.h"

#include "processor/ParameterText.h"

namespace
{
using juce::NormalisableRange;
using juce::String;

// The label count fixes the range: seven note labels give 0 to 6 in steps of 1, and a default of 3
// reads "1/8".
template <std::size_t N>
ParameterInfo choiceOf(const char* id, const char* name, const std::array<const char*, N>& labels,
                     float defaultIndex)
{
    ParameterInfo info;
    info.paramID = id;
    info.name = name;
    info.range = NormalisableRange<float>(0.0f, float(N - 1), 1.0f, 1.0f);
    info.defaultValue = defaultIndex;
    // Both converters hold the label array by reference and run long after this function returns,
    // so the array must have static lifetime; a local one would dangle.
    info.valueToText = [&labels](float v) { return ParameterText::nearestLabel(v, labels.data(), int(N)); };
    info.textToValue = [&labels](const String& text)
    { return ParameterText::exactLabelIndex(text, labels.data(), int(N)); };
    return info;
}

// Two-state parameters read as one word each; only the word for 1 parses to 1.
ParameterInfo twoState(const char* id, const char* name, const char* belowHalf, const char* atOrAboveHalf,
                       float defaultValue)
{
    ParameterInfo info;
    info.paramID = id;
    info.name = name;
    info.range = NormalisableRange<float>(0.0f, 1.0f, 1.0f, 1.0f);
    info.defaultValue = defaultValue;
    // Exactly 0.5 reads as the upper word, which agrees with the processor's own v >= 0.5f test
    // for ping-pong.
    info.valueToText = [belowHalf, atOrAboveHalf](float v) { return String(v < 0.5f ? belowHalf : atOrAboveHalf); };
    info.textToValue = [atOrAboveHalf](const String& text) { return text == atOrAboveHalf ? 1.0f : 0.0f; };
    return info;
}

// Percentages keep the manager's default two-decimal converters.
ParameterInfo percent(const char* id, const char* name, float end, float defaultValue)
{
    // The converters stay empty here, and the manager fills them only in its own copy, so code
    // holding this record must test them before calling.
    ParameterInfo info;
    info.paramID = id;
    info.name = name;
    info.label = "%";
    info.range = NormalisableRange<float>(0.0f, end, 1.0f, 1.0f);
    info.defaultValue = defaultValue;
    return info;
}

ParameterInfo freeTime()
{
    ParameterInfo info;
    info.paramID = ParameterIds::delayTimeMs;
    info.name = "Delay Time - MS";
    info.label = "ms";
    // A skew of 0.25 makes the host position p map to 2500 * p^4 ms, which gives short times
    // most of the travel.
    info.range = NormalisableRange<float>(0.0f, 2500.0f, 0.01f, 0.25f);
    // With that skew the default sits a little past mid-travel: (250 / 2500)^0.25 is about 0.56.
    info.defaultValue = 250.0f;
    info.valueToText = [](float v) { return ParameterText::milliseconds(v); };
    info.textToValue = [](const String& text) { return ParameterText::leadingNumber(text); };
    return info;
}
} // namespace

namespace ParameterTable
{
std::array<ParameterRow, ParameterIds::count> makeRows()
{
    using namespace ParameterIds;
    constexpr auto continuous = ParameterKind::continuous;
    constexpr auto choice = ParameterKind::choice;
    constexpr auto toggle = ParameterKind::toggle;
    // Rows pair by position with the processor's list of records, so both must change together.
    // Defaults are plain values: 1 selects "Dotted" for the mode and "Wide" for the flavor.
    return {{
        {choiceOf(delayTime, "Delay Time - Sync", noteLabels, 3.0f), true, choice},
        {freeTime(), true, continuous},
        {choiceOf(delayFeel, "Delay Mode", feelLabels, 1.0f), true, choice},
        {percent(delayFeedback, "Feedback", 100.0f, 50.0f), true, continuous},
        {twoState(delayPingPong, "Ping-Pong", "Off", "On", 0.0f), false, toggle},
        {choiceOf(delayFlavor, "Flavor", flavourLabels, 1.0f), false, choice},
        {percent(delayDucking, "Ducker", 100.0f, 0.0f), false, continuous},
        {percent(delayDryOut, "Dry/Out", 200.0f, 100.0f), false, continuous},
        {percent(delayWetOut, "Wet/Out", 200.0f, 100.0f), false, continuous},
        // Light and Dark name two looks, not an on and an off.
        {twoState(backgroundTheme, "Background Theme", "Light", "Dark", 1.0f), false, choice},
    }};
}
} // namespace ParameterTable

/*
 * Pins down the parameter table as hosts see it: order, names, ranges, defaults and the
 * conversions between value, position and text. Hosts work with positions from 0 to 1, so most
 * checks go through convertTo0to1 and convertFrom0to1, which also bring values onto the
 * parameter's steps. The converters held in the processor's ParameterInfo members are called
 * directly where values between those steps matter. The expected values are written out here
 * rather than read from the table, so a change to the table has to be repeated in these rows.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Looks a parameter up by identifier, which must be one of the table's. The reference points into
// the processor and is valid only as long as that lives.
juce::RangedAudioParameter& parameter(TemplateEffectAudioProcessor& p, const char* id)
{
    auto* param = p.getParameterManager().getValueTreeState().getParameter(id);
    EXPECT_NE(param, nullptr) << id;
    return *param;
}
} // namespace

TEST(ParameterTable, HostSeesTenPlainParametersInTableOrder)
{
    TemplateEffectAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ(params.size(), 10);

    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        float start, end, defaultValue;
        bool meta;
    };
    const Row rows[] = {
        {"delayTimeId", "Delay Time - Sync", "", 0, 6, 3, true},
        {"delayTimeMsId", "Delay Time - MS", "ms", 0, 2500, 250, true},
        {"delayFeelId", "Delay Mode", "", 0, 3, 1, true},
        {"delayFeedbackId", "Feedback", "%", 0, 100, 50, true},
        {"delayPingPongId", "Ping-Pong", "", 0, 1, 0, false},
        {"delayFlavorId", "Flavor", "", 0, 4, 1, false},
        {"delayDuckingId", "Ducker", "%", 0, 100, 0, false},
        {"delayDryOutId", "Dry/Out", "%", 0, 200, 100, false},
        {"delayWetOutId", "Wet/Out", "%", 0, 200, 100, false},
        {"backgroundThemeId", "Background Theme", "", 0, 1, 1, false},
    };

    for (int i = 0; i < 10; ++i)
    {
        const auto& row = rows[i];
        // The processor lists its parameters by their base class, which has no range or
        // conversions, hence the cast. The assertion ends the test before a null pointer is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(100), row.name);
        EXPECT_EQ(p->getLabel(), row.label);
        EXPECT_EQ(p->getNormalisableRange().start, row.start);
        EXPECT_EQ(p->getNormalisableRange().end, row.end);
        // The default is stored as a position, so it is converted back to the parameter's own
        // units. For the free time, 250 ms becomes about 0.5623, and the 0.01 step brings it back
        // to exactly 250.
        EXPECT_EQ(p->convertFrom0to1(p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ(p->isMetaParameter(), row.meta);
        EXPECT_TRUE(p->isAutomatable());
        // Even the switches and the lists of choices are presented as continuous ranges, so a host
        // gets no step count or on/off hint from these flags.
        EXPECT_FALSE(p->isDiscrete());
        EXPECT_FALSE(p->isBoolean());
        EXPECT_EQ(p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    const auto& msRange = parameter(processor, "delayTimeMsId").getNormalisableRange();
    EXPECT_EQ(msRange.interval, 0.01f);
    // The position is the proportion of the range raised to the skew, so the way back uses the
    // exponent 1 / 0.25 = 4.
    EXPECT_EQ(msRange.skew, 0.25f);
}

TEST(ParameterTable, FreeTimeMapsAsFourthPowerOfThePosition)
{
    TemplateEffectAudioProcessor processor;
    auto& ms = parameter(processor, "delayTimeMsId");
    EXPECT_NEAR(ms.convertTo0to1(250.0f), std::pow(250.0 / 2500.0, 0.25), 1e-6);
    EXPECT_NEAR(ms.convertTo0to1(250.0f), 0.5623, 1e-4);
    // Values land on steps of 0.01, up to 0.005 from the exact curve; the tolerance adds a little
    // for float arithmetic. Position 0.5, for instance, gives 2500 * 0.0625 = 156.25 ms.
    for (float p : {0.1f, 0.5f, 0.9f})
        EXPECT_NEAR(ms.convertFrom0to1(p), 2500.0 * std::pow(p, 4.0), 0.006) << p;
    EXPECT_NEAR(processor.getParameterManager().getParameterNormalised("delayTimeMsId"), 0.5623, 1e-4);
}

TEST(ParameterTable, ValueToTextAsHostsSeeIt)
{
    TemplateEffectAudioProcessor processor;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Free times below 100 ms show two decimals and those from 100 ms up show none, so 12.5 reads
    // "12.50" and 100 reads "100".
    const Case cases[] = {
        {"delayTimeId", 0, "1/64"},        {"delayTimeId", 3, "1/8"},           {"delayTimeId", 6, "1/1"},
        {"delayTimeMsId", 12.5f, "12.50"}, {"delayTimeMsId", 100, "100"},       {"delayTimeMsId", 250, "250"},
        {"delayTimeMsId", 0, "0.00"},      {"delayFeelId", 1, "Dotted"},        {"delayFeelId", 3, "Free"},
        {"delayFeedbackId", 50, "50.00"},  {"delayPingPongId", 0, "Off"},       {"delayPingPongId", 1, "On"},
        {"delayFlavorId", 3, "Psy delay"}, {"delayFlavorId", 2, "Long tail"},   {"delayDuckingId", 0, "0.00"},
        {"delayDryOutId", 200, "200.00"},  {"backgroundThemeId", 1, "Dark"},    {"backgroundThemeId", 0, "Light"},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(processor, c.id);
        EXPECT_EQ(p.getText(p.convertTo0to1(c.value), 100), juce::String(c.text)) << c.id << " " << c.value;
    }
}

TEST(ParameterTable, ConvertersOnValuesTheFrameworkWouldSnap)
{
    TemplateEffectAudioProcessor processor;
    struct Case
    {
        const ParameterInfo& info;
        float value;
        const char* text;
    };
    // Choices round to the nearest index, and an index past the last entry gives an empty text:
    // 2.5 becomes 3, "1/8", while 6.5 becomes 7, "". The free time picks its format before
    // rounding, so 99.999 is still below 100 and reads "100.00", whereas 999.5 loses its fraction
    // and reads "999".
    const Case cases[] = {
        {processor.delayTime, 2.4f, "1/16"},      {processor.delayTime, 2.5f, "1/8"},
        {processor.delayTime, 6.5f, ""},          {processor.delayTime, 7.0f, ""},
        {processor.delayTimeMs, 99.999f, "100.00"}, {processor.delayTimeMs, 999.5f, "999"},
        {processor.delayTimeMs, 12.5f, "12.50"},  {processor.delayPingPong, 0.49f, "Off"},
        {processor.delayPingPong, 0.5f, "On"},    {processor.backgroundTheme, 0.49f, "Light"},
        {processor.delayFlavor, 4.49f, "Dub"},    {processor.delayFlavor, 4.5f, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.info.valueToText(c.value), juce::String(c.text)) << c.info.paramID << " " << c.value;

    // The default two-decimal converter rounds to the nearest hundredth.
    auto& feedback = parameter(processor, "delayFeedbackId");
    EXPECT_EQ(feedback.getText(feedback.convertTo0to1(99.0f), 100), "99.00");
}

TEST(ParameterTable, TextToValue)
{
    TemplateEffectAudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // Choice texts must match an entry exactly, case included; anything else gives 0. Thus "3" for
    // the synced time is not taken as index 3. Numeric texts skip leading spaces, read the number
    // and ignore the unit after it; without a number they give 0.
    const Case cases[] = {
        {"delayTimeId", "1/4", 4},       {"delayTimeId", "3", 0},          {"delayTimeId", "1/3", 0},
        {"delayFlavorId", "Psy delay", 3}, {"delayFlavorId", "psy delay", 0}, {"delayFeelId", "Triplet", 2},
        {"delayFeelId", "triplet", 0},   {"delayTimeMsId", "80 ms", 80},   {"delayTimeMsId", "   80", 80},
        {"delayTimeMsId", "ms", 0},      {"delayFeedbackId", "37 %", 37}, {"delayFeedbackId", "abc", 0},
        {"delayPingPongId", "On", 1},    {"delayPingPongId", "on", 0},     {"backgroundThemeId", "Dark", 1},
        {"backgroundThemeId", "dark", 0}, {"backgroundThemeId", "Light", 0},
        // Numbers that are not finite: "nan" reads as no number at all, infinities reach the ends.
        {"delayFeedbackId", "nan", 0},   {"delayFeedbackId", "NaN %", 0}, {"delayTimeMsId", "inf", 2500},
        {"delayDryOutId", "-inf", 0},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(processor, c.id);
        // getValueForText answers with a position, so it is converted back before comparing. This
        // is also where infinities end up at the limits of the range.
        EXPECT_EQ(p.convertFrom0to1(p.getValueForText(c.text)), c.value) << c.id << " '" << c.text << "'";
    }
}

TEST(ParameterTable, EditorCopiesKeepTheirEmptyConverters)
{
    TemplateEffectAudioProcessor processor;
    // Feedback still shows two decimals to hosts, but that default converter is not written back
    // into this copy. Code that uses the copies has to test a converter before calling it.
    EXPECT_FALSE(bool(processor.delayFeedback.valueToText));
    EXPECT_FALSE(bool(processor.delayWetOut.textToValue));
    EXPECT_TRUE(bool(processor.delayTime.valueToText));
}

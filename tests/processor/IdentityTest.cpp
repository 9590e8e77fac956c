// The identity every format adapter is built with, read from the plug-in's generated defines. The
// AAX values are checked here too, since no AAX build can run on this machine.
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// Packs four characters into an int with the first in the top byte, so "T4mk" gives 0x54346D6B.
// The parameter is a reference to an array of five, so only a four-letter literal with its
// terminator compiles, and the terminator is left out of the result.
constexpr int fourCharCode(const char (&c)[5])
{
    return (int(c[0]) << 24) | (int(c[1]) << 16) | (int(c[2]) << 8) | int(c[3]);
}
} // namespace

TEST(Identity, SharedByEveryFormat)
{
    EXPECT_STREQ(JucePlugin_Name, "Velmor");
    EXPECT_STREQ(JucePlugin_Desc, "Velmor");
    EXPECT_STREQ(JucePlugin_Manufacturer, "Tamrik");
    EXPECT_EQ(JucePlugin_ManufacturerCode, fourCharCode("T4mk"));
    EXPECT_EQ(JucePlugin_PluginCode, fourCharCode("V3lm"));
    EXPECT_STREQ(JucePlugin_VersionString, "1.0.1");
    // The version packed one byte per part: 1.0.1 is (1 << 16) + (0 << 8) + 1 = 65537, so it has
    // to move together with the string above.
    EXPECT_EQ(JucePlugin_VersionCode, 65537);
    EXPECT_EQ(JucePlugin_IsSynth, 0);
    EXPECT_EQ(JucePlugin_WantsMidiInput, 0);
    EXPECT_EQ(JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ(JucePlugin_IsMidiEffect, 0);

    // The define expands to brace-enclosed {inputs, outputs} pairs. The array takes its length
    // from them, so the count check notices an added or dropped pair and guards the indexing below
    // it.
    const short configs[][2] = {JucePlugin_PreferredChannelConfigurations};
    ASSERT_EQ(sizeof(configs) / sizeof(configs[0]), 2u);
    EXPECT_EQ(configs[0][0], 2);
    EXPECT_EQ(configs[0][1], 2);
    EXPECT_EQ(configs[1][0], 1);
    EXPECT_EQ(configs[1][1], 1);
}

TEST(Identity, AaxSettings)
{
    // This define is bare tokens rather than a string literal, so it has to be stringified before
    // it can be compared.
    EXPECT_STREQ(JUCE_STRINGIFY(JucePlugin_AAXIdentifier), "com.tamrik.Velmor");
    EXPECT_EQ(JucePlugin_AAXCategory, 8192);
    EXPECT_EQ(JucePlugin_AAXManufacturerCode, fourCharCode("T4mk"));
    EXPECT_EQ(JucePlugin_AAXProductId, fourCharCode("V3lm"));
    EXPECT_EQ(JucePlugin_AAXDisableBypass, 0);    // can-bypass 1
    EXPECT_EQ(JucePlugin_AAXDisableMultiMono, 0); // multi-mono 1
}

TEST(Identity, Vst2AndVst3Settings)
{
    EXPECT_EQ(JucePlugin_VSTUniqueID, fourCharCode("V3lm"));
    EXPECT_STREQ(JUCE_STRINGIFY(JucePlugin_VSTCategory), "kPlugCategEffect");
    EXPECT_STREQ(JucePlugin_Vst3Category, "Fx");
    EXPECT_EQ(JUCE_VST3_CAN_REPLACE_VST2, 1);
}

TEST(Identity, OnlyStereoToStereoAndMonoToMonoAreOffered)
{
    TemplateEffectAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Both numbers of a pair must match: mono to stereo fails although 1 and 2 each occur in the
    // list, and 5.1 fails because 6 in, 6 out is not listed.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::create5point1(), Set::create5point1(), false},
    };
    const short configs[][2] = {JucePlugin_PreferredChannelConfigurations};
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(juce::AudioProcessor::containsLayout(layout, configs), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// The VST 2-compatible build (its interface declared by FST) as a host sees it: loaded through
// JUCE's version-2 hosting, then asked directly, through the plug-in's dispatcher, what the
// format's hosts ask.
#include "host/PluginHostSupport.h"

#include <pluginterfaces/fst/aeffectx.h>

#include <gtest/gtest.h>

namespace
{
const juce::String libraryPath = velmor::hosttest::pluginPath("VELMOR_VST2_LIBRARY", VELMOR_VST2_LIBRARY);

std::unique_ptr<juce::AudioPluginInstance> loadVst2()
{
    juce::VSTPluginFormat format;
    return velmor::hosttest::loadFirstPlugin(format, libraryPath);
}

juce::String dispatchString(AEffect* effect, int opcode)
{
    char text[256] = {};
    effect->dispatcher(effect, opcode, 0, 0, text, 0.0f);
    return juce::String(text);
}

constexpr int fourCharCode(const char (&c)[5])
{
    return (int(c[0]) << 24) | (int(c[1]) << 16) | (int(c[2]) << 8) | int(c[3]);
}
// The plug-in's own AEffect, which JUCE's hosting hands out to a visitor.
AEffect* aeffectOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        AEffect* effect = nullptr;
        void visitVSTClient(const VSTClient& client) override { effect = client.getAEffectPtr(); }
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.effect;
}
} // namespace

TEST(Vst2Host, PresentsTheIdentity)
{
    auto plugin = loadVst2();
    ASSERT_NE(plugin, nullptr) << libraryPath;
    auto* effect = aeffectOf(*plugin);
    ASSERT_NE(effect, nullptr);

    EXPECT_EQ(dispatchString(effect, effGetEffectName), "Velmor");
    EXPECT_EQ(dispatchString(effect, effGetProductString), "Velmor");
    EXPECT_EQ(dispatchString(effect, effGetVendorString), "Tamrik");
    EXPECT_EQ(effect->dispatcher(effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 65537);
    EXPECT_EQ(effect->version, 65537);
    EXPECT_EQ(effect->uniqueID, fourCharCode("V3lm"));
    EXPECT_EQ(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategEffect);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 10);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);

    EXPECT_NE(effect->flags & effFlagsHasEditor, 0);
    EXPECT_NE(effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE(effect->flags & effFlagsProgramChunks, 0);
    EXPECT_NE(effect->flags & effFlagsNoSoundInStop, 0);
    EXPECT_EQ(effect->flags & effFlagsCanDoubleReplacing, 0);
    EXPECT_EQ(effect->flags & effFlagsIsSynth, 0);

    for (const char* query : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent"})
        EXPECT_LE(effect->dispatcher(effect, effCanDo, 0, 0, const_cast<char*>(query), 0.0f), 0) << query;
}

TEST(Vst2Host, ChunkRoundTripRestoresEveryParameter)
{
    auto first = loadVst2();
    ASSERT_NE(first, nullptr);
    auto& params = first->getParameters();
    ASSERT_EQ(params.size(), 10);
    const float values[] = {1.0f, 0.3f, 1.0f, 0.8f, 1.0f, 0.75f, 0.4f, 0.25f, 0.9f, 0.0f};
    for (int i = 0; i < 10; ++i)
        params[i]->setValueNotifyingHost(values[i]);

    juce::MemoryBlock chunk;
    first->getStateInformation(chunk);
    ASSERT_GT(chunk.getSize(), 0u);

    auto second = loadVst2();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(chunk.getData(), int(chunk.getSize()));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(second->getParameters()[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText())
            << params[i]->getName(64);
}

// A restored chunk sets the values without the plug-in reporting them to the host as automation:
// a host that tracks changes would mark a project modified just by opening it (and a recording one
// would write the whole state into its lanes). An index of 1000 and up is a value not restored.
TEST(Vst2Host, RestoreIsNotReportedAsAnEdit)
{
    struct AutomationHeard : juce::AudioProcessorListener
    {
        std::vector<int> changed;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
        {
            changed.push_back(index);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    auto first = loadVst2();
    auto second = loadVst2();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    for (auto* param : first->getParameters())
        param->setValueNotifyingHost(1.0f);
    juce::MemoryBlock chunk;
    first->getStateInformation(chunk);

    // JUCE's hosting passes the plug-in's audioMasterAutomate calls on to its listeners.
    AutomationHeard heard;
    second->addListener(&heard);
    second->setStateInformation(chunk.getData(), int(chunk.getSize()));
    second->removeListener(&heard);
    EXPECT_EQ(heard.changed, std::vector<int>{});
    for (auto* param : second->getParameters())
        EXPECT_EQ(param->getValue(), 1.0f) << param->getName(64);
}

// Clean, wet only, no feedback, a straight quarter note: at 120 bpm the one repeat comes 500 ms on.
void setCleanQuarterNoteWetOnly(juce::AudioPluginInstance& plugin)
{
    auto& params = plugin.getParameters();
    params[5]->setValueNotifyingHost(0.0f);        // Clean
    params[7]->setValueNotifyingHost(0.0f);        // dry off
    params[3]->setValueNotifyingHost(0.0f);        // no feedback
    params[0]->setValueNotifyingHost(4.0f / 6.0f); // 1/4
    params[2]->setValueNotifyingHost(0.0f);        // straight
}

TEST(Vst2Host, CleanQuarterNoteRepeatAt24000)
{
    auto plugin = loadVst2();
    ASSERT_NE(plugin, nullptr);
    setCleanQuarterNoteWetOnly(*plugin);
    EXPECT_EQ(velmor::hosttest::firstSoundAfterImpulse(*plugin, 480), 24000);
}

// The host's soft bypass (effSetBypass, which the plug-in says it can do) fades out and in, plays
// the input exactly while on, and leaves no repeats from before it.
TEST(Vst2Host, BypassFadesAndStartsAgainFromAnEmptyLoop)
{
    auto plugin = loadVst2();
    ASSERT_NE(plugin, nullptr);
    AEffect* effect = aeffectOf(*plugin);
    ASSERT_NE(effect, nullptr);
    char bypass[] = "bypass";
    EXPECT_EQ(effect->dispatcher(effect, effCanDo, 0, 0, bypass, 0.0f), 1);
    namespace b = velmor::bypasstest;
    for (int flavour = 0; flavour < b::numFlavours; ++flavour)
    {
        const auto channels = velmor::hosttest::measureBypass(loadVst2, flavour);
        ASSERT_EQ(channels.size(), 2u);
        b::expectAClickFreeBypass(channels, (std::string("VST 2, ") + b::flavourNames[flavour]).c_str());
    }
}

// A host that changes the rate while the plug-in is switched on (Debian's Audacity does, from the
// first switch-on at 44.1 kHz to its project's 48 kHz) is heard at the new rate from the next block:
// Clean's quarter note at 120 bpm lands 24000 samples after the impulse, not 22050.
TEST(Vst2Host, RateSetWhileSwitchedOnTakesEffectAtOnce)
{
    auto plugin = loadVst2();
    ASSERT_NE(plugin, nullptr);
    AEffect* effect = aeffectOf(*plugin);
    ASSERT_NE(effect, nullptr);
    setCleanQuarterNoteWetOnly(*plugin);
    plugin->prepareToPlay(44100, 480); // rate, block size, then switched on
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(velmor::hosttest::firstSoundOfPreparedPlugin(*plugin, 480), 24000);
}

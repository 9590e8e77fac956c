// The factory presets for VST3 hosts, as the build wrote them: each file loaded through the
// framework's VST3 hosting, as a host loads a preset from its list, into a fresh instance, whose
// parameters must then say what the LV2 preset of the same name says.
#include "host/PluginHostSupport.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace juce
{
// The framework's system message queue, one message at a time (juce_linux_Messaging.cpp, and
// juce_win32_Messaging.cpp in the Windows host): what its own message loops call, for a test that
// runs the loop until a condition holds.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Values = std::map<std::string, float>;

const juce::String bundlePath = velmor::hosttest::vst3PluginPath(VELMOR_VST3_BUNDLE);
const juce::File presetsFolder{velmor::hosttest::pluginPath("VELMOR_VST3_PRESETS", VELMOR_VST3_PRESETS_DIR)};

// The LV2 presets, by label: each one's port values, by symbol.
std::map<std::string, Values> lv2Presets()
{
    const auto text = juce::File(VELMOR_LV2_PRESETS).loadFileAsString().toStdString();
    std::map<std::string, Values> presets;
    const std::regex label(R"re(rdfs:label "([^"]+)")re");
    const std::regex port(R"re(lv2:symbol "(\w+)" ;\s*pset:value ([-0-9.]+))re");
    std::string current;
    for (std::size_t at = 0, next; at < text.size(); at = next)
    {
        next = text.find("a pset:Preset", at + 1);
        if (next == std::string::npos)
            next = text.size();
        const auto block = text.substr(at, next - at);
        std::smatch found;
        if (!std::regex_search(block, found, label))
            continue;
        auto& values = presets[found[1]];
        for (std::sregex_iterator it(block.begin(), block.end(), port), end; it != end; ++it)
            values[(*it)[1]] = std::stof((*it)[2]);
    }
    return presets;
}

struct PresetLoader : juce::ExtensionsVisitor
{
    explicit PresetLoader(const juce::MemoryBlock& data) : preset(data) {}
    void visitVST3Client(const VST3Client& client) override { loaded = client.setPreset(preset); }
    const juce::MemoryBlock& preset;
    bool loaded = false;
};

// The host's view of the plug-in's parameters, plain values by identifier (table order).
Values hostValues(juce::AudioPluginInstance& plugin)
{
    const auto rows = ParameterTable::makeRows();
    Values values;
    for (std::size_t i = 0; i < rows.size(); ++i)
        values[rows[i].info.paramID.toStdString()] =
            rows[i].info.range.convertFrom0to1(plugin.getParameters()[int(i)]->getValue());
    return values;
}

// Every value the LV2 preset sets, within a ten-thousandth of the parameter's span.
bool agrees(const Values& host, const Values& lv2)
{
    const auto rows = ParameterTable::makeRows();
    for (const auto& row : rows)
    {
        const auto id = row.info.paramID.toStdString();
        const auto want = lv2.find(id);
        if (want != lv2.end()
            && std::abs(host.at(id) - want->second) > 1e-4f * (row.info.range.end - row.info.range.start))
            return false;
    }
    return true;
}

std::string describe(const Values& values)
{
    std::string out;
    for (const auto& [id, value] : values)
        out += id + "=" + std::to_string(value) + " ";
    return out;
}
} // namespace

TEST(Vst3Presets, EachFlavourLoadsIntoTheHostAndSaysWhatItsLv2PresetSays)
{
    const auto lv2 = lv2Presets();
    ASSERT_EQ(lv2.size(), ParameterTable::flavourLabels.size()) << "the LV2 presets are " << VELMOR_LV2_PRESETS;
    for (std::size_t flavour = 0; flavour < ParameterTable::flavourLabels.size(); ++flavour)
    {
        const std::string name = ParameterTable::flavourLabels[flavour];
        SCOPED_TRACE(name);
        ASSERT_TRUE(lv2.count(name) == 1) << "no LV2 preset " << name;
        const auto& want = lv2.at(name);
        // Every sound parameter is in the LV2 preset, the theme is not, and the flavour is its own.
        EXPECT_EQ(want.size(), std::size_t(ParameterIds::count - 1));
        EXPECT_EQ(want.count(ParameterIds::backgroundTheme), 0u);
        EXPECT_EQ(want.at(ParameterIds::delayFlavor), float(flavour));

        juce::MemoryBlock data;
        ASSERT_TRUE(presetsFolder.getChildFile(name + ".vstpreset").loadFileAsData(data)) << name << ".vstpreset";
        juce::VST3PluginFormat format;
        auto plugin = velmor::hosttest::loadFirstPlugin(format, bundlePath);
        ASSERT_NE(plugin, nullptr);
        // Starting elsewhere than the preset, so that the load has something to change.
        plugin->getParameters()[5]->setValueNotifyingHost(flavour == 4 ? 0.0f : 1.0f);
        plugin->getParameters()[3]->setValueNotifyingHost(0.9f);

        PresetLoader loader(data);
        plugin->getExtensions(loader);
        ASSERT_TRUE(loader.loaded);

        // The plug-in tells the host about its new values once the load has returned, from the
        // message thread: the host sees them after its message loop has run.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (!agrees(hostValues(*plugin), want) && juce::Time::getMillisecondCounter() < deadline)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        EXPECT_TRUE(agrees(hostValues(*plugin), want))
            << "host sees " << describe(hostValues(*plugin)) << "\nLV2 preset says " << describe(want);

        // The plug-in's own state, as it would save it now, holds the same values.
        juce::MemoryBlock state, component;
        plugin->getStateInformation(state);
        const auto host = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(component.fromBase64Encoding(host->getChildElementAllSubText("IComponent", {})));
        const std::string text(static_cast<const char*>(component.getData()), component.getSize());
        Values saved;
        const std::regex param(R"re(<PARAM id="(\w+)" value="([-0-9.e]+)")re");
        for (std::sregex_iterator it(text.begin(), text.end(), param), end; it != end; ++it)
            saved[(*it)[1]] = std::stof((*it)[2]);
        ASSERT_EQ(saved.size(), std::size_t(ParameterIds::count)) << "the saved state holds " << describe(saved);
        EXPECT_TRUE(agrees(saved, want)) << "plug-in saves " << describe(saved) << "\nLV2 preset says " << describe(want);
    }
}

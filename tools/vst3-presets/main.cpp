// Writes Velmor's factory presets for VST3 hosts: one <Flavour>.vstpreset per flavour, made by the
// built plug-in itself. Each holds what the LV2 presets hold, read from the same parameter table:
// the flavour, every other sound parameter at its default, and the theme left at its own default
// (a VST3 preset is the plug-in's whole state, so it cannot leave the theme out).
//
//   velmor-vst3-presets Velmor.vst3 FOLDER
//
// The plug-in is loaded through the framework's VST3 hosting, given the values as a host gives
// them (through its parameters, delivered with a block of audio), and its state is taken as a host
// takes it for a preset file.
#include "processor/ParameterIds.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
struct PresetWriter : juce::ExtensionsVisitor
{
    void visitVST3Client(const VST3Client& client) override { preset = client.getPreset(); }
    juce::MemoryBlock preset;
};

std::unique_ptr<juce::AudioPluginInstance> load(const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundle);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[0], 48000, 512, error);
}

// The preset's value for a row: its own index for the flavour, the default for the rest.
float presetValue(const ParameterRow& row, int flavour)
{
    return row.info.paramID == ParameterIds::delayFlavor ? float(flavour) : row.info.defaultValue;
}

bool writePreset(juce::AudioPluginInstance& plugin, int flavour, const juce::File& file)
{
    const auto rows = ParameterTable::makeRows();
    auto& parameters = plugin.getParameters();
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // The host's parameters come in the table's order; a name that differs means they do not.
        auto* parameter = parameters[int(i)];
        if (parameter == nullptr || parameter->getName(100) != rows[i].info.name)
        {
            std::cerr << "the plug-in's parameter " << i << " is not " << rows[i].info.name << "\n";
            return false;
        }
        parameter->setValueNotifyingHost(rows[i].info.range.convertTo0to1(presetValue(rows[i], flavour)));
    }
    // A host's values reach the processor with the next block.
    plugin.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    plugin.releaseResources();

    PresetWriter writer;
    plugin.getExtensions(writer);
    if (writer.preset.isEmpty())
    {
        std::cerr << "the plug-in gave no preset state\n";
        return false;
    }
    return file.replaceWithData(writer.preset.getData(), writer.preset.getSize());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: velmor-vst3-presets Velmor.vst3 FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
    auto plugin = load(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]).getFullPathName());
    if (plugin == nullptr)
    {
        std::cerr << "could not load " << argv[1] << "\n";
        return 1;
    }
    if (!folder.createDirectory())
    {
        std::cerr << "could not create " << argv[2] << "\n";
        return 1;
    }
    for (int flavour = 0; flavour < int(ParameterTable::flavourLabels.size()); ++flavour)
    {
        // The file's name is the preset's name as hosts list it.
        const auto file = folder.getChildFile(juce::String(ParameterTable::flavourLabels[std::size_t(flavour)]) + ".vstpreset");
        if (!writePreset(*plugin, flavour, file))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}

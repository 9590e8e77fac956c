#pragma once

#include "formats/lv2/Lv2JuceRuntime.h"
#include "formats/lv2/Lv2PlayHead.h"
#include "formats/lv2/Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/state/state.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class TemplateEffectAudioProcessor;

// One instance of the LV2 plug-in: the processor behind LV2's ports. Parameters arrive as control
// ports, tempo and transport as time:Position events; the meters leave as control ports; the state
// goes through the LV2 state interface as the same document the other formats save.
class Lv2Plugin
{
public:
    Lv2Plugin(const char* pluginUri, double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin();

    void connectPort(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t numSamples);
    void deactivate();

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    void applyChangedParameterPorts();
    // A port value the host has written that run() has not applied yet, if any.
    std::optional<float> unappliedPortValue(std::size_t index) const;

    Lv2PluginRuntime runtime;
    std::unique_ptr<TemplateEffectAudioProcessor> processor;
    double sampleRate;
    int maximumBlockLength = 4096;
    bool needsPrepare = false;

    const LV2_URID_Map* map = nullptr;
    LV2_URID stateKey = 0, legacyStateKey = 0, atomChunk = 0, atomString = 0;
    Lv2PlayHead playHead;
    juce::MidiBuffer noMidi;

    std::array<const float*, Lv2Ports::numParameters> parameterPorts{};
    // What each parameter port held when it was last applied. A port that still holds that value
    // leaves the parameter alone, so what a state restore set stays until the host moves that
    // control. Written by run(), read by a save that may run beside it.
    std::array<std::atomic<float>, Lv2Ports::numParameters> appliedPortValues{};
    std::array<juce::RangedAudioParameter*, Lv2Ports::numParameters> parameters{};
    const float* audioIn[2]{};
    float* audioOut[2]{};
    const LV2_Atom_Sequence* events = nullptr;
    float* meterPorts[Lv2Ports::numMeters]{};
    // Each meter's level in dB when its port value was last worked out, and that value: a meter
    // that rests (at its floor, say, through a long silence) is not worked out again every block.
    double meterDb[Lv2Ports::numMeters]{};
    float meterValue[Lv2Ports::numMeters]{};
    bool meterKnown[Lv2Ports::numMeters]{};
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;
};

#include "formats/lv2/Lv2Plugin.h"

#include "formats/lv2/Lv2Description.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <lv2/buf-size/buf-size.h>

#include <climits>
#include <cmath>
#include <cstring>

Lv2Plugin::Lv2Plugin(const char* pluginUri, double rate, const LV2_Feature* const* features)
    : sampleRate(rate), map(static_cast<const LV2_URID_Map*>(Lv2HostFeatures::find(features, LV2_URID__map))),
      playHead(map)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    processor = std::make_unique<TemplateEffectAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor->setPlayHead(&playHead);
    processor->setRateAndBufferSizeDetails(sampleRate, maximumBlockLength);

    const auto& all = processor->getParameters();
    for (std::size_t i = 0; i < parameters.size(); ++i)
    {
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*>(all[int(i)]);
        appliedPortValues[i] = parameters[i]->convertFrom0to1(parameters[i]->getValue());
    }

    if (map != nullptr)
    {
        const std::string uri = pluginUri;
        stateKey = map->map(map->handle, Lv2Description::stateKeyUri(uri).c_str());
        legacyStateKey = map->map(map->handle, Lv2Description::legacyStateKeyUri(uri).c_str());
        atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
        atomString = map->map(map->handle, LV2_ATOM__String);

        // The block length is only a hint for the processor, which needs no bound; hosts disagree on
        // the integer width they send it in, and on which of the two lengths they send.
        const Lv2HostFeatures::NumberTypes numbers(map);
        const auto* options =
            static_cast<const LV2_Options_Option*>(Lv2HostFeatures::find(features, LV2_OPTIONS__options));
        for (const char* key : {LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength})
            if (const auto length = numbers.option(options, map->map(map->handle, key)))
                if (*length >= 1.0 && *length <= double(INT_MAX))
                {
                    maximumBlockLength = int(*length);
                    break;
                }
    }

    processor->prepareToPlay(sampleRate, maximumBlockLength);
}

Lv2Plugin::~Lv2Plugin()
{
    processor->releaseResources();
}

void Lv2Plugin::connectPort(std::uint32_t port, void* data)
{
    if (Lv2Ports::isParameter(port))
        parameterPorts[port - Lv2Ports::firstParameter] = static_cast<const float*>(data);
    else if (port == Lv2Ports::audioInLeft || port == Lv2Ports::audioInRight)
        audioIn[port - Lv2Ports::audioInLeft] = static_cast<const float*>(data);
    else if (port == Lv2Ports::audioOutLeft || port == Lv2Ports::audioOutRight)
        audioOut[port - Lv2Ports::audioOutLeft] = static_cast<float*>(data);
    else if (port == Lv2Ports::events)
        events = static_cast<const LV2_Atom_Sequence*>(data);
    else if (Lv2Ports::isMeter(port))
        meterPorts[Lv2Ports::meterIndexOf(port)] = static_cast<float*>(data);
    else if (port == Lv2Ports::latency)
        latencyPort = static_cast<float*>(data);
    else if (port == Lv2Ports::enabled)
        enabledPort = static_cast<const float*>(data);
}

void Lv2Plugin::activate()
{
    // An instance activated again after a deactivation starts from silence, as a new one would.
    if (needsPrepare)
        processor->prepareToPlay(sampleRate, maximumBlockLength);
    needsPrepare = false;
}

void Lv2Plugin::deactivate()
{
    needsPrepare = true;
}

void Lv2Plugin::applyChangedParameterPorts()
{
    // The value goes to the parameter as a host's automation sets it, and from the parameter to the
    // processor's change queue, so smoothing and ordering match every format. Only the parameter's
    // own listeners are told (the change queue among them): a format wrapper would tell its host,
    // and this build has no wrapper and no editor in this process to tell, while notifying them
    // would take the framework's listener locks on the audio thread.
    for (std::size_t i = 0; i < parameterPorts.size(); ++i)
    {
        if (parameterPorts[i] == nullptr)
            continue;
        const float portValue = *parameterPorts[i];
        if (portValue == appliedPortValues[i].load(std::memory_order_relaxed) || std::isnan(portValue))
            continue;
        appliedPortValues[i].store(portValue, std::memory_order_relaxed);
        auto* parameter = parameters[i];
        const float normalised = parameter->convertTo0to1(portValue);
        if (normalised == parameter->getValue())
            continue;
        parameter->setValue(normalised);
    }
}

void Lv2Plugin::run(std::uint32_t numSamples)
{
    if (latencyPort != nullptr)
        *latencyPort = 0.0f;
    if (audioOut[0] == nullptr || audioOut[1] == nullptr || numSamples > std::uint32_t(INT_MAX))
        return;

    applyChangedParameterPorts();
    playHead.readBlock(events);

    // The processor works in place on the output; a host may hand the same buffer as input and
    // output, which then needs no copy. An input left unconnected is silence.
    for (int channel = 0; channel < 2; ++channel)
    {
        if (audioIn[channel] == nullptr)
            std::memset(audioOut[channel], 0, numSamples * sizeof(float));
        else if (audioIn[channel] != audioOut[channel])
            std::memmove(audioOut[channel], audioIn[channel], numSamples * sizeof(float));
    }
    juce::AudioBuffer<float> buffer(audioOut, 2, int(numSamples));
    // Above zero the plug-in plays, at zero or below it is bypassed; a host that leaves the switch
    // unconnected never bypasses.
    if (enabledPort != nullptr && *enabledPort <= 0.0f)
        processor->processBlockBypassed(buffer, noMidi);
    else
        processor->processBlock(buffer, noMidi);

    const auto& engine = processor->getEngine();
    for (int meter = 0; meter < Lv2Ports::numMeters; ++meter)
    {
        if (meterPorts[meter] == nullptr)
            continue;
        const double db = engine.getMeterLevelDb(meter);
        if (!meterKnown[meter] || db != meterDb[meter])
        {
            meterDb[meter] = db;
            meterValue[meter] = engine.getMeterLevel(meter);
            meterKnown[meter] = true;
        }
        *meterPorts[meter] = meterValue[meter];
    }
}

std::optional<float> Lv2Plugin::unappliedPortValue(std::size_t index) const
{
    const float* port = parameterPorts[index];
    if (port == nullptr)
        return std::nullopt;
    const float value = *static_cast<const volatile float*>(port);
    if (std::isnan(value) || value == appliedPortValues[index].load(std::memory_order_relaxed))
        return std::nullopt;
    return value;
}

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    juce::MemoryBlock block;
    processor->getStateInformation(block);

    // A host that writes a control port and saves before the next run() (Ardour does, when a
    // session is saved right after a change) would otherwise get the value from before its change:
    // the state then disagrees with the port values the host keeps beside it. The state saved is
    // the plug-in as the next run() will make it.
    auto xml = TemplateEffectAudioProcessor::readStateXml(block.getData(), int(block.getSize()));
    bool patched = false;
    for (std::size_t i = 0; i < parameters.size() && xml != nullptr; ++i)
        if (const auto value = unappliedPortValue(i))
            if (auto* entry = xml->getChildByAttribute("id", parameters[i]->getParameterID()))
            {
                const auto* parameter = parameters[i];
                entry->setAttribute("value", parameter->convertFrom0to1(parameter->convertTo0to1(*value)));
                patched = true;
            }
    if (patched)
    {
        block.reset();
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
    }
    return store(handle, stateKey, block.getData(), block.getSize(), atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto apply = [this](const void* data, std::size_t size)
    {
        if (size > std::size_t(INT_MAX) || TemplateEffectAudioProcessor::readStateXml(data, int(size)) == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        processor->setStateInformation(data, int(size));
        return LV2_STATE_SUCCESS;
    };

    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    if (const void* data = retrieve(handle, stateKey, &size, &type, &flags))
        return type == atomChunk ? apply(data, size) : LV2_STATE_ERR_BAD_TYPE;

    // Sessions saved by the earlier build hold the same document as base64 text in the framework's
    // own alphabet.
    if (const void* data = retrieve(handle, legacyStateKey, &size, &type, &flags))
    {
        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;
        const auto* text = static_cast<const char*>(data);
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding(juce::String::fromUTF8(text, int(strnlen(text, size)))))
            return LV2_STATE_ERR_UNKNOWN;
        return apply(block.getData(), block.getSize());
    }
    return LV2_STATE_ERR_NO_PROPERTY;
}

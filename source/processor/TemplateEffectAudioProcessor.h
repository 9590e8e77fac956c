#pragma once

#include "engine/AudioDevEffect.h"
#include "engine/BypassCrossfade.h"
#include "processor/HostTempo.h"
#include "processor/ParameterManager.h"

#include <optional>

// The object each host-format adapter creates per plug-in instance: owns the engine and the
// parameters, runs the engine once per block with the host tempo, and saves and restores the
// parameters with the host's project.
class TemplateEffectAudioProcessor : public juce::AudioProcessor, public ParameterManager::CallbackListener
{
public:
    TemplateEffectAudioProcessor();
    ~TemplateEffectAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // What the VST3 and VST 2 wrappers call while the host bypasses the plug-in, and the LV2 build
    // while its enabled port is off: both switches fade between the processed and the dry signal.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The XML inside a saved state, or nothing when the bytes are not one of ours: a broken envelope,
    // text that is not valid UTF-8 or not well-formed XML, or another root tag (letter case aside).
    static std::unique_ptr<juce::XmlElement> readStateXml(const void* data, int sizeInBytes);

    void handleParameterChange(const juce::String& paramID) override;

    ParameterManager& getParameterManager() { return parameterManager; }
    const AudioDevEffect& getEngine() const { return engine; }
    AudioDevEffect& getEngine() { return engine; }
    const juce::String& getPresetName() const { return presetName; }

    // Where the editor's meters read their levels: this processor's engine, unless the editor shows
    // an instance that runs elsewhere (an LV2 UI, whose levels arrive as port values). Set it before
    // the editor is created.
    MeterLevelSource* getMeterSource() const { return meterSource; }
    void setMeterSource(MeterLevelSource& source) { meterSource = &source; }

    AudioDevEffect engine;
    ParameterManager parameterManager;

    ParameterInfo delayTime, delayTimeMs, delayFeel, delayFeedback, delayPingPong, delayFlavor, delayDucking,
        delayDryOut, delayWetOut, backgroundTheme;

private:
    void process(juce::AudioBuffer<float>& buffer, bool bypassed);
    bool passQuietBlock(juce::AudioBuffer<float>& buffer, bool bypassed,
                        const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                        const std::optional<double>& reportedBpm);
    void processWhileFading(juce::AudioBuffer<float>& buffer);

    HostTempo hostTempo;
    BypassCrossfade bypass;
    MeterLevelSource* meterSource = &engine;
    juce::String presetName{"blank"};
    static constexpr const char* stateTypeName = "Velmor_1";
    const juce::String stateType{stateTypeName};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TemplateEffectAudioProcessor)
};

#pragma once

#include "engine/MeterLevelSource.h"
#include "formats/lv2/Lv2JuceRuntime.h"
#include "formats/lv2/Lv2Ports.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>

// The editor as an LV2 UI, embedded in the host's window. It talks to the plug-in only through the
// host, as LV2 means UIs to: a knob moved in the editor becomes a control-port write (so the host's
// own control and its automation follow), and a port value the host reports moves the editor's
// control. The editor itself works on a parameter model of its own, a processor that never
// processes audio, so it can be shown exactly as in every other format.
class Lv2Ui : private juce::AudioProcessorListener
{
public:
    Lv2Ui(LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
          const LV2_Feature* const* features);
    ~Lv2Ui() override;

    LV2UI_Widget getWidget() const;

    void portEvent(std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);
    int idle();

    std::uint32_t getOptions(LV2_Options_Option* options);
    std::uint32_t setOptions(const LV2_Options_Option* options);

private:
    // The levels the plug-in last reported on its meter ports.
    class PortMeters : public MeterLevelSource
    {
    public:
        float getMeterLevel(int meterIndex) const override;
        void set(int meterIndex, float level);

    private:
        std::array<float, Lv2Ports::numMeters> levels{};
    };

    // The window the host embeds: the editor, scaled to the host's scale factor.
    class HostedWindow : public juce::Component
    {
    public:
        HostedWindow(juce::AudioProcessorEditor& editor, void* parentWindow);
        void paint(juce::Graphics& g) override;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    // A control taken or let go in the editor: the host hears it as a touch of the control's port.
    void hold(int index, bool grabbed);
    void applyScale();

    Lv2UiRuntime runtime;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize = nullptr;
    const LV2UI_Touch* hostTouch = nullptr;
    const LV2_URID_Map* map = nullptr;
    float scaleFactor = 1.0f;

    PortMeters meters;
    TemplateEffectAudioProcessor model;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostedWindow> window;

    // Set while a value the host reported is being shown, so that it is not written back to the host.
    bool showingHostValue = false;
    // Controls the user is holding: the host's echoes of older values must not pull them back.
    std::array<bool, Lv2Ports::numParameters> held{};
};

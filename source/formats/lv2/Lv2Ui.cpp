/*
 * Runs the editor on a model processor of its own and keeps that model in step with the host
 * through ports alone. Host values enter through portEvent() and are set on the model; edits come
 * back as listener callbacks and leave through write. Two guards keep the directions apart:
 * showingHostValue stops a host value from being echoed, and held stops the host from moving a
 * control the user has grabbed. The framework's events run only when the host calls idle().
 */
#include "formats/lv2/Lv2Ui.h"

#include "formats/lv2/Lv2HostFeatures.h"

float Lv2Ui::PortMeters::getMeterLevel(int meterIndex) const
{
    return meterIndex >= 0 && meterIndex < Lv2Ports::numMeters ? levels[std::size_t(meterIndex)] : 0.0f;
}

void Lv2Ui::PortMeters::set(int meterIndex, float level)
{
    // A level that is not finite leaves the last one standing, while a finite one is clamped, so
    // 1.3 is stored as 1.0.
    if (meterIndex >= 0 && meterIndex < Lv2Ports::numMeters && std::isfinite(level))
        levels[std::size_t(meterIndex)] = juce::jlimit(0.0f, 1.0f, level);
}

Lv2Ui::HostedWindow::HostedWindow(juce::AudioProcessorEditor& editor, void* parentWindow)
{
    setOpaque(true);
    addAndMakeVisible(editor);
    setSize(editor.getWidth(), editor.getHeight());
    // The parent handle makes this a child of the host's window, and style flags of 0 ask for no
    // title bar or border.
    addToDesktop(0, parentWindow);
    setVisible(true);
}

void Lv2Ui::HostedWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

Lv2Ui::Lv2Ui(LV2UI_Write_Function writeFunction, LV2UI_Controller hostController, void* parentWindow,
             const LV2_Feature* const* features)
    : write(writeFunction), controller(hostController),
      hostResize(static_cast<const LV2UI_Resize*>(Lv2HostFeatures::find(features, LV2_UI__resize))),
      hostTouch(static_cast<const LV2UI_Touch*>(Lv2HostFeatures::find(features, LV2_UI__touch))),
      map(static_cast<const LV2_URID_Map*>(Lv2HostFeatures::find(features, LV2_URID__map)))
{
    if (map != nullptr)
    {
        const Lv2HostFeatures::NumberTypes numbers(map);
        const auto* options =
            static_cast<const LV2_Options_Option*>(Lv2HostFeatures::find(features, LV2_OPTIONS__options));
        // Without a usable option the scale keeps its initial value. A NaN fails both comparisons
        // and is ignored too.
        if (const auto scale = numbers.option(options, map->map(map->handle, LV2_UI__scaleFactor)))
            if (*scale >= 0.5 && *scale <= 8.0)
                scaleFactor = float(*scale);
    }

    model.setMeterSource(meters);
    model.addListener(this);
    editor.reset(model.createEditorIfNeeded());
    window = std::make_unique<HostedWindow>(*editor, parentWindow);
    applyScale();
}

Lv2Ui::~Lv2Ui()
{
    // Listening stops first, so nothing during the teardown can write to the host. The window goes
    // before the editor it shows, and the model is told before the editor is deleted.
    model.removeListener(this);
    window.reset();
    if (editor != nullptr)
        model.editorBeingDeleted(editor.get());
    editor.reset();
}

LV2UI_Widget Lv2Ui::getWidget() const
{
    return reinterpret_cast<LV2UI_Widget>(window->getWindowHandle());
}

void Lv2Ui::applyScale()
{
    // The scale has to be set before measuring, because getLocalArea() includes the editor's
    // transform: a 400 by 300 editor at scale 1.5 gives a 600 by 450 window. The host is asked to
    // follow if it offers resizing.
    editor->setScaleFactor(scaleFactor);
    const auto area = window->getLocalArea(editor.get(), editor->getLocalBounds());
    window->setSize(area.getWidth(), area.getHeight());
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize(hostResize->handle, area.getWidth(), area.getHeight());
}

void Lv2Ui::portEvent(std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    // Control ports speak plain floats (format 0); anything else is not ours to read.
    if (format != 0 || bufferSize != sizeof(float) || buffer == nullptr)
        return;
    const float value = *static_cast<const float*>(buffer);

    if (Lv2Ports::isMeter(port))
    {
        meters.set(Lv2Ports::meterIndexOf(port), value);
        return;
    }
    if (!Lv2Ports::isParameter(port) || std::isnan(value))
        return;

    const auto index = port - Lv2Ports::firstParameter;
    // A value that arrives during a gesture is dropped, not queued for the gesture's end.
    if (held[index])
        return;
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(model.getParameters()[int(index)]);
    const float normalised = parameter->convertTo0to1(value);
    if (normalised == parameter->getValue())
        return;
    // setValueNotifyingHost() calls audioProcessorParameterChanged() before it returns. The flag
    // is up for just that time, so the value is not written back to the host it came from.
    const juce::ScopedValueSetter<bool> showing(showingHostValue, true);
    parameter->setValueNotifyingHost(normalised);
}

int Lv2Ui::idle()
{
    runtime.dispatchPendingEvents();
    return 0;
}

void Lv2Ui::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    if (showingHostValue || index < 0 || index >= int(Lv2Ports::numParameters))
        return;
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(model.getParameters()[index]);
    // Listeners get the normalised value, but the port carries plain units: on a linear range of 0
    // to 200, 0.25 is sent as 50.
    const float plain = parameter->convertFrom0to1(newValue);
    write(controller, Lv2Ports::firstParameter + std::uint32_t(index), sizeof(float), 0, &plain);
}

void Lv2Ui::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    hold(index, true);
}

void Lv2Ui::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    hold(index, false);
}

void Lv2Ui::hold(int index, bool grabbed)
{
    if (index < 0 || index >= int(Lv2Ports::numParameters))
        return;
    // Set before the host is told, so a value it sends in reply to the touch already meets the new
    // state.
    held[std::size_t(index)] = grabbed;
    if (hostTouch != nullptr && hostTouch->touch != nullptr)
        hostTouch->touch(hostTouch->handle, Lv2Ports::firstParameter + std::uint32_t(index), grabbed);
}

std::uint32_t Lv2Ui::getOptions(LV2_Options_Option* options)
{
    if (map == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    const auto scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map(map->handle, LV2_ATOM__Float);
    // Errors gather as bits, so an unknown key does not keep later options in the list from being
    // answered.
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->key != scaleKey)
        {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        option->type = floatType;
        option->size = sizeof(float);
        // The host receives a pointer to the member itself, so it is valid only while this UI
        // exists and shows later scale changes.
        option->value = &scaleFactor;
    }
    return status;
}

std::uint32_t Lv2Ui::setOptions(const LV2_Options_Option* options)
{
    if (map == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    const Lv2HostFeatures::NumberTypes numbers(map);
    const auto scaleKey = map->map(map->handle, LV2_UI__scaleFactor);
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->key != scaleKey)
        {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        const auto scale = numbers.read(option->type, option->size, option->value);
        if (!scale || *scale < 0.5 || *scale > 8.0)
        {
            // A refused value leaves the current scale in place, and the loop goes on to the next
            // option.
            status |= LV2_OPTIONS_ERR_BAD_VALUE;
            continue;
        }
        scaleFactor = float(*scale);
        applyScale();
    }
    return status;
}

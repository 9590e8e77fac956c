// The LV2 entry points: the plug-in descriptor and the UI descriptor, both in one library so that a
// host running them in one process shares one copy of the framework between them.
#include "formats/lv2/Lv2Plugin.h"
#include "formats/lv2/Lv2Ui.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <string>

namespace
{
// uiDescriptor keeps only the pointer from c_str(), so this string must stay unchanged and be
// defined above it: objects in one source file are constructed in order of definition.
const std::string uiUri = std::string(VELMOR_LV2_URI) + "#ui";

Lv2Plugin* pluginOf(LV2_Handle instance)
{
    return static_cast<Lv2Plugin*>(instance);
}

Lv2Ui* uiOf(LV2UI_Handle ui)
{
    return static_cast<Lv2Ui*>(ui);
}

// The handle is the Lv2Plugin pointer that the instantiate callback returned, so both callbacks
// just cast it back. Flags and features go unused, and the status reaches the host unchanged.
const LV2_State_Interface stateInterface{
    [](LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return pluginOf(instance)->save(store, handle); },
    [](LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return pluginOf(instance)->restore(retrieve, handle); },
};

// The callbacks are matched to the fields of LV2_Descriptor by position alone. Activate and
// deactivate have the same signature, so swapping them would still compile.
const LV2_Descriptor pluginDescriptor{
    VELMOR_LV2_URI,
    [](const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // The negated comparison refuses NaN along with zero and negative rates.
        if (!(sampleRate > 0.0))
            return nullptr;
        // The host holds the instance from here until the cleanup callback deletes it.
        return new Lv2Plugin(VELMOR_LV2_URI, sampleRate, features);
    },
    [](LV2_Handle instance, uint32_t port, void* data) { pluginOf(instance)->connectPort(port, data); },
    [](LV2_Handle instance) { pluginOf(instance)->activate(); },
    [](LV2_Handle instance, uint32_t numSamples) { pluginOf(instance)->run(numSamples); },
    [](LV2_Handle instance) { pluginOf(instance)->deactivate(); },
    [](LV2_Handle instance) { delete pluginOf(instance); },
    [](const char* uri) -> const void*
    {
        if (std::strcmp(uri, LV2_STATE__interface) == 0)
            return &stateInterface;
        return nullptr;
    },
};

// The 0 that idle() returns asks the host to keep calling; non-zero would mean the UI was closed.
const LV2UI_Idle_Interface idleInterface{[](LV2UI_Handle ui) { return uiOf(ui)->idle(); }};

const LV2_Options_Interface uiOptionsInterface{
    [](LV2_Handle ui, LV2_Options_Option* options) { return uiOf(ui)->getOptions(options); },
    [](LV2_Handle ui, const LV2_Options_Option* options) { return uiOf(ui)->setOptions(options); },
};

const LV2UI_Descriptor uiDescriptor{
    uiUri.c_str(),
    [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
       LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        // The editor lives inside the host's window; a host that offers none cannot show it.
        void* parent = const_cast<void*>(Lv2HostFeatures::find(features, LV2_UI__parent));
        // Lv2Ui calls write without checking it, so a null one is refused before anything is
        // built.
        if (parent == nullptr || write == nullptr)
            return nullptr;
        // The constructor makes the native window, so the widget can be read only after it.
        auto* ui = new Lv2Ui(write, controller, parent, features);
        *widget = ui->getWidget();
        return ui;
    },
    [](LV2UI_Handle ui) { delete uiOf(ui); },
    [](LV2UI_Handle ui, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
    { uiOf(ui)->portEvent(port, bufferSize, format, buffer); },
    [](const char* uri) -> const void*
    {
        if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
            return &uiOptionsInterface;
        return nullptr;
    },
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Hosts count up from 0 until they get null, so index 1 ends the list.
    return index == 0 ? &pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}

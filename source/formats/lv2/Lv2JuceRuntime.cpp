#include "formats/lv2/Lv2JuceRuntime.h"

// The X window system's declarations, which the framework's message thread for plug-ins uses.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The framework's own message-thread helpers for plug-ins on Linux; the header has no include
// guard, so this is the one file that includes it.
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

struct Lv2PluginRuntime::State
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
};

Lv2PluginRuntime::Lv2PluginRuntime() : state(std::make_unique<State>()) {}
Lv2PluginRuntime::~Lv2PluginRuntime() = default;

struct Lv2UiRuntime::State
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    // While any UI is open, the plug-in side's message thread is stopped and the host's UI thread
    // takes its place; it starts again when the last UI closes.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
};

Lv2UiRuntime::Lv2UiRuntime() : state(std::make_unique<State>()) {}
Lv2UiRuntime::~Lv2UiRuntime() = default;

void Lv2UiRuntime::dispatchPendingEvents()
{
    state->eventLoop->processPendingEvents();
}

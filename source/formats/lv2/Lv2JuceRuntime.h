#pragma once

#include <memory>

// The framework running inside somebody else's process. The plug-in side keeps a message thread
// of its own (the framework's timers and asynchronous updates need one); the UI side hands that
// role to the host's UI thread, which drives the framework's events from its idle callback, so the
// editor is only ever touched on the thread the host calls the UI on.
class Lv2PluginRuntime
{
public:
    Lv2PluginRuntime();
    ~Lv2PluginRuntime();

private:
    struct State;
    std::unique_ptr<State> state;
};

class Lv2UiRuntime
{
public:
    Lv2UiRuntime();
    ~Lv2UiRuntime();

    // Runs the framework's pending events (timers, repaints, input) on the calling thread.
    void dispatchPendingEvents();

private:
    struct State;
    std::unique_ptr<State> state;
};

#include "formats/lv2/Lv2JuceRuntime.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The Linux message loop's single step, from which the framework builds its own loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The framework's messages (timers, asynchronous updates) dispatched on a thread of the plug-in's
// own while no UI is open. Unlike the framework's own thread for plug-ins, this one never connects
// to the X server: the plug-in side makes no window, a headless host must not need a display, and a
// process connected to one ends when that display goes away.
class MessageThread : public juce::Thread
{
public:
    MessageThread() : juce::Thread("Velmor messages") { start(); }

    ~MessageThread() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }

    void start()
    {
        startThread();
        running.wait(10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        stopThread(-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        running.signal();
        while (!threadShouldExit())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }

private:
    juce::WaitableEvent running;
};

// While a UI is open, the host's UI thread is the message thread: the plug-in side's thread stops,
// and the UI's idle calls dispatch the messages, so the editor is only ever touched on the thread
// the host calls the UI on. The thread starts again when the last UI closes.
class HostDrivenEventLoop
{
public:
    HostDrivenEventLoop()
    {
        messageThread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    ~HostDrivenEventLoop() { messageThread->start(); }

    void dispatchPendingEvents()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
    }

private:
    juce::SharedResourcePointer<MessageThread> messageThread;
};
} // namespace

struct Lv2PluginRuntime::State
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    juce::SharedResourcePointer<MessageThread> messageThread;
};

Lv2PluginRuntime::Lv2PluginRuntime() : state(std::make_unique<State>()) {}
Lv2PluginRuntime::~Lv2PluginRuntime() = default;

struct Lv2UiRuntime::State
{
    juce::ScopedJuceInitialiser_GUI initialiser;
    juce::SharedResourcePointer<HostDrivenEventLoop> eventLoop;
};

Lv2UiRuntime::Lv2UiRuntime() : state(std::make_unique<State>()) {}
Lv2UiRuntime::~Lv2UiRuntime() = default;

void Lv2UiRuntime::dispatchPendingEvents()
{
    state->eventLoop->dispatchPendingEvents();
}

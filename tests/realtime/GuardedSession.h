// A session's worth of work (SessionScript) for a plug-in loaded by one of the test hosts, played
// the way a host plays it: an audio thread that calls the plug-in's process inside the audio-thread
// guard, and a message thread that at the same time keeps the plug-in's editor open in a window of
// its own on the X server, drags a knob in it, moves parameters as a host's generic controls do,
// and saves and restores the state. Half way, in the silence, the host moves to another sample
// rate: the audio thread waits while the message thread prepares the plug-in again.
#pragma once

#include "realtime/AudioThreadGuard.h"
#include "realtime/SessionScript.h"

#include "editor/PanelLayout.h"

// Before X's headers, whose macros would otherwise replace names in the test library's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// What the session asks of a format's host. Everything but process() runs on the message thread.
class GuardedHost
{
public:
    virtual ~GuardedHost() = default;

    // Outside the guard: set-up may allocate.
    virtual void prepare(double sampleRate, int maximumBlockLength) = 0;
    // The host's work for one block, with the plug-in's process call inside an AudioThreadRegion.
    virtual void process(const SessionBlock& block, const float* const* in, float* const* out) = 0;

    virtual std::vector<char> saveState() = 0;
    virtual void restoreState(const std::vector<char>& state) = 0;
    // A parameter moved from the host's own controls, normalised 0..1.
    virtual void editFromHost(int index, float normalised) = 0;

    // The editor, shown; its top left corner is (0, 0) of the returned X window.
    virtual unsigned long openEditor() = 0;
    virtual void closeEditor() = 0;
    // Lets the host's event loop run for about the given time.
    virtual void runEventLoop(int milliseconds) = 0;
    // Whether the plug-in has told the host that the user began to edit a parameter.
    virtual bool sawGestureFromEditor() const = 0;
};

// What the framework's plug-in wrappers do on the audio thread that this plug-in cannot change,
// each with the reason it is accepted. Every other call the guard sees fails the session.
inline void allowWhatTheFrameworkWrappersDo()
{
    velmorGuardAllow("pthread_mutex_lock", "AudioProcessorValueTreeState::ParameterAdapter",
                     "the framework's parameter tells its listeners under its own lock; another thread "
                     "holds it only while it changes that same parameter or adds a listener to it");
    velmorGuardAllow("pthread_mutex_lock", "AudioProcessorParameter::sendValueChangedMessageToListeners",
                     "the wrappers pass each automated value to the parameter's listeners under the "
                     "parameter's lock; it waits only while another thread moves that same parameter");
    velmorGuardAllow("pthread_mutex_lock", "JuceVST3Component::processAudio",
                     "the VST3 wrapper holds the processor's callback lock around each block; nothing "
                     "takes it while the host processes, so it never waits");
    velmorGuardAllow("pthread_mutex_lock", "JuceVSTWrapper::internalProcessReplacing",
                     "the version-2 wrapper holds the processor's callback lock around each block; "
                     "nothing takes it while the host processes, so it never waits");
    velmorGuardAllow("malloc", "[ld-linux-x86-64.so.2",
                     "the dynamic loader makes room for a loaded library's thread-local variables on a "
                     "thread's first use of them (__tls_get_addr): once per audio thread, in its first "
                     "block");
    velmorGuardAllow("operator new", "JuceVSTWrapper::setParameterCB",
                     "the version-2 wrapper's thread-local flag allocates its slot on a thread's first "
                     "automated value: once per audio thread and instance");
}

struct GuardedSessionResult
{
    bool outputFinite = true;
    int saves = 0, restores = 0, hostEdits = 0;
    bool editorWasOpen = false, knobGestureReachedHost = false, rateChanged = false;
};

// Runs the session on `host`, already loaded: the audio on a thread of its own at about four times
// real time (so that the message thread's work overlaps all of it), everything else on this thread,
// which must be the host's message thread.
inline GuardedSessionResult runGuardedSession(GuardedHost& host, Display* display, double seconds)
{
    constexpr int maximumBlock = 4096;
    constexpr double speed = 4.0;
    GuardedSessionResult result;
    host.prepare(48000.0, maximumBlock);

    std::atomic<bool> audioDone{false};
    std::atomic<double> rateWanted{0.0};
    std::thread audio(
        [&]
        {
            std::vector<float> in[2] = {std::vector<float>(maximumBlock), std::vector<float>(maximumBlock)};
            std::vector<float> out[2] = {std::vector<float>(maximumBlock), std::vector<float>(maximumBlock)};
            const float* inputs[2] = {in[0].data(), in[1].data()};
            float* outputs[2] = {out[0].data(), out[1].data()};
            std::mt19937 random(5);
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            SessionScript script(seconds, 48000.0);
            SessionBlock block;
            const auto start = std::chrono::steady_clock::now();
            while (script.next(block))
            {
                if (!result.rateChanged && double(script.framesDone()) > seconds * 48000.0 * 0.55)
                {
                    result.rateChanged = true;
                    rateWanted = 44100.0;
                    while (rateWanted != 0.0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                for (auto& channel : in)
                    for (int i = 0; i < block.numFrames; ++i)
                        channel[std::size_t(i)] = block.silent ? 0.0f : noise(random);

                host.process(block, inputs, outputs);

                for (const auto& channel : out)
                    for (int i = 0; i < block.numFrames; ++i)
                        result.outputFinite = result.outputFinite && std::isfinite(channel[std::size_t(i)]);
                const auto due = start + std::chrono::duration<double>(double(script.framesDone()) / 48000.0 / speed);
                std::this_thread::sleep_until(std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due));
            }
            audioDone = true;
        });

    const Window editorWindow = Window(host.openEditor());
    result.editorWasOpen = editorWindow != 0;
    host.runEventLoop(300);

    // The feedback knob dragged up by the pointer, as a user would, with the event loop running
    // between the pointer's moves.
    const auto dragKnob = [&]
    {
        const auto& knob = PanelLayout::feedbackKnob;
        int x = 0, y = 0;
        Window ignored;
        XTranslateCoordinates(display, editorWindow, DefaultRootWindow(display), knob.x + knob.width / 2,
                              knob.y + knob.height / 2, &x, &y, &ignored);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        host.runEventLoop(40);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        host.runEventLoop(40);
        for (int step = 1; step <= 6; ++step)
        {
            XTestFakeMotionEvent(display, -1, x, y - 8 * step, CurrentTime);
            XSync(display, False);
            host.runEventLoop(30);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        host.runEventLoop(40);
    };

    std::mt19937 random(7);
    std::vector<char> kept;
    bool dragged = false;
    while (!audioDone)
    {
        if (const double rate = rateWanted; rate != 0.0)
        {
            host.prepare(rate, maximumBlock);
            rateWanted = 0.0;
        }
        if (editorWindow != 0 && !dragged)
        {
            dragKnob();
            dragged = true;
        }
        host.editFromHost(int(random() % SessionScript::numParameters), float(random() % 1001) / 1000.0f);
        ++result.hostEdits;

        auto state = host.saveState();
        ++result.saves;
        if (!kept.empty() && result.saves % 4 == 0)
        {
            host.restoreState(kept);
            ++result.restores;
        }
        kept = std::move(state);
        host.runEventLoop(15);
    }
    audio.join();
    result.knobGestureReachedHost = host.sawGestureFromEditor();
    host.closeEditor();
    return result;
}

// The connection the session's pointer moves through, to the X server the test runs on.
struct TestDisplay
{
    Display* display = XOpenDisplay(nullptr);
    TestDisplay()
    {
        // Xlib's own handler ends the process on any error. Hosts' toolkits replace it, and the
        // framework, as a plug-in, counts on that: it asks for properties that only exist once a
        // window manager runs, which this bare server has not.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
};

// The session on a format's host, and what a clean one must show: sound throughout, the editor open
// and answering the pointer, saves and restores done, the rate changed, and nothing on the audio
// thread but what the framework's wrappers are allowed.
inline void expectACleanSession(GuardedHost& host, Display* display)
{
    velmorGuardReset();
    allowWhatTheFrameworkWrappersDo();
    const auto result = runGuardedSession(host, display, VELMOR_SESSION_SECONDS);

    EXPECT_TRUE(result.outputFinite);
    EXPECT_TRUE(result.editorWasOpen);
    EXPECT_TRUE(result.knobGestureReachedHost) << "the knob drag never reached the plug-in's editor";
    EXPECT_GT(result.restores, 0);
    EXPECT_TRUE(result.rateChanged);
    EXPECT_EQ(velmorGuardReport(stderr), 0);
}

// The editor needs an X server; ctest runs the sessions under xvfb-run. Other runs of the host
// program (the package tests) leave them out.
#define VELMOR_SKIP_WITHOUT_DISPLAY()                                                                                  \
    if (std::getenv("DISPLAY") == nullptr)                                                                             \
    GTEST_SKIP() << "the session shows the editor: run it on an X server (ctest runs it under xvfb-run)"

// The guarded session's two threads, and the pointer's drag on the editor (see GuardedSession.h).
#include "realtime/GuardedSession.h"

#include "realtime/AudioThreadGuard.h"

#include "editor/PanelLayout.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// The two threads share `result` without a lock: while both run, the audio thread writes only
// outputFinite and rateChanged, and this thread the other fields. `display` is used only for the
// knob drag, so a host whose openEditor() returns 0 needs none.
GuardedSessionResult runGuardedSession(GuardedHost& host, Display* display, double seconds)
{
    constexpr int maximumBlock = 4096;
    constexpr double speed = 4.0;
    GuardedSessionResult result;
    host.prepare(48000.0, maximumBlock);

    std::atomic<bool> audioDone{false};
    // A handshake: 0 means that no change is wanted. The audio thread stores the new rate and
    // waits, outside process(), until this thread has prepared the plug-in and stored 0 again, so
    // that prepare() does not overlap a block.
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
                // With 10 seconds, the change comes once framesDone() exceeds 264000 (10 * 48000 *
                // 0.55); rateChanged keeps it to one.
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
                // At four times real time, 48000 frames are due 0.25 s after the start. Due times
                // count from the start, not from the last block, so time lost waiting for the new
                // rate is made up by blocks that do not sleep.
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
        // Fake motion takes root window coordinates: with the editor at (40, 40), a knob centre at
        // (100, 60) becomes (140, 100). They are worked out once, so the window must stay where it
        // is during the drag.
        XTranslateCoordinates(display, editorWindow, DefaultRootWindow(display), knob.x + knob.width / 2,
                              knob.y + knob.height / 2, &x, &y, &ignored);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        // XSync returns only when the server has handled the motion, so the event loop that runs
        // next can already meet it.
        XSync(display, False);
        host.runEventLoop(40);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        host.runEventLoop(40);
        // Six moves of 8 pixels take the pointer 48 pixels up from the knob's centre.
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
        // Looked at once per pass, so a request may wait for the rest of one, the knob drag
        // included. The audio thread cannot set audioDone meanwhile, so the loop does not end with
        // a request open.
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
        // Every fourth save is followed by a restore of the one before it: pass 4 saves, then
        // restores what pass 3 saved. A session of fewer than four passes restores nothing.
        if (!kept.empty() && result.saves % 4 == 0)
        {
            host.restoreState(kept);
            ++result.restores;
        }
        kept = std::move(state);
        host.runEventLoop(15);
    }
    // The audio thread works on this function's locals by reference, so it must end before they
    // go.
    audio.join();
    result.knobGestureReachedHost = host.sawGestureFromEditor();
    host.closeEditor();
    return result;
}


Display* openTestDisplay()
{
    // A null name makes Xlib read DISPLAY. The handler set below belongs to the whole process, not
    // to this connection, and stays after it is closed.
    Display* display = XOpenDisplay(nullptr);
    // Xlib's own handler ends the process on any error. Hosts' toolkits replace it, and the
    // framework, as a plug-in, counts on that: it asks for properties that only exist once a
    // window manager runs, which this bare server has not.
    if (display != nullptr)
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return display;
}

void closeTestDisplay(Display* display)
{
    if (display != nullptr)
        XCloseDisplay(display);
}

unsigned long createParentWindow(Display* display, int width, int height)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    XMapWindow(display, window);
    // The window must exist on the server before its id is handed to code that may use another
    // connection.
    XSync(display, False);
    return window;
}

void destroyParentWindow(Display* display, unsigned long window)
{
    // The server destroys the window's children with it, an editor still embedded there included.
    XDestroyWindow(display, Window(window));
}

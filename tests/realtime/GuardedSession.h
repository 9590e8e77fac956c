// A session's worth of work (SessionScript) for a plug-in loaded by one of the test hosts, played
// the way a host plays it: an audio thread that calls the plug-in's process inside the audio-thread
// guard, and a message thread that at the same time keeps the plug-in's editor open in a window of
// its own on the X server, drags a knob in it, moves parameters as a host's generic controls do,
// and saves and restores the state. Half way, in the silence, the host moves to another sample
// rate: the audio thread waits while the message thread prepares the plug-in again.
#pragma once

#include "realtime/SessionScript.h"

#include <vector>

struct _XDisplay;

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

struct GuardedSessionResult
{
    bool outputFinite = true;
    int saves = 0, restores = 0, hostEdits = 0;
    bool editorWasOpen = false, knobGestureReachedHost = false, rateChanged = false;
};

// Runs the session on `host`, already loaded: the audio on a thread of its own at about four times
// real time (so that the message thread's work overlaps all of it), everything else on this thread,
// which must be the host's message thread. The editor's window is found and the pointer moved on
// `display`.
GuardedSessionResult runGuardedSession(GuardedHost& host, _XDisplay* display, double seconds);

// The connection to the X server the test runs on (DISPLAY), with an error handler that lets the
// framework ask for what a bare server lacks; nullptr when there is none.
_XDisplay* openTestDisplay();
void closeTestDisplay(_XDisplay* display);

// A plain top-level window on `display` for a host to give an editor as its parent, shown.
unsigned long createParentWindow(_XDisplay* display, int width, int height);
void destroyParentWindow(_XDisplay* display, unsigned long window);

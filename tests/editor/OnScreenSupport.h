// What the on-screen editor tests need around a real window on a real X server (Xvfb under ctest):
// the host window and the two ways a scale reaches the editor, the window's device pixels as the
// server holds them, and a pointer that moves and clicks through the server as a user's would.
#pragma once

#include "EditorTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

// Where the scale comes from: the desktop (the Standalone app on a HiDPI display, where JUCE's
// display scale is in force), or the host (a VST3 host's content scale or an LV2 host's
// ui:scaleFactor, which JUCE's wrappers hand to the editor as AudioProcessorEditor::setScaleFactor).
enum class ScaleSource
{
    desktop,
    host
};

inline const char* scaleSourceName(ScaleSource source)
{
    return source == ScaleSource::desktop ? "desktop" : "host";
}

// The desktop scale of this process for the life of the object. A test program is not a
// Standalone app, so JUCE gives its displays the global scale alone: the same scale a HiDPI display
// gives the app, applied by the same peer.
class ScopedDesktopScale
{
public:
    explicit ScopedDesktopScale(float scale) { juce::Desktop::getInstance().setGlobalScaleFactor(scale); }
    ~ScopedDesktopScale() { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }
};

// Runs the message loop (X events, timers, repaints) for a while, as the host's event loop would.
inline void pumpMessagesFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep(5);
    }
}

// The deadline is generous: a loaded machine may take seconds for what an idle one does at once,
// and a condition that holds returns as soon as it does.
inline bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        dispatchPendingMessages();
        juce::Thread::sleep(5);
    }
    return true;
}

// A plain top-level window holding the editor the way a plug-in host's window does: the editor at
// its top-left corner, or below a bar of the window's own as in the Standalone app. The window's own
// area is black. It is just large enough to show the editor, rounded up to an even size: at a
// desktop scale of 150 % JUCE stretches the content of a window whose size does not come to whole
// device pixels by a hair to fit, and the tests want the scale exact.
class HostWindow : public juce::Component
{
public:
    HostWindow(juce::AudioProcessorEditor& e, ScaleSource source, float scale,
               juce::Point<int> editorPosition = {})
        : editor(e)
    {
        if (source == ScaleSource::desktop)
            desktopScale.emplace(scale);
        else
            editor.setScaleFactor(scale);
        editor.setTopLeftPosition(editorPosition);
        addAndMakeVisible(editor);
        const auto shown = getLocalArea(&editor, editor.getLocalBounds()).getSmallestIntegerContainer();
        setBounds(40, 40, (shown.getRight() + 1) / 2 * 2, (shown.getBottom() + 1) / 2 * 2);
        setOpaque(true);
        addToDesktop(0);
        setVisible(true);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        ++paints;
    }

    // How often the window has painted itself: a window shown but not yet painted holds still on
    // screen too.
    int paintCount() const { return paints; }

    ~HostWindow() override
    {
        removeFromDesktop();
        removeChildComponent(&editor);
    }

private:
    juce::AudioProcessorEditor& editor;
    std::optional<ScopedDesktopScale> desktopScale;
    int paints = 0;
};

// The pointer events the window and everything in it have received, counted, so that a test can
// wait until the server has delivered what it was sent instead of pausing for a while.
class PointerEvents : private juce::MouseListener
{
public:
    explicit PointerEvents(juce::Component& w) : window(w) { window.addMouseListener(this, true); }
    ~PointerEvents() override { window.removeMouseListener(this); }

    int moves = 0, downs = 0, ups = 0;

private:
    void mouseEnter(const juce::MouseEvent&) override { ++moves; }
    void mouseMove(const juce::MouseEvent&) override { ++moves; }
    void mouseDrag(const juce::MouseEvent&) override { ++moves; }
    void mouseDown(const juce::MouseEvent&) override { ++downs; }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }

    juce::Component& window;
};

// A connection of our own to the X server the window is on: what the server shows, and a pointer
// driven through the XTEST extension, whose events reach the window as a user's would. Positions and
// sizes are in device pixels.
class XScreen
{
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool isOpen() const;
    bool isViewable(const juce::Component& window) const;
    // The window's place on the screen.
    juce::Rectangle<int> deviceBounds(const juce::Component& window) const;
    // The window's pixels as the server holds them.
    juce::Image capture(const juce::Component& window) const;
    // The window's pixels once its paints have reached the server: after its first paint, captured
    // until two captures a few message-loop ticks apart, with no paint of the window between them,
    // agree. An invalid image when they have not within the deadline.
    juce::Image settledCapture(const HostWindow& window) const;

    void movePointer(const juce::Component& window, juce::Point<int> devicePosition);
    void pressButton();
    void releaseButton();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

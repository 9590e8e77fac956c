/*
 * Talks to the X server over its own Xlib connection, apart from the one JUCE uses, to read back a
 * window's pixels and to inject pointer input. Window queries turn a component into its X window
 * handle, so the component must already be on the desktop. Captures build on the window's device
 * bounds, and the settled capture repeats them while running the message loop; pointer calls only
 * hand events to the server, and the message loop must run before the window hears of them.
 */
#include "OnScreenSupport.h"

// Xlib's macros (None, KeyPress, Bool...) would clash with JUCE's names, so only this file sees them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
::Window windowOf(const juce::Component& window)
{
    return (::Window)(juce::pointer_sized_uint)window.getWindowHandle();
}

// The mask's trailing zeros give the shift: with mask 0xff00 it is 8, so pixel 0x123456 yields
// 0x34. The result is right for channels eight bits wide; a zero mask skips the loop and yields
// the lowest byte.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return (juce::uint8)((pixel >> shift) & 0xff);
}
} // namespace

struct XScreen::Connection
{
    ::Display* display = XOpenDisplay(nullptr);

    // A bare X server runs no window manager, so the atoms one interns when it starts do not exist
    // yet, and JUCE, which looks them up without creating them, would set a window property under
    // atom 0. They are made here as a window manager would, before JUCE opens its own connection.
    Connection()
    {
        if (display == nullptr)
            return;
        for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, name, False);
        XSync(display, False);
    }

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

XScreen::XScreen() : connection(std::make_unique<Connection>()) {}

// Defaulted here because unique_ptr needs the complete Connection type to delete it.
XScreen::~XScreen() = default;

// The other methods pass the display on unchecked, so they may be called only when this is true.
bool XScreen::isOpen() const
{
    return connection->display != nullptr;
}

bool XScreen::isViewable(const juce::Component& window) const
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(connection->display, windowOf(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

juce::Rectangle<int> XScreen::deviceBounds(const juce::Component& window) const
{
    auto* display = connection->display;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, windowOf(window), &attributes);
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent window, so the window's origin is
    // translated to root coordinates instead.
    XTranslateCoordinates(display, windowOf(window), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

juce::Image XScreen::capture(const juce::Component& window) const
{
    const auto bounds = deviceBounds(window);
    XImage* image = XGetImage(connection->display, windowOf(window), 0, 0, (unsigned)bounds.getWidth(),
                              (unsigned)bounds.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    juce::Image result(juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const auto pixel = XGetPixel(image, x, y);
            result.setPixelAt(x, y,
                              juce::Colour(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                           channel(pixel, image->blue_mask)));
        }
    XDestroyImage(image);
    return result;
}

juce::Image XScreen::settledCapture(const HostWindow& window) const
{
    juce::Image previous;
    // No paint count is negative, so the first capture can never pass as settled.
    int paintsBeforePrevious = -1;
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessagesFor(50);
        const int paints = window.paintCount();
        if (!isViewable(window) || paints == 0)
            continue;
        auto current = capture(window);
        // The validity check keeps two failed captures, both empty, from counting as agreement.
        if (previous.isValid() && paints == paintsBeforePrevious && samePixels(previous, current))
            return current;
        previous = current;
        paintsBeforePrevious = paints;
    }
    return {};
}

void XScreen::movePointer(const juce::Component& window, juce::Point<int> devicePosition)
{
    // A window at (80, 80) and a position of (-20, -20) put the pointer at (60, 60) on the screen.
    const auto position = deviceBounds(window).getPosition() + devicePosition;
    XTestFakeMotionEvent(connection->display, -1, position.x, position.y, CurrentTime);
    XSync(connection->display, False);
}

void XScreen::pressButton()
{
    XTestFakeButtonEvent(connection->display, 1, True, CurrentTime);
    XSync(connection->display, False);
}

void XScreen::releaseButton()
{
    XTestFakeButtonEvent(connection->display, 1, False, CurrentTime);
    XSync(connection->display, False);
}

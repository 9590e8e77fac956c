#!/usr/bin/env python3
"""What a window manager does for a window's close box, on an X server that runs none.

  x11-window.py atoms          interns the protocol atoms a window manager makes when it starts:
                               a program that looks them up without making them (as JUCE does)
                               finds none on a bare server and cannot be asked to close
  x11-window.py close <id>     asks the window to close: WM_DELETE_WINDOW under WM_PROTOCOLS, as a
                               window manager sends when its close box is clicked

Through libX11 itself (ctypes), on $DISPLAY. Start the server with -noreset, or the atoms go with
this program's connection when no other client is connected.
"""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33
PROTOCOL_ATOMS = ("WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING")


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main(argv):
    if not (argv[1:] == ["atoms"] or (len(argv) == 3 and argv[1] == "close")):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        print("x11-window.py: cannot open the display", file=sys.stderr)
        return 1
    atoms = {name: x11.XInternAtom(display, name.encode(), 0) for name in PROTOCOL_ATOMS}
    status = 0
    if argv[1] == "close":
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = int(argv[2], 0)
        event.xclient.message_type = atoms["WM_PROTOCOLS"]
        event.xclient.format = 32
        event.xclient.data[0] = atoms["WM_DELETE_WINDOW"]
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, event.xclient.window, 0, 0, ctypes.byref(event)):
            print("x11-window.py: the message could not be sent", file=sys.stderr)
            status = 1
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))

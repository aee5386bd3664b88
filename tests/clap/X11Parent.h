#pragma once
// The host's top-level X window that the GUI tests embed the editor in: 1400 by 900 at the
// screen's origin, mapped, with the events it is asked to select. Like any host, the test host
// handles X errors itself instead of letting Xlib exit the process (without a window manager
// some atoms do not exist).

#include <X11/Xlib.h>

class X11Parent {
public:
    explicit X11Parent(long eventMask = NoEventMask) {
        XSetErrorHandler(ignoreXError);
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1400, 900, 0, 0, 0);
        if (eventMask != NoEventMask)
            XSelectInput(display, window, eventMask);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~X11Parent() {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    X11Parent(const X11Parent&) = delete;
    X11Parent& operator=(const X11Parent&) = delete;

    Display* display = nullptr;
    ::Window window = 0;

private:
    static int ignoreXError(Display*, XErrorEvent*) { return 0; }
};

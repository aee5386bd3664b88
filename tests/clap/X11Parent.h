#pragma once
// The host's top-level X window that the GUI tests embed the editor in: 1400 by 900 at the
// screen's origin, mapped unless asked otherwise, with the events it is asked to select. Like
// any host, the test host handles X errors itself instead of letting Xlib exit the process
// and counts them. Xlib has one handler for the whole process, so the count includes the
// errors of the plug-in's own connection, once that connection has read them. Without a
// window manager some atoms do not exist, and JUCE's property requests that name them fail
// with BadAtom whenever it makes or maps a window: those are not counted.

#include <X11/Xlib.h>

#include <atomic>

class X11Parent {
public:
    explicit X11Parent(long eventMask = NoEventMask, bool mapped = true) {
        XSetErrorHandler(countXError);
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1400, 900, 0, 0, 0);
        if (eventMask != NoEventMask)
            XSelectInput(display, window, eventMask);
        if (mapped)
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

    void map() {
        XMapWindow(display, window);
        XSync(display, False);
    }

    // X errors seen in this process so far, on any connection (BadAtom aside).
    static int errors() { return errorCount().load(); }

    Display* display = nullptr;
    ::Window window = 0;

private:
    static std::atomic<int>& errorCount() {
        static std::atomic<int> count{0};
        return count;
    }
    static int countXError(Display*, XErrorEvent* e) {
        if (e->error_code != BadAtom)
            errorCount().fetch_add(1);
        return 0;
    }
};

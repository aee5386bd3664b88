/*
 * Builds nested windows like those a plug-in host embeds an editor in, and plays the window
 * manager by writing the properties one would set. setManaged and listClientOf end in XSync, so
 * the server has handled their requests before another connection looks. X errors are counted
 * instead of ending the process, as Xlib's default handler would.
 */
#include "HostWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <vector>

namespace {
// One total for the whole process, never reset here, so compare readings taken before and after a
// step.
std::atomic<int> xErrors{0};

int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

Display* asDisplay(void* d) {
    return static_cast<Display*>(d);
}
}  // namespace

// Xlib keeps one handler per process, so a handler installed later by other code replaces this one
// until this is called again.
void HostWindows::handleErrors() {
    XSetErrorHandler(countXError);
}

HostWindows::HostWindows() {
    handleErrors();
    Display* d = XOpenDisplay(nullptr);
    display = d;
    if (d == nullptr)
        return;
    topLevel = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 900, 700, 0, 0, 0);
    managed = XCreateSimpleWindow(d, topLevel, 0, 0, 900, 700, 0, 0, 0);
    embed = XCreateSimpleWindow(d, managed, 10, 10, 880, 680, 0, 0, 0);
    // Mapped from the inside out, so the whole tree appears together once the top level is mapped.
    XMapWindow(d, embed);
    XMapWindow(d, managed);
    XMapWindow(d, topLevel);
    XSync(d, False);
}

HostWindows::~HostWindows() {
    if (display == nullptr)
        return;
    // A root window property outlives the connection that wrote it, so it is deleted by hand.
    // Destroying the frame destroys the client inside it too.
    if (client != 0) {
        Display* d = asDisplay(display);
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False));
        XDestroyWindow(d, frame != 0 ? frame : client);
    }
    XDestroyWindow(asDisplay(display), topLevel);
    XCloseDisplay(asDisplay(display));
}

void HostWindows::setManaged(bool isManaged) {
    Display* d = asDisplay(display);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    if (isManaged) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits.
        const long state[2] = {1 /* NormalState */, 0 /* no icon window */};
        XChangeProperty(d, managed, wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
    } else {
        XDeleteProperty(d, managed, wmState);
    }
    XSync(d, False);
}

int HostWindows::errors() {
    return xErrors.load();
}

juce::uint64 HostWindows::listClientOf(long pid, bool framed, bool gone) {
    Display* d = asDisplay(display);
    if (client != 0)
        XDestroyWindow(d, frame != 0 ? frame : client);
    frame = framed ? XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 320, 0, 0, 0) : 0;
    client = XCreateSimpleWindow(d, framed ? frame : DefaultRootWindow(d), 0, 20, 400, 300, 0, 0, 0);
    std::vector<unsigned long> list{client};
    if (gone) {
        const ::Window old = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(d, old);
        // The destroyed window goes first, giving {old, client}, so a reader going in order meets
        // the dead id before the live one.
        list.insert(list.begin(), old);
    }
    const unsigned long pidItem = static_cast<unsigned long>(pid);
    XChangeProperty(d, client, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pidItem), 1);
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    XSync(d, False);
    return client;
}

juce::uint64 HostWindows::transientFor(juce::uint64 window) const {
    Display* d = asDisplay(display);
    ::Window owner = 0;
    return XGetTransientForHint(d, static_cast<::Window>(window), &owner) != 0 ? owner : 0;
}

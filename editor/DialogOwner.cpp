// The dialog's owner through JUCE's own X connection and its run-time bound Xlib functions
// (the editor does not link libX11).

#if defined(__linux__)
#include "JuceX11.h"
#endif

#include "DialogOwner.h"

namespace gv_dialog {

juce::uint64 ownerOf(const std::vector<Ancestor>& chain) {
    for (const Ancestor& a : chain)
        if (a.managed)
            return a.window;
    return chain.empty() ? 0 : chain.back().window;
}

#if defined(__linux__)

juce::uint64 ownerWindowOf(const juce::Component& component) {
    auto* top = component.getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    ::Display* display = gv_x11::jucesDisplay();
    if (peer == nullptr || display == nullptr)
        return 0;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Atom wmState = x->xInternAtom(display, "WM_STATE", True);  // None: nothing carries it

    // The walk starts at our own window, which the editor holds, and every window above it
    // exists as long as ours does. The server is held while it runs: the host (another
    // client) cannot unmap, reparent or destroy a window of the chain in between, so no
    // request here can fail and no error can reach the host's error handler.
    std::vector<Ancestor> chain;
    bool complete = false;
    const gv_x11::ServerHeld held(display);
    ::Window w = gv_x11::windowOf(peer->getNativeHandle());
    for (int depth = 0; depth < 64 && w != 0; ++depth) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree(display, w, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            x->xFree(children);
        if (w == root)
            break;  // our window is a root window: nothing above it
        Ancestor a;
        a.window = static_cast<juce::uint64>(w);
        if (wmState != None) {
            ::Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            x->xGetWindowProperty(display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                                  &data);
            if (data != nullptr)
                x->xFree(data);
            a.managed = type != None;
        }
        chain.push_back(a);
        complete = a.managed || parent == root;
        if (complete)
            break;
        w = parent;
    }
    return complete ? ownerOf(chain) : 0;
}

bool placeAbove(pid_t pid, juce::uint64 owner) {
    ::Display* display = gv_x11::jucesDisplay();
    if (display == nullptr || owner == 0 || pid <= 0)
        return true;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Atom clientList = x->xInternAtom(display, "_NET_CLIENT_LIST", True);
    const ::Atom wmPid = x->xInternAtom(display, "_NET_WM_PID", True);
    if (clientList == None || wmPid == None)
        return false;  // no window manager that lists its clients (yet)

    // Held as in ownerWindowOf: no window read here can go away between two requests, so
    // none of them can fail.
    bool placed = false;
    const gv_x11::ServerHeld held(display);
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x->xGetWindowProperty(display, x->xDefaultRootWindow(display), clientList, 0, 4096, False, XA_WINDOW, &type,
                              &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
        for (unsigned long i = 0; i < count && !placed; ++i) {
            unsigned char* pidData = nullptr;
            ::Atom pidType = None;
            int pidFormat = 0;
            unsigned long pidCount = 0, pidAfter = 0;
            const ::Window w = static_cast<::Window>(windows[i]);
            if (x->xGetWindowProperty(display, w, wmPid, 0, 1, False, XA_CARDINAL, &pidType, &pidFormat, &pidCount,
                                      &pidAfter, &pidData)
                    == Success
                && pidData != nullptr && pidFormat == 32 && pidCount == 1
                && *reinterpret_cast<const unsigned long*>(pidData) == static_cast<unsigned long>(pid)) {
                const unsigned long ownerItem = static_cast<unsigned long>(owner);
                x->xChangeProperty(display, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                   reinterpret_cast<const unsigned char*>(&ownerItem), 1);
                placed = true;
            }
            if (pidData != nullptr)
                x->xFree(pidData);
        }
    }
    if (data != nullptr)
        x->xFree(data);
    return placed;
}

#else

juce::uint64 ownerWindowOf(const juce::Component&) {
    return 0;
}

bool placeAbove(pid_t, juce::uint64) {
    return true;
}

#endif

}  // namespace gv_dialog

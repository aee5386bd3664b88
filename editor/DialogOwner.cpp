// The dialog's owner through JUCE's own X connection and its run-time bound Xlib functions
// (the editor does not link libX11).

#if defined(__linux__)
#include "JuceX11.h"
#endif

#include "DialogOwner.h"

#include <algorithm>
#include <iterator>
#include <optional>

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

namespace {
// A window's one 32-bit item of `property` (of `type`), or nothing.
std::optional<unsigned long> cardinalOf(::Display* display, ::Window w, ::Atom property, ::Atom type) {
    auto* x = juce::X11Symbols::getInstance();
    ::Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (x->xGetWindowProperty(display, w, property, 0, 1, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 32 && count == 1)
        value = *reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
    if (data != nullptr)
        x->xFree(data);
    return value;
}

// The windows of the window manager's client list (_NET_CLIENT_LIST of the root), sorted. A
// property of the root: reading it cannot fail.
std::vector<juce::uint64> clientList(::Display* display) {
    auto* x = juce::X11Symbols::getInstance();
    std::vector<juce::uint64> windows;
    const ::Atom list = x->xInternAtom(display, "_NET_CLIENT_LIST", True);
    if (list == None)
        return windows;  // no window manager that lists its clients (yet)
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x->xGetWindowProperty(display, x->xDefaultRootWindow(display), list, 0, 4096, False, XA_WINDOW, &type, &format,
                              &count, &after, &data)
            == Success
        && data != nullptr && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);  // 32-bit items come as longs
        windows.assign(items, items + count);
    }
    if (data != nullptr)
        x->xFree(data);
    std::sort(windows.begin(), windows.end());
    return windows;
}
}  // namespace

std::vector<juce::uint64> listedWindows() {
    ::Display* display = gv_x11::jucesDisplay();
    if (display == nullptr)
        return {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return clientList(display);
}

bool placeAbove(pid_t pid, juce::uint64 owner, std::vector<juce::uint64>& looked) {
    ::Display* display = gv_x11::jucesDisplay();
    if (display == nullptr || owner == 0 || pid <= 0)
        return true;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Atom wmPid = x->xInternAtom(display, "_NET_WM_PID", True);
    if (wmPid == None)
        return false;  // no program has said its pid yet

    // Only the windows listed since the last look can be the dialog's.
    const std::vector<juce::uint64> listed = clientList(display);
    std::vector<juce::uint64> fresh;
    std::set_difference(listed.begin(), listed.end(), looked.begin(), looked.end(), std::back_inserter(fresh));
    if (fresh.empty())
        return false;
    std::vector<juce::uint64> all;
    std::set_union(looked.begin(), looked.end(), fresh.begin(), fresh.end(), std::back_inserter(all));
    looked = std::move(all);

    // The window manager's list may still name a window of another program that is gone (it
    // catches up a little later), and a request about a window that does not exist fails, with
    // the error going to the host's handler. So a listed window is asked about only once the
    // server itself has reported it, walking down from the root while the server is held (no
    // window can go meanwhile): it is a child of the root, or of the frame a reparenting window
    // manager put it in (a few levels down at most).
    const gv_x11::ServerHeld held(display);
    constexpr int kDepth = 4;         // root > frame > (wrapper >) client
    constexpr int kMostAsked = 4096;  // windows whose children are asked for, per look
    std::vector<::Window> level{x->xDefaultRootWindow(display)};
    std::size_t unmet = fresh.size();
    int asked = 0;
    for (int depth = 0; depth < kDepth && !level.empty() && unmet > 0; ++depth) {
        std::vector<::Window> next;
        for (const ::Window parent : level) {
            if (++asked > kMostAsked || unmet == 0)
                return false;
            ::Window r = 0, up = 0, *children = nullptr;
            unsigned int count = 0;
            if (x->xQueryTree(display, parent, &r, &up, &children, &count) == 0)
                continue;
            bool placed = false;
            for (unsigned int i = 0; i < count && !placed; ++i) {
                const ::Window w = children[i];
                if (std::binary_search(listed.begin(), listed.end(), static_cast<juce::uint64>(w))) {
                    // A listed window's children are not the window manager's frames.
                    if (!std::binary_search(fresh.begin(), fresh.end(), static_cast<juce::uint64>(w)))
                        continue;
                    --unmet;
                    if (cardinalOf(display, w, wmPid, XA_CARDINAL) == static_cast<unsigned long>(pid)) {
                        const unsigned long ownerItem = static_cast<unsigned long>(owner);
                        x->xChangeProperty(display, w, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                           reinterpret_cast<const unsigned char*>(&ownerItem), 1);
                        placed = true;
                    }
                } else {
                    next.push_back(w);  // perhaps a frame: its children are looked at next
                }
            }
            if (children != nullptr)
                x->xFree(children);
            if (placed)
                return true;
        }
        level = std::move(next);
    }
    return false;
}

#else

juce::uint64 ownerWindowOf(const juce::Component&) {
    return 0;
}

std::vector<juce::uint64> listedWindows() {
    return {};
}

bool placeAbove(pid_t, juce::uint64, std::vector<juce::uint64>&) {
    return true;
}

#endif

}  // namespace gv_dialog

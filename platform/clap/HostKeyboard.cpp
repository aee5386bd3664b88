// The embedded window's keys and focus, through JUCE's own X connection and its run-time
// bound Xlib functions (the module does not link libX11).

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <utility>

namespace gvclap {
namespace {
::Window xWindow(void* nativeWindow) noexcept {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(nativeWindow));
}

::Display* jucesDisplay() {
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

// The X server serves no other client while a few requests of ours check the windows and act
// on what they found; released (and the requests' errors, if any, read) on the way out.
class ServerHeld {
public:
    explicit ServerHeld(::Display* d) : display(d) { juce::X11Symbols::getInstance()->xGrabServer(display); }
    ~ServerHeld() {
        auto* x = juce::X11Symbols::getInstance();
        x->xUngrabServer(display);
        x->xSync(display, False);
    }
    ServerHeld(const ServerHeld&) = delete;
    ServerHeld& operator=(const ServerHeld&) = delete;

private:
    ::Display* display;
};

// The window `w` sits in, and the root window (0, 0 when the server does not know `w`).
std::pair<::Window, ::Window> parentAndRoot(::Display* display, ::Window w) {
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (x->xQueryTree(display, w, &root, &parent, &children, &count) == 0)
        return {0, 0};
    if (children != nullptr)
        x->xFree(children);
    return {parent, root};
}

bool viewable(::Display* display, ::Window w) {
    XWindowAttributes attributes{};
    return w != 0 && juce::X11Symbols::getInstance()->xGetWindowAttributes(display, w, &attributes) != 0
           && attributes.map_state == IsViewable;
}

::Window inputFocus(::Display* display) {
    ::Window focus = 0;
    int revertTo = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus(display, &focus, &revertTo);
    return focus;
}

bool isJucesWindow(::Window w) {
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i); peer != nullptr && xWindow(peer->getNativeHandle()) == w)
            return true;
    return false;
}
}  // namespace

void selectKeys(void* nativeWindow, bool keys) {
    auto* display = jucesDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (x->xGetWindowAttributes(display, xWindow(nativeWindow), &attributes) == 0)
        return;
    constexpr long keyEvents = KeyPressMask | KeyReleaseMask;
    const long mask = keys ? attributes.your_event_mask | keyEvents : attributes.your_event_mask & ~keyEvents;
    if (mask != attributes.your_event_mask)
        x->xSelectInput(display, xWindow(nativeWindow), mask);
    x->xSync(display, False);
}

void returnKeys(juce::Component& frame, bool alsoFromNobody) {
    auto* display = jucesDisplay();
    void* nativeWindow = frame.getWindowHandle();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const ServerHeld held(display);
        const ::Window own = xWindow(nativeWindow), focus = inputFocus(display);
        const auto [parent, root] = parentAndRoot(display, own);
        const bool nobody = focus == None || focus == PointerRoot || focus == root;
        if ((focus == own || (alsoFromNobody && nobody)) && viewable(display, parent))
            juce::X11Symbols::getInstance()->xSetInputFocus(display, parent, RevertToParent, CurrentTime);
    }
    frame.giveAwayKeyboardFocus();  // only when one of its components has it
}

void takeKeys(juce::Component& frame) {
    auto* display = jucesDisplay();
    void* nativeWindow = frame.getWindowHandle();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ServerHeld held(display);
    const ::Window own = xWindow(nativeWindow);
    if (!isJucesWindow(inputFocus(display)) && viewable(display, own))
        juce::X11Symbols::getInstance()->xSetInputFocus(display, own, RevertToParent, CurrentTime);
}
}  // namespace gvclap

// The embedded window's keys and focus, through JUCE's own X connection and its run-time
// bound Xlib functions (the module does not link libX11).

#include "JuceX11.h"

#include "HostKeyboard.h"

#include <utility>

namespace gvclap {
namespace {
using gv_x11::jucesDisplay;
using gv_x11::ServerHeld;
using gv_x11::windowOf;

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
        if (auto* peer = juce::ComponentPeer::getPeer(i); peer != nullptr && windowOf(peer->getNativeHandle()) == w)
            return true;
    return false;
}

// Runs move(display, frame's window) with the server held, when the frame has a window.
template <typename Move>
void moveFocus(juce::Component& frame, Move&& move) {
    auto* display = jucesDisplay();
    void* nativeWindow = frame.getWindowHandle();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ServerHeld held(display);
    move(display, windowOf(nativeWindow));
}
}  // namespace

void selectKeys(void* nativeWindow, bool keys) {
    auto* display = jucesDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (x->xGetWindowAttributes(display, windowOf(nativeWindow), &attributes) == 0)
        return;
    constexpr long keyEvents = KeyPressMask | KeyReleaseMask;
    const long mask = keys ? attributes.your_event_mask | keyEvents : attributes.your_event_mask & ~keyEvents;
    if (mask != attributes.your_event_mask)
        x->xSelectInput(display, windowOf(nativeWindow), mask);
    x->xSync(display, False);
}

void returnKeys(juce::Component& frame, bool alsoFromNobody) {
    moveFocus(frame, [alsoFromNobody](::Display* display, ::Window own) {
        const ::Window focus = inputFocus(display);
        const auto [parent, root] = parentAndRoot(display, own);
        const bool nobody = focus == None || focus == PointerRoot || focus == root;
        if ((focus == own || (alsoFromNobody && nobody)) && viewable(display, parent))
            juce::X11Symbols::getInstance()->xSetInputFocus(display, parent, RevertToParent, CurrentTime);
    });
    frame.giveAwayKeyboardFocus();  // only when one of its components has it
}

void takeKeys(juce::Component& frame) {
    moveFocus(frame, [](::Display* display, ::Window own) {
        if (!isJucesWindow(inputFocus(display)) && viewable(display, own))
            juce::X11Symbols::getInstance()->xSetInputFocus(display, own, RevertToParent, CurrentTime);
    });
}
}  // namespace gvclap

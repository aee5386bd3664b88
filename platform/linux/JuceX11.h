// JUCE's own X connection and its run-time bound Xlib functions, for the few requests the
// plug-in makes itself (nothing of ours links libX11). Include it before any JUCE header: it
// asks JUCE for the X declarations. Linux only.
#pragma once

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace gv_x11 {

// JUCE's display, or null before JUCE has opened one.
inline ::Display* jucesDisplay() {
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

// The X window behind a peer's native handle.
inline ::Window windowOf(void* nativeHandle) noexcept {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(nativeHandle));
}

// The X server serves no other client (a host among them) while a few requests of ours look at
// windows and act on what they found, so no window can be unmapped or destroyed in between and
// none of those requests can fail on it; released on the way out, after a round trip. Hold
// JUCE's X lock (juce::XWindowSystemUtilities::ScopedXLock) around it.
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

}  // namespace gv_x11

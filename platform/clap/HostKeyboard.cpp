// The embedded window's keys and focus, through JUCE's own X connection and its run-time
// bound Xlib functions (the module does not link libX11).

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace gvclap {
namespace {
::Window xWindow(void* nativeWindow) noexcept {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(nativeWindow));
}

::Display* jucesDisplay() {
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
}  // namespace

void ignoreKeys(void* nativeWindow) {
    auto* display = jucesDisplay();
    if (display == nullptr || nativeWindow == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes{};
    if (x->xGetWindowAttributes(display, xWindow(nativeWindow), &attributes) == 0)
        return;
    x->xSelectInput(display, xWindow(nativeWindow), attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
    x->xSync(display, False);
}

void returnKeys(juce::Component& frame, unsigned long hostWindow) {
    auto* display = jucesDisplay();
    void* nativeWindow = frame.getWindowHandle();
    if (display == nullptr || nativeWindow == nullptr || hostWindow == 0)
        return;
    {
        auto* x = juce::X11Symbols::getInstance();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window focus = 0;
        int revertTo = 0;
        x->xGetInputFocus(display, &focus, &revertTo);
        // Our window has the focus, so it is viewable, and so is the host's window that holds it.
        if (focus == xWindow(nativeWindow)) {
            x->xSetInputFocus(display, static_cast<::Window>(hostWindow), RevertToParent, CurrentTime);
            x->xSync(display, False);
        }
    }
    frame.giveAwayKeyboardFocus();  // only when one of its components has it
}
}  // namespace gvclap

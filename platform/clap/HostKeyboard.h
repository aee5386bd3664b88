#pragma once
// The keyboard belongs to the host: the embedded editor uses no keys. On Linux the editor's
// X window selects no key events, so keys pressed with the pointer over it go on to the host's
// window, and the input focus that JUCE takes on a click goes back to the host's window. That
// also keeps JUCE's key handling, which switches the whole process's locale for each key, from
// running in the host's process. Only the embedded window: JUCE's menus, dialogs and
// question windows keep their keys. Nothing changes on macOS.

namespace juce {
class Component;
}

namespace gvclap {
#if defined(__APPLE__)
inline void ignoreKeys(void*) {}
inline void returnKeys(juce::Component&, unsigned long) {}
#else
// Takes key presses and releases out of the event mask of the native window (main thread).
void ignoreKeys(void* nativeWindow);

// When the frame's window has the input focus, gives it to the host's window; no component
// of the frame's keeps JUCE's keyboard focus either, so that JUCE does not take the window's
// focus back later (a closing menu does for the component it finds focused). Main thread.
void returnKeys(juce::Component& frame, unsigned long hostWindow);
#endif
}  // namespace gvclap

#pragma once
// The keyboard belongs to the host: the embedded editor itself uses no keys. On Linux the
// editor's X window selects no key events, so keys pressed with the pointer over it go on to
// the host's window, and the input focus that JUCE takes on a click goes back to the window the
// editor's window sits in. JUCE's key handling, which would switch the whole process's locale
// for each key, then never runs in the host's process (and its locale switch is stopped at
// link time: platform/linux/ProcessLocale.cpp).
// The exception is a JUCE menu of the editor's (or any modal component inside its window):
// such a menu never takes the input focus, its keys come through the window that holds it, so
// while it is open the editor's window selects key events again and keeps (or hands JUCE) the
// input focus. Escape, the arrows and Return then work the menu, none of them reaches the
// host, and JUCE's key handling runs for those keys only. When the
// menu closes the keyboard goes back to the host as after any click. JUCE's dialogs and
// question windows are windows of their own and take their keys themselves.
// Every focus change first asks the X server (with the server held, so the host cannot unmap
// a window in between) where the editor's window sits and whether that window is viewable:
// no request of ours can fail on a window the host has unmapped. Nothing changes on macOS.

namespace juce {
class Component;
}

namespace gvclap {
#if defined(__APPLE__)
inline void selectKeys(void*, bool) {}
inline void returnKeys(juce::Component&, bool) {}
inline void takeKeys(juce::Component&) {}
#else
// Puts key presses and releases into the event mask of the native window, or takes them out
// (main thread).
void selectKeys(void* nativeWindow, bool keys);

// When the frame's window has the input focus (or, with `alsoFromNobody`, no window has it,
// as after a menu window of JUCE's that had it closed), gives it to the window the frame's
// window sits in, if that one is viewable. No component of the frame's keeps JUCE's keyboard
// focus either, so that JUCE does not take the window's focus back later (a closing menu does
// for the component it finds focused). Main thread.
void returnKeys(juce::Component& frame, bool alsoFromNobody);

// Unless a window of JUCE's has the input focus already, gives it to the frame's window, if
// that one is viewable. Main thread.
void takeKeys(juce::Component& frame);
#endif
}  // namespace gvclap

// A host's windows on the X display, made on the test's own connection: a top-level window (a
// child of the root), a window inside it that the test can mark as managed by the window
// manager (WM_STATE, as a window manager would: Xvfb has none), and inside that the window the
// editor is embedded in. Like a host, the test handles X errors itself (without a window
// manager some atoms do not exist); the handler counts them.
#pragma once

#include <juce_core/juce_core.h>

class HostWindows {
public:
    HostWindows();
    ~HostWindows();
    HostWindows(const HostWindows&) = delete;
    HostWindows& operator=(const HostWindows&) = delete;

    bool ok() const { return display != nullptr; }
    void setManaged(bool managed);

    // As a window manager: a client window of process `pid` (_NET_WM_PID) on the root's client
    // list (_NET_CLIENT_LIST), in place of the one listed before. `framed`: put into a frame
    // window of its own, as a reparenting window manager does. `gone`: listed after a window
    // that no longer exists, as a window manager that has not caught up yet lists one. The list
    // is removed again with the windows.
    juce::uint64 listClientOf(long pid, bool framed = false, bool gone = false);
    // The window that `window` is transient for (WM_TRANSIENT_FOR), 0 for none.
    juce::uint64 transientFor(juce::uint64 window) const;

    // Installs the test's X error handler (also done by the constructor).
    static void handleErrors();
    // The X errors that reached it so far.
    static int errors();

    juce::uint64 topLevel = 0, managed = 0, embed = 0;

private:
    void* display = nullptr;
    juce::uint64 client = 0, frame = 0;
};

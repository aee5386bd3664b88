// The X window that a desktop dialog of the editor belongs to: the host's top-level window that
// holds the editor, so that the window manager keeps the dialog above it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/types.h>

#include <vector>

namespace gv_dialog {

// One window on the way from the editor's window up to the root window, and whether the window
// manager manages it (it carries WM_STATE).
struct Ancestor {
    juce::uint64 window = 0;
    bool managed = false;
};

// The first managed window of `chain` (from the editor's window up to the root's child), else
// its last window; 0 for an empty chain.
juce::uint64 ownerOf(const std::vector<Ancestor>& chain);

// The owner (above) of the window that holds `component` (its top-level component's window; in
// a host the frame that is embedded in the host's window), asked from the X server; 0 without
// X or when the component is on no desktop.
juce::uint64 ownerWindowOf(const juce::Component& component);

// The windows of the window manager's client list (_NET_CLIENT_LIST) now, sorted; none without
// X or such a window manager.
std::vector<juce::uint64> listedWindows();

// Makes the window that the window manager manages for process `pid` (a window of its client
// list, _NET_CLIENT_LIST, whose _NET_WM_PID is `pid`) transient for `owner`, so that the window
// manager keeps it above the owner. Some programs take no owner from their command line or
// environment for every dialog (zenity's file selection, for one). Only listed windows not in
// `looked` (sorted) are looked at, and they are added to it: a caller that asks again and again
// starts it with the windows listed before the program started. True once it is done, or when
// it cannot be done here (no X); false while the process shows no such window yet.
bool placeAbove(pid_t pid, juce::uint64 owner, std::vector<juce::uint64>& looked);

}  // namespace gv_dialog

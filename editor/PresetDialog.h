// The preset Save and Load dialogs of the Linux desktop: zenity, or kdialog in a KDE session or
// where zenity is missing, started as a child of our own (ChildLaunch.h) and watched from the
// message thread, so the host's process is never forked and its working folder and
// environment stay as they are.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

namespace gv_launch {
class Child;
}

namespace gv_dialog {

struct Request {
    juce::String title;
    juce::File start;  // the suggested file (save) or the folder to show (load)
    bool save = false;
    // The X window the dialog belongs to and stays above (kdialog's --attach, zenity's
    // WINDOWID in its own environment); 0 for none.
    juce::uint64 window = 0;
};

// How a dialog ended.
struct Answer {
    juce::File file;  // the chosen file; the empty file when there is none (cancelled, closed)
    // The program could not show: it ended with an error status (neither 0 nor its cancel
    // status 1) or by a signal without an answer, or wrote far more than any path.
    bool failed = false;
};

// One open dialog. It is polled on the message thread; once its program has ended and been
// collected, `done` gets the answer (and is not called again). Destroying it ends a program
// still running and collects it, without an answer.
class PresetDialog : private juce::Timer {
public:
    using Done = std::function<void(const Answer&)>;

    // The desktop's dialog, or null where neither program is on PATH or it could not start.
    static std::unique_ptr<PresetDialog> launch(const Request& request, Done done);
    ~PresetDialog() override;

    // The program's process id while it runs, else 0.
    pid_t runningPid() const;

private:
    PresetDialog(std::unique_ptr<gv_launch::Child> c, const juce::File& folder, juce::uint64 window, Done d);
    void timerCallback() override;

    std::unique_ptr<gv_launch::Child> child;
    juce::File startedIn;
    juce::uint64 owner;                      // the window the dialog belongs to, 0 for none
    int placeTurns;                          // polls left to find the dialog's window and place it above the owner
    std::vector<juce::uint64> listedBefore;  // client windows looked at already (none is the dialog's)
    Done done;
};

}  // namespace gv_dialog

// The preset Save and Load dialogs of the Linux desktop: zenity, or kdialog in a KDE session or
// where zenity is missing, started as a child of our own (ChildLaunch.h) and watched from the
// message thread, so the host's process is never forked and its working folder and
// environment stay as they are.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "ChildLaunch.h"

namespace gv_dialog {

enum class Program { none, zenity, kdialog };

// kdialog where it exists and the session is KDE's (KDE_FULL_SESSION is "true" in any letter
// case) or zenity is missing; else zenity where it exists.
Program choose(bool haveZenity, bool haveKdialog, const juce::String& kdeFullSession);

struct Request {
    juce::String title;
    juce::File start;  // the suggested file (save) or the folder to show (load)
    bool save = false;
};

// The folder the dialog starts in: the start itself when it is a folder, else its folder when
// that exists, else the home folder. The program runs there, and a relative answer lies there.
juce::File startFolder(const juce::File& start);

// The program's command line (args[0] = exe) with its working folder and, where a window of
// ours is active (windowId not 0), the window it belongs to: kdialog's --attach, zenity's
// WINDOWID in its own environment. zenity gets the start as a full path: a file, or a folder
// ending in a slash.
gv_launch::Spawn command(Program program, const juce::File& exe, const Request& request, juce::uint64 windowId);

// The chosen file from the program's output (a relative path resolved against the folder the
// dialog started in); the empty file when it printed nothing (cancelled, or closed).
juce::File answerFrom(const juce::String& output, const juce::File& startedIn);

// One open dialog. It is polled on the message thread; once its program has ended and been
// collected, `done` gets the answer (and is not called again). Destroying it ends a program
// still running and collects it, without an answer.
class PresetDialog : private juce::Timer {
public:
    using Done = std::function<void(const juce::File&)>;

    // The desktop's dialog, or null where neither program is on PATH or it could not start.
    static std::unique_ptr<PresetDialog> launch(const Request& request, Done done);
    ~PresetDialog() override;

    // The program's process id while it runs, else 0.
    pid_t runningPid() const;

private:
    PresetDialog(std::unique_ptr<gv_launch::Child> c, const juce::File& folder, Done d);
    void timerCallback() override;

    std::unique_ptr<gv_launch::Child> child;
    juce::File startedIn;
    Done done;
};

}  // namespace gv_dialog

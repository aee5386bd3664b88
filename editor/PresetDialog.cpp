#include "PresetDialog.h"

#if !JUCE_MAC

#include "ChildLaunch.h"
#include "DialogOwner.h"
#include "PresetRules.h"

namespace gv_dialog {
namespace {

enum class Program { none, zenity, kdialog };

// kdialog where it exists and the session is KDE's (KDE_FULL_SESSION is "true" in any letter
// case) or zenity is missing; else zenity where it exists.
Program choose(bool haveZenity, bool haveKdialog, const juce::String& kdeFullSession) {
    if (haveKdialog && (kdeFullSession.equalsIgnoreCase("true") || !haveZenity))
        return Program::kdialog;
    return haveZenity ? Program::zenity : Program::none;
}

// The folder the dialog starts in: the start itself when it is a folder, else its folder when
// that exists, else the home folder. The program runs there, and a relative answer lies there.
juce::File startFolder(const juce::File& start) {
    if (start.isDirectory())
        return start;
    if (start.getParentDirectory().isDirectory())
        return start.getParentDirectory();
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// The program's command line (args[0] = exe) with its working folder and, for a window to
// belong to (windowId not 0), kdialog's --attach or zenity's WINDOWID in its own environment.
// zenity gets the start as a full path: a file, or a folder ending in a slash.
gv_launch::Spawn command(Program program, const juce::File& exe, const Request& request, juce::uint64 windowId) {
    gv_launch::Spawn s;
    s.captureOutput = true;
    s.workingDir = startFolder(request.start);
    s.args.add(exe.getFullPathName());
    const juce::String filter = gv_presets::kPresetWildcard;

    if (program == Program::kdialog) {
        s.args.add("--title=" + request.title);
        if (windowId != 0) {
            s.args.add("--attach");
            s.args.add(juce::String(windowId));
        }
        s.args.add(request.save ? "--getsavefilename" : "--getopenfilename");
        // An existing start as it is, else its folder, else the home folder (with the
        // suggested name when saving).
        juce::File path = request.start;
        if (!path.exists())
            path = request.start.getParentDirectory().exists()
                       ? request.start.getParentDirectory()
                       : (request.save ? s.workingDir.getChildFile(request.start.getFileName()) : s.workingDir);
        s.args.add(path.getFullPathName());
        s.args.add("(" + filter + ")");
        return s;
    }

    s.args.add("--file-selection");
    if (request.save)
        s.args.add("--confirm-overwrite");
    s.args.add("--title=" + request.title);
    if (request.save)
        s.args.add("--save");
    s.args.add("--file-filter=" + filter);
    // A folder ends in a slash (zenity shows it, with no name filled in); a file is named with
    // its folder, so nothing depends on the working folder.
    if (request.start.isDirectory()) {
        const juce::String dir = request.start.getFullPathName();
        s.args.add("--filename=" + (dir.endsWith("/") ? dir : dir + "/"));
    } else if (request.start.getFileName().isNotEmpty()) {
        s.args.add("--filename=" + s.workingDir.getChildFile(request.start.getFileName()).getFullPathName());
    }
    if (windowId != 0)
        s.environment.add("WINDOWID=" + juce::String(windowId));
    return s;
}

// The chosen file from the program's output: all of it but the one newline that ends it (a
// name may end in a space), a relative path resolved against the folder the dialog started
// in; the empty file when it printed nothing (cancelled, or closed).
juce::File answerFrom(const juce::MemoryBlock& output, const juce::File& startedIn) {
    std::size_t size = output.getSize();
    if (size > 0 && output[size - 1] == '\n')
        --size;
    const juce::String path =
        juce::String::fromUTF8(static_cast<const char*>(output.getData()), static_cast<int>(size));
    return path.isEmpty() ? juce::File() : startedIn.getChildFile(path);
}

// Without an answer: an error status (zenity and kdialog both end with 1 when the user
// cancels) or a signal means the program could not show. A program collected elsewhere, its
// status unknown, counts as cancelled: nothing more opens.
bool failedToShow(const gv_launch::Child& child) {
    using End = gv_launch::Child::End;
    return child.end() == End::signalled || (child.end() == End::exited && child.code() != 0 && child.code() != 1);
}

}  // namespace

std::unique_ptr<PresetDialog> PresetDialog::launch(const Request& request, Done done) {
    const juce::File zenity = gv_launch::findOnPath("zenity");
    const juce::File kdialog = gv_launch::findOnPath("kdialog");
    const Program program = choose(zenity != juce::File(), kdialog != juce::File(),
                                   juce::SystemStats::getEnvironmentVariable("KDE_FULL_SESSION", {}));
    if (program == Program::none)
        return nullptr;

    const gv_launch::Spawn s =
        command(program, program == Program::kdialog ? kdialog : zenity, request, request.window);
    auto child = gv_launch::Child::start(s);
    if (child == nullptr)
        return nullptr;
    return std::unique_ptr<PresetDialog>(
        new PresetDialog(std::move(child), s.workingDir, request.window, std::move(done)));
}

// The dialog's window is looked for over its first 10 seconds.
PresetDialog::PresetDialog(std::unique_ptr<gv_launch::Child> c, const juce::File& folder, juce::uint64 window, Done d)
    : child(std::move(c)),
      startedIn(folder),
      owner(window),
      placeTurns(window != 0 ? 100 : 0),
      listedBefore(window != 0 ? listedWindows() : std::vector<juce::uint64>()),
      done(std::move(d)) {
    startTimer(100);
}

PresetDialog::~PresetDialog() {
    stopTimer();
    child.reset();  // ends and collects a program still running
}

pid_t PresetDialog::runningPid() const {
    return isTimerRunning() && child != nullptr ? child->pid() : 0;
}

void PresetDialog::timerCallback() {
    // The owner given on the command line or in the environment is not taken by every program
    // for every dialog (zenity's file selection ignores it): its window, once shown, is made
    // transient for the owner here.
    if (placeTurns > 0)
        placeTurns = placeAbove(child->pid(), owner, listedBefore) ? 0 : placeTurns - 1;
    if (!child->poll())
        return;
    stopTimer();
    Answer answer;
    if (!child->overflowed())
        answer.file = answerFrom(child->output(), startedIn);
    answer.failed = child->overflowed() || (answer.file == juce::File() && failedToShow(*child));
    // The callback may replace this dialog: nothing of it is touched afterwards.
    const Done d = std::move(done);
    done = nullptr;
    if (d)
        d(answer);
}

}  // namespace gv_dialog

#endif  // !JUCE_MAC

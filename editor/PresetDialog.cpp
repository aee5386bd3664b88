#include "PresetDialog.h"

#if !JUCE_MAC

#include "PresetRules.h"

namespace gv_dialog {

Program choose(bool haveZenity, bool haveKdialog, const juce::String& kdeFullSession) {
    if (haveKdialog && (kdeFullSession.equalsIgnoreCase("true") || !haveZenity))
        return Program::kdialog;
    return haveZenity ? Program::zenity : Program::none;
}

juce::File startFolder(const juce::File& start) {
    if (start.isDirectory())
        return start;
    if (start.getParentDirectory().isDirectory())
        return start.getParentDirectory();
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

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

juce::File answerFrom(const juce::String& output, const juce::File& startedIn) {
    const juce::String path = output.trim();
    return path.isEmpty() ? juce::File() : startedIn.getChildFile(path);
}

std::unique_ptr<PresetDialog> PresetDialog::launch(const Request& request, Done done) {
    const juce::File zenity = gv_launch::findOnPath("zenity");
    const juce::File kdialog = gv_launch::findOnPath("kdialog");
    const Program program = choose(zenity != juce::File(), kdialog != juce::File(),
                                   juce::SystemStats::getEnvironmentVariable("KDE_FULL_SESSION", {}));
    if (program == Program::none)
        return nullptr;

    juce::uint64 windowId = 0;
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        windowId = static_cast<juce::uint64>(reinterpret_cast<juce::pointer_sized_uint>(top->getWindowHandle()));

    const gv_launch::Spawn s = command(program, program == Program::kdialog ? kdialog : zenity, request, windowId);
    auto child = gv_launch::Child::start(s);
    if (child == nullptr)
        return nullptr;
    return std::unique_ptr<PresetDialog>(new PresetDialog(std::move(child), s.workingDir, std::move(done)));
}

PresetDialog::PresetDialog(std::unique_ptr<gv_launch::Child> c, const juce::File& folder, Done d)
    : child(std::move(c)), startedIn(folder), done(std::move(d)) {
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
    if (!child->poll())
        return;
    stopTimer();
    const juce::MemoryBlock& out = child->output();
    const juce::File answer = answerFrom(
        juce::String::fromUTF8(static_cast<const char*>(out.getData()), static_cast<int>(out.getSize())), startedIn);
    // The callback may replace this dialog: nothing of it is touched afterwards.
    const Done d = std::move(done);
    done = nullptr;
    if (d)
        d(answer);
}

}  // namespace gv_dialog

#endif  // !JUCE_MAC

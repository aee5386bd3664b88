// A plug-in lives in the host's process, and nothing linked with JUCE forks it. JUCE starts
// programs with fork (ChildProcess, which its X11 code uses to ask gsettings and dconf for the
// desktop's theme and scale when the first window opens, and its file chooser for zenity and
// kdialog; File::startAsProcess) and with system. A fork of a large host stalls its threads
// while the page tables are copied, and JUCE leaves a child it stopped waiting for uncollected;
// system changes the process's signal dispositions while it waits.
//
// Every program that links JUCE is linked with --wrap for these three calls (cmake/Juce.cmake),
// so the references from JUCE's objects land here and fail as if the system had no such call:
// JUCE then treats the child as not started (its probes fall back to their defaults). Our own
// desktop helpers start through posix_spawn (editor/ChildLaunch), which this leaves alone. A test
// that needs a real fork calls __real_fork; a program that never runs in a host can keep the real
// calls altogether (cmake/Juce.cmake says how).

#include <errno.h>
#include <sys/types.h>

extern "C" {

pid_t __wrap_fork() {
    errno = ENOSYS;
    return -1;
}

pid_t __wrap_vfork() {
    errno = ENOSYS;
    return -1;
}

// system(nullptr) asks whether a shell is there: no.
int __wrap_system(const char* command) {
    if (command == nullptr)
        return 0;
    errno = ENOSYS;
    return -1;
}
}

#include "DetachedLaunch.h"

// Linux only: macOS opens folders through the Finder, and a bundle there has no `environ`.
#if !JUCE_MAC

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace gv_launch {
namespace {
// What the intermediate (and through it the helper) starts with: standard streams on
// /dev/null and every other descriptor closed, whether or not its owner asked for
// close-on-exec (the host's files and sockets, JUCE's message queue).
bool prepareDescriptors(posix_spawn_file_actions_t& actions) {
    return ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
           && ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
           && ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0
           && ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

// No signal blocked, none ignored: the calling thread's mask and the host's dispositions stay
// behind.
bool prepareSignals(posix_spawnattr_t& attr) {
    sigset_t none, all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    return ::posix_spawnattr_setsigmask(&attr, &none) == 0 && ::posix_spawnattr_setsigdefault(&attr, &all) == 0
           && ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}
}  // namespace

bool startDetached(const juce::StringArray& args) {
    if (args.isEmpty() || args[0].isEmpty())
        return false;

    // setsid --fork -- helper args...: the intermediate forks (itself, not the host), the
    // copy makes a new session and becomes the helper, the intermediate exits.
    std::vector<char*> argv{const_cast<char*>("setsid"), const_cast<char*>("--fork"), const_cast<char*>("--")};
    for (const juce::String& a : args)
        argv.push_back(const_cast<char*>(a.toRawUTF8()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }

    pid_t intermediate = -1;
    const bool started = prepareDescriptors(actions) && prepareSignals(attr)
                         && ::posix_spawnp(&intermediate, argv[0], &actions, &attr, argv.data(), environ) == 0;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;  // no setsid: the folder does not open, as without xdg-open

    // The intermediate ends as soon as it has forked: a short wait.
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0)
        if (errno != EINTR)
            return false;  // already collected elsewhere (a host ignoring SIGCHLD): unconfirmed
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace gv_launch

#endif  // !JUCE_MAC

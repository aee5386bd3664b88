#include "DetachedLaunch.h"

// Linux only: macOS opens folders through the Finder, and a bundle there has no `environ`.
#if !JUCE_MAC

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace gv_launch {

bool startDetached(const juce::StringArray& args) {
    if (args.isEmpty() || args[0].isEmpty())
        return false;

    // Everything the intermediate process uses is made here: a process forked from a
    // multi-threaded host may not allocate or take locks before it ends.
    std::vector<char*> argv;
    for (const juce::String& a : args)
        argv.push_back(const_cast<char*>(a.toRawUTF8()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    const bool prepared = ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
                          && ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0;

    pid_t intermediate = -1;
    if (prepared) {
        intermediate = ::fork();
        if (intermediate == 0) {
            // The helper's parent is this process, which ends now: the system adopts it.
            pid_t helper = 0;
            const int started = ::posix_spawnp(&helper, argv[0], &actions, nullptr, argv.data(), environ);
            ::_exit(started == 0 ? 0 : 127);
        }
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (intermediate < 0)
        return false;

    // The intermediate process ends as soon as the helper runs: a short wait.
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0)
        if (errno != EINTR)
            return false;  // already collected elsewhere (a host ignoring SIGCHLD): unconfirmed
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace gv_launch

#endif  // !JUCE_MAC

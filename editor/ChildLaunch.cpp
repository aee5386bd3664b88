#include "ChildLaunch.h"

// Linux only: macOS opens folders through the Finder and keeps its native file panels, and a
// bundle there has no `environ`.
#if !JUCE_MAC

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace gv_launch {
namespace {

std::atomic<bool> byPidOnly{false};

// What one poll reads at most: a child that writes without pause cannot hold the message
// thread.
constexpr std::size_t kSlice = 16 * 1024;

// A descriptor of the process (close-on-exec), or -1 with errno (ENOSYS: the kernel has none).
int openPidfd(pid_t pid) {
    if (byPidOnly.load()) {
        errno = ENOSYS;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

// Standard input and error on /dev/null, standard output on /dev/null or the pipe's write end,
// the working folder when one is given, and every other descriptor closed.
bool prepareDescriptors(posix_spawn_file_actions_t& actions, int outFd, const std::string& dir) {
    const bool out = outFd >= 0
                         ? ::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO) == 0
                         : ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    return out && ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0
           && ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0
           && (dir.empty() || ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) == 0)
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

// The host's environment with the given entries in place of any of the same name.
std::vector<std::string> childEnvironment(const juce::StringArray& extra) {
    std::vector<std::string> env;
    for (const juce::String& x : extra)
        env.push_back(x.toStdString());
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);  // "NAME="
        bool replaced = false;
        for (std::size_t i = 0; i < static_cast<std::size_t>(extra.size()); ++i)
            replaced = replaced || env[i].compare(0, name.size(), name) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    return env;
}

// posix_spawn with everything above; -1 when it failed.
pid_t spawn(const Spawn& s, int outFd) {
    std::vector<char*> argv;
    for (const juce::String& a : s.args)
        argv.push_back(const_cast<char*>(a.toRawUTF8()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (!s.environment.isEmpty()) {
        envStrings = childEnvironment(s.environment);
        for (std::string& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    const std::string dir = s.workingDir == juce::File() ? std::string() : s.workingDir.getFullPathName().toStdString();
    pid_t pid = -1;
    const bool started =
        prepareDescriptors(actions, outFd, dir) && prepareSignals(attr)
        && ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.empty() ? environ : envp.data()) == 0;
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

bool isExecutableFile(const juce::String& path) {
    struct stat st {};
    return ::stat(path.toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.toRawUTF8(), X_OK) == 0;
}

}  // namespace

juce::File findOnPath(const juce::String& name, const juce::String& searchPath) {
    if (name.isEmpty() || name.containsChar('/'))
        return {};
    for (const juce::String& folder : juce::StringArray::fromTokens(searchPath, ":", "")) {
        const juce::File dir = folder.isEmpty() ? juce::File::getCurrentWorkingDirectory()
                                                : juce::File::getCurrentWorkingDirectory().getChildFile(folder);
        const juce::File candidate = dir.getChildFile(name);
        if (isExecutableFile(candidate.getFullPathName()))
            return candidate;
    }
    return {};
}

juce::File findOnPath(const juce::String& name) {
    const char* path = std::getenv("PATH");
    return findOnPath(name, path != nullptr ? juce::String(juce::CharPointer_UTF8(path)) : "/bin:/usr/bin");
}

std::unique_ptr<Child> Child::start(const Spawn& s) {
    if (s.args.isEmpty() || !juce::File::isAbsolutePath(s.args[0]))
        return nullptr;
    int pipeFds[2] = {-1, -1};
    // Both ends close on exec (the child gets the write end as its standard output, a copy that
    // stays open); only the read end, ours, never blocks.
    if (s.captureOutput && (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK) != 0)) {
        for (int fd : pipeFds)
            if (fd >= 0)
                ::close(fd);
        return nullptr;
    }
    const pid_t pid = spawn(s, pipeFds[1]);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);  // the child's copy alone keeps the pipe open: its end is our end of file
    if (pid < 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return nullptr;
    }
    // Right after the start, while the pid can only be the child's (it is collected by nobody
    // while it runs). ESRCH: it has ended already and was collected elsewhere.
    const int pidFd = openPidfd(pid);
    const bool goneAlready = pidFd < 0 && errno == ESRCH;
    std::unique_ptr<Child> child(new Child(pid, pidFd, pipeFds[0], s.outputLimit));
    if (goneAlready) {
        child->how = End::unknown;
        child->finish();
    }
    return child;
}

Child::~Child() {
    if (how == End::running && !collect(false)) {
        kill();
        while (!collect(true) && errno == EINTR) {
        }
    }
    closePipe();
    if (pidfd >= 0)
        ::close(pidfd);
}

void Child::closePipe() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Through the pidfd, a process that has ended is never signalled (nor one that took its pid).
// Through the pid: only called while the child runs or waits to be collected by us, so the pid
// is still its own, unless the host collected it in between (a kernel without pidfds leaves
// that gap).
void Child::kill() {
    if (pidfd >= 0)
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u);
    else
        ::kill(id, SIGKILL);
}

bool Child::collect(bool block) {
    if (pidfd >= 0) {
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | (block ? 0 : WNOHANG)) == 0) {
            if (info.si_pid == 0)
                return false;  // still running
            how = info.si_code == CLD_EXITED ? End::exited : End::signalled;
            endCode = info.si_status;
            return true;
        }
        if (errno != EINVAL) {
            // ECHILD: no longer our child, so it has ended and was collected elsewhere.
            if (errno == ECHILD)
                how = End::unknown;
            return errno == ECHILD;
        }
        // A kernel that opens pidfds but cannot wait on them: the pid from here on.
        ::close(pidfd);
        pidfd = -1;
    }
    int status = 0;
    const pid_t r = ::waitpid(id, &status, block ? 0 : WNOHANG);
    if (r == id) {
        how = WIFEXITED(status) ? End::exited : End::signalled;
        endCode = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
        return true;
    }
    // ECHILD: as above (a running child stays ours even where SIGCHLD is ignored).
    if (r < 0 && errno == ECHILD) {
        how = End::unknown;
        return true;
    }
    return false;
}

// Up to `most` bytes of what the child has written, without waiting. Past the limit the child
// is ended (when it still runs) and collected, and its output dropped.
void Child::drain(std::size_t most) {
    char buffer[4096];
    std::size_t taken = 0;
    while (fd >= 0 && taken < most) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - taken));
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            if (out.getSize() + static_cast<std::size_t>(n) > outputLimit) {
                tooMuch = true;
                out.reset();
                closePipe();
                if (how == End::running) {
                    kill();
                    while (!collect(true) && errno == EINTR) {
                    }
                }
                closePidfd();
                return;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            closePipe();  // every writer has gone
        } else if (errno != EINTR) {
            return;  // nothing more for now (EAGAIN), or a broken pipe
        }
    }
}

// The child has ended: what it wrote is all in the pipe (a descendant that still holds the
// pipe open is not waited for, and what it writes on is bounded by the limit).
void Child::finish() {
    drain(outputLimit + 1);
    closePipe();
    closePidfd();  // collected: nothing more to watch, wait for or signal
}

void Child::closePidfd() {
    if (pidfd < 0 || how == End::running)
        return;  // still needed to collect or end it
    ::close(pidfd);
    pidfd = -1;
}

bool Child::poll() {
    if (how == End::running) {
        drain(kSlice);
        if (how == End::running && collect(false))
            finish();
    }
    return how != End::running;
}

bool Child::wait() {
    while (how == End::running) {
        if (collect(true))
            finish();
        else if (errno != EINTR)
            return false;
    }
    return how == End::unknown || (how == End::exited && endCode == 0);
}

void watchByPidForTests(bool byPid) {
    byPidOnly.store(byPid);
}

bool startDetached(const juce::StringArray& args) {
    if (args.isEmpty() || args[0].isEmpty())
        return false;
    // setsid --fork -- helper args...: the intermediate forks (itself, not the host), the copy
    // makes a new session and becomes the helper (looked up on PATH by setsid), the
    // intermediate exits.
    const juce::File setsid = findOnPath("setsid");
    if (setsid == juce::File())
        return false;  // no setsid: the folder does not open, as without xdg-open
    Spawn s;
    s.args = {setsid.getFullPathName(), "--fork", "--"};
    s.args.addArray(args);
    const auto intermediate = Child::start(s);
    // It ends as soon as it has forked: a short wait. A host that collects its children
    // itself (or ignores SIGCHLD) takes it first: it started all the same.
    return intermediate != nullptr && intermediate->wait();
}

}  // namespace gv_launch

#endif  // !JUCE_MAC

// What the editor tests watch of this process's children: forks of the process itself (spawns
// do not count), the children that exist and their states, the environment, a PATH of the
// test's choosing, a host that collects every child itself, and stand-in programs that record
// how they were started.
#pragma once

#include <juce_core/juce_core.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The number of fork() calls this process has made since the first call. glibc runs the
// handlers registered with pthread_atfork for fork() (JUCE's ChildProcess uses it), never for
// posix_spawn, which starts its child in the parent's memory without copying the process.
inline int forksSoFar() {
    static std::atomic<int> forks{0};
    static const bool registered = ::pthread_atfork([] { ++forks; }, nullptr, nullptr) == 0;
    return registered ? forks.load() : -1;
}

// This process's children by process id, with their states ('Z': ended, not yet collected),
// read from /proc.
inline std::map<int, char> children() {
    std::map<int, char> out;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories)) {
        std::ifstream in(entry.getFile().getChildFile("stat").getFullPathName().toStdString());
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');  // after the command's name, which may hold anything
        if (close == std::string::npos)
            continue;
        char state = 0;
        std::string ppid;
        std::istringstream fields(stat.substr(close + 1));
        if (fields >> state >> ppid && ppid == self)
            out[std::atoi(stat.c_str())] = state;
    }
    return out;
}

// The children's states in one string ("" when there is none).
inline std::string childStates() {
    std::string states;
    for (const auto& [pid, state] : children())
        states += state;
    return states;
}

// PATH set to `path` for the scope (the value it had comes back).
class ScopedPath {
public:
    explicit ScopedPath(const juce::String& path) {
        if (const char* p = std::getenv("PATH"))
            old = p;
        ::setenv("PATH", path.toRawUTF8(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", old.c_str(), 1); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::string old;
};

// The shell script of a stand-in program that records how it was started. It reads its own
// state with shell builtins first (an external command would run while the shell has signals
// blocked for it): blocked and ignored signals (`signals`) and its process ids (`stat`); then
// runs `more` (lines that write further files into "$part"); then lists its descriptors (`fds`,
// by find, which the shell starts without redirecting anything of its own) and its arguments
// (`args`, each ended by a zero byte). The folder `record` appears at once, when complete;
// `then` runs after that.
inline juce::String recordingScript(const juce::File& record, const juce::String& more = {},
                                    const juce::String& then = {}) {
    const juce::String r = record.getFullPathName();
    return "#!/bin/sh\n"
           "signals=''\n"
           "while read -r key value; do\n"
           "  case $key in SigBlk:|SigIgn:) signals=\"$signals$key $value\n\";; esac\n"
           "done < /proc/$$/status\n"
           "read -r stat < /proc/$$/stat\n"
           "part='" + r + ".part'\n"
           "mkdir \"$part\"\n"
           + more
           + "find /proc/$$/fd -mindepth 1 -maxdepth 1 -fprintf \"$part/fds\" '%f %l\\n'\n"
             "printf '%s' \"$signals\" > \"$part/signals\"\n"
             "printf '%s %s\\n' $$ \"${stat#*) }\" > \"$part/stat\"\n"
             "printf '%s\\0' \"$@\" > \"$part/args\"\n"
             "mv \"$part\" '" + r + "'\n"
           + then;
}

extern char** environ;

// This process's environment, sorted: what a test compares before and after a child started.
inline std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::sort(env.begin(), env.end());
    return env;
}

// SIGCHLD ignored for the scope: the kernel then collects every child itself, and waitpid
// answers ECHILD, as in a host that collects all its children.
class ChildrenCollectedElsewhere {
public:
    ChildrenCollectedElsewhere() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGCHLD, &ignore, &old);
    }
    ~ChildrenCollectedElsewhere() { ::sigaction(SIGCHLD, &old, nullptr); }

private:
    struct sigaction old = {};
};

// Starting desktop helpers (the folder opener, the file dialogs) from inside a host's process.
// The host's process is never forked: every child is started with posix_spawn (which shares
// the host's memory until the child runs, nothing is copied), and nothing of the host's goes
// with it: standard input and error on /dev/null, standard output on /dev/null or on a pipe
// of our own, no other descriptor (whether or not its owner asked for close-on-exec), an empty
// signal mask and the default action for every signal. A working folder or extra environment
// entries go to the child alone; the host's own stay as they are. Linux only.
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace gv_launch {

// The executable regular file `name` in the first folder of `searchPath` (a PATH value) that
// holds one, or the empty file. Empty folders in the list stand for the working folder, as for
// the shell; a name with a slash is not looked up.
juce::File findOnPath(const juce::String& name, const juce::String& searchPath);
// The same along this process's PATH (the system's default path when it has none).
juce::File findOnPath(const juce::String& name);

struct Spawn {
    juce::StringArray args;         // args[0]: the program's full path; then its arguments
    juce::File workingDir;          // the child's working folder; the host's when empty
    juce::StringArray environment;  // "NAME=value" entries that the child gets in place of the host's
    bool captureOutput = false;     // standard output into a pipe that this side reads
    // The most output that is kept. A child that writes more is ended and its output dropped.
    std::size_t outputLimit = 64 * 1024;
};

// One started child. It is watched through a pidfd (opened right after the start) where the
// kernel has them, so that a pid the host collected and the system gave to another process is
// never waited for or signalled; on kernels without them, through its pid. It is collected
// (waitid/waitpid) by this object; a host that collects every child itself, or ignores
// SIGCHLD, makes the wait answer ECHILD once the child has ended: it then counts as ended, its
// output as complete, its status as unknown. Once the child has ended its pidfd is closed.
// Destroying the object ends a child that still runs (SIGKILL) and collects it. Used on one
// thread.
class Child {
public:
    enum class End {
        running,    // not seen to end yet
        exited,     // code(): its exit status
        signalled,  // code(): the signal that ended it
        unknown,    // collected elsewhere
    };

    // Null when the program could not be started.
    static std::unique_ptr<Child> start(const Spawn& spawn);
    ~Child();

    // Reads what the child has written so far (a bounded slice per call, never waiting), and
    // collects it once it has ended; true from then on (its whole output is then in output()).
    bool poll();
    // Waits for the end of the child (one that writes no more than its pipe holds); true when
    // it exited with status 0, or when it was collected elsewhere (its status is then unknown).
    bool wait();

    const juce::MemoryBlock& output() const { return out; }
    // Wrote more than its limit: ended from here, its output dropped (end() tells the SIGKILL).
    bool overflowed() const { return tooMuch; }
    End end() const { return how; }
    int code() const { return endCode; }
    pid_t pid() const { return id; }
    // Watched through a pidfd (held until the child has ended and been collected).
    bool watchedByPidfd() const { return pidfd >= 0; }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    Child(pid_t pid, int pidFd, int readFd, std::size_t limit)
        : id(pid), pidfd(pidFd), fd(readFd), outputLimit(limit) {}
    void drain(std::size_t most);
    void closePipe();
    // Closes the pidfd of a child that has ended.
    void closePidfd();
    // One wait for the child's end; true once it has ended (collected here or elsewhere).
    bool collect(bool block);
    void finish();
    void kill();

    pid_t id;
    int pidfd;  // -1 without one: the pid is used
    int fd;     // read end of the output pipe, -1 when none or at its end
    std::size_t outputLimit;
    End how = End::running;
    int endCode = 0;
    bool tooMuch = false;
    juce::MemoryBlock out;
};

// For tests: the children started from now on are watched through their pids, as on a kernel
// without pidfds.
void watchByPidForTests(bool byPid);

// Runs args[0] (looked up on PATH) with the rest as its arguments, exactly as given (no shell
// sees them), detached: util-linux's `setsid --fork` is spawned, starts the helper in a
// session of its own and ends at once; it is collected before this returns, so the helper is
// no child of this process and never lingers as a zombie, and no signal handler is needed.
// False when the intermediate could not be started or did not end cleanly (a helper missing
// from PATH is not seen from here); true when it was collected elsewhere (ECHILD).
bool startDetached(const juce::StringArray& args);

}  // namespace gv_launch

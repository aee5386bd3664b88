// Starting helper programs, watched through a pidfd and, as on a kernel without them, through
// the pid: a child's output read without waiting and bounded, its working folder and
// environment its own, how it ended, the end of a child still running, a pid the host collected
// and the system gave to another process, and the detached start where the host collects every
// child itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ChildLaunch.h"
#include "ChildWatch.h"

namespace {

// Polls the child until it has ended (a generous limit as a safety net only).
bool pumpUntilEnded(gv_launch::Child& child) {
    for (int i = 0; i < 20000; ++i) {
        if (child.poll())
            return true;
        juce::Thread::sleep(1);
    }
    return false;
}

// The children started in the scope are watched through their pids, as without pidfds.
class ScopedWatchByPid {
public:
    explicit ScopedWatchByPid(bool byPid) { gv_launch::watchByPidForTests(byPid); }
    ~ScopedWatchByPid() { gv_launch::watchByPidForTests(false); }
};

// The descriptors this process has open.
int openDescriptors() {
    return juce::File("/proc/self/fd").getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");
}

const char* modeName(bool byPid) {
    return byPid ? "through the pid" : "through a pidfd";
}

gv_launch::Spawn shell(const juce::String& script) {
    gv_launch::Spawn s;
    s.args = {gv_launch::findOnPath("sh").getFullPathName(), "-c", script};
    s.captureOutput = true;
    return s;
}

}  // namespace

TEST(ChildLaunch, OutputFolderAndEnvironmentAreTheChildsAlone) {
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const juce::String cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    const auto env = environment();
    const int forks = forksSoFar();

    for (const bool byPid : {false, true}) {
        SCOPED_TRACE(modeName(byPid));
        ScopedWatchByPid mode(byPid);
        // More output than a pipe holds: it is read in slices by polls that never wait.
        gv_launch::Spawn s =
            shell("pwd -P; printf '%s|%s\\n' \"$GRAVLIN_CHILD\" \"$HOME\"; head -c 300000 /dev/zero | tr '\\0' x");
        s.workingDir = folder;
        s.environment = {"GRAVLIN_CHILD=its own", "HOME=/nowhere"};
        s.outputLimit = 1 << 20;
        auto child = gv_launch::Child::start(s);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->watchedByPidfd(), !byPid);
        ASSERT_TRUE(pumpUntilEnded(*child));

        const juce::String out = child->output().toString();
        const juce::StringArray lines = juce::StringArray::fromLines(out);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], folder.getLinkedTarget().getFullPathName());
        EXPECT_EQ(lines[1], "its own|/nowhere");
        EXPECT_EQ(lines[2].length(), 300000);
        EXPECT_FALSE(child->overflowed());
        EXPECT_EQ(juce::File::getCurrentWorkingDirectory().getFullPathName(), cwd);
        EXPECT_TRUE(environment() == env);
        EXPECT_EQ(forksSoFar(), forks);
        EXPECT_EQ(childStates(), "");
    }
}

TEST(ChildLaunch, HowTheChildEnded) {
    using End = gv_launch::Child::End;
    struct Case {
        const char* script;
        End end;
        int code;
    };
    const Case cases[] = {
        {"echo answered", End::exited, 0},
        {"exit 1", End::exited, 1},
        {"exit 255", End::exited, 255},
        {"kill -SEGV $$", End::signalled, SIGSEGV},
    };
    for (const bool byPid : {false, true}) {
        ScopedWatchByPid mode(byPid);
        for (const Case& c : cases) {
            SCOPED_TRACE(juce::String(modeName(byPid)) + ": " + c.script);
            const int descriptors = openDescriptors();
            auto child = gv_launch::Child::start(shell(c.script));
            ASSERT_NE(child, nullptr);
            ASSERT_TRUE(pumpUntilEnded(*child));
            EXPECT_EQ(child->end(), c.end);
            EXPECT_EQ(child->code(), c.code);
            EXPECT_EQ(child->output().toString(), c.code == 0 ? "answered\n" : "");
            EXPECT_EQ(childStates(), "");
            // Ended and collected: neither its pipe nor its pidfd stays open.
            EXPECT_FALSE(child->watchedByPidfd());
            EXPECT_EQ(openDescriptors(), descriptors);
        }
        // Collected elsewhere: ended, its status unknown, its output complete.
        ChildrenCollectedElsewhere collectedElsewhere;
        const int descriptors = openDescriptors();
        auto child = gv_launch::Child::start(shell("echo answered; exit 3"));
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(pumpUntilEnded(*child));
        EXPECT_EQ(child->end(), End::unknown);
        EXPECT_EQ(child->output().toString(), "answered\n");
        EXPECT_EQ(openDescriptors(), descriptors);
    }
}

TEST(ChildLaunch, OutputPastTheLimitEndsTheChild) {
    // The child writes `bytes`, then would wait for ten minutes (exec: the shell becomes the
    // sleep, so ending it ends the whole child).
    struct Case {
        std::size_t bytes;
        bool kept;
    };
    const Case cases[] = {{0, true}, {64 * 1024, true}, {64 * 1024 + 1, false}, {1 << 20, false}};
    for (const bool byPid : {false, true}) {
        ScopedWatchByPid mode(byPid);
        for (const Case& c : cases) {
            SCOPED_TRACE(juce::String(modeName(byPid)) + ": " + juce::String(c.bytes) + " bytes");
            auto child = gv_launch::Child::start(
                shell("head -c " + juce::String(c.bytes) + " /dev/zero; " + (c.kept ? "exit 0" : "exec sleep 600")));
            ASSERT_NE(child, nullptr);
            ASSERT_TRUE(pumpUntilEnded(*child));
            EXPECT_EQ(child->overflowed(), !c.kept);
            EXPECT_EQ(child->output().getSize(), c.kept ? c.bytes : 0u);
            if (!c.kept) {
                EXPECT_EQ(child->end(), gv_launch::Child::End::signalled);
                EXPECT_EQ(child->code(), SIGKILL);
            }
            EXPECT_EQ(childStates(), "");
        }
    }
}

TEST(ChildLaunch, ChildStillRunningIsEndedAndCollectedWithItsObject) {
    gv_launch::Spawn s;
    s.args = {gv_launch::findOnPath("sleep").getFullPathName(), "600"};
    for (const bool byPid : {false, true}) {
        ScopedWatchByPid mode(byPid);
        for (const bool capture : {false, true}) {
            SCOPED_TRACE(juce::String(modeName(byPid)) + (capture ? ", output captured" : ""));
            s.captureOutput = capture;
            auto child = gv_launch::Child::start(s);
            ASSERT_NE(child, nullptr);
            EXPECT_FALSE(child->poll());
            EXPECT_EQ(children().count(child->pid()), 1u);
            child.reset();
            EXPECT_EQ(childStates(), "");
        }
    }
}

TEST(ChildLaunch, PidTheHostCollectedAndTheSystemReusedIsNeverSignalled) {
    // The kernel's next pid is forced (root only: writing the last pid given out).
    const auto nextPid = [](pid_t next) {
        const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
        const std::string text = std::to_string(next - 1);
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    if (!nextPid(::getpid() + 1))
        GTEST_SKIP() << "cannot choose the next pid here";
    auto child = gv_launch::Child::start(shell("exit 0"));
    ASSERT_NE(child, nullptr);
    if (!child->watchedByPidfd())
        GTEST_SKIP() << "a kernel without pidfds";
    const pid_t pid = child->pid();
    // The host collects our child itself...
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // ... and starts one of its own, which gets the same pid. Another process of the machine
    // may take the pid first: a few tries.
    const std::string sleep = gv_launch::findOnPath("sleep").getFullPathName().toStdString();
    char* const argv[] = {const_cast<char*>(sleep.c_str()), const_cast<char*>("600"), nullptr};
    pid_t hosts = -1;
    for (int attempt = 0; attempt < 50 && hosts != pid; ++attempt) {
        if (hosts > 0) {
            ::kill(hosts, SIGKILL);
            ::waitpid(hosts, &status, 0);
        }
        if (!nextPid(pid) || ::posix_spawn(&hosts, argv[0], nullptr, nullptr, argv, environ) != 0)
            hosts = -1;
    }
    if (hosts != pid) {
        if (hosts > 0) {
            ::kill(hosts, SIGKILL);
            ::waitpid(hosts, &status, 0);
        }
        GTEST_SKIP() << "the pid was not given out again";
    }

    // Our object neither waits for nor ends the host's child.
    EXPECT_TRUE(child->poll());
    EXPECT_EQ(child->end(), gv_launch::Child::End::unknown);
    child.reset();
    EXPECT_EQ(::waitpid(hosts, &status, WNOHANG), 0);  // still running
    ::kill(hosts, SIGKILL);
    EXPECT_EQ(::waitpid(hosts, &status, 0), hosts);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ChildLaunch, DetachedStartWhereTheHostCollectsEveryChild) {
    ChildrenCollectedElsewhere collectedElsewhere;
    // The intermediate is collected by the kernel before our waitpid: it started all the same.
    EXPECT_TRUE(gv_launch::startDetached(juce::StringArray{"true"}));
}

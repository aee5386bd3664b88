// What a host may hold when the editor starts a helper program (a file opened without
// close-on-exec, a signal blocked on the calling thread and another ignored), and the checks
// that a program started then got none of it, read from its record (see recordingScript).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

class HostHabits {
public:
    explicit HostHabits(const juce::File& file) {
        file.replaceWithText("the host's");
        fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
        EXPECT_GE(fd, 0);
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, SIGUSR1);
        EXPECT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(::sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    }
    ~HostHabits() {
        ::sigaction(SIGPIPE, &oldPipe, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        ::close(fd);
    }
    HostHabits(const HostHabits&) = delete;
    HostHabits& operator=(const HostHabits&) = delete;

private:
    int fd = -1;
    sigset_t oldMask{};
    struct sigaction oldPipe = {};
};

// The program's descriptors (its `fds` record): /dev/null for input and errors, standard output
// starting with `out` ("/dev/null", or "pipe:" for ours), and nothing else but the stand-in
// shell's own script.
inline void expectOnlyItsOwnDescriptors(const juce::File& record, const juce::String& out, const juce::File& script) {
    juce::StringArray fds;
    fds.addLines(record.getChildFile("fds").loadFileAsString().trim());
    fds.sortNatural();
    ASSERT_GE(fds.size(), 3);
    EXPECT_EQ(fds[0], "0 /dev/null");
    EXPECT_TRUE(fds[1].startsWith("1 " + out)) << fds[1];
    EXPECT_EQ(fds[2], "2 /dev/null");
    for (int i = 3; i < fds.size(); ++i)
        EXPECT_EQ(fds[i].fromFirstOccurrenceOf(" ", false, false), script.getFullPathName()) << fds[i];
}

// Nothing blocked, nothing ignored (the host's SIGPIPE included), but for glibc's own two
// signals (32 and 33), which its spawn leaves ignored in every child it starts.
inline void expectNoSignalOfTheHosts(const juce::File& record) {
    const juce::String signals = record.getChildFile("signals").loadFileAsString();
    const auto mask = [&signals](const char* key) {
        return signals.fromFirstOccurrenceOf(key, false, false).upToFirstOccurrenceOf("\n", false, false).trim();
    };
    constexpr juce::uint64 glibcOwn = (1ull << (32 - 1)) | (1ull << (33 - 1));
    EXPECT_EQ(mask("SigBlk:"), "0000000000000000") << signals;
    EXPECT_EQ(static_cast<juce::uint64>(mask("SigIgn:").getHexValue64()) & ~glibcOwn, 0u) << signals;
}

#pragma once
// Runs JUCE's message loop on the host's main thread (Linux): every file
// descriptor of JUCE's event loop is registered with the host's posix-fd
// support for reading (kept in sync as JUCE adds and removes descriptors),
// and a 20 ms host timer dispatches whatever is pending, so JUCE messages,
// timers, asynchronous updates and X11 events run without a thread of ours.

#include "HostLink.h"

#include <atomic>
#include <memory>
#include <vector>

namespace gvclap {
class RunLoop {
public:
    explicit RunLoop(HostLink& hostLink);
    ~RunLoop();

    // Main thread, after the host's extensions were fetched.
    void start();
    void stop();

    // Host callbacks (main thread).
    void onTimer(Id timerId);
    void onFd(int fd, std::uint32_t flags);
    void onMainThread();

    bool hasTimer() const noexcept { return timerActive; }
    std::size_t registeredFdCount() const noexcept { return fds.size(); }

private:
    class FdWatcher;

    void sync();

    HostLink& host;
    std::unique_ptr<FdWatcher> watcher;
    std::vector<int> fds;
    Id timerId = kInvalidId;
    bool timerActive = false;
    bool started = false;
    std::atomic<bool> syncPending{false};
};
}  // namespace gvclap

/*
 * Drives JUCE's Linux event loop from callbacks of the host. Starting registers a periodic timer
 * and a watcher that mirrors JUCE's descriptors to the host; a ready descriptor then runs its own
 * callback, while the timer drains whatever is pending. Descriptor changes noticed off the main
 * thread are only flagged, and the host's main-thread callback carries them out.
 */
#include "RunLoop.h"

#include <juce_events/juce_events.h>
// JUCE's hooks for plug-in wrappers that hand its descriptors to a host loop.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>

namespace juce {
// Defined in juce_events (Linux messaging): runs the callbacks of every ready
// descriptor once; returns false when nothing was pending.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace gvclap {
namespace {
constexpr std::uint32_t kTimerPeriodMs = 20;
// Bounds one tick, so that messages which keep posting new ones cannot hold the host's main
// thread; the rest waits for the next tick.
constexpr int kMaxDispatchesPerTick = 64;
}  // namespace

class RunLoop::FdWatcher final : public juce::LinuxEventLoopInternal::Listener {
public:
    explicit FdWatcher(RunLoop& owner) : loop(owner) {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
    }
    ~FdWatcher() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this); }

    // The host's descriptor calls belong on the main thread. Elsewhere the flag is set before the
    // callback is requested, so the callback cannot run and find nothing to do.
    void fdCallbacksChanged() override {
        if (loop.host.isMainThread()) {
            loop.sync();
        } else {
            loop.syncPending.store(true);
            loop.host.requestCallback();
        }
    }

private:
    RunLoop& loop;
};

RunLoop::RunLoop(HostLink& hostLink) : host(hostLink) {}

RunLoop::~RunLoop() {
    stop();
}

void RunLoop::start() {
    if (started)
        return;
    started = true;

    const bool haveTimers = host.timers != nullptr && host.timers->registerTimer != nullptr;
    const bool haveFds = host.fds != nullptr && host.fds->registerFd != nullptr && host.fds->unregisterFd != nullptr;

    // Either service alone is enough to go on: the timer also dispatches ready descriptors, only
    // up to 20 ms later.
    if (!haveTimers && !haveFds) {
        host.log(kLogWarning,
                 "Host offers neither timer nor posix-fd support: "
                 "the editor and deferred updates will not run");
        return;
    }

    if (haveTimers)
        timerActive = host.timers->registerTimer(host.get(), kTimerPeriodMs, &timerId);

    if (haveFds) {
        watcher = std::make_unique<FdWatcher>(*this);
        sync();
    }
}

void RunLoop::stop() {
    if (!started)
        return;
    started = false;
    // The watcher goes first: without it sync does nothing, so a late callback cannot register
    // descriptors again while they are being removed.
    watcher.reset();

    if (timerActive && host.timers != nullptr && host.timers->unregisterTimer != nullptr)
        host.timers->unregisterTimer(host.get(), timerId);
    timerActive = false;

    if (host.fds != nullptr && host.fds->unregisterFd != nullptr)
        for (int fd : fds)
            host.fds->unregisterFd(host.get(), fd);
    fds.clear();
}

void RunLoop::sync() {
    if (watcher == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort(wanted.begin(), wanted.end());

    // Both lists must be sorted for the searches, and fds is, being built from the sorted wanted
    // list. With fds 5, 7 and wanted 7, 9, this drops 5, and the loop below keeps 7 and registers
    // 9.
    for (int fd : fds)
        if (!std::binary_search(wanted.begin(), wanted.end(), fd))
            host.fds->unregisterFd(host.get(), fd);

    std::vector<int> now;
    for (int fd : wanted) {
        // Read only: asking for write readiness would wake the host constantly.
        if (std::binary_search(fds.begin(), fds.end(), fd) || host.fds->registerFd(host.get(), fd, kFdRead))
            now.push_back(fd);
    }
    // A descriptor the host refused is not in the new list, so the next sync tries it again.
    fds = std::move(now);
}

void RunLoop::onTimer(Id id) {
    // Ticks that arrive after stop, or that belong to another timer, are ignored.
    if (!timerActive || id != timerId)
        return;
    for (int i = 0; i < kMaxDispatchesPerTick; ++i)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            break;
}

void RunLoop::onFd(int fd, std::uint32_t) {
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
}

void RunLoop::onMainThread() {
    // The flag is cleared before syncing, so a change that arrives during the sync sets it again
    // and is not lost.
    if (syncPending.exchange(false))
        sync();
}
}  // namespace gvclap

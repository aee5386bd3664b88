// macOS: JUCE's messages, timers and window events run in the host's own run loop (the
// main thread's CFRunLoop, which JUCE's message manager posts to), so nothing needs the
// host's timer or posix-fd support. The run loop object only keeps the interface.

#include "RunLoop.h"

namespace gvclap {
class RunLoop::FdWatcher {};

RunLoop::RunLoop(HostLink& hostLink) : host(hostLink) {}

RunLoop::~RunLoop() {
    stop();
}

void RunLoop::start() {
    started = true;
}

void RunLoop::stop() {
    started = false;
    watcher.reset();
    fds.clear();
    timerId = kInvalidId;
    timerActive = false;
}

void RunLoop::sync() {}

void RunLoop::onTimer(Id) {}

void RunLoop::onFd(int, std::uint32_t) {}

void RunLoop::onMainThread() {
    syncPending.store(false);
}
}  // namespace gvclap

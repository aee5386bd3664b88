#pragma once
// The host side of one plug-in instance: the host structure, the host
// extensions fetched once in init, the thread checks and the misbehaviour log.

#include "ClapAbi.h"

#include <atomic>

namespace gvclap {
class HostLink {
public:
    explicit HostLink(const Host* h) noexcept : host(h) {}

    // Fetches the host extensions; only allowed from the plug-in's init.
    void fetchExtensions() noexcept;

    const Host* get() const noexcept { return host; }

    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;

    // Messages must be string literals: these may run on the audio thread and
    // neither format nor allocate. Each message reaches the host once per
    // instance: a host that repeats a call (some do, on every block) would
    // otherwise flood its own log.
    void log(std::int32_t severity, const char* message) const noexcept;
    void hostMisbehaving(const char* message) const noexcept { log(kLogHostMisbehaving, message); }

    // Report a call from the wrong thread to the host's log; the call itself
    // goes on, since refusing it would only add a second failure.
    bool checkMainThread(const char* message) const noexcept;
    bool checkAudioThread(const char* message) const noexcept;

    void requestRestart() const noexcept;
    void requestCallback() const noexcept;

    const HostLog* hostLog = nullptr;
    const HostThreadCheck* threadCheck = nullptr;
    const HostParams* params = nullptr;
    const HostState* state = nullptr;
    const HostLatency* latency = nullptr;
    const HostTail* tail = nullptr;
    const HostGui* gui = nullptr;
    const HostTimerSupport* timers = nullptr;
    const HostPosixFdSupport* fds = nullptr;
    const HostTrackInfo* trackInfo = nullptr;

private:
    bool firstTime(const char* message) const noexcept;

    static constexpr int kLogSlots = 64;  // more than the layer has messages
    mutable std::atomic<const char*> logged[kLogSlots]{};
    const Host* host;
};
}  // namespace gvclap

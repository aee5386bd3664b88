/*
 * Asks the host for its extension tables and then routes thread questions, log messages and
 * requests through them. Until fetchExtensions has run the tables are null: log drops its messages
 * and the thread checks fall back on JUCE's message thread. A failed thread check reports through
 * log, which uses up one slot per distinct message without taking a lock.
 */
#include "HostLink.h"

#include <juce_events/juce_events.h>

#include <cstring>

namespace gvclap {
namespace {
template <typename T>
const T* extension(const Host* host, const char* id) noexcept {
    if (host == nullptr || host->getExtension == nullptr)
        return nullptr;
    return static_cast<const T*>(host->getExtension(host, id));
}
}  // namespace

void HostLink::fetchExtensions() noexcept {
    hostLog = extension<HostLog>(host, kExtLog);
    // A table without its function counts as absent, so log needs to test only the table pointer.
    if (hostLog != nullptr && hostLog->log == nullptr)
        hostLog = nullptr;

    threadCheck = extension<HostThreadCheck>(host, kExtThreadCheck);
    // Both functions or neither: the two checks then never mix the host's answer with JUCE's.
    if (threadCheck != nullptr && (threadCheck->isMainThread == nullptr || threadCheck->isAudioThread == nullptr))
        threadCheck = nullptr;

    params = extension<HostParams>(host, kExtParams);
    state = extension<HostState>(host, kExtState);
    latency = extension<HostLatency>(host, kExtLatency);
    tail = extension<HostTail>(host, kExtTail);
    gui = extension<HostGui>(host, kExtGui);
    timers = extension<HostTimerSupport>(host, kExtTimerSupport);
    fds = extension<HostPosixFdSupport>(host, kExtPosixFdSupport);
    trackInfo = extension<HostTrackInfo>(host, kExtTrackInfo);
    if (trackInfo == nullptr)
        trackInfo = extension<HostTrackInfo>(host, kExtTrackInfoCompat);
}

bool HostLink::isMainThread() const noexcept {
    if (threadCheck != nullptr)
        return threadCheck->isMainThread(host);
    return juce::MessageManager::existsAndIsCurrentThread();
}

bool HostLink::isAudioThread() const noexcept {
    if (threadCheck != nullptr)
        return threadCheck->isAudioThread(host);
    // Without the host's check, any thread but JUCE's message thread passes as audio.
    return !juce::MessageManager::existsAndIsCurrentThread();
}

// Slots fill from the front and are never emptied, so the first null one proves the message new.
bool HostLink::firstTime(const char* message) const noexcept {
    for (auto& slot : logged) {
        const char* seen = slot.load(std::memory_order_acquire);
        // A spurious failure leaves `seen` null and retries; losing the slot to another thread
        // loads that thread's message, compared below.
        while (seen == nullptr)
            if (slot.compare_exchange_weak(seen, message, std::memory_order_acq_rel))
                return true;
        if (seen == message || std::strcmp(seen, message) == 0)
            return false;
    }
    return true;  // all slots taken: better logged again than lost
}

void HostLink::log(std::int32_t severity, const char* message) const noexcept {
    // firstTime comes last because it claims a slot: a message that cannot be delivered must not
    // count as logged.
    if (hostLog != nullptr && message != nullptr && firstTime(message))
        hostLog->log(host, severity, message);
}

bool HostLink::checkMainThread(const char* message) const noexcept {
    if (isMainThread())
        return true;
    hostMisbehaving(message);
    return false;
}

bool HostLink::checkAudioThread(const char* message) const noexcept {
    if (isAudioThread())
        return true;
    hostMisbehaving(message);
    return false;
}

void HostLink::requestRestart() const noexcept {
    if (host != nullptr && host->requestRestart != nullptr)
        host->requestRestart(host);
}

void HostLink::requestCallback() const noexcept {
    if (host != nullptr && host->requestCallback != nullptr)
        host->requestCallback(host);
}
}  // namespace gvclap

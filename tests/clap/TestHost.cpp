/*
 * Plays the host for a plug-in under test: it loads a module, creates one instance, feeds it
 * events and audio, and answers its calls back. The C callbacks find their TestHost through
 * hostData and mostly just record what was asked, in counters, maps and lists that tests read. A
 * test goes through create, activate, processing, deactivate and destroy in that order.
 * Audio-thread calls run on short-lived threads marked by a thread-local flag, while pump stands
 * in for the host's event loop and delivers descriptors, timers and requested callbacks.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <thread>

namespace clapt {
namespace {
// Starts false in each thread and is set only in those onAudioThread starts, so it ends with the
// thread and needs no reset.
thread_local bool audioRole = false;
// Shared by all hosts in the process: the thread that constructed the latest TestHost counts as
// the main one.
std::thread::id mainThreadId;
}  // namespace

//==============================================================================
Library::Library(const char* path) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the module's symbols out of the lookup for libraries loaded later.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return;
    entry = static_cast<const PluginEntry*>(dlsym(handle, "clap_entry"));
    if (entry == nullptr || !entry->init(path)) {
        // Clearing the entry after a failed init makes the destructor skip deinit but still close
        // the handle.
        entry = nullptr;
        return;
    }
    factory = static_cast<const PluginFactory*>(entry->getFactory(kPluginFactoryId));
}

// deinit is code inside the module, so it has to run before dlclose.
Library::~Library() {
    if (entry != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose(handle);
}

//==============================================================================
EventList::EventList() : in{this, &EventList::sizeOf, &EventList::get} {}

// Copies the event into 64-bit words, so that the header get returns is aligned for its widest
// fields. The size is rounded up to whole words: 13 bytes give (13 + 7) / 8 = 2 words.
void EventList::raw(const void* event, std::size_t size) {
    std::vector<std::uint64_t> storage((size + 7) / 8);
    std::memcpy(storage.data(), event, size);
    events.push_back(std::move(storage));
}

// Events are handed out in the order they were added, with no sorting, so callers add them by
// rising time, as CLAP requires of an input list.
void EventList::paramValue(std::uint32_t time, Id id, double value) {
    EventParamValue ev{};
    ev.header = {sizeof(ev), time, kCoreEventSpace, kEventParamValue, 0};
    ev.paramId = id;
    // In CLAP, -1 is the wildcard: the value applies to the whole parameter and not to one note,
    // port, channel or key.
    ev.noteId = -1;
    ev.portIndex = ev.channel = ev.key = -1;
    ev.value = value;
    raw(&ev, sizeof(ev));
}

void EventList::paramGesture(std::uint32_t time, Id id, bool begin) {
    EventParamGesture ev{};
    ev.header = {sizeof(ev), time, kCoreEventSpace,
                 static_cast<std::uint16_t>(begin ? kEventParamGestureBegin : kEventParamGestureEnd), 0};
    ev.paramId = id;
    raw(&ev, sizeof(ev));
}

std::uint32_t EventList::sizeOf(const InputEvents* list) {
    return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->events.size());
}

const EventHeader* EventList::get(const InputEvents* list, std::uint32_t index) {
    const auto& events = static_cast<const EventList*>(list->ctx)->events;
    return index < events.size() ? reinterpret_cast<const EventHeader*>(events[index].data()) : nullptr;
}

// The ABI struct carries this object's address, so the list must stay where it is while a plug-in
// can push to it.
OutputList::OutputList() : out{this, &OutputList::tryPush} {}

// Returns false for a null event or a foreign event space. Other event types, and events too short
// for their type, are still recorded, with kInvalidId and 0.0, so a test sees that something was
// pushed.
bool OutputList::tryPush(const OutputEvents* list, const EventHeader* ev) {
    auto& self = *static_cast<OutputList*>(list->ctx);
    if (ev == nullptr || ev->spaceId != kCoreEventSpace)
        return false;
    Item item{ev->type, kInvalidId, 0.0};
    if (ev->type == kEventParamValue && ev->size >= sizeof(EventParamValue)) {
        const auto* v = reinterpret_cast<const EventParamValue*>(ev);
        item.paramId = v->paramId;
        item.value = v->value;
    } else if ((ev->type == kEventParamGestureBegin || ev->type == kEventParamGestureEnd)
               && ev->size >= sizeof(EventParamGesture)) {
        item.paramId = reinterpret_cast<const EventParamGesture*>(ev)->paramId;
    }
    // Items are stored after the ABI data was read: a plug-in may reuse its event memory.
    self.items.push_back(item);
    return true;
}

//==============================================================================
Audio::Audio(std::uint32_t n, std::uint32_t mainChannels, std::uint32_t scChannels) : frames(n) {
    // Each channel gets at least one sample, so its pointer is usable even with n = 0, while the
    // frame count passed on stays 0. Pointers are collected only after assign, which may replace
    // the buffers.
    auto make = [n](std::uint32_t channels, std::vector<std::vector<float>>& data, std::vector<float*>& ptrs) {
        data.assign(channels, std::vector<float>(std::max<std::uint32_t>(n, 1), 0.0f));
        ptrs.clear();
        for (auto& ch : data)
            ptrs.push_back(ch.data());
    };
    make(mainChannels, in, inPtrs);
    make(scChannels, sc, scPtrs);
    make(mainChannels, out, outPtrs);
}

// The result points into this object and both event lists, so all three must outlive the process
// call. With inputPorts 1 the plug-in sees the main input alone, with 2 the sidechain as well; 2
// is the limit, because ports[2] is the output.
Process Audio::process(const EventList& events, OutputList& outEvents, std::uint32_t inputPorts) {
    ports[0] = {inPtrs.data(), nullptr, static_cast<std::uint32_t>(inPtrs.size()), 0, 0};
    ports[1] = {scPtrs.data(), nullptr, static_cast<std::uint32_t>(scPtrs.size()), 0, 0};
    ports[2] = {outPtrs.data(), nullptr, static_cast<std::uint32_t>(outPtrs.size()), 0, 0};
    Process p{};
    // CLAP's value for a steady time that is not available; the null transport below likewise
    // means a free-running host.
    p.steadyTime = -1;
    p.framesCount = frames;
    p.transport = nullptr;
    p.audioInputs = ports;
    p.audioInputsCount = inputPorts;
    p.audioOutputs = &ports[2];
    p.audioOutputsCount = 1;
    p.inEvents = events.input();
    p.outEvents = outEvents.output();
    return p;
}

//==============================================================================
namespace {
// Declared ahead because the tables below need the addresses, while the bodies come later.
void hostLog(const Host* h, std::int32_t severity, const char* message);
bool isMainThread(const Host*) {
    return std::this_thread::get_id() == mainThreadId && !audioRole;
}
bool isAudioThread(const Host*) {
    return audioRole;
}
void rescan(const Host* h, std::uint32_t);
void clearParam(const Host*, Id, std::uint32_t) {}
void requestFlush(const Host* h);
void latencyChanged(const Host* h);
void stateDirty(const Host* h);
bool registerTimer(const Host* h, std::uint32_t period, Id* id);
bool unregisterTimer(const Host* h, Id id);
bool registerFd(const Host* h, int fd, std::uint32_t flags);
bool modifyFd(const Host* h, int fd, std::uint32_t flags);
bool unregisterFd(const Host* h, int fd);
void resizeHintsChanged(const Host*) {}
bool requestResize(const Host* h, std::uint32_t w, std::uint32_t hgt);
bool requestShow(const Host*) {
    return false;
}
bool requestHide(const Host*) {
    return false;
}
void guiClosed(const Host*, bool) {}
bool trackInfo(const Host* h, TrackInfo* info);

// The tables hold no per-host state and live as long as the process, so all hosts share them and a
// plug-in may keep the pointers.
const HostLog kLog{hostLog};
const HostThreadCheck kThreadCheck{isMainThread, isAudioThread};
const HostParams kParams{rescan, clearParam, requestFlush};
const HostLatency kLatency{latencyChanged};
const HostState kState{stateDirty};
const HostTimerSupport kTimers{registerTimer, unregisterTimer};
const HostPosixFdSupport kFds{registerFd, modifyFd, unregisterFd};
const HostGui kGui{resizeHintsChanged, requestResize, requestShow, requestHide, guiClosed};
const HostTrackInfo kTrackInfo{trackInfo};
}  // namespace

TestHost& TestHost::self(const Host* h) {
    return *static_cast<TestHost*>(h->hostData);
}

namespace {
void hostLog(const Host* h, std::int32_t severity, const char* message) {
    auto& host = *static_cast<TestHost*>(h->hostData);
    host.recordLog(severity, message);
}
void rescan(const Host* h, std::uint32_t) {
    ++static_cast<TestHost*>(h->hostData)->rescans;
}
void requestFlush(const Host* h) {
    if (isAudioThread(h))
        ADD_FAILURE() << "params.request_flush called on the audio thread";
    ++static_cast<TestHost*>(h->hostData)->flushRequests;
}
void latencyChanged(const Host* h) {
    ++static_cast<TestHost*>(h->hostData)->latencyChanges;
}
// The hook runs inside the plug-in's own call, after the count has gone up, so a test can react at
// that very moment.
void stateDirty(const Host* h) {
    if (!isMainThread(h))
        ADD_FAILURE() << "state.mark_dirty called off the main thread";
    auto& host = *static_cast<TestHost*>(h->hostData);
    ++host.markDirty;
    if (host.onMarkDirty)
        host.onMarkDirty();
}
bool registerTimer(const Host* h, std::uint32_t period, Id* id) {
    return static_cast<TestHost*>(h->hostData)->addTimer(period, id);
}
bool unregisterTimer(const Host* h, Id id) {
    return static_cast<TestHost*>(h->hostData)->timers.erase(id) == 1;
}
bool registerFd(const Host* h, int fd, std::uint32_t flags) {
    auto& fds = static_cast<TestHost*>(h->hostData)->fds;
    // emplace leaves an existing entry alone: registering a descriptor twice returns false and
    // keeps the first flags, which only modifyFd changes.
    return fds.emplace(fd, flags).second;
}
bool modifyFd(const Host* h, int fd, std::uint32_t flags) {
    auto& fds = static_cast<TestHost*>(h->hostData)->fds;
    auto it = fds.find(fd);
    if (it == fds.end())
        return false;
    it->second = flags;
    return true;
}
bool unregisterFd(const Host* h, int fd) {
    return static_cast<TestHost*>(h->hostData)->fds.erase(fd) == 1;
}
// The request is recorded even when acceptResize makes the host refuse it.
bool requestResize(const Host* h, std::uint32_t w, std::uint32_t hgt) {
    auto& host = *static_cast<TestHost*>(h->hostData);
    host.resizeRequests.emplace_back(w, hgt);
    return host.acceptResize;
}
bool trackInfo(const Host* h, TrackInfo* info) {
    auto& host = *static_cast<TestHost*>(h->hostData);
    // Zeroing first leaves the fields not covered by the flags at 0 and, with the copy limited to
    // one byte less than the array, keeps the name terminated.
    std::memset(info, 0, sizeof(*info));
    info->flags = kTrackInfoHasName | kTrackInfoHasColor;
    std::strncpy(info->name, host.trackName.c_str(), sizeof(info->name) - 1);
    info->color = {255, 200, 100, 50};
    return true;
}
}  // namespace

const void* TestHost::getExtension(const Host* h, const char* id) {
    auto& host = self(h);
    // plugin is still null while createPlugin runs and is set before init, so a query from the
    // factory call is logged as misbehaviour and one from init is not.
    if (host.plugin == nullptr && host.creating)
        host.recordLog(kLogPluginMisbehaving, "host extension queried before init");
    const std::string s = id != nullptr ? id : "";
    if (s == kExtLog)
        return &kLog;
    if (s == kExtThreadCheck)
        return &kThreadCheck;
    if (s == kExtParams)
        return &kParams;
    if (s == kExtLatency)
        return &kLatency;
    if (s == kExtState)
        return &kState;
    if (s == kExtGui)
        return &kGui;
    if (s == kExtTrackInfo)
        return &kTrackInfo;
    // Read at each query, so a test that wants a host without timers and descriptors clears the
    // flag before the plug-in asks.
    if (host.offerTimersAndFds && s == kExtTimerSupport)
        return &kTimers;
    if (host.offerTimersAndFds && s == kExtPosixFdSupport)
        return &kFds;
    return nullptr;
}

void TestHost::requestRestart(const Host* h) {
    ++self(h).restartRequests;
}
void TestHost::requestProcess(const Host*) {}
// Only counts; the call to onMainThread comes from the next pump.
void TestHost::requestCallback(const Host* h) {
    ++self(h).callbackRequests;
}

TestHost::TestHost(const char* libraryPath) : library(libraryPath) {
    mainThreadId = std::this_thread::get_id();
    host.version = kVersion;
    host.hostData = this;
    host.name = "gravlin test host";
    host.vendor = "KORVEL AUDIO";
    host.url = "";
    host.hostVersion = "1.0";
    host.getExtension = &TestHost::getExtension;
    host.requestRestart = &TestHost::requestRestart;
    host.requestProcess = &TestHost::requestProcess;
    host.requestCallback = &TestHost::requestCallback;
}

// The body runs before the members are destroyed, so the plug-in is gone before library unloads
// its code.
TestHost::~TestHost() {
    destroy();
}

// Overwrites plugin, so an earlier instance has to be destroyed first.
bool TestHost::create(const char* pluginId) {
    if (!library.ok())
        return false;
    creating = true;
    const auto* p = library.factory->createPlugin(library.factory, &host, pluginId);
    creating = false;
    if (p == nullptr)
        return false;
    // Set before init, because the plug-in may call back into the host from there.
    plugin = p;
    if (!plugin->init(plugin)) {
        // An instance whose init failed still has to be destroyed; clearing the pointer then keeps
        // destroy from doing it again.
        plugin->destroy(plugin);
        plugin = nullptr;
        return false;
    }
    return true;
}

void TestHost::destroy() {
    if (plugin != nullptr) {
        plugin->destroy(plugin);
        plugin = nullptr;
    }
}

void TestHost::recordLog(std::int32_t severity, const char* message) {
    // Plug-ins may log from any thread, so writers and the readers below share this lock.
    std::lock_guard<std::mutex> lock(logLock);
    logs.emplace_back(severity, message != nullptr ? message : "(null)");
}

bool TestHost::addTimer(std::uint32_t period, Id* id) {
    if (id == nullptr || period == 0)
        return false;
    *id = nextTimer++;
    timers[*id] = period;
    return true;
}

std::vector<std::string> TestHost::logLines() const {
    std::lock_guard<std::mutex> lock(logLock);
    std::vector<std::string> lines;
    for (auto& l : logs)
        lines.push_back(std::to_string(l.first) + ": " + l.second);
    return lines;
}

// Counts errors and anything more severe, plus both misbehaviour levels by name, so that these
// count wherever their numbers lie. A warning and an error together give 1.
int TestHost::misbehaviourCount() const {
    std::lock_guard<std::mutex> lock(logLock);
    int n = 0;
    for (auto& l : logs)
        if (l.first == kLogHostMisbehaving || l.first == kLogPluginMisbehaving || l.first >= kLogError)
            ++n;
    return n;
}

// Each turn serves ready descriptors, then timers, then a requested callback. The poll list is
// rebuilt every turn because callbacks may register or remove descriptors. The wait is at most 5
// ms, in poll or, with no descriptors, in a sleep.
void TestHost::pump(int iterations) {
    const auto* timerExt = ext<PluginTimerSupport>(kExtTimerSupport);
    const auto* fdExt = ext<PluginPosixFdSupport>(kExtPosixFdSupport);
    for (int i = 0; i < iterations && plugin != nullptr; ++i) {
        std::vector<pollfd> pfds;
        for (auto& [fd, flags] : fds)
            pfds.push_back(
                {fd, static_cast<short>(((flags & kFdRead) ? POLLIN : 0) | ((flags & kFdWrite) ? POLLOUT : 0)), 0});
        if (!pfds.empty() && ::poll(pfds.data(), pfds.size(), 5) > 0 && fdExt != nullptr)
            for (auto& p : pfds)
                if (p.revents != 0)
                    fdExt->onFd(plugin, p.fd,
                                ((p.revents & POLLIN) ? kFdRead : 0u) | ((p.revents & POLLOUT) ? kFdWrite : 0u));
        if (pfds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        if (timerExt != nullptr) {
            const auto ids = timers;  // a callback may change the set
            // Periods are not kept: every timer fires once a turn, whatever interval it asked for.
            for (auto& [id, period] : ids)
                timerExt->onTimer(plugin, id);
        }
        // Taking the whole count at once turns three requests into one call, and a request made
        // during that call waits for the next turn. With honourCallbacks off, the requests are
        // dropped.
        if (callbackRequests.exchange(0) > 0 && honourCallbacks)
            plugin->onMainThread(plugin);
    }
}

bool TestHost::pumpUntil(const std::function<bool()>& pred) {
    // Bounded by time, not by turns: a turn returns at once while the plug-in's descriptors are
    // busy, and on a loaded machine the X server may take a while to deliver a user's input.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        pump(1);
    }
    // Checks once more, since the last turn may have met the condition just as the time ran out.
    return pred();
}

// Waits for the thread to finish, so f may capture locals by reference and never runs alongside
// its caller. Each call uses a new thread, so a plug-in cannot count on one audio thread id.
void TestHost::onAudioThread(const std::function<void()>& f) {
    std::thread t([&f] {
        audioRole = true;
        f();
    });
    t.join();
}

// CLAP wants activate on the main thread and startProcessing on the audio thread; true means that
// both succeeded.
bool TestHost::activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (!plugin->activate(plugin, rate, minFrames, maxFrames))
        return false;
    bool started = false;
    onAudioThread([&] { started = plugin->startProcessing(plugin); });
    return started;
}

// Undoes activate in reverse: processing has to stop before the plug-in is deactivated.
void TestHost::deactivate() {
    onAudioThread([&] { plugin->stopProcessing(plugin); });
    plugin->deactivate(plugin);
}

std::int32_t TestHost::processAudio(Audio& audio, const EventList& events, OutputList& out, std::uint32_t inputPorts) {
    std::int32_t status = kProcessError;
    onAudioThread([&] { status = processHere(audio, events, out, inputPorts); });
    return status;
}

// Runs on the calling thread, so callers go through onAudioThread; several blocks in one such call
// share a thread, unlike repeated processAudio calls.
std::int32_t TestHost::processHere(Audio& audio, const EventList& events, OutputList& out, std::uint32_t inputPorts) {
    auto p = audio.process(events, out, inputPorts);
    return plugin->process(plugin, &p);
}
}  // namespace clapt

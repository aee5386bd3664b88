#pragma once
// A small CLAP host for tests: loads a .clap with dlopen, creates one plug-in
// and drives it only through the ABI. It records what the plug-in asks of
// the host (log lines, restarts, flushes, rescans, resizes, timers and
// descriptors), runs the host's main loop on demand (timers, descriptors,
// main-thread callbacks) and runs audio work on a separate audio thread.

#include "ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace clapt {
using namespace gvclap;

class Library {
public:
    explicit Library(const char* path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const noexcept { return factory != nullptr; }
    const PluginEntry* entry = nullptr;
    const PluginFactory* factory = nullptr;

private:
    void* handle = nullptr;
};

// Parameter and other events handed to the plug-in.
class EventList {
public:
    EventList();
    void paramValue(std::uint32_t time, Id id, double value);
    void paramGesture(std::uint32_t time, Id id, bool begin);
    void raw(const void* event, std::size_t size);  // any event, copied
    void clear() { events.clear(); }
    const InputEvents* input() const noexcept { return &in; }

private:
    static std::uint32_t sizeOf(const InputEvents*);
    static const EventHeader* get(const InputEvents*, std::uint32_t);
    std::vector<std::vector<std::uint64_t>> events;  // 8-byte aligned storage
    InputEvents in;
};

// Events the plug-in sends to the host.
class OutputList {
public:
    OutputList();
    const OutputEvents* output() const noexcept { return &out; }

    struct Item {
        std::uint16_t type;
        Id paramId;
        double value;
    };
    std::vector<Item> items;

private:
    static bool tryPush(const OutputEvents*, const EventHeader*);
    OutputEvents out;
};

// Host-owned audio for one block: main input, sidechain input, main output.
struct Audio {
    Audio(std::uint32_t frames, std::uint32_t mainChannels = 2, std::uint32_t scChannels = 2);
    std::vector<std::vector<float>> in, sc, out;
    std::vector<float*> inPtrs, scPtrs, outPtrs;
    AudioBuffer ports[3]{};  // input main, input sidechain, output main
    std::uint32_t frames;
    Process process(const EventList& events, OutputList& outEvents, std::uint32_t inputPorts = 2);
};

class TestHost {
public:
    explicit TestHost(const char* libraryPath);
    ~TestHost();

    Library library;
    const Plugin* plugin = nullptr;

    // create + init; returns false when the factory refuses.
    bool create(const char* pluginId);
    void destroy();

    template <typename T>
    const T* ext(const char* id) const {
        return plugin != nullptr ? static_cast<const T*>(plugin->getExtension(plugin, id)) : nullptr;
    }

    // Runs the host's main loop: timers, ready descriptors, main-thread callbacks.
    void pump(int iterations = 1);
    // Pumps until pred() holds or ten seconds have passed.
    bool pumpUntil(const std::function<bool()>& pred);

    // Runs f on a thread the host reports as its audio thread.
    void onAudioThread(const std::function<void()>& f);

    // Activates, starts processing, runs f with a process helper, stops, deactivates.
    bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    // One block on a fresh audio thread.
    std::int32_t processAudio(Audio& audio, const EventList& events, OutputList& out, std::uint32_t inputPorts = 2);
    // One block on the calling thread (inside onAudioThread).
    std::int32_t processHere(Audio& audio, const EventList& events, OutputList& out, std::uint32_t inputPorts = 2);

    void recordLog(std::int32_t severity, const char* message);
    bool addTimer(std::uint32_t period, Id* id);
    bool creating = false;

    // What the plug-in asked for.
    std::vector<std::string> logLines() const;
    int misbehaviourCount() const;  // host- and plug-in-misbehaving and error lines
    // state.mark_dirty must come on the main thread, params.request_flush never on the audio
    // thread: any other call fails the running test.
    std::atomic<int> restartRequests{0}, flushRequests{0}, callbackRequests{0}, rescans{0}, latencyChanges{0},
        markDirty{0};
    std::function<void()> onMarkDirty;  // runs inside mark_dirty, after the count
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    bool acceptResize = true;  // the answer to gui.request_resize
    std::map<Id, std::uint32_t> timers;
    std::map<int, std::uint32_t> fds;
    bool offerTimersAndFds = true;
    bool honourCallbacks = true;  // false: request_callback never leads to on_main_thread
    std::string trackName = "Drums";

    Host host{};

private:
    static const void* getExtension(const Host*, const char*);
    static void requestRestart(const Host*);
    static void requestProcess(const Host*);
    static void requestCallback(const Host*);
    static TestHost& self(const Host*);

    mutable std::mutex logLock;
    std::vector<std::pair<std::int32_t, std::string>> logs;
    Id nextTimer = 1;
};
}  // namespace clapt

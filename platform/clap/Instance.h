#pragma once
// One CLAP plug-in instance wrapping one juce::AudioProcessor.
//
// The C structure's pluginData points at this object; every entry point
// fetches it through Instance::from (null-checked), checks the calling thread
// and the lifecycle state, and reports a misbehaving host to its log.
// Threads: main = the host's main thread (JUCE's message thread);
// audio = the host's audio thread; "param thread" = audio while active, else main.

#include "AudioBridge.h"
#include "ClapAbi.h"
#include "EditorHolder.h"
#include "HostLink.h"
#include "OutgoingChanges.h"
#include "ParamTable.h"
#include "RunLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace gvclap {
using ProcessorFactory = juce::AudioProcessor* (*) ();

class Instance final : private juce::AudioProcessorListener {
public:
    Instance(const Host* host, const PluginDescriptor* descriptor, ProcessorFactory makeProcessor);
    ~Instance() override;

    static Instance* from(const Plugin* plugin) noexcept {
        return plugin != nullptr ? static_cast<Instance*>(plugin->pluginData) : nullptr;
    }

    const Plugin* plugin() const noexcept { return &clap; }
    juce::AudioProcessor& processor() noexcept { return *proc; }

    bool isActive() const noexcept { return active.load(std::memory_order_acquire); }
    bool isProcessing() const noexcept { return processing.load(std::memory_order_acquire); }
    double sampleRate() const noexcept { return rate; }

    // Host parameter events: value events of the core space set the
    // parameter (and run its listeners on this thread) without echoing the
    // change back to the host; every other event is stepped over.
    void applyEvent(const EventHeader* event) noexcept;
    // Marks this thread as applying host events (so listener calls are not echoed).
    void beginHostChanges() noexcept;
    void endHostChanges() noexcept;
    // Sends the editor's queued parameter changes and gestures to the host.
    void sendQueuedChanges(const OutputEvents* out) noexcept;
    // Hands a state to the processor (under the state lock): false when the
    // processor refused it. Parameter changes the load makes are not sent to
    // the host as events: the host re-reads every value after a load, so the
    // values of the plug-in's own edits still queued from before it are dropped.
    bool loadState(const void* data, int size);
    // The host has just saved or loaded the state, so it holds it as unchanged: the next edit
    // of the plug-in's own tells it again (main thread).
    void stateTakenByHost() noexcept {
        markWanted.store(false);
        dirtyMarked.store(false);
    }

    HostLink host;
    ParamTable params;
    EditorHolder editor;
    RunLoop runLoop;
    juce::CriticalSection stateLock;

private:
    static bool initThunk(const Plugin*);
    static void destroyThunk(const Plugin*);
    static bool activateThunk(const Plugin*, double, std::uint32_t, std::uint32_t);
    static void deactivateThunk(const Plugin*);
    static bool startProcessingThunk(const Plugin*);
    static void stopProcessingThunk(const Plugin*);
    static void resetThunk(const Plugin*);
    static std::int32_t processThunk(const Plugin*, const Process*);
    static const void* getExtensionThunk(const Plugin*, const char*);
    static void onMainThreadThunk(const Plugin*);

    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void release();
    std::int32_t process(const Process& process) noexcept;
    const void* extension(const char* id) const noexcept;

    void queueChange(const ParamChange& change) noexcept;
    void tellHostOfOwnChanges() noexcept;         // main thread
    struct MainThreadCall;                        // JUCE's route to it
    bool isApplyingHostChanges() const noexcept;  // on this thread (processing, or a flush)
    bool isLoadingState() const noexcept;         // on this thread

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;

    Plugin clap{};
    juce::ScopedJuceInitialiser_GUI juceGui;  // before the processor, shut down after it
    std::unique_ptr<juce::AudioProcessor> proc;
    AudioBridge bridge;
    juce::MidiBuffer midi;
    OutgoingChanges toHost;
    std::unique_ptr<MainThreadCall> mainThreadCall;  // made in init, gone before JUCE shuts down

    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};
    // The host is told of the plug-in's own changes on the main thread, never from inside a
    // parameter listener (JUCE runs those under the parameter's lock, which the audio thread
    // takes too): the listener only sets these and asks for a main-thread callback, from the
    // host (on_main_thread) and from JUCE's message loop (for hosts that never call back);
    // whichever comes first tells the host.
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> flushWanted{false};
    std::atomic<bool> markWanted{false};
    std::atomic<bool> flushRequested{false};
    std::atomic<bool> dirtyMarked{false};  // since the host last took the changes or the state
    std::atomic<void*> hostChangesThread{nullptr};
    std::atomic<void*> stateLoadThread{nullptr};
    bool initialised = false;
    bool activating = false;
    bool latencyChangedWhileActivating = false;
    int reportedLatency = 0;  // what the host last learnt at an activation
    double rate = 0.0;
    std::uint32_t activeMinFrames = 0, activeMaxFrames = 0;  // as the host gave them
};
}  // namespace gvclap

#include "Instance.h"

#include "Extensions.h"
#include "StateLoadCounter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gvclap {
namespace {
// Larger host blocks are processed in pieces of this size, so a host that
// announces an absurd maximum cannot make activation allocate gigabytes.
constexpr std::uint32_t kMaxPreparedFrames = 1u << 16;

bool sameId(const char* a, const char* b) noexcept {
    return a != nullptr && std::strcmp(a, b) == 0;
}
}  // namespace

struct Instance::MainThreadCall final : juce::AsyncUpdater {
    explicit MainThreadCall(Instance& i) : owner(i) {}
    void handleAsyncUpdate() override { owner.tellHostOfOwnChanges(); }
    Instance& owner;
};

Instance::Instance(const Host* h, const PluginDescriptor* descriptor, ProcessorFactory makeProcessor)
    : host(h), editor(host), runLoop(host) {
    clap.desc = descriptor;
    clap.pluginData = this;
    clap.init = initThunk;
    clap.destroy = destroyThunk;
    clap.activate = activateThunk;
    clap.deactivate = deactivateThunk;
    clap.startProcessing = startProcessingThunk;
    clap.stopProcessing = stopProcessingThunk;
    clap.reset = resetThunk;
    clap.process = processThunk;
    clap.getExtension = getExtensionThunk;
    clap.onMainThread = onMainThreadThunk;

    proc.reset(makeProcessor());
    if (proc == nullptr)
        throw std::runtime_error("the processor factory returned nothing");
}

Instance::~Instance() {
    // The editor always goes before its processor, and JUCE's run loop hooks
    // before JUCE itself shuts down (juceGui is destroyed last). The listener
    // goes first: nothing the closing editor ends (a drag cut short) is queued
    // for a host that is destroying the plug-in, nor asks it for a callback,
    // and the main-thread call it would trigger goes after it.
    if (proc != nullptr)
        proc->removeListener(this);
    editor.destroy();
    mainThreadCall.reset();
    runLoop.stop();
    if (proc != nullptr && active.load())
        proc->releaseResources();
    proc.reset();
}

//==============================================================================
bool Instance::init() {
    host.fetchExtensions();
    host.checkMainThread("init called off the main thread");
    if (initialised) {
        host.hostMisbehaving("init called twice");
        return false;
    }

    // Every bus gets its default layout (a disabled sidechain is enabled),
    // provided the processor accepts the result.
    auto layout = proc->getBusesLayout();
    for (int dir = 0; dir < 2; ++dir) {
        const bool isInput = dir == 0;
        auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
        for (int b = 0; b < sets.size(); ++b)
            if (auto* bus = proc->getBus(isInput, b))
                sets.getReference(b) = bus->getDefaultLayout();
    }
    if (proc->checkBusesLayoutSupported(layout))
        proc->setBusesLayout(layout);

    if (!params.build(*proc))
        host.log(kLogError, "Two parameters share one id; hosts will confuse them");

    toHost.prepare(params.count());
    mainThreadCall = std::make_unique<MainThreadCall>(*this);
    proc->addListener(this);
    reportedLatency = proc->getLatencySamples();
    runLoop.start();
    initialised = true;
    return true;
}

bool Instance::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    host.checkMainThread("activate called off the main thread");
    if (!initialised) {
        host.hostMisbehaving("activate called before init");
        return false;
    }
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0) {
        host.hostMisbehaving("activate called with an invalid sample rate");
        return false;
    }
    if (maxFrames == 0 || minFrames > maxFrames) {
        host.hostMisbehaving("activate called with an invalid block size range");
        return false;
    }
    if (active.load()) {
        // Some hosts activate again without deactivating: with the same
        // settings nothing is to be done, with new ones the plug-in starts
        // over with them, as after a deactivation.
        host.hostMisbehaving("activate called on an active plug-in");
        if (sampleRate == rate && minFrames == activeMinFrames && maxFrames == activeMaxFrames)
            return true;
        if (processing.load()) {
            host.hostMisbehaving("activate with new settings called while processing");
            return false;
        }
        release();
    }

    const auto frames = std::min(maxFrames, kMaxPreparedFrames);

    activating = true;
    latencyChangedWhileActivating = false;
    rate = sampleRate;
    activeMinFrames = minFrames;
    activeMaxFrames = maxFrames;
    proc->setProcessingPrecision(juce::AudioProcessor::singlePrecision);
    proc->setRateAndBufferSizeDetails(sampleRate, static_cast<int>(frames));
    proc->prepareToPlay(sampleRate, static_cast<int>(frames));
    bridge.prepare(*proc, frames);
    midi.ensureSize(256);
    activating = false;

    active.store(true, std::memory_order_release);

    // The host may only learn of a new latency while activating: that covers
    // a change made by prepareToPlay and one made since the last activation
    // (a restart request, or a state load or editor change while inactive).
    const int latencyNow = proc->getLatencySamples();
    if ((latencyChangedWhileActivating || latencyNow != reportedLatency) && host.latency != nullptr
        && host.latency->changed != nullptr)
        host.latency->changed(host.get());
    reportedLatency = latencyNow;
    return true;
}

void Instance::deactivate() {
    host.checkMainThread("deactivate called off the main thread");
    if (!active.load()) {
        host.hostMisbehaving("deactivate called on an inactive plug-in");
        return;
    }
    if (processing.load()) {
        host.hostMisbehaving("deactivate called while processing");
        processing.store(false);
    }
    release();
}

void Instance::release() {
    active.store(false, std::memory_order_release);
    proc->releaseResources();
    bridge.release();
}

//==============================================================================
void Instance::beginHostChanges() noexcept {
    hostChangesThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

void Instance::endHostChanges() noexcept {
    hostChangesThread.store(nullptr, std::memory_order_relaxed);
}

void Instance::applyEvent(const EventHeader* event) noexcept {
    if (event == nullptr || event->spaceId != kCoreEventSpace || event->type != kEventParamValue)
        return;
    if (event->size < sizeof(EventParamValue)) {
        host.hostMisbehaving("parameter value event smaller than its structure");
        return;
    }

    const auto& ev = *reinterpret_cast<const EventParamValue*>(event);
    const int index = params.indexOf(ev.paramId);
    if (index < 0) {
        host.hostMisbehaving("parameter value event for an unknown parameter id");
        return;
    }
    if (!std::isfinite(ev.value)) {
        host.hostMisbehaving("parameter value event with a non-finite value");
        return;
    }

    auto* p = params.param(static_cast<std::uint32_t>(index));
    const auto v = static_cast<float>(std::clamp(ev.value, 0.0, 1.0));
    if (p->getValue() != v) {
        p->setValue(v);
        p->sendValueChangedMessageToListeners(v);
    }
}

void Instance::sendQueuedChanges(const OutputEvents* out) noexcept {
    flushRequested.store(false);
    dirtyMarked.store(false);

    struct Sink {
        const Instance& self;
        const OutputEvents* out;

        void value(std::uint32_t index, double v) const noexcept {
            if (out == nullptr || out->tryPush == nullptr)
                return;
            EventParamValue ev{};
            ev.header = {sizeof(EventParamValue), 0, kCoreEventSpace, kEventParamValue, 0};
            ev.paramId = self.params.idAt(index);
            ev.noteId = -1;
            ev.portIndex = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = v;
            out->tryPush(out, &ev.header);
        }
        void gesture(std::uint32_t index, bool begin) const noexcept {
            if (out == nullptr || out->tryPush == nullptr)
                return;
            EventParamGesture ev{};
            const auto type = begin ? kEventParamGestureBegin : kEventParamGestureEnd;
            ev.header = {sizeof(EventParamGesture), 0, kCoreEventSpace, static_cast<std::uint16_t>(type), 0};
            ev.paramId = self.params.idAt(index);
            out->tryPush(out, &ev.header);
        }
    };
    toHost.take(Sink{*this, out},
                [this](std::uint32_t index) { return static_cast<double>(params.param(index)->getValue()); });
}

std::int32_t Instance::process(const Process& p) noexcept {
    if (!active.load(std::memory_order_acquire)) {
        host.hostMisbehaving("process called on an inactive plug-in");
        return kProcessError;
    }
    if (!processing.load(std::memory_order_acquire))
        host.hostMisbehaving("process called before start_processing");

    sendQueuedChanges(p.outEvents);

    const auto* in = p.inEvents;
    const std::uint32_t eventCount = (in != nullptr && in->size != nullptr && in->get != nullptr) ? in->size(in) : 0;
    std::uint32_t next = 0;
    const std::uint32_t frames = p.framesCount;

    beginHostChanges();
    if (proc->isSuspended()) {
        for (; next < eventCount; ++next)
            applyEvent(in->get(in, next));
        AudioBridge::clearOutputs(p);
        endHostChanges();
        return kProcessContinue;
    }

    const juce::ScopedNoDenormals noDenormals;
    for (std::uint32_t offset = 0; offset < frames;) {
        const auto chunk = std::min(frames - offset, bridge.maxFrames());
        const auto end = offset + chunk;
        for (; next < eventCount; ++next) {
            const auto* ev = in->get(in, next);
            if (ev != nullptr && ev->time >= end)
                break;
            applyEvent(ev);
        }

        auto& buffer = bridge.map(p, offset, chunk);
        proc->processBlock(buffer, midi);
        midi.clear();
        offset = end;
    }
    for (; next < eventCount; ++next)
        applyEvent(in->get(in, next));
    endHostChanges();

    bridge.finish(p);
    return kProcessContinue;
}

bool Instance::loadState(const void* data, int size) {
    // A processor that can refuse a state says so through its count of
    // accepted loads; one without it is taken to accept every state.
    const auto* counter = dynamic_cast<const gravlin::StateLoadCounter*>(proc.get());
    const juce::ScopedLock lock(stateLock);
    const int before = counter != nullptr ? counter->acceptedStateLoads() : 0;
    toHost.dropQueuedValues();
    stateLoadThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    try {
        proc->setStateInformation(data, size);
    } catch (...) {
        stateLoadThread.store(nullptr, std::memory_order_relaxed);
        throw;
    }
    stateLoadThread.store(nullptr, std::memory_order_relaxed);
    return counter == nullptr || counter->acceptedStateLoads() != before;
}

//==============================================================================
void Instance::queueChange(const ParamChange& change) noexcept {
    toHost.add(change);
    // Runs inside a JUCE parameter listener, so the host is not asked anything here, not even
    // which thread this is.
    //
    // An edit of the plug-in's own (the editor, a preset) changes what the host would save, and
    // a host at rest may not call process or flush for a long time: it is told of both, later,
    // on the main thread.
    if (change.kind == ParamChange::valueChange)
        markWanted.store(true);
    flushWanted.store(true);
    if (!callbackRequested.exchange(true)) {
        host.requestCallback();
        if (mainThreadCall != nullptr)
            mainThreadCall->triggerAsyncUpdate();
    }
}

void Instance::tellHostOfOwnChanges() noexcept {
    callbackRequested.store(false);
    if (markWanted.exchange(false) && !dirtyMarked.exchange(true) && host.state != nullptr
        && host.state->markDirty != nullptr)
        host.state->markDirty(host.get());
    // Safe whether processing or not: a host that is not calling process learns that
    // changes wait for it.
    if (flushWanted.exchange(false) && !flushRequested.exchange(true) && host.params != nullptr
        && host.params->requestFlush != nullptr)
        host.params->requestFlush(host.get());
}

void Instance::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) {
    if (isApplyingHostChanges())
        return;  // the host set it: no echo
    if (isLoadingState())
        return;  // the host re-reads every value after a load
    if (index < 0 || static_cast<std::uint32_t>(index) >= params.count())
        return;
    queueChange({ParamChange::valueChange, static_cast<std::uint32_t>(index), static_cast<double>(newValue)});
}

// Gestures go as the values do: none from the thread that applies the host's changes and
// processes (no value made there goes out either), and none from a state load.
void Instance::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) {
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count() && !isApplyingHostChanges()
        && !isLoadingState())
        queueChange({ParamChange::gestureBegin, static_cast<std::uint32_t>(index), 0.0});
}

void Instance::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) {
    if (index >= 0 && static_cast<std::uint32_t>(index) < params.count() && !isApplyingHostChanges()
        && !isLoadingState())
        queueChange({ParamChange::gestureEnd, static_cast<std::uint32_t>(index), 0.0});
}

bool Instance::isApplyingHostChanges() const noexcept {
    return hostChangesThread.load(std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

bool Instance::isLoadingState() const noexcept {
    return stateLoadThread.load(std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
}

void Instance::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) {
    if (!details.latencyChanged)
        return;
    if (activating)
        latencyChangedWhileActivating = true;
    else if (active.load())
        host.requestRestart();  // the host picks the new latency up when it activates again
}

//==============================================================================
const void* Instance::extension(const char* id) const noexcept {
    if (id == nullptr)
        return nullptr;
    if (sameId(id, kExtParams))
        return &kParamsExtension;
    if (sameId(id, kExtState))
        return &kStateExtension;
    if (sameId(id, kExtAudioPorts))
        return &kAudioPortsExtension;
    if (sameId(id, kExtNotePorts))
        return &kNotePortsExtension;
    if (sameId(id, kExtLatency))
        return &kLatencyExtension;
    if (sameId(id, kExtTail))
        return &kTailExtension;
    if (sameId(id, kExtRender))
        return &kRenderExtension;
    if (sameId(id, kExtTrackInfo) || sameId(id, kExtTrackInfoCompat))
        return &kTrackInfoExtension;
    if (sameId(id, kExtGui))
        return proc->hasEditor() ? &kGuiExtension : nullptr;
#if !defined(__APPLE__)  // on macOS JUCE runs in the host's run loop
    if (sameId(id, kExtTimerSupport))
        return &kTimerSupportExtension;
    if (sameId(id, kExtPosixFdSupport))
        return &kPosixFdSupportExtension;
#endif
    return nullptr;
}

//==============================================================================
bool Instance::initThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return false;
    try {
        return self->init();
    } catch (...) {
        return false;
    }
}

void Instance::destroyThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return;
    self->host.checkMainThread("destroy called off the main thread");
    delete self;
}

bool Instance::activateThunk(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                             std::uint32_t maxFrames) {
    auto* self = from(plugin);
    if (self == nullptr)
        return false;
    try {
        return self->activate(sampleRate, minFrames, maxFrames);
    } catch (...) {
        self->activating = false;
        return false;
    }
}

void Instance::deactivateThunk(const Plugin* plugin) {
    if (auto* self = from(plugin))
        self->deactivate();
}

bool Instance::startProcessingThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return false;
    self->host.checkAudioThread("start_processing called off the audio thread");
    if (!self->active.load()) {
        self->host.hostMisbehaving("start_processing called on an inactive plug-in");
        return false;
    }
    if (self->processing.exchange(true))
        self->host.hostMisbehaving("start_processing called twice");
    return true;
}

void Instance::stopProcessingThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return;
    self->host.checkAudioThread("stop_processing called off the audio thread");
    if (!self->processing.exchange(false))
        self->host.hostMisbehaving("stop_processing called while not processing");
}

void Instance::resetThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return;
    if (!self->active.load()) {
        self->host.hostMisbehaving("reset called on an inactive plug-in");
        return;
    }
    self->host.checkAudioThread("reset called off the audio thread");
    self->proc->reset();
}

std::int32_t Instance::processThunk(const Plugin* plugin, const Process* process) {
    auto* self = from(plugin);
    if (self == nullptr)
        return kProcessError;
    if (process == nullptr) {
        self->host.hostMisbehaving("process called without a process structure");
        return kProcessError;
    }
    return self->process(*process);
}

const void* Instance::getExtensionThunk(const Plugin* plugin, const char* id) {
    auto* self = from(plugin);
    return self != nullptr ? self->extension(id) : nullptr;
}

void Instance::onMainThreadThunk(const Plugin* plugin) {
    auto* self = from(plugin);
    if (self == nullptr)
        return;
    self->host.checkMainThread("on_main_thread called off the main thread");
    self->tellHostOfOwnChanges();
    self->runLoop.onMainThread();
}
}  // namespace gvclap

/*
 * Declares the plain structs and function-pointer tables through which a host and a plug-in call
 * each other; apart from constants and compile-time checks it holds no logic. Control starts at
 * PluginEntry, whose getFactory leads to a PluginFactory, and its createPlugin takes the Host and
 * returns a Plugin. From then on each side asks the other for optional tables by text id through
 * getExtension. Audio and events for a block travel together in one Process. The order and width
 * of the members are the interface itself, so members may be renamed but not moved or resized.
 */
#pragma once
// Our own declarations of the parts of the CLAP 1.2 binary interface that the
// plug-in layer and its test host use. Layout must match the C ABI of
// x86-64 System V exactly; the static_asserts at the end pin every size and
// every field offset we rely on, so a typo here cannot reach a host.

#include <cstddef>
#include <cstdint>

namespace gvclap {
using Id = std::uint32_t;
// All bits set stands for no id; the audio-ports code reports it for a port without an in-place
// partner.
constexpr Id kInvalidId = 0xffffffffu;

// These sizes are part of the layout, since the arrays sit inside the structs: in ParamInfo, name
// at 16 plus 256 puts module at 272, and 1024 more puts minValue at 1296.
constexpr std::size_t kNameSize = 256;
constexpr std::size_t kPathSize = 1024;

// Twelve bytes, so a struct that starts with it has 4 bytes of padding before its first pointer,
// at offset 16.
struct Version {
    std::uint32_t major, minor, revision;
};
constexpr Version kVersion{1, 2, 10};

struct Host;
struct Plugin;

//==============================================================================
// Descriptor, plug-in, host, entry and factory

struct PluginDescriptor {
    Version version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* pluginVersion;
    const char* description;
    const char* const* features;  // NULL-terminated
};

// Declared ahead because Plugin::process takes a pointer to it; its members need the event lists
// and AudioBuffer, which come later.
struct Process;

// The plug-in's side of the interface. The host passes this struct back on each call, and
// pluginData is where the implementation finds its own object. The calls nest: init, activate,
// startProcessing, then any number of process calls, undone in reverse by stopProcessing,
// deactivate and destroy.
struct Plugin {
    const PluginDescriptor* desc;
    void* pluginData;
    bool (*init)(const Plugin*);
    void (*destroy)(const Plugin*);
    bool (*activate)(const Plugin*, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void (*deactivate)(const Plugin*);
    bool (*startProcessing)(const Plugin*);
    void (*stopProcessing)(const Plugin*);
    void (*reset)(const Plugin*);
    std::int32_t (*process)(const Plugin*, const Process*);
    const void* (*getExtension)(const Plugin*, const char* id);
    void (*onMainThread)(const Plugin*);
};

// The host's side, with hostData reserved for the host. The request functions only ask; the host
// acts on them later, for instance by calling onMainThread after requestCallback.
struct Host {
    Version version;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* hostVersion;
    const void* (*getExtension)(const Host*, const char* id);
    void (*requestRestart)(const Host*);
    void (*requestProcess)(const Host*);
    void (*requestCallback)(const Host*);
};

struct PluginEntry {
    Version version;
    bool (*init)(const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory)(const char* factoryId);
};

// createPlugin takes the id from one of the descriptors, and the plug-in it returns still needs
// its init call before use.
struct PluginFactory {
    std::uint32_t (*getPluginCount)(const PluginFactory*);
    const PluginDescriptor* (*getPluginDescriptor)(const PluginFactory*, std::uint32_t index);
    const Plugin* (*createPlugin)(const PluginFactory*, const Host*, const char* pluginId);
};

constexpr const char* kPluginFactoryId = "clap.plugin-factory";

//==============================================================================
// Events

struct EventHeader {
    std::uint32_t size;
    std::uint32_t time;
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

constexpr std::uint16_t kCoreEventSpace = 0;

enum EventType : std::uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

enum EventFlags : std::uint32_t {
    kEventIsLive = 1u << 0,
    kEventDontRecord = 1u << 1,
};

// cookie is the pointer the plug-in gave in ParamInfo and may come back null, so paramId remains
// the key to rely on. A value of -1 in noteId, portIndex, channel or key matches all of them.
struct EventParamValue {
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// Begin and end of a gesture share this shape; only header.type tells them apart.
struct EventParamGesture {
    EventHeader header;
    Id paramId;
};

// A list owned by the host and read by index, in time order. Events differ in length, so get
// returns a pointer to the header, to be cast only after space and type are checked.
struct InputEvents {
    void* ctx;
    std::uint32_t (*size)(const InputEvents*);
    const EventHeader* (*get)(const InputEvents*, std::uint32_t index);
};

// tryPush returns false when the event was not taken; events have to be pushed in time order.
struct OutputEvents {
    void* ctx;
    bool (*tryPush)(const OutputEvents*, const EventHeader*);
};

//==============================================================================
// Processing

struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

struct EventTransport;  // never read by the layer

// framesCount applies to all ports of the block. The const on audioInputs covers the AudioBuffer
// structs, not the samples behind their pointers, and input and output samples may share memory.
struct Process {
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const EventTransport* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

enum ProcessStatus : std::int32_t {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

//==============================================================================
// Streams

struct IStream {
    void* ctx;
    std::int64_t (*read)(const IStream*, void* buffer, std::uint64_t size);
};

// write may take only part of the data; the caller goes on from the returned count and stops on a
// negative one.
struct OStream {
    void* ctx;
    std::int64_t (*write)(const OStream*, const void* buffer, std::uint64_t size);
};

//==============================================================================
// Extensions: identifiers

constexpr const char* kExtParams = "clap.params";
constexpr const char* kExtState = "clap.state";
constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kExtNotePorts = "clap.note-ports";
constexpr const char* kExtLatency = "clap.latency";
constexpr const char* kExtTail = "clap.tail";
constexpr const char* kExtRender = "clap.render";
constexpr const char* kExtTrackInfo = "clap.track-info/1";
// For hosts that know track-info only under its draft name.
constexpr const char* kExtTrackInfoCompat = "clap.track-info.draft/1";
constexpr const char* kExtGui = "clap.gui";
constexpr const char* kExtTimerSupport = "clap.timer-support";
constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
constexpr const char* kExtLog = "clap.log";
constexpr const char* kExtThreadCheck = "clap.thread-check";

//==============================================================================
// params

enum ParamFlags : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    kParamIsModulatable = 1u << 10,
    kParamRequiresProcess = 1u << 15,
    kParamIsEnum = 1u << 16,
};

// id has to stay the same between sessions, because hosts store automation under it, while the
// index passed to getInfo is only a place in the list. Values run from minValue to maxValue and
// are not normalised to 0..1.
struct ParamInfo {
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

// flush carries parameter events both ways while no process call does so, and must not run at the
// same time as process.
struct PluginParams {
    std::uint32_t (*count)(const Plugin*);
    bool (*getInfo)(const Plugin*, std::uint32_t index, ParamInfo*);
    bool (*getValue)(const Plugin*, Id, double* out);
    bool (*valueToText)(const Plugin*, Id, double value, char* out, std::uint32_t capacity);
    bool (*textToValue)(const Plugin*, Id, const char* text, double* out);
    void (*flush)(const Plugin*, const InputEvents*, const OutputEvents*);
};

enum ParamRescanFlags : std::uint32_t {
    kParamRescanValues = 1u << 0,
    kParamRescanText = 1u << 1,
    kParamRescanInfo = 1u << 2,
    kParamRescanAll = 1u << 3,
};

struct HostParams {
    void (*rescan)(const Host*, std::uint32_t flags);
    void (*clear)(const Host*, Id, std::uint32_t flags);
    void (*requestFlush)(const Host*);
};

//==============================================================================
// state

struct PluginState {
    bool (*save)(const Plugin*, const OStream*);
    bool (*load)(const Plugin*, const IStream*);
};

struct HostState {
    void (*markDirty)(const Host*);
};

//==============================================================================
// audio-ports and note-ports

enum AudioPortFlags : std::uint32_t {
    kAudioPortIsMain = 1u << 0,
    kAudioPortSupports64Bits = 1u << 1,
    kAudioPortPrefers64Bits = 1u << 2,
    kAudioPortRequiresCommonSampleSize = 1u << 3,
};

constexpr const char* kPortMono = "mono";
constexpr const char* kPortStereo = "stereo";

struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts {
    std::uint32_t (*count)(const Plugin*, bool isInput);
    bool (*get)(const Plugin*, std::uint32_t index, bool isInput, AudioPortInfo*);
};

struct NotePortInfo {
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[kNameSize];
};

struct PluginNotePorts {
    std::uint32_t (*count)(const Plugin*, bool isInput);
    bool (*get)(const Plugin*, std::uint32_t index, bool isInput, NotePortInfo*);
};

//==============================================================================
// latency, tail, render

struct PluginLatency {
    std::uint32_t (*get)(const Plugin*);
};

// Latency may change only during activation, so an active plug-in asks for a restart first.
struct HostLatency {
    void (*changed)(const Host*);
};

struct PluginTail {
    std::uint32_t (*get)(const Plugin*);
};

struct HostTail {
    void (*changed)(const Host*);
};

enum RenderMode : std::int32_t {
    kRenderRealtime = 0,
    kRenderOffline = 1,
};

struct PluginRender {
    bool (*hasHardRealtimeRequirement)(const Plugin*);
    bool (*set)(const Plugin*, std::int32_t mode);
};

//==============================================================================
// track-info

struct Color {
    std::uint8_t alpha, red, green, blue;
};

enum TrackInfoFlags : std::uint64_t {
    kTrackInfoHasName = 1u << 0,
    kTrackInfoHasColor = 1u << 1,
    kTrackInfoHasAudioChannel = 1u << 2,
    kTrackInfoIsReturnTrack = 1u << 3,
    kTrackInfoIsBus = 1u << 4,
    kTrackInfoIsMaster = 1u << 5,
};

// flags tells which fields are filled in: without kTrackInfoHasName, for example, name carries no
// information.
struct TrackInfo {
    std::uint64_t flags;
    char name[kNameSize];
    Color color;
    std::int32_t audioChannelCount;
    const char* audioPortType;
};

struct PluginTrackInfo {
    void (*changed)(const Plugin*);
};

struct HostTrackInfo {
    bool (*get)(const Host*, TrackInfo*);
};

//==============================================================================
// gui

constexpr const char* kWindowApiX11 = "x11";

// api tells which union member is meant, so compare it with kWindowApiX11 before reading x11.
struct Window {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

// create comes before the other calls that act on a window, then setParent for an embedded one or
// setTransient for a floating one, then show; destroy ends the window's life. adjustSize rewrites
// a proposed size to one the plug-in can take, and setSize applies it.
struct PluginGui {
    bool (*isApiSupported)(const Plugin*, const char* api, bool isFloating);
    bool (*getPreferredApi)(const Plugin*, const char** api, bool* isFloating);
    bool (*create)(const Plugin*, const char* api, bool isFloating);
    void (*destroy)(const Plugin*);
    bool (*setScale)(const Plugin*, double scale);
    bool (*getSize)(const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize)(const Plugin*);
    bool (*getResizeHints)(const Plugin*, GuiResizeHints*);
    bool (*adjustSize)(const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize)(const Plugin*, std::uint32_t width, std::uint32_t height);
    bool (*setParent)(const Plugin*, const Window*);
    bool (*setTransient)(const Plugin*, const Window*);
    void (*suggestTitle)(const Plugin*, const char* title);
    bool (*show)(const Plugin*);
    bool (*hide)(const Plugin*);
};

struct HostGui {
    void (*resizeHintsChanged)(const Host*);
    bool (*requestResize)(const Host*, std::uint32_t width, std::uint32_t height);
    bool (*requestShow)(const Host*);
    bool (*requestHide)(const Host*);
    void (*closed)(const Host*, bool wasDestroyed);
};

//==============================================================================
// timer-support, posix-fd-support

struct PluginTimerSupport {
    void (*onTimer)(const Plugin*, Id timerId);
};

// The host chooses the id and writes it through timerId; onTimer later passes it back, which tells
// several timers apart.
struct HostTimerSupport {
    bool (*registerTimer)(const Host*, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer)(const Host*, Id timerId);
};

enum PosixFdFlags : std::uint32_t {
    kFdRead = 1u << 0,
    kFdWrite = 1u << 1,
    kFdError = 1u << 2,
};

struct PluginPosixFdSupport {
    void (*onFd)(const Plugin*, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
    bool (*registerFd)(const Host*, int fd, std::uint32_t flags);
    bool (*modifyFd)(const Host*, int fd, std::uint32_t flags);
    bool (*unregisterFd)(const Host*, int fd);
};

//==============================================================================
// log, thread-check

enum LogSeverity : std::int32_t {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 3,
    kLogFatal = 4,
    kLogHostMisbehaving = 5,
    kLogPluginMisbehaving = 6,
};

struct HostLog {
    void (*log)(const Host*, std::int32_t severity, const char* message);
};

struct HostThreadCheck {
    bool (*isMainThread)(const Host*);
    bool (*isAudioThread)(const Host*);
};

//==============================================================================
// Layout checks (x86-64, LP64)

#define GVCLAP_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "::" #field)

// The offsets below count pointers as 8 bytes, so a 32-bit build gets this plain reason for
// failing.
static_assert(sizeof(void*) == 8, "the layer targets 64-bit platforms");
static_assert(sizeof(Version) == 12);

static_assert(sizeof(PluginDescriptor) == 88);
GVCLAP_AT(PluginDescriptor, id, 16);
GVCLAP_AT(PluginDescriptor, pluginVersion, 64);
GVCLAP_AT(PluginDescriptor, description, 72);
GVCLAP_AT(PluginDescriptor, features, 80);

static_assert(sizeof(Plugin) == 96);
GVCLAP_AT(Plugin, pluginData, 8);
GVCLAP_AT(Plugin, init, 16);
GVCLAP_AT(Plugin, activate, 32);
GVCLAP_AT(Plugin, reset, 64);
GVCLAP_AT(Plugin, process, 72);
GVCLAP_AT(Plugin, getExtension, 80);
GVCLAP_AT(Plugin, onMainThread, 88);

static_assert(sizeof(Host) == 88);
GVCLAP_AT(Host, hostData, 16);
GVCLAP_AT(Host, getExtension, 56);
GVCLAP_AT(Host, requestRestart, 64);
GVCLAP_AT(Host, requestCallback, 80);

static_assert(sizeof(PluginEntry) == 40);
GVCLAP_AT(PluginEntry, init, 16);
GVCLAP_AT(PluginEntry, getFactory, 32);
static_assert(sizeof(PluginFactory) == 24);

static_assert(sizeof(EventHeader) == 16);
GVCLAP_AT(EventHeader, time, 4);
GVCLAP_AT(EventHeader, spaceId, 8);
GVCLAP_AT(EventHeader, type, 10);
GVCLAP_AT(EventHeader, flags, 12);
// Padding fills two gaps here: paramId ends at 20 and cookie starts at 24, and key ends at 42
// while the double needs 48.
static_assert(sizeof(EventParamValue) == 56);
GVCLAP_AT(EventParamValue, paramId, 16);
GVCLAP_AT(EventParamValue, cookie, 24);
GVCLAP_AT(EventParamValue, noteId, 32);
GVCLAP_AT(EventParamValue, portIndex, 36);
GVCLAP_AT(EventParamValue, channel, 38);
GVCLAP_AT(EventParamValue, key, 40);
GVCLAP_AT(EventParamValue, value, 48);
static_assert(sizeof(EventParamGesture) == 20);
GVCLAP_AT(EventParamGesture, paramId, 16);
static_assert(sizeof(InputEvents) == 24);
static_assert(sizeof(OutputEvents) == 16);

static_assert(sizeof(AudioBuffer) == 32);
GVCLAP_AT(AudioBuffer, data64, 8);
GVCLAP_AT(AudioBuffer, channelCount, 16);
GVCLAP_AT(AudioBuffer, latency, 20);
GVCLAP_AT(AudioBuffer, constantMask, 24);

static_assert(sizeof(Process) == 64);
GVCLAP_AT(Process, framesCount, 8);
GVCLAP_AT(Process, transport, 16);
GVCLAP_AT(Process, audioInputs, 24);
GVCLAP_AT(Process, audioOutputs, 32);
GVCLAP_AT(Process, audioInputsCount, 40);
GVCLAP_AT(Process, audioOutputsCount, 44);
GVCLAP_AT(Process, inEvents, 48);
GVCLAP_AT(Process, outEvents, 56);

static_assert(sizeof(IStream) == 16);
static_assert(sizeof(OStream) == 16);

static_assert(sizeof(ParamInfo) == 1320);
GVCLAP_AT(ParamInfo, flags, 4);
GVCLAP_AT(ParamInfo, cookie, 8);
GVCLAP_AT(ParamInfo, name, 16);
GVCLAP_AT(ParamInfo, module, 272);
GVCLAP_AT(ParamInfo, minValue, 1296);
GVCLAP_AT(ParamInfo, maxValue, 1304);
GVCLAP_AT(ParamInfo, defaultValue, 1312);
static_assert(sizeof(PluginParams) == 48);
static_assert(sizeof(HostParams) == 24);

// name ends at 4 + 256 = 260, where flags follows directly. Padding after channelCount aligns
// portType at 272, and 4 more bytes at the end bring 284 up to 288.
static_assert(sizeof(AudioPortInfo) == 288);
GVCLAP_AT(AudioPortInfo, name, 4);
GVCLAP_AT(AudioPortInfo, flags, 260);
GVCLAP_AT(AudioPortInfo, channelCount, 264);
GVCLAP_AT(AudioPortInfo, portType, 272);
GVCLAP_AT(AudioPortInfo, inPlacePair, 280);
static_assert(sizeof(NotePortInfo) == 268);
GVCLAP_AT(NotePortInfo, name, 12);

static_assert(sizeof(Color) == 4);
static_assert(sizeof(TrackInfo) == 280);
GVCLAP_AT(TrackInfo, name, 8);
GVCLAP_AT(TrackInfo, color, 264);
GVCLAP_AT(TrackInfo, audioChannelCount, 268);
GVCLAP_AT(TrackInfo, audioPortType, 272);

static_assert(sizeof(Window) == 16);
GVCLAP_AT(Window, x11, 8);
// Three one-byte bools and one byte of padding put the first ratio at 4.
static_assert(sizeof(GuiResizeHints) == 12);
GVCLAP_AT(GuiResizeHints, aspectRatioWidth, 4);
// Fifteen functions of 8 bytes each, so adding or dropping one stops the build.
static_assert(sizeof(PluginGui) == 15 * 8);
static_assert(sizeof(HostGui) == 5 * 8);
static_assert(sizeof(HostTimerSupport) == 16);
static_assert(sizeof(HostPosixFdSupport) == 24);
static_assert(sizeof(HostThreadCheck) == 16);

#undef GVCLAP_AT
}  // namespace gvclap

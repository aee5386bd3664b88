// clap.render: offline rendering reaches the processor as non-realtime mode.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
// False tells the host that it may render offline, faster or slower than real time.
bool hasHardRealtimeRequirement(const Plugin*) {
    return false;
}

bool set(const Plugin* plugin, std::int32_t mode) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return false;
    self->host.checkMainThread("render.set called off the main thread");
    // Checked first because the comparison below would take an unknown mode for realtime.
    if (mode != kRenderRealtime && mode != kRenderOffline) {
        self->host.hostMisbehaving("render.set: unknown render mode");
        return false;
    }
    // The flag stays on the processor until the next call changes it.
    self->processor().setNonRealtime(mode == kRenderOffline);
    return true;
}
}  // namespace

const PluginRender kRenderExtension{hasHardRealtimeRequirement, set};
}  // namespace gvclap

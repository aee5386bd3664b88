// clap.latency: the latency the processor last reported, in samples.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
std::uint32_t get(const Plugin* plugin) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return 0;
    self->host.checkMainThread("latency.get called off the main thread");
    return static_cast<std::uint32_t>(std::max(0, self->processor().getLatencySamples()));
}
}  // namespace

const PluginLatency kLatencyExtension{get};
}  // namespace gvclap

// clap.tail: the processor's tail length in samples at the active sample rate.

#include "Extensions.h"
#include "Instance.h"

#include <cmath>
#include <cstdint>

namespace gvclap {
namespace {
constexpr std::uint32_t kInfiniteTail = INT32_MAX;

std::uint32_t get(const Plugin* plugin) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return 0;
    const double seconds = self->processor().getTailLengthSeconds();
    const double samples = seconds * self->sampleRate();
    if (std::isnan(samples) || samples <= 0.0)
        return 0;
    if (samples >= static_cast<double>(kInfiniteTail))
        return kInfiniteTail;
    return static_cast<std::uint32_t>(std::llround(samples));
}
}  // namespace

const PluginTail kTailExtension{get};
}  // namespace gvclap

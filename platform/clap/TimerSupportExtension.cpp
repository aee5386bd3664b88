// clap.timer-support: the host's timer drives JUCE's message loop.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
void onTimer(const Plugin* plugin, Id timerId) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return;
    self->host.checkMainThread("timer_support.on_timer called off the main thread");
    self->runLoop.onTimer(timerId);
}
}  // namespace

const PluginTimerSupport kTimerSupportExtension{onTimer};
}  // namespace gvclap

// clap.posix-fd-support: a ready descriptor of JUCE's event loop runs its callback.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
void onFd(const Plugin* plugin, int fd, std::uint32_t flags) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return;
    self->host.checkMainThread("posix_fd_support.on_fd called off the main thread");
    self->runLoop.onFd(fd, flags);
}
}  // namespace

const PluginPosixFdSupport kPosixFdSupportExtension{onFd};
}  // namespace gvclap

#include "Factory.h"

#include "Instance.h"

#include <cstring>

namespace gvclap {
namespace {
std::uint32_t getPluginCount(const PluginFactory*) {
    return 1;
}

const PluginDescriptor* getPluginDescriptor(const PluginFactory*, std::uint32_t index) {
    return index == 0 ? &pluginDescriptor() : nullptr;
}

const Plugin* createPlugin(const PluginFactory*, const Host* host, const char* pluginId) {
    const auto& desc = pluginDescriptor();
    // An unknown id gets nothing, silently: standard output may be the host's own
    // channel, and the host's log may not be asked for before init.
    if (pluginId == nullptr || std::strcmp(pluginId, desc.id) != 0)
        return nullptr;
    if (host == nullptr || host->version.major < 1)
        return nullptr;

    try {
        auto* instance = new Instance(host, &desc, &createPluginFilter);
        return instance->plugin();
    } catch (...) {
        return nullptr;
    }
}

const PluginFactory kFactory{getPluginCount, getPluginDescriptor, createPlugin};
}  // namespace

const PluginFactory& pluginFactory() noexcept {
    return kFactory;
}
}  // namespace gvclap

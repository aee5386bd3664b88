#include "Factory.h"

#include "Instance.h"

#include <cstdio>
#include <cstring>

namespace gvclap
{
namespace
{
std::uint32_t getPluginCount (const PluginFactory*)
{
    return 1;
}

const PluginDescriptor* getPluginDescriptor (const PluginFactory*, std::uint32_t index)
{
    return index == 0 ? &pluginDescriptor() : nullptr;
}

const Plugin* createPlugin (const PluginFactory*, const Host* host, const char* pluginId)
{
    const auto& desc = pluginDescriptor();
    if (pluginId == nullptr || std::strcmp (pluginId, desc.id) != 0)
    {
        std::printf ("%s: no plug-in with id \"%s\" in this library\n", desc.name, pluginId != nullptr ? pluginId : "(null)");
        std::fflush (stdout);
        return nullptr;
    }
    if (host == nullptr || host->version.major < 1)
        return nullptr;

    try
    {
        auto* instance = new Instance (host, &desc, &createPluginFilter);
        return instance->plugin();
    }
    catch (...)
    {
        return nullptr;
    }
}

const PluginFactory kFactory { getPluginCount, getPluginDescriptor, createPlugin };
} // namespace

const PluginFactory& pluginFactory() noexcept
{
    return kFactory;
}
} // namespace gvclap

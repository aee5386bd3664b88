// The one symbol a host looks for: clap_entry. init may be called more than
// once (deinit balances each call) and does no work of its own; JUCE starts
// with the first plug-in instance.

#include "ClapAbi.h"
#include "Factory.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> initCount{0};

bool entryInit(const char*) {
    initCount.fetch_add(1);
    return true;
}

void entryDeinit() {
    int n = initCount.load();
    while (n > 0 && !initCount.compare_exchange_weak(n, n - 1)) {
    }
}

const void* entryGetFactory(const char* factoryId) {
    if (factoryId != nullptr && std::strcmp(factoryId, gvclap::kPluginFactoryId) == 0)
        return &gvclap::pluginFactory();
    return nullptr;
}
}  // namespace

extern "C" __attribute__((visibility("default")))
const gvclap::PluginEntry clap_entry{gvclap::kVersion, entryInit, entryDeinit, entryGetFactory};

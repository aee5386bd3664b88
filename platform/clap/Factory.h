#pragma once
// The plug-in factory: one plug-in per module. Each module (Gravlin.clap, the
// test plug-in) supplies its descriptor and its processor factory function;
// the layer itself knows neither.

#include "ClapAbi.h"

namespace juce {
class AudioProcessor;
}

// The module's processor factory (JUCE's customary name): a new processor,
// owned by the caller.
juce::AudioProcessor* createPluginFilter();

namespace gvclap {
// Defined by each module.
const PluginDescriptor& pluginDescriptor() noexcept;

const PluginFactory& pluginFactory() noexcept;
}  // namespace gvclap

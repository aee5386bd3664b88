// Identity of the layer's test plug-in.

#include "Factory.h"

namespace gvclap {
namespace {
const char* const kFeatures[] = {"audio-effect", "utility", "stereo", nullptr};

const PluginDescriptor kDescriptor{
    kVersion, "com.korvelaudio.claptest", "ClapTest", "KORVEL AUDIO", "", "", "",
    "0.0.1",  "CLAP layer test plug-in",  kFeatures,
};
}  // namespace

const PluginDescriptor& pluginDescriptor() noexcept {
    return kDescriptor;
}
}  // namespace gvclap

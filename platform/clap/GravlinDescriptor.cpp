// Gravlin's identity for hosts. The id is stored in host projects: never change it.

#include "Factory.h"

namespace gvclap {
namespace {
const char* const kFeatures[] = {"audio-effect", "compressor", "stereo", "mono", nullptr};

const PluginDescriptor kDescriptor{
    kVersion, "com.korvelaudio.gravlin", "Gravlin", "KORVEL AUDIO", "", "", "", "1.2.0", "Gravlin", kFeatures,
};
}  // namespace

const PluginDescriptor& pluginDescriptor() noexcept {
    return kDescriptor;
}
}  // namespace gvclap

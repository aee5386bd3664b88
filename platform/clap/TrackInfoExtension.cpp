// clap.track-info: the host's track name and colour are passed on to the
// processor as JUCE track properties.

#include "Extensions.h"
#include "Instance.h"

#include <cstring>

namespace gvclap {
namespace {
void changed(const Plugin* plugin) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return;
    self->host.checkMainThread("track_info.changed called off the main thread");
    const auto* ext = self->host.trackInfo;
    if (ext == nullptr || ext->get == nullptr)
        return;

    TrackInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!ext->get(self->host.get(), &info))
        return;
    info.name[sizeof(info.name) - 1] = '\0';

    juce::AudioProcessor::TrackProperties props;
    if ((info.flags & kTrackInfoHasName) != 0)
        props.name = juce::String::fromUTF8(info.name);
    if ((info.flags & kTrackInfoHasColor) != 0)
        props.colour = juce::Colour(info.color.red, info.color.green, info.color.blue, info.color.alpha);
    self->processor().updateTrackProperties(props);
}
}  // namespace

const PluginTrackInfo kTrackInfoExtension{changed};
}  // namespace gvclap

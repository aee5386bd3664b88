// clap.audio-ports: one port per bus of the processor, in bus order, with the
// bus's current layout. Input port ids are 32768 + bus index, output port ids
// 1 + bus index; the main input and output process in place.

#include "Extensions.h"
#include "Instance.h"
#include "Text.h"

#include <cstring>

namespace gvclap {
namespace {
constexpr Id kFirstInputId = 32768;
constexpr Id kFirstOutputId = 1;

// Inputs and outputs draw from separate ranges, so an id alone tells the direction and inPlacePair
// can name a port of the other side.
Id portId(bool isInput, std::uint32_t index) noexcept {
    return (isInput ? kFirstInputId : kFirstOutputId) + index;
}

std::uint32_t count(const Plugin* plugin, bool isInput) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return 0;
    self->host.checkMainThread("audio_ports.count called off the main thread");
    return static_cast<std::uint32_t>(std::max(0, self->processor().getBusCount(isInput)));
}

bool get(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || info == nullptr)
        return false;
    self->host.checkMainThread("audio_ports.get called off the main thread");

    auto& proc = self->processor();
    // The index is compared as unsigned before the cast to int, so a huge one cannot turn into a
    // negative bus number.
    auto* bus = index < static_cast<std::uint32_t>(proc.getBusCount(isInput))
                    ? proc.getBus(isInput, static_cast<int>(index))
                    : nullptr;
    if (bus == nullptr) {
        self->host.hostMisbehaving("audio_ports.get: index out of range");
        return false;
    }

    // Clearing first leaves no stale bytes in the padding or after the name.
    std::memset(info, 0, sizeof(*info));
    info->id = portId(isInput, index);
    copyUtf8(info->name, sizeof(info->name), bus->getName().toRawUTF8());
    info->flags = index == 0 ? static_cast<std::uint32_t>(kAudioPortIsMain) : 0u;
    const int channels = bus->getNumberOfChannels();
    info->channelCount = static_cast<std::uint32_t>(channels);
    // Layouts other than mono and stereo get no type name; channelCount still tells their size.
    info->portType = channels == 1 ? kPortMono : channels == 2 ? kPortStereo : nullptr;

    // Sharing buffers is offered only between the two main buses and only with equal channel
    // counts: mono in with stereo out keeps the invalid id on both ports.
    info->inPlacePair = kInvalidId;
    const int otherBuses = proc.getBusCount(!isInput);
    if (index == 0 && otherBuses > 0 && proc.getChannelCountOfBus(!isInput, 0) == channels)
        info->inPlacePair = portId(!isInput, 0);
    return true;
}
}  // namespace

const PluginAudioPorts kAudioPortsExtension{count, get};
}  // namespace gvclap

/*
 * Presents a host block to JUCE as one set of channel pointers, copying audio only where a buffer
 * cannot be used in place. prepare records the bus layout and sizes the memory; on the audio
 * thread map picks a destination and a source per channel, moves clashing inputs aside and fills
 * the destinations. The caller processes the returned buffer, slice by slice if the block is long,
 * and finish then silences the host channels left over. A change of layout or block size needs
 * prepare again.
 */
#include "AudioBridge.h"

#include <algorithm>
#include <cstring>

namespace gvclap {
void AudioBridge::prepare(const juce::AudioProcessor& processor, std::uint32_t maxFrames) {
    auto readBuses = [&processor](bool isInput, std::vector<Bus>& out) {
        out.clear();
        const int count = processor.getBusCount(isInput);
        for (int b = 0; b < count; ++b) {
            Bus bus;
            bus.channels = processor.getChannelCountOfBus(isInput, b);
            // A bus without channels has no index in the process buffer, so none is asked for.
            bus.first = bus.channels > 0 ? processor.getChannelIndexInProcessBlockBuffer(isInput, b, 0) : 0;
            out.push_back(bus);
        }
    };
    readBuses(true, inputs);
    readBuses(false, outputs);

    // Inputs and outputs share channels: stereo main plus stereo sidechain in and stereo out need
    // max(4, 2) = 4.
    numChannels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    capacity = std::max<std::uint32_t>(1, maxFrames);
    scratch.assign(static_cast<std::size_t>(numChannels) * capacity, 0.0f);
    channelPtrs.assign(static_cast<std::size_t>(numChannels) + 1, nullptr);
    sources.assign(static_cast<std::size_t>(numChannels) + 1, nullptr);
}

void AudioBridge::release() {
    buffer.setSize(0, 0);
    scratch.clear();
    scratch.shrink_to_fit();
}

float* AudioBridge::hostChannel(const AudioBuffer* ports, std::uint32_t portCount, std::size_t port,
                                int channel) noexcept {
    if (ports == nullptr || port >= portCount)
        return nullptr;
    const auto& p = ports[port];
    if (p.data32 == nullptr || channel < 0 || static_cast<std::uint32_t>(channel) >= p.channelCount)
        return nullptr;
    return p.data32[channel];
}

juce::AudioBuffer<float>& AudioBridge::map(const Process& process, std::uint32_t offset,
                                           std::uint32_t frames) noexcept {
    const auto n = static_cast<std::size_t>(numChannels);
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);

    for (std::size_t j = 0; j < n; ++j) {
        channelPtrs[j] = scratch.data() + j * capacity;
        sources[j] = nullptr;
    }

    // Host outputs replace the scratch destinations where they exist. Channels beyond them, such
    // as a sidechain, stay in scratch, so processing does not write into the host's input.
    for (std::size_t b = 0; b < outputs.size(); ++b)
        for (int c = 0; c < outputs[b].channels; ++c)
            if (auto* out = hostChannel(process.audioOutputs, process.audioOutputsCount, b, c))
                channelPtrs[static_cast<std::size_t>(outputs[b].first + c)] = out + offset;

    for (std::size_t b = 0; b < inputs.size(); ++b)
        for (int c = 0; c < inputs[b].channels; ++c)
            if (auto* in = hostChannel(process.audioInputs, process.audioInputsCount, b, c))
                sources[static_cast<std::size_t>(inputs[b].first + c)] = in + offset;

    // An input that is also another channel's output buffer would be
    // overwritten before it is read: park it in this channel's scratch first.
    for (std::size_t j = 0; j < n; ++j) {
        if (sources[j] == nullptr || sources[j] == channelPtrs[j])
            continue;
        // Take swapped buffers, where input 0 is the memory of output 1 and input 1 that of output
        // 0: the copy loop below would overwrite input 1 while filling channel 0. Parking both
        // first keeps them intact.
        for (std::size_t k = 0; k < n; ++k) {
            if (k != j && channelPtrs[k] == sources[j]) {
                float* park = scratch.data() + j * capacity;
                std::memcpy(park, sources[j], bytes);
                sources[j] = park;
                break;
            }
        }
    }

    // A destination without a source is zeroed because host output memory may hold old samples;
    // memmove allows for a source that partly overlaps its destination.
    for (std::size_t j = 0; j < n; ++j) {
        if (sources[j] == nullptr)
            std::memset(channelPtrs[j], 0, bytes);
        else if (sources[j] != channelPtrs[j])
            std::memmove(channelPtrs[j], sources[j], bytes);
    }

    buffer.setDataToReferTo(channelPtrs.data(), numChannels, 0, static_cast<int>(frames));
    return buffer;
}

namespace {
// Clears, for the whole block, each host output channel from firstOf (port) on.
template <typename FirstChannel>
void clearHostOutputs(const Process& process, FirstChannel firstOf) noexcept {
    if (process.audioOutputs == nullptr)
        return;
    const auto bytes = static_cast<std::size_t>(process.framesCount) * sizeof(float);
    for (std::uint32_t b = 0; b < process.audioOutputsCount; ++b) {
        const auto& port = process.audioOutputs[b];
        if (port.data32 == nullptr)
            continue;
        for (std::uint32_t c = firstOf(b); c < port.channelCount; ++c)
            if (port.data32[c] != nullptr)
                std::memset(port.data32[c], 0, bytes);
    }
}
}  // namespace

void AudioBridge::finish(const Process& process) noexcept {
    // A 2-channel bus on a 4-channel port keeps channels 0 and 1 and clears 2 and 3; a port
    // without a bus is cleared from channel 0.
    clearHostOutputs(process, [this](std::uint32_t b) {
        return b < outputs.size() ? static_cast<std::uint32_t>(std::max(outputs[b].channels, 0)) : 0u;
    });
}

void AudioBridge::clearOutputs(const Process& process) noexcept {
    clearHostOutputs(process, [](std::uint32_t) { return 0u; });
}
}  // namespace gvclap

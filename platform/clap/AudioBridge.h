#pragma once
// Turns the host's audio ports into the one juce::AudioBuffer that
// processBlock expects: main channels first, processed in place in the host's
// output buffers, then the other input buses (the sidechain) in scratch
// memory. Missing ports, short ports and null channel pointers fall back to
// scratch channels, so nothing outside the host's buffers is ever touched.
// Everything is sized in prepare; map and finish neither allocate nor lock.

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace gvclap {
class AudioBridge {
public:
    // Main thread; reads the processor's current bus layout.
    void prepare(const juce::AudioProcessor& processor, std::uint32_t maxFrames);
    void release();

    std::uint32_t maxFrames() const noexcept { return capacity; }

    // Audio thread: frames [offset, offset + frames) of the host's block, with
    // frames <= maxFrames(). Inputs are copied into place (the host's inputs
    // and outputs may share memory), outputs that have no input are cleared.
    juce::AudioBuffer<float>& map(const Process& process, std::uint32_t offset, std::uint32_t frames) noexcept;

    // Audio thread: clears host output channels the processor does not write.
    void finish(const Process& process) noexcept;

    // Audio thread: clears every host output channel of the block.
    static void clearOutputs(const Process& process) noexcept;

private:
    struct Bus {
        int first = 0;
        int channels = 0;
    };

    static float* hostChannel(const AudioBuffer* ports, std::uint32_t portCount, std::size_t port,
                              int channel) noexcept;

    std::vector<Bus> inputs, outputs;
    int numChannels = 0;
    std::uint32_t capacity = 0;
    std::vector<float> scratch;
    std::vector<float*> channelPtrs;
    std::vector<const float*> sources;
    juce::AudioBuffer<float> buffer;
};
}  // namespace gvclap

#pragma once
// The processor's parameters as the host sees them: a stable 32-bit id per
// parameter (the hash of its ID string), normalised 0..1 values, and a sorted
// id index for lookups on the audio thread without allocation.

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace gvclap {
class ParamTable {
public:
    // Main thread; allocates. Returns false when two parameters share an id.
    bool build(juce::AudioProcessor& processor);

    std::uint32_t count() const noexcept { return static_cast<std::uint32_t>(params.size()); }
    juce::AudioProcessorParameter* param(std::uint32_t index) const noexcept {
        return index < params.size() ? params[index] : nullptr;
    }
    Id idAt(std::uint32_t index) const noexcept { return index < ids.size() ? ids[index] : kInvalidId; }

    // Index of the parameter with this id, or -1. Allocation-free.
    int indexOf(Id id) const noexcept;

    void fillInfo(std::uint32_t index, ParamInfo& info) const;

    static Id hashId(const juce::String& text) noexcept { return static_cast<Id>(text.hashCode()); }

private:
    std::vector<juce::AudioProcessorParameter*> params;
    std::vector<Id> ids;
    std::vector<std::pair<Id, std::uint32_t>> sorted;
};
}  // namespace gvclap

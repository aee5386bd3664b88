// setStateInformation with arbitrary bytes, both as a raw stream and as XML text behind a
// valid header (which reaches the parser and the repair of the values).
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    GravlinProcessor& p = fuzz::processor();

    p.setStateInformation(data, static_cast<int>(size));
    fuzz::checkFinite(p);

    std::vector<std::uint8_t> wrapped(size + 9);
    const std::uint32_t magic = 0x21324356, n = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i) {
        wrapped[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic >> (8 * i));
        wrapped[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    if (size > 0)
        std::memcpy(wrapped.data() + 8, data, size);
    p.setStateInformation(wrapped.data(), static_cast<int>(wrapped.size()));
    fuzz::checkFinite(p);

    // Whatever was loaded saves and loads again.
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    fuzz::checkFinite(p);
    return 0;
}

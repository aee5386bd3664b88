// The parameters' text parsers and texts with arbitrary input: every parameter reads the
// text as typed by a user or sent by a host, and shows values made from the input bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    GravlinProcessor& p = fuzz::processor();
    // Hosts hand text over zero-terminated and in UTF-8 (the plug-in layer checks it before
    // it becomes a juce::String); give the parsers the same.
    if (!gravlin::text::isValidUtf8(reinterpret_cast<const char*>(data), size))
        return 0;
    std::vector<char> chars(size + 1, '\0');
    if (size > 0)
        std::memcpy(chars.data(), data, size);
    const juce::String text = juce::String::fromUTF8(chars.data());

    float fromBytes = 0.0f;
    if (size >= sizeof(float))
        std::memcpy(&fromBytes, data, sizeof(float));

    for (auto* param : p.getParameters()) {
        const float v = param->getValueForText(text);
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            std::abort();
        (void) param->getText(v, 64);
        if (std::isfinite(fromBytes))
            (void) param->getText(std::min(1.0f, std::max(0.0f, fromBytes)), 64);
        (void) param->getText(fromBytes, 64);  // out of range or non-finite must not crash either
    }
    return 0;
}

// Strict UTF-8 validation. juce::String's decoder can write past its own buffer on some
// malformed sequences, so bytes from outside (a host's saved state, a host's text) are
// checked before they become a juce::String.
#pragma once

#include <cstddef>

namespace gravlin {
namespace text {

// True when the n bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Zero bytes are allowed (they end a C string early).
bool isValidUtf8(const char* bytes, std::size_t n);

}  // namespace text
}  // namespace gravlin

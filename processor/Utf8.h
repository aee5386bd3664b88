// Strict UTF-8 validation. juce::String's decoder can write past its own buffer on some
// malformed sequences, so bytes from outside (a host's saved state, a host's text) are
// checked before they become a juce::String.
#pragma once

#include <cstddef>
#include <string>

namespace gravlin {
namespace text {

// True when the n bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Zero bytes are allowed (they end a C string early).
bool isValidUtf8(const char* bytes, std::size_t n);

// Text as a text editor may save it, with a leading byte-order mark: after UTF-8's mark, the
// bytes that follow it; after UTF-16's (either byte order), the UTF-16 text up to its first
// zero unit, as UTF-8. Bytes without a mark come out as they are. Nothing else is checked
// here. False only for malformed UTF-16 (an unpaired surrogate, an odd byte at the end).
bool withoutByteOrderMark(const char* bytes, std::size_t n, std::string& out);

}  // namespace text
}  // namespace gravlin

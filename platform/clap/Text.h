#pragma once
// Copying text into the fixed-size, NUL-terminated buffers of the ABI.

#include <cstddef>

namespace gvclap {
// Copies UTF-8 text into dst (capacity bytes, including the terminator),
// cutting at a character boundary when it does not fit. capacity 0 writes nothing.
void copyUtf8(char* dst, std::size_t capacity, const char* src) noexcept;
}  // namespace gvclap

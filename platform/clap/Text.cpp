#include "Text.h"

#include <cstring>

namespace gvclap {
void copyUtf8(char* dst, std::size_t capacity, const char* src) noexcept {
    if (dst == nullptr || capacity == 0)
        return;
    if (src == nullptr)
        src = "";

    auto n = std::strlen(src);
    if (n >= capacity) {
        n = capacity - 1;
        // Step back over continuation bytes so no character is cut in half.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xc0) == 0x80)
            --n;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace gvclap

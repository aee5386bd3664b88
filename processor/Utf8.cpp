#include "Utf8.h"

namespace gravlin {
namespace text {

bool isValidUtf8(const char* bytes, std::size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    const auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
        return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
    };
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len;
        if (c < 0x80)
            len = 1;
        else if (c >= 0xc2 && c <= 0xdf && cont(1))
            len = 2;
        else if (c == 0xe0 && cont(1, 0xa0) && cont(2))
            len = 3;
        else if (((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef) && cont(1) && cont(2))
            len = 3;
        else if (c == 0xed && cont(1, 0x80, 0x9f) && cont(2))
            len = 3;
        else if (c == 0xf0 && cont(1, 0x90) && cont(2) && cont(3))
            len = 4;
        else if (c >= 0xf1 && c <= 0xf3 && cont(1) && cont(2) && cont(3))
            len = 4;
        else if (c == 0xf4 && cont(1, 0x80, 0x8f) && cont(2) && cont(3))
            len = 4;
        else
            return false;
        i += len;
    }
    return true;
}

}  // namespace text
}  // namespace gravlin

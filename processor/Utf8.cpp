/*
 * Checks UTF-8 byte by byte and turns text with a byte-order mark into plain UTF-8. The two
 * functions are independent: withoutByteOrderMark validates only UTF-16 input, so its output from
 * other input still needs isValidUtf8 where well-formed text is required. Both work on explicit
 * lengths and need no closing zero.
 */
#include "Utf8.h"

namespace gravlin {
namespace text {

bool isValidUtf8(const char* bytes, std::size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    // Tests the byte k places after the lead; the bounds check comes first, so a sequence cut off
    // by the end fails without reading past it.
    const auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xbf) {
        return i + k < n && s[i + k] >= lo && s[i + k] <= hi;
    };
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len;
        // The narrowed second bytes exclude overlong forms (e0 needs a0 or more, f0 needs 90 or
        // more), surrogates (ed stops at 9f) and values above U+10FFFF (f4 stops at 8f). Leads c0
        // and c1 match no branch, as they could only start overlong forms.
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

bool withoutByteOrderMark(const char* bytes, std::size_t n, std::string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    // Cleared before the input is read, so bytes must not point into out. After a false return it
    // holds what was converted so far.
    out.clear();
    if (n >= 3 && s[0] == 0xef && s[1] == 0xbb && s[2] == 0xbf) {
        out.assign(bytes + 3, n - 3);
        return true;
    }
    const bool littleEndian = n >= 2 && s[0] == 0xff && s[1] == 0xfe;
    const bool bigEndian = n >= 2 && s[0] == 0xfe && s[1] == 0xff;
    if (!littleEndian && !bigEndian) {
        out.assign(bytes, n);
        return true;
    }

    const auto unit = [s, littleEndian](std::size_t i) {
        return littleEndian ? static_cast<unsigned>(s[i] | (s[i + 1] << 8))
                            : static_cast<unsigned>((s[i] << 8) | s[i + 1]);
    };
    out.reserve(n / 2 * 3);  // a unit becomes at most three bytes, a pair of them four
    std::size_t i = 2;
    for (; i + 1 < n; i += 2) {
        unsigned c = unit(i);
        // Returns before the odd-byte check, so nothing after a zero unit can make the text
        // malformed.
        if (c == 0)
            return true;
        if (c >= 0xdc00 && c <= 0xdfff)
            return false;
        if (c >= 0xd800 && c <= 0xdbff) {
            // The low half occupies bytes i + 2 and i + 3, and both must exist.
            if (i + 3 >= n)
                return false;
            const unsigned low = unit(i + 2);
            if (low < 0xdc00 || low > 0xdfff)
                return false;
            // For example d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600, written below as f0
            // 9f 98 80.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    // With n = 5 the loop stops at i = 4 and the result is false; an even n ends with i == n.
    return i == n;  // an odd byte at the end is no unit
}

}  // namespace text
}  // namespace gravlin

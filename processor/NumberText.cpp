#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace gravlin {
namespace text {

namespace {

// Formats with std::to_chars, which never consults a locale.
std::string toChars(double v, std::chars_format fmt, int precision) {
    char buf[400];  // fixed notation of 1e308 with 20 decimals fits
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, fmt, precision);
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

// Removes trailing zeros of the mantissa and redundant exponent characters, exactly as
// JUCE shortens the numbers it serialises ("1.500000e+07" -> "1.5e7", "0.2500" -> "0.25").
std::string reduceLength(const std::string& s) {
    const std::size_t end = s.size();
    std::size_t trimStart = end, trimEnd = end;
    std::size_t expTrimStart = end, expTrimEnd = end;
    char current = '\0';

    for (std::size_t c = end; c-- > 1;) {
        current = s[c];
        if (current == '0' && c + 1 == trimStart) {
            --trimStart;
        } else if (current == '.') {
            if (trimStart == c + 1 && trimStart != end && s[trimStart] == '0')
                ++trimStart;
            break;
        } else if (current == 'e' || current == 'E') {
            std::size_t next = c + 1;
            if (next != end) {
                if (s[next] == '-')
                    ++next;
                expTrimStart = next;
                if (next != end && s[next] == '+')
                    ++next;
                expTrimEnd = next;
            }
            while (next != end && s[next++] == '0')
                expTrimEnd = next;
            if (expTrimEnd == end)
                expTrimStart = c;
            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if ((trimStart != trimEnd && current == '.') || expTrimStart != expTrimEnd) {
        if (trimStart == trimEnd)
            return s.substr(0, expTrimStart) + s.substr(expTrimEnd);
        if (expTrimStart == expTrimEnd)
            return s.substr(0, trimStart) + s.substr(trimEnd);
        return s.substr(0, trimStart) + s.substr(trimEnd, expTrimStart - trimEnd) + s.substr(expTrimEnd);
    }
    return s;
}

}  // namespace

juce::String fixed(double v, int decimals) {
    return juce::String(toChars(v, std::chars_format::fixed, decimals));
}

juce::String general(double v) {
    return juce::String(toChars(v, std::chars_format::general, 6));
}

juce::String serialise(double v) {
    if (!std::isfinite(v))
        return juce::String(toChars(v, std::chars_format::general, 6));  // "nan", "inf", "-inf"

    const double a = std::abs(v);
    if (a >= 1.0e6 || a <= 1.0e-5)
        return juce::String(reduceLength(toChars(v, std::chars_format::scientific, 15)));

    // |v| < 1e6 here, so the cast is exact when v is a whole number.
    if (static_cast<double>(static_cast<int>(v)) == v)
        return juce::String(toChars(v, std::chars_format::fixed, 1));

    int places;
    if (a < 1.0) {
        if (a >= 1.0e-3)
            places = a >= 1.0e-1 ? 16 : (a >= 1.0e-2 ? 17 : 18);
        else
            places = a >= 1.0e-4 ? 19 : 20;
    } else if (a < 1.0e3) {
        places = a < 1.0e1 ? 15 : (a < 1.0e2 ? 14 : 13);
    } else {
        places = a < 1.0e4 ? 12 : (a < 1.0e5 ? 11 : 10);
    }
    return juce::String(reduceLength(toChars(v, std::chars_format::fixed, places)));
}

}  // namespace text
}  // namespace gravlin

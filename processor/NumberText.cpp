#include "NumberText.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace gravlin {
namespace text {

namespace {

// Formats through a stream whose own locale is the classic one: neither the global C++
// locale nor the C locale can change the result (unlike juce::String's stream, which takes
// the global locale). Portable to every standard library we build with.
enum class Form { Fixed, Scientific, General };

std::string format(double v, Form form, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (form == Form::Fixed)
        out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    else if (form == Form::Scientific)
        out.setf(std::ios_base::scientific, std::ios_base::floatfield);
    out.precision(precision);
    out << v;
    return out.str();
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
    return juce::String(format(v, Form::Fixed, decimals));
}

juce::String general(double v) {
    return juce::String(format(v, Form::General, 6));
}

juce::String serialise(double v) {
    if (!std::isfinite(v))
        return juce::String(format(v, Form::General, 6));  // "nan", "inf", "-inf"

    const double a = std::abs(v);
    if (a >= 1.0e6 || a <= 1.0e-5)
        return juce::String(reduceLength(format(v, Form::Scientific, 15)));

    // |v| < 1e6 here, so the cast is exact when v is a whole number.
    if (static_cast<double>(static_cast<int>(v)) == v)
        return juce::String(format(v, Form::Fixed, 1));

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
    return juce::String(reduceLength(format(v, Form::Fixed, places)));
}

double readDouble(const juce::String& t, bool* clamped) {
    if (clamped != nullptr)
        *clamped = false;
    // Find the exponent's digits in the number at the start of the text (the grammar of
    // juce::String::getDoubleValue: blanks, sign, digits with one point, exponent).
    auto p = t.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;
    bool point = false, digits = false;
    for (;; ++p) {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits && (*p == 'e' || *p == 'E')) {
        auto q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        while (*q == '0')
            ++q;
        const auto expStart = q;
        int count = 0;
        while (*q >= '0' && *q <= '9') {
            ++q;
            ++count;
        }
        // An exponent this long is far beyond any double either way: a shorter one of the
        // same sign gives the same infinity or zero without JUCE's int overflowing.
        if (count > 6) {
            const juce::String head(t.getCharPointer(), expStart);
            const juce::String tail(q);
            if (clamped != nullptr)
                *clamped = true;
            return (head + "999999" + tail).getDoubleValue();
        }
    }
    return t.getDoubleValue();
}

}  // namespace text
}  // namespace gravlin

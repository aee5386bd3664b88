#include "PlainXml.h"

#include "Utf8.h"

#include <cstring>
#include <initializer_list>
#include <limits>

namespace gravlin {
namespace text {
namespace {

// Where the reading differs from XML's own rules, it follows what JUCE's parser does, or is
// stricter: every text accepted here reads the same way in JUCE.
class Reader {
public:
    Reader(const char* bytes, std::size_t n) : p(bytes), end(bytes + n) {}

    bool document() {
        space();
        if (at("<?")) {  // the declaration; JUCE looks for its end after the "<?"
            p += 2;
            if (!skipPast("?>"))
                return false;
        }
        for (;;) {
            space();
            if (!at("<!--"))
                break;
            if (!comment())
                return false;
        }
        return at("<") && element();
    }

private:
    const char* p;
    const char* const end;

    static bool isSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = lower(c);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    }

    bool at(const char* s) const {
        const std::size_t n = std::strlen(s);
        return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, s, n) == 0;
    }

    bool atIgnoringCase(const char* s) const {
        const std::size_t n = std::strlen(s);
        if (static_cast<std::size_t>(end - p) < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (lower(p[i]) != s[i])
                return false;
        return true;
    }

    // Moves past the next occurrence of s; false when there is none.
    bool skipPast(const char* s) {
        const std::size_t n = std::strlen(s);
        for (const char* q = p; static_cast<std::size_t>(end - q) >= n; ++q)
            if (std::memcmp(q, s, n) == 0) {
                p = q + n;
                return true;
            }
        return false;
    }

    void space() {
        while (p < end && isSpace(*p))
            ++p;
    }

    bool name() {
        const char* start = p;
        while (p < end && isNameChar(*p))
            ++p;
        return p != start;
    }

    // At "<!--": JUCE looks for the end from the fifth character on.
    bool comment() {
        p += 4;
        return skipPast("-->");
    }

    // At '&': one of the five named references (any letter case, as JUCE reads them) or a
    // numeric reference to a Unicode scalar value, within JUCE's digit limits.
    bool reference() {
        ++p;
        for (const char* named : {"amp;", "quot;", "apos;", "lt;", "gt;"})
            if (atIgnoringCase(named)) {
                p += std::strlen(named);
                return true;
            }
        if (!at("#"))
            return false;
        ++p;
        const bool hex = at("x") || at("X");
        if (hex)
            ++p;
        const int maxDigits = hex ? 8 : 12;
        long long code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p) {
            const int d = hex ? hexValue(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (d < 0 || ++digits > maxDigits)
                return false;
            code = code * (hex ? 16 : 10) + d;
        }
        if (p == end || digits == 0)
            return false;
        ++p;
        return code >= 1 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    // At '<' of a start tag: the name and the attributes, up to and including "/>" or ">".
    bool startTag(bool& empty) {
        ++p;
        if (!name())
            return false;
        for (;;) {
            space();
            if (at("/>")) {
                p += 2;
                empty = true;
                return true;
            }
            if (at(">")) {
                ++p;
                empty = false;
                return true;
            }
            if (!name())
                return false;
            space();
            if (!at("="))
                return false;
            ++p;
            space();
            if (p == end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            for (;;) {
                if (p == end)
                    return false;
                if (*p == quote) {
                    ++p;
                    break;
                }
                if (*p == '&') {
                    if (!reference())
                        return false;
                } else {
                    ++p;
                }
            }
        }
    }

    // At '<' of the root element: the element and everything in it, without recursion.
    bool element() {
        int depth = 0;
        for (;;) {
            bool empty = false;
            if (!startTag(empty))
                return false;
            if (!empty && ++depth > kMaxXmlDepth)
                return false;
            if (depth == 0)
                return true;

            // Content up to the next start tag, closing the elements that end on the way.
            for (;;) {
                if (p == end)
                    return false;
                if (*p == '&') {
                    if (!reference())
                        return false;
                    continue;
                }
                if (*p != '<') {
                    ++p;
                    continue;
                }
                if (at("<!--")) {
                    if (!comment())
                        return false;
                } else if (at("<![CDATA[")) {
                    p += 9;
                    if (!skipPast("]]>"))
                        return false;
                } else if (at("</")) {
                    p += 2;
                    if (!name())
                        return false;
                    space();
                    if (!at(">"))
                        return false;
                    ++p;
                    if (--depth == 0)
                        return true;
                } else if (at("<?") || at("<!")) {
                    return false;
                } else {
                    break;
                }
            }
        }
    }
};

}  // namespace

bool isPlainXml(const char* bytes, std::size_t n) {
    return bytes != nullptr && Reader(bytes, n).document();
}

std::unique_ptr<juce::XmlElement> parsePlainXml(const char* bytes, std::size_t n) {
    if (bytes == nullptr || n > static_cast<std::size_t>(std::numeric_limits<int>::max()) || !isValidUtf8(bytes, n)
        || !isPlainXml(bytes, n))
        return nullptr;
    return juce::XmlDocument::parse(juce::String::fromUTF8(bytes, static_cast<int>(n)));
}

}  // namespace text
}  // namespace gravlin

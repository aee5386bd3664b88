// JUCE decodes a key press with XLookupString and reads the bytes as UTF-8. Xlib encodes them
// in the process's locale, which a plug-in may not change and which many hosts leave at "C":
// there a "ü" comes as one Latin-1 byte, which is no UTF-8, and a "€" as nothing. JUCE calls
// XLookupString through its table of run-time bound Xlib functions; that entry is replaced here
// by one that keeps Xlib's key symbol and, for a character beyond ASCII, writes the symbol's
// character in UTF-8 (libxkbcommon's table of key symbols).

#include "JuceX11.h"

#include "KeyText.h"

#include <xkbcommon/xkbcommon.h>

#include <cstring>

namespace gv_x11 {
namespace {
juce::X11Symbols::XLookupString xlibLookup = nullptr;

int lookUpText(XKeyEvent* event, const char* buffer, int size, KeySym* symbol, XComposeStatus* status) {
    KeySym sym = NoSymbol;
    const int n = xlibLookup != nullptr ? xlibLookup(event, buffer, size, &sym, status) : 0;
    if (symbol != nullptr)
        *symbol = sym;
    if (buffer == nullptr || size <= 0 || xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym)) < 0x80)
        return n;  // no character, or ASCII: as Xlib made it
    char utf8[8] = {};
    const int written = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), utf8, sizeof utf8);  // with its NUL
    if (written <= 1 || written - 1 > size)
        return n;
    auto* out = const_cast<char*>(buffer);  // JUCE's table declares it const; Xlib writes it
    std::memcpy(out, utf8, static_cast<std::size_t>(written - 1));
    if (written - 1 < size)
        out[written - 1] = '\0';
    return written - 1;
}
}  // namespace

void decodeKeysAsUnicode() {
    // The window system loads JUCE's table (again, after a shutdown) when it is made.
    if (juce::XWindowSystem::getInstance() == nullptr)
        return;
    auto* x = juce::X11Symbols::getInstance();
    if (x->xLookupString != &lookUpText) {
        xlibLookup = x->xLookupString;
        x->xLookupString = &lookUpText;
    }
}

}  // namespace gv_x11

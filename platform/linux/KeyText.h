// The text of a key press, whatever the process's locale. Linux only.
#pragma once

namespace gv_x11 {

// From now on JUCE's key handling reads the text of a key press as the character its key
// symbol names, in UTF-8, in any locale: "ü", "ß", "€" and "ж" as themselves where Xlib (in the
// "C" locale of many hosts) would give Latin-1 bytes, or nothing. Keys whose text is ASCII, the
// control keys and Ctrl combinations among them, read as Xlib reads them. Safe to call again;
// call it on the message thread once JUCE has a window system (an editor opening).
void decodeKeysAsUnicode();

}  // namespace gv_x11

// Inter's metrics, read from the embedded font file, and the text cache limits.
#pragma once

#include <cstddef>

namespace gv_text {

// Outline cache: emptied when a new outline is needed while it holds more than this.
constexpr int kOutlineLimit = 512;
// Sprite cache: trimmed back to kSpriteKeep entries when a draw leaves more than kSpriteLimit.
constexpr int kSpriteLimit = 160;
constexpr int kSpriteKeep = 96;

struct FontMetrics {
    int unitsPerEm = 0;
    int ascender = 0;   // hhea (OS/2 typographic values when hhea has none)
    int descender = 0;  // negative below the baseline
    int capHeight = 0;  // OS/2 version 2 and later; 0 when absent
};

// Reads head, hhea and OS/2 of an OpenType/TrueType file. False for data that is no font
// or lacks the tables.
bool readFontMetrics(const void* data, std::size_t size, FontMetrics& out);

// JUCE 7 sizes a font by ascent + descent; this is that height for one unit of em size.
// From the embedded Inter; Inter 4.0's (2728 + 680) / 2816 when its tables cannot be read.
float interHeightPerPoint();

}  // namespace gv_text

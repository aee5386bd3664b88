// Text: single lines of Inter, placed by their ink box, drawn from cached glyph outlines or,
// while the moving layer paints, from cached bitmaps at the display's physical resolution.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <BinaryData.h>

#include "SkinEditor.h"
#include "TextFont.h"

namespace gv_text {
namespace {

// Fonts store numbers big-endian. Joining bytes one by one works on any host and at any alignment;
// no length is checked here, so callers must have done that.
int u16(const unsigned char* p) {
    return (p[0] << 8) | p[1];
}
// Narrowing to 16 bits restores the sign: bytes fd 54 read as 64852 and become -684.
int s16(const unsigned char* p) {
    return (int) (std::int16_t)(std::uint16_t) u16(p);
}
// Each byte is widened to unsigned first; a top byte of 0x80 or more would not fit a signed int
// once shifted by 24.
std::uint32_t u32(const unsigned char* p) {
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

}  // namespace

// Finds the tables through the file's directory, then decodes fields in place. The result is built
// in a local and copied out at the end, so a false return leaves out untouched.
bool readFontMetrics(const void* data, std::size_t size, FontMetrics& out) {
    const auto* d = static_cast<const unsigned char*>(data);
    if (d == nullptr || size < 12)
        return false;
    const int tables = u16(d + 4);
    // The 12-byte header and all 16-byte records must fit before the loop reads any of them.
    if (size < 12 + 16 * (std::size_t) tables)
        return false;
    const unsigned char* head = nullptr;
    const unsigned char* hhea = nullptr;
    const unsigned char* os2 = nullptr;
    std::size_t os2Len = 0;
    for (int i = 0; i < tables; ++i) {
        const unsigned char* rec = d + 12 + 16 * i;
        const std::uint32_t off = u32(rec + 8), len = u32(rec + 12);
        // The 64-bit sum cannot wrap for a huge offset. An entry reaching past the data is
        // skipped, which then counts as a missing table.
        if ((std::uint64_t) off + len > size)
            continue;
        if (std::memcmp(rec, "head", 4) == 0 && len >= 54)
            head = d + off;
        else if (std::memcmp(rec, "hhea", 4) == 0 && len >= 36)
            hhea = d + off;
        else if (std::memcmp(rec, "OS/2", 4) == 0 && len >= 78) {
            os2 = d + off;
            os2Len = len;
        }
    }
    if (head == nullptr || (hhea == nullptr && os2 == nullptr))
        return false;
    FontMetrics m;
    m.unitsPerEm = u16(head + 18);
    if (hhea != nullptr) {
        m.ascender = s16(hhea + 4);
        m.descender = s16(hhea + 6);
    }
    // Both fields start at 0, so this one test covers a missing hhea as well as one holding zeros.
    if (m.ascender == 0 && m.descender == 0 && os2 != nullptr) {
        m.ascender = s16(os2 + 68);
        m.descender = s16(os2 + 70);
    }
    if (os2 != nullptr && u16(os2) >= 2 && os2Len >= 90)
        m.capHeight = s16(os2 + 88);
    // Guarantees a positive height and a nonzero divisor to interHeightPerPoint.
    if (m.unitsPerEm <= 0 || m.ascender - m.descender <= 0)
        return false;
    out = m;
    return true;
}

float interHeightPerPoint() {
    // The static makes the font be parsed once, on the first call.
    static const float perPoint = [] {
        FontMetrics m;
        if (readFontMetrics(BinaryData::Inter_ttf, (std::size_t) BinaryData::Inter_ttfSize, m))
            return (float) (m.ascender - m.descender) / (float) m.unitsPerEm;
        return 3408.0f / 2816.0f;
    }();
    return perPoint;
}

}  // namespace gv_text

namespace {

// Keeps key fields apart: without it, text "1" at size 12 and text "11" at size 2 would both begin
// "112.000".
constexpr juce::juce_wchar kUnitSep = 0x1f;

juce::String fixed(double v, int decimals) {
    return juce::String(v, decimals);
}

float physicalScale(juce::Graphics& g) {
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

void fillAndStroke(juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& t, juce::Colour colour,
                   float stroke) {
    g.setColour(colour);
    g.fillPath(path, t);
    if (stroke > 0.0f)
        g.strokePath(path, juce::PathStrokeType(stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), t);
}

}  // namespace

juce::Font SkinEditor::interFont(float pointSize) const {
    const float height = pointSize * gv_text::interHeightPerPoint();
    if (interTypeface == nullptr)
        return juce::Font(height);  // the font did not load: the default sans serif
    return juce::Font(interTypeface).withHeight(height);
}

// Fetches or builds the outline, places it, then either fills it directly or blits a cached bitmap
// of it. A maxWidth of 0 or less means no limit.
void SkinEditor::drawText(juce::Graphics& g, const juce::String& text, juce::Point<float> pos, float size,
                          juce::Colour colour, float stroke, float alignX, float maxWidth) const {
    // Outline of the text at this size and width limit, baseline start at (0, 0).
    juce::String key;
    // Position, colour and stroke are left out because they don't change the outline, so one entry
    // serves them all.
    key << text << kUnitSep << fixed(size, 3) << kUnitSep << fixed(maxWidth, 2);
    auto found = pathCache.find(key);
    if (found == pathCache.end()) {
        // Clearing comes before the insertion, so the reference taken below stays valid.
        if ((int) pathCache.size() > gv_text::kOutlineLimit)
            pathCache.clear();
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText(interFont(size), text, 0.0f, 0.0f, 1.0e10f, false);
        juce::Path path;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i) {
            juce::Path glyph;
            glyphs.getGlyph(i).createPath(glyph);
            path.addPath(glyph);
        }
        const float width = path.getBounds().getWidth();
        // Shrinks both axes alike: an ink width of 300 with a limit of 216 scales by 0.72.
        if (maxWidth > 0.0f && width > maxWidth)
            path.applyTransform(juce::AffineTransform::scale(maxWidth / width));
        found = pathCache.emplace(key, std::move(path)).first;
    }
    const juce::Path& path = found->second;

    // Placed by the ink box: alignX along its width, centred vertically on pos.y.
    const auto b = path.getBounds();
    // With ink from 2 to 42, alignX 0.5 and pos.x 100, dx is 78 and the ink lands on 80 to 120.
    const float dx = pos.x - (b.getX() + b.getWidth() * alignX);
    const float dy = pos.y - (b.getY() + b.getHeight() * 0.5f);
    const auto t = juce::AffineTransform::translation(dx, dy);

    if (!spriteMode) {
        fillAndStroke(g, path, t, colour, stroke);
        return;
    }

    // Sprite: the text rasterised once for the device pixels it lands on.
    const float ps = physicalScale(g);
    // Margin for the stroke outside the ink and for antialiased edges.
    const float m = stroke + 1.0f;
    const juce::Rectangle<float> ink = b.translated(dx, dy);
    const juce::Rectangle<float> device((ink.getX() - m) * ps, (ink.getY() - m) * ps,
                                        std::max(ink.getWidth() + 2.0f * m, 0.0f) * ps,
                                        std::max(ink.getHeight() + 2.0f * m, 0.0f) * ps);
    const juce::Rectangle<int> r = device.getSmallestIntegerContainer();
    // The subpixel offset changes edge coverage, so it is part of the sprite key. A left edge at
    // device 20.6 gives 0.6; moving by whole pixels reuses the bitmap.
    const float fx = device.getX() - (float) r.getX();
    const float fy = device.getY() - (float) r.getY();

    juce::String spriteKey = key;
    spriteKey << kUnitSep << juce::String::toHexString((juce::int64) colour.getARGB()) << kUnitSep << fixed(stroke, 3)
              << kUnitSep << fixed(ps, 4) << kUnitSep << fixed(fx, 3) << "," << fixed(fy, 3);
    Sprite& sprite = spriteCache[spriteKey];
    sprite.lastUse = ++spriteClock;
    // A new key yields an empty sprite, filled here. The key's rounded fractions can also match a
    // box that is one pixel larger or smaller, hence the size test.
    if (sprite.bitmap.isNull() || sprite.pixelW != r.getWidth() || sprite.pixelH != r.getHeight()) {
        sprite.pixelW = r.getWidth();
        sprite.pixelH = r.getHeight();
        sprite.bitmap = juce::Image(juce::Image::ARGB, std::max(1, r.getWidth()), std::max(1, r.getHeight()), true);
        juce::Graphics sg(sprite.bitmap);
        // Maps panel units to device pixels, less the box origin; the blit below applies the
        // inverse.
        sg.addTransform(juce::AffineTransform(ps, 0.0f, (float) -r.getX(), 0.0f, ps, (float) -r.getY()));
        fillAndStroke(sg, path, t, colour, stroke);
    }

    // One device pixel per bitmap pixel. The blit takes the context's opacity, so draw it
    // opaque (the colour is already in the bitmap), then leave the caller's colour set.
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(sprite.bitmap, juce::AffineTransform(1.0f / ps, 0.0f, (float) r.getX() / ps, 0.0f, 1.0f / ps,
                                                                (float) r.getY() / ps));
    g.setColour(colour);

    // Drops the least recently used sprites: 161 entries lose 65 and keep 96. The one just drawn
    // has the newest stamp, so it stays.
    if ((int) spriteCache.size() > gv_text::kSpriteLimit) {
        std::vector<std::pair<std::uint64_t, juce::String>> uses;
        uses.reserve(spriteCache.size());
        for (const auto& [k, v] : spriteCache)
            uses.emplace_back(v.lastUse, k);
        std::sort(uses.begin(), uses.end());
        const std::size_t drop = uses.size() - (std::size_t) gv_text::kSpriteKeep;
        for (std::size_t i = 0; i < drop; ++i)
            spriteCache.erase(uses[i].second);
    }
}

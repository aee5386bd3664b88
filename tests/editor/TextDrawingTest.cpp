// Text drawing: Inter at its point size, placement by the ink box, the width limit, the two
// caches and their limits, and sprite blits that ignore the context's opacity.
#include <BinaryData.h>

#include "EditorFixture.h"
#include "TextFont.h"

namespace {

// The ink columns (alpha above a threshold) of an image: first and last, or -1 for none.
std::pair<int, int> inkColumns(const juce::Image& img) {
    // The inner loop stops at the first ink in a column, so first is set once and last moves on
    // with each inked column. A blank image leaves both at -1.
    int first = -1, last = -1;
    for (int x = 0; x < img.getWidth(); ++x)
        for (int y = 0; y < img.getHeight(); ++y)
            if (img.getPixelAt(x, y).getAlpha() > 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The same scan by rows, but with a threshold of 127, about half coverage, so that faint
// antialiased edge rows do not add to the measured height.
std::pair<int, int> inkRows(const juce::Image& img) {
    int first = -1, last = -1;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt(x, y).getAlpha() > 127) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The image starts fully transparent, so the alpha of a pixel is the ink drawn there.
juce::Image blank(int w, int h) {
    return juce::Image(juce::Image::ARGB, w, h, true);
}

}  // namespace

class TextDrawingTest : public EditorFixture {
protected:
    // Draws the text so that its outline is in the cache, then finds it by key: the text, then the
    // size with three decimals and the width limit with two, split by the character 0x1f. Size 21
    // without a limit looks for 21.000, 0x1f, 0.00. The returned path belongs to the cache, so
    // read it before a later draw can empty the cache.
    const juce::Path& outline(const juce::String& text, float size, float maxWidth) {
        juce::Image img = blank(8, 8);
        juce::Graphics g(img);
        editor->drawText(g, text, {4.0f, 4.0f}, size, kNavy, 0.0f, 0.5f, maxWidth);
        for (const auto& [key, path] : editor->pathCache)
            if (key.startsWith(text + juce::String::charToString(0x1f))
                && key.contains(juce::String(size, 3) + juce::String::charToString(0x1f) + juce::String(maxWidth, 2)))
                return path;
        // ADD_FAILURE records the failure but does not leave the function, so the static empty
        // path gives a valid reference to return.
        static const juce::Path none;
        ADD_FAILURE() << "no outline cached for " << text;
        return none;
    }
};

TEST_F(TextDrawingTest, InterMetricsComeFromTheEmbeddedFont) {
    gv_text::FontMetrics m;
    ASSERT_TRUE(gv_text::readFontMetrics(BinaryData::Inter_ttf, (std::size_t) BinaryData::Inter_ttfSize, m));
    EXPECT_GT(m.unitsPerEm, 0);
    EXPECT_GT(m.capHeight, 0);
    EXPECT_FLOAT_EQ(gv_text::interHeightPerPoint(), (float) (m.ascender - m.descender) / (float) m.unitsPerEm);

    // Truncated or foreign data is refused, never read past its end.
    const auto* bytes = static_cast<const unsigned char*>((const void*) BinaryData::Inter_ttf);
    // A TrueType file opens with a 12-byte header followed by 16-byte table records: 11 bytes cut
    // the header short, 12 hold no record, and 40 end inside the second one.
    for (const std::size_t n : {std::size_t(0), std::size_t(11), std::size_t(12), std::size_t(40), std::size_t(200)})
        EXPECT_FALSE(gv_text::readFontMetrics(bytes, n, m)) << n;
    const char junk[64] = "not a font at all, just some bytes";
    EXPECT_FALSE(gv_text::readFontMetrics(junk, sizeof junk, m));
    EXPECT_FALSE(gv_text::readFontMetrics(nullptr, 100, m));
}

TEST_F(TextDrawingTest, CapitalHAtSize21HasTheFontsCapHeight) {
    gv_text::FontMetrics m;
    ASSERT_TRUE(gv_text::readFontMetrics(BinaryData::Inter_ttf, (std::size_t) BinaryData::Inter_ttfSize, m));
    const float expected = 21.0f * (float) m.capHeight / (float) m.unitsPerEm;  // 15.27 for Inter

    // The outline, and the drawn ink at 4x, are one cap height tall.
    EXPECT_NEAR(outline("H", 21.0f, 0.0f).getBounds().getHeight(), expected, 0.02f);
    // At 4x the 160 pixels span 40 units, so a letter placed at 20 is centred on pixel 80.
    juce::Image img = blank(160, 160);
    {
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(4.0f));
        editor->drawText(g, "H", {20.0f, 20.0f}, 21.0f, juce::Colours::black, 0.0f, 0.5f, 0.0f);
    }
    const auto [top, bottom] = inkRows(img);
    ASSERT_GE(top, 0);
    // Both end rows count, hence the + 1. With ink in rows 49 to 110 the height is 62 / 4 = 15.5
    // and the centre is 160 / 8 = 20.
    EXPECT_NEAR((float) (bottom - top + 1) / 4.0f, expected, 0.5f);
    // Centred vertically on pos.y.
    EXPECT_NEAR((float) (top + bottom + 1) / 8.0f, 20.0f, 0.3f);
}

TEST_F(TextDrawingTest, AlignXPlacesTheInkNotTheAdvance) {
    // "T" and "1" have side bearings: the ink, not the advance box, touches pos.x.
    for (const bool sprites : {false, true})
        for (const float align : {0.0f, 1.0f}) {
            juce::Image img = blank(300, 60);
            {
                juce::Graphics g(img);
                editor->spriteMode = sprites;
                editor->drawText(g, "T1 level", {150.0f, 30.0f}, 26.0f, juce::Colours::black, 0.0f, align, 0.0f);
                editor->spriteMode = false;
            }
            const auto [first, last] = inkColumns(img);
            // Position 150 is the edge between pixels 149 and 150: left-aligned ink starts in
            // column 150, right-aligned ink ends in column 149.
            if (align == 0.0f)
                EXPECT_EQ(first, 150) << sprites;
            else
                EXPECT_EQ(last, 149) << sprites;
        }
}

TEST_F(TextDrawingTest, MaxWidthShrinksUniformlyAndOnlyWiderTexts) {
    const juce::String name = "A Rather Long Preset Name For The Box *";
    const auto full = outline(name, 20.0f, 0.0f).getBounds();
    ASSERT_GT(full.getWidth(), 257.0f);
    const auto shrunk = outline(name, 20.0f, 257.0f).getBounds();
    EXPECT_NEAR(shrunk.getWidth(), 257.0f, 0.01f);
    // One factor, 257 divided by the full width, must apply in both directions, so the height is
    // checked against it too.
    EXPECT_NEAR(shrunk.getHeight(), full.getHeight() * 257.0f / full.getWidth(), 0.01f);

    // A text already within the limit keeps its size, yet gets an entry for each limit: two texts
    // with two limits make the four entries counted below.
    const auto narrow = outline("Short", 20.0f, 257.0f).getBounds();
    EXPECT_EQ(narrow, outline("Short", 20.0f, 0.0f).getBounds());
    // Another width limit or size is another entry.
    EXPECT_EQ(editor->pathCache.size(), 4u);
    outline("Short", 21.0f, 0.0f);
    EXPECT_EQ(editor->pathCache.size(), 5u);
}

TEST_F(TextDrawingTest, OutlineCacheEmptiesOnlyWhenANewOutlinePassesTheLimit) {
    editor->pathCache.clear();
    juce::Image img = blank(8, 8);
    juce::Graphics g(img);
    // The limit is tested before an insert: the 513th text finds 512 entries and is added, while
    // the next new one finds 513, empties the cache and is left alone in it.
    for (int i = 0; i < 513; ++i)
        editor->drawText(g, "t" + juce::String(i), {0.0f, 0.0f}, 15.0f, kInk, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(editor->pathCache.size(), 513u);
    // A text already cached is found without clearing.
    editor->drawText(g, "t7", {0.0f, 0.0f}, 15.0f, kInk, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(editor->pathCache.size(), 513u);
    editor->drawText(g, "new", {0.0f, 0.0f}, 15.0f, kInk, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(editor->pathCache.size(), 1u);
}

TEST_F(TextDrawingTest, SpriteCacheTrimsToTheNinetySixMostRecent) {
    editor->spriteCache.clear();
    juce::Image img = blank(64, 64);
    juce::Graphics g(img);
    editor->spriteMode = true;
    for (int i = 0; i < 161; ++i)
        editor->drawText(g, juce::String(i), {30.0f, 30.0f}, 15.0f, kInk, 0.0f, 0.5f, 0.0f);
    editor->spriteMode = false;
    ASSERT_EQ(editor->spriteCache.size(), 96u);
    std::uint64_t oldest = ~std::uint64_t(0);
    for (const auto& [key, sprite] : editor->spriteCache)
        oldest = std::min(oldest, sprite.lastUse);
    // The last 96 draws carry the clock values from spriteClock - 95 to spriteClock, so a smaller
    // stamp would mean that an older sprite was kept in place of a recent one.
    EXPECT_EQ(oldest, editor->spriteClock - 95);
    EXPECT_TRUE(std::any_of(editor->spriteCache.begin(), editor->spriteCache.end(), [](const auto& e) {
        return e.first.startsWith("160" + juce::String::charToString(0x1f));
    }));
}

TEST_F(TextDrawingTest, SpriteIsKeyedByDisplayScale) {
    editor->spriteCache.clear();
    editor->spriteMode = true;
    for (const float scale : {1.0f, 2.0f}) {
        juce::Image img = blank(200, 100);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(scale));
        editor->drawText(g, "GR", {40.0f, 20.0f}, 19.0f, kInk, 0.0f, 0.5f, 0.0f);
    }
    editor->spriteMode = false;
    ASSERT_EQ(editor->spriteCache.size(), 2u);
    std::vector<int> widths;
    for (const auto& [key, sprite] : editor->spriteCache)
        widths.push_back(sprite.pixelW);
    // Sorted because the cache order need not follow the scales. Twice the scale should give twice
    // the width, within two pixels of rounding.
    std::sort(widths.begin(), widths.end());
    EXPECT_NEAR((double) widths[1], 2.0 * widths[0], 2.0);
    // The same text at the same place is one lookup: no new entry.
    juce::Image img = blank(200, 100);
    juce::Graphics g(img);
    editor->spriteMode = true;
    editor->drawText(g, "GR", {40.0f, 20.0f}, 19.0f, kInk, 0.0f, 0.5f, 0.0f);
    editor->spriteMode = false;
    EXPECT_EQ(editor->spriteCache.size(), 2u);
}

TEST_F(TextDrawingTest, SpriteBlitIgnoresAnAlphaColourLeftOnTheContext) {
    // JUCE draws images with the opacity of the current colour, so a colour of alpha 0.2 left on
    // the context would fade a blitted sprite unless drawText sets the opacity itself.
    const auto draw = [&](bool alphaFirst, float scale) {
        juce::Image img(juce::Image::ARGB, 300, 80, true);
        juce::Graphics g(img);
        g.fillAll(juce::Colours::white);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (alphaFirst)
            g.setColour(juce::Colours::red.withAlpha(0.2f));
        editor->spriteMode = true;
        editor->drawText(g, "bypass +2.0 dB", {20.0f, 20.0f}, 19.0f, kNavy, 0.45f, 0.0f, 0.0f);
        editor->spriteMode = false;
        return img;
    };
    for (const float scale : {1.0f, 1.5f}) {
        const juce::Image direct = draw(false, scale);
        const juce::Image after = draw(true, scale);
        // The ink count guards against an empty pass: two blank images would also show no
        // difference.
        int differing = 0, ink = 0;
        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x) {
                differing += direct.getPixelAt(x, y) != after.getPixelAt(x, y);
                ink += direct.getPixelAt(x, y).getBrightness() < 0.5f;
            }
        EXPECT_GT(ink, 50) << scale;
        EXPECT_EQ(differing, 0) << scale;
    }
}

// Both the direct path and the sprite path have to accept an empty string.
TEST_F(TextDrawingTest, EmptyTextDrawsNothing) {
    juce::Image img = blank(40, 40);
    juce::Graphics g(img);
    editor->drawText(g, {}, {20.0f, 20.0f}, 19.0f, kInk, 0.5f, 0.5f, 0.0f);
    editor->spriteMode = true;
    editor->drawText(g, {}, {20.0f, 20.0f}, 19.0f, kInk, 0.5f, 0.5f, 0.0f);
    editor->spriteMode = false;
    EXPECT_EQ(inkColumns(img).first, -1);
}

// The embedded resources: names, order, lookups, image sizes and pixel formats, the font, and
// the artwork generator reproducing the committed images.
#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

struct Resource {
    const char* name;         // resource name
    const char* file;         // original file name
    const char* const* data;  // BinaryData pointer
    int size;                 // BinaryData size
    int width, height;        // image size (0 for the font)
    bool rgb;                 // PNG RGB without alpha (else RGBA)
};

#define GV_RES(sym, file, w, h, rgb) \
    { #sym, file, &BinaryData::sym, BinaryData::sym##Size, w, h, rgb }
const Resource kResources[] = {
    GV_RES(Inter_ttf, "Inter.ttf", 0, 0, false),
    GV_RES(bypass_off_png, "bypass_off.png", 167, 67, false),
    GV_RES(bypass_on_png, "bypass_on.png", 171, 71, false),
    GV_RES(ext_off_png, "ext_off.png", 196, 55, false),
    GV_RES(ext_on_png, "ext_on.png", 196, 55, false),
    GV_RES(filter_off_png, "filter_off.png", 196, 55, false),
    GV_RES(filter_on_png, "filter_on.png", 196, 55, false),
    GV_RES(hf_off_png, "hf_off.png", 196, 55, false),
    GV_RES(hf_on_png, "hf_on.png", 196, 55, false),
    GV_RES(knob_blue_png, "knob_blue.png", 200, 225, false),
    GV_RES(knob_purple_png, "knob_purple.png", 178, 201, false),
    GV_RES(knob_ring_png, "knob_ring.png", 235, 277, false),
    GV_RES(knob_up_png, "knob_up.png", 173, 165, false),
    GV_RES(linked_off_png, "linked_off.png", 187, 55, false),
    GV_RES(linked_on_png, "linked_on.png", 187, 55, false),
    GV_RES(panel_png, "panel.png", 2318, 991, true),
    GV_RES(punch_off_png, "punch_off.png", 196, 55, false),
    GV_RES(punch_on_png, "punch_on.png", 196, 55, false),
    GV_RES(ratio_off_png, "ratio_off.png", 128, 71, false),
    GV_RES(ratio_on_png, "ratio_on.png", 128, 71, false),
    GV_RES(vu_off_png, "vu_off.png", 128, 71, false),
    GV_RES(vu_on_png, "vu_on.png", 128, 71, false),
};
#undef GV_RES
constexpr int kCount = (int) (sizeof(kResources) / sizeof(kResources[0]));

juce::File resourcesDir() {
    return juce::File(GRAVLIN_RESOURCES_DIR);
}

juce::Image decode(const juce::File& f) {
    return juce::ImageFileFormat::loadFrom(f);
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Largest per-channel difference between two images of the same size, as ARGB colours.
int maxDifference(const juce::Image& a, const juce::Image& b) {
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x) {
            const auto ca = da.getPixelColour(x, y).getARGB(), cb = db.getPixelColour(x, y).getARGB();
            for (int s = 0; s < 32; s += 8)
                worst = std::max(worst, std::abs(int((ca >> s) & 0xff) - int((cb >> s) & 0xff)));
        }
    return worst;
}

}  // namespace

TEST(Resources, NamesFilesAndOrder) {
    ASSERT_EQ(BinaryData::namedResourceListSize, kCount);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(kResources[i].name);
        EXPECT_STREQ(BinaryData::namedResourceList[i], kResources[i].name);
        EXPECT_STREQ(BinaryData::originalFilenames[i], kResources[i].file);
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(kResources[i].name), kResources[i].file);
        if (i > 0) {  // ASCII order of the names
            EXPECT_LT(std::strcmp(BinaryData::namedResourceList[i - 1], BinaryData::namedResourceList[i]), 0);
        }
    }
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("panel.png"), nullptr);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(""), nullptr);
}

// The lookup selects by a 31-multiplier hash of the name without comparing names afterwards:
// every name must find its own data, and the hashes must stay distinct.
TEST(Resources, LookupByName) {
    std::set<uint32_t> hashes;
    for (const auto& r : kResources) {
        SCOPED_TRACE(r.name);
        int size = -1;
        const char* data = BinaryData::getNamedResource(r.name, size);
        EXPECT_EQ(data, *r.data);
        EXPECT_EQ(size, r.size);
        // The bytes are the committed file's, followed by two zero bytes outside the size.
        juce::MemoryBlock file;
        ASSERT_TRUE(resourcesDir().getChildFile(r.file).loadFileAsData(file));
        ASSERT_EQ((size_t) r.size, file.getSize());
        EXPECT_EQ(std::memcmp(*r.data, file.getData(), file.getSize()), 0);
        EXPECT_EQ((*r.data)[r.size], 0);
        EXPECT_EQ((*r.data)[r.size + 1], 0);
        uint32_t h = 0;
        for (const char* c = r.name; *c != 0; ++c)
            h = 31u * h + (uint32_t) (unsigned char) *c;
        EXPECT_TRUE(hashes.insert(h).second) << "hash collision";
    }
    uint32_t panelHash = 0;
    for (const char* c = "panel_png"; *c != 0; ++c)
        panelHash = 31u * panelHash + (uint32_t) *c;
    EXPECT_EQ((int32_t) panelHash, -1482143378);

    for (const char* name : {"panel.png", "", "PANEL_PNG", "panel_pn", "Inter.ttf"}) {
        SCOPED_TRACE(name);
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
    int size = -1;
    EXPECT_EQ(BinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

// Sizes and formats from the PNG header (8 bits, RGB for the panel, RGBA for the rest) and
// from JUCE's decoder, as the editor loads them.
TEST(Resources, ImageSizesAndFormats) {
    for (const auto& r : kResources) {
        if (r.width == 0)
            continue;
        SCOPED_TRACE(r.name);
        ASSERT_GT(r.size, 33);
        const auto* p = reinterpret_cast<const unsigned char*>(*r.data);
        ASSERT_EQ(std::memcmp(p, "\x89PNG\r\n\x1a\n", 8), 0);
        ASSERT_EQ(std::memcmp(p + 12, "IHDR", 4), 0);
        EXPECT_EQ(bigEndian32(p + 16), (uint32_t) r.width);
        EXPECT_EQ(bigEndian32(p + 20), (uint32_t) r.height);
        EXPECT_EQ(p[24], 8) << "bit depth";
        EXPECT_EQ(p[25], r.rgb ? 2 : 6) << "colour type";
        EXPECT_EQ(p[28], 0) << "interlace";

        const juce::Image img = juce::ImageFileFormat::loadFrom(*r.data, (size_t) r.size);
        ASSERT_TRUE(img.isValid());
        EXPECT_EQ(img.getWidth(), r.width);
        EXPECT_EQ(img.getHeight(), r.height);
        EXPECT_EQ(img.getFormat(), r.rgb ? juce::Image::RGB : juce::Image::ARGB);
    }
}

TEST(Resources, FontIsInterRegular) {
    auto face = juce::Typeface::createSystemTypefaceFor(BinaryData::Inter_ttf, (size_t) BinaryData::Inter_ttfSize);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getName(), "Inter");
    EXPECT_EQ(face->getStyle(), "Regular");
    juce::GlyphArrangement ga;
    ga.addLineOfText(juce::Font(face).withHeight(20.0f), "H", 0.0f, 0.0f);
    juce::Path h;
    ga.createPath(h);
    EXPECT_FALSE(h.isEmpty());
    EXPECT_TRUE(resourcesDir().getChildFile("Inter-OFL.txt").existsAsFile());
}

// What the editor relies on in the artwork: the panel's last row in the drawer border colour,
// knob faces transparent at their corners and shaded the same all round their pivot (only the
// pointer, straight up, breaks the symmetry).
TEST(Resources, ArtworkContract) {
    const juce::Image panel =
        juce::ImageFileFormat::loadFrom(BinaryData::panel_png, (size_t) BinaryData::panel_pngSize);
    ASSERT_TRUE(panel.isValid());
    for (int x = 0; x < panel.getWidth(); ++x)
        ASSERT_EQ(panel.getPixelAt(x, 990).getARGB(), 0xff01294fu) << "x " << x;

    struct Knob {
        const char* data;
        int size;
        float px, py;
    };
    const Knob knobs[] = {{BinaryData::knob_blue_png, BinaryData::knob_blue_pngSize, 100.0f, 125.0f},
                          {BinaryData::knob_purple_png, BinaryData::knob_purple_pngSize, 89.0f, 112.0f},
                          {BinaryData::knob_up_png, BinaryData::knob_up_pngSize, 86.5f, 86.5f}};
    for (const auto& k : knobs) {
        const juce::Image img = juce::ImageFileFormat::loadFrom(k.data, (size_t) k.size);
        ASSERT_TRUE(img.isValid());
        const int w = img.getWidth(), h = img.getHeight();
        SCOPED_TRACE(w);
        for (auto c : {juce::Point<int>(0, 0), {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
            EXPECT_EQ(img.getPixelAt(c.x, c.y).getAlpha(), 0);

        // Quarter turns about the pivot map pixels onto pixels: outside the pointer's sector
        // (40 degrees round straight up, before or after the turn) the face must match itself.
        const float reach = std::min({k.px, k.py, (float) w - k.px, (float) h - k.py});
        int worst = 0, compared = 0;
        float pointerContrast = 0.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = (float) x + 0.5f - k.px, dy = (float) y + 0.5f - k.py;
                const float r = std::hypot(dx, dy);
                if (r >= reach - 1.0f || r < 1.0f)
                    continue;
                // Clockwise quarter turn on screen: (dx, dy) -> (-dy, dx).
                const float qx = -dy, qy = dx;
                const auto inPointer = [](float ax, float ay) { return ay < 0.0f && std::abs(ax) < -ay * 0.364f; };
                const int x2 = (int) std::floor(k.px + qx), y2 = (int) std::floor(k.py + qy);
                const auto a = img.getPixelAt(x, y), b = img.getPixelAt(x2, y2);
                if (inPointer(dx, dy)) {
                    if (std::abs(dx) < 1.0f)
                        pointerContrast = std::max(pointerContrast, std::abs(a.getBrightness() - b.getBrightness()));
                    continue;
                }
                if (inPointer(qx, qy))
                    continue;
                ++compared;
                for (int s = 0; s < 32; s += 8)
                    worst = std::max(worst, std::abs(int((a.getARGB() >> s) & 0xff) - int((b.getARGB() >> s) & 0xff)));
            }
        EXPECT_GT(compared, 10000);
        EXPECT_LE(worst, 2) << "shading differs round the pivot";
        EXPECT_GT(pointerContrast, 0.3f) << "no pointer straight up";
    }
}

// The generator, run into a fresh folder, gives the committed images pixel for pixel, and
// writes nothing else. The committed images are made on Linux, with FreeType's outlines of
// the font; another platform's font engine may shade the captions differently.
TEST(Resources, GeneratorReproducesCommittedImages) {
#if !JUCE_LINUX
    GTEST_SKIP() << "the committed images are generated on Linux";
#endif
    const juce::TemporaryFile tmp;
    const juce::File out = tmp.getFile();
    ASSERT_TRUE(out.createDirectory());
    juce::ChildProcess gen;
    juce::StringArray cmd{GRAVLIN_ARTGEN, resourcesDir().getChildFile("Inter.ttf").getFullPathName(),
                          out.getFullPathName()};
    ASSERT_TRUE(gen.start(cmd, juce::ChildProcess::wantStdErr));
    const juce::String errors = gen.readAllProcessOutput();
    ASSERT_TRUE(gen.waitForProcessToFinish(300000));
    ASSERT_EQ(gen.getExitCode(), 0u) << errors;

    int images = 0;
    for (const auto& r : kResources) {
        if (r.width == 0)
            continue;
        ++images;
        SCOPED_TRACE(r.file);
        const juce::Image made = decode(out.getChildFile(r.file));
        const juce::Image committed = decode(resourcesDir().getChildFile(r.file));
        ASSERT_TRUE(made.isValid());
        ASSERT_TRUE(committed.isValid());
        ASSERT_EQ(made.getFormat(), committed.getFormat());
        ASSERT_EQ(made.getBounds(), committed.getBounds());
        EXPECT_EQ(maxDifference(made, committed), 0);
    }
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFiles), images);
    out.deleteRecursively();
}

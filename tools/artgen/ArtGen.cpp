#include "ArtGen.h"

#include "SkinLayout.h"

#include <cmath>
#include <cstdint>

namespace artgen {

using namespace juce;

namespace {

constexpr float kPi = MathConstants<float>::pi;

// ---- Deterministic noise ----------------------------------------------------------------------

uint64_t mix64(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Uniform in [-1, 1), a pure function of its arguments.
float noise(uint32_t x, uint32_t y, uint32_t seed) {
    const uint64_t h = mix64((uint64_t(seed) << 44) ^ (uint64_t(y) << 22) ^ uint64_t(x));
    return float(h >> 40) / float(1 << 23) - 1.0f;
}

// ---- Small drawing helpers ---------------------------------------------------------------------

Image newImage(Image::PixelFormat format, int w, int h) {
    return Image(format, w, h, true, SoftwareImageType());
}

Path circle(Point<float> c, float r) {
    Path p;
    p.addEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    return p;
}

Path roundRect(Rectangle<float> r, float corner) {
    Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

Point<float> polar(Point<float> c, float angle, float r) {
    return {c.x + r * std::sin(angle), c.y - r * std::cos(angle)};
}

// Three box-blur passes each way over a single-channel image (close to a Gaussian).
void blurAlpha(Image& mask, int radius) {
    if (radius <= 0)
        return;
    Image::BitmapData bd(mask, Image::BitmapData::readWrite);
    const int w = bd.width, h = bd.height, n = 2 * radius + 1;
    std::vector<int> line((size_t) jmax(w, h));
    auto pass = [&](int count, int length, auto at) {
        for (int k = 0; k < count; ++k) {
            for (int rep = 0; rep < 3; ++rep) {
                for (int i = 0; i < length; ++i)
                    line[(size_t) i] = *at(k, i);
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += line[(size_t) jlimit(0, length - 1, i)];
                for (int i = 0; i < length; ++i) {
                    *at(k, i) = (uint8) ((sum + n / 2) / n);
                    sum += line[(size_t) jmin(length - 1, i + radius + 1)];
                    sum -= line[(size_t) jmax(0, i - radius)];
                }
            }
        }
    };
    pass(h, w, [&](int y, int x) { return bd.getPixelPointer(x, y); });
    pass(w, h, [&](int x, int y) { return bd.getPixelPointer(x, y); });
}

// A soft shadow (or glow) of a path: the path's shape blurred, filled with a colour.
void softShadow(Graphics& g, const Path& p, Colour c, int blur, Point<float> offset, float spread = 0.0f) {
    const auto area = p.getBounds()
                          .expanded(spread + 3.0f * (float) blur + 2.0f)
                          .translated(offset.x, offset.y)
                          .getSmallestIntegerContainer();
    Image mask = newImage(Image::SingleChannel, area.getWidth(), area.getHeight());
    {
        Graphics mg(mask);
        mg.setColour(Colours::white);
        const auto t = AffineTransform::translation(offset.x - (float) area.getX(), offset.y - (float) area.getY());
        mg.fillPath(p, t);
        if (spread > 0.0f)
            mg.strokePath(p, PathStrokeType(2.0f * spread), t);
    }
    blurAlpha(mask, blur);
    g.setColour(c);
    g.drawImageAt(mask, area.getX(), area.getY(), true);
}

// An inner shadow: darkens the inside of a shape along its edges, from a light above.
void innerShadow(Graphics& g, const Path& p, Colour c, int blur, Point<float> offset) {
    const auto area = p.getBounds().expanded(3.0f * (float) blur + 4.0f).getSmallestIntegerContainer();
    // Everything but the shape moved by the offset: the rim that the light misses.
    Image mask = newImage(Image::SingleChannel, area.getWidth(), area.getHeight());
    {
        Graphics mg(mask);
        mg.setColour(Colours::white);
        mg.fillPath(p, AffineTransform::translation(offset.x - (float) area.getX(), offset.y - (float) area.getY()));
    }
    {
        Image::BitmapData m(mask, Image::BitmapData::readWrite);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                *m.getPixelPointer(x, y) = (uint8) (255 - *m.getPixelPointer(x, y));
    }
    blurAlpha(mask, blur);
    Graphics::ScopedSaveState s(g);
    g.reduceClipRegion(p);
    g.setColour(c);
    g.drawImageAt(mask, area.getX(), area.getY(), true);
}

// ---- Palette of the artwork --------------------------------------------------------------------

const Colour kPlateTop{0xffe6e9edu};   // faceplate, top (evenly lit: a faint falloff only)
const Colour kPlateBot{0xffd9dde3u};   // faceplate, bottom
const Colour kEngrave{0xff17356bu};    // engraved captions
const Colour kGroove{0xff0e2244u};     // engraved lines (used with a low alpha)
const Colour kCapBlueHi{0xff2c62c9u};  // lit cap, centre
const Colour kCapBlue{0xff123f9cu};    // lit cap
const Colour kCapBlueLo{0xff0a2a6eu};  // lit cap, lower edge
const Colour kGlow{0xff3f86ffu};       // glow of lit caps and LEDs
const Colour kOffCapHi{0xfffbfcfdu};   // unlit cap, top
const Colour kOffCapLo{0xffdde3eau};   // unlit cap, bottom
const Colour kCapEdge{0xff8b98acu};    // outline of unlit caps

// ---- Art geometry (sizes inside the images; positions on the panel come from SkinLayout) -------

// Caps inside their images: margin on every side for the glow of the lit state.
constexpr float kCapMargin = 6.0f;      // ratio and meter caps in 128 x 71
constexpr float kSwitchMarginX = 6.0f;  // switches in 196 x 55 and 187 x 55
constexpr float kSwitchMarginY = 5.0f;
constexpr float kBypassCapW = 155.0f, kBypassCapH = 55.0f;

struct KnobArt {
    int w, h;
    float px, py;
    float skirtR, capR;  // the whole face stays inside skirtR (plus its contact shadow)
    Colour capHi, capMid, capLo;
    int ridges;
};

// The large faces stay well inside their scale arcs, so the whole arc shows with some plate
// round it; the rest of each image (above the pivot) is left transparent.
const KnobArt kKnobArt[3] = {
    // knob_blue: input, output (scale arc at radius 100, dots at 130)
    {kKnobBlueSize.w, kKnobBlueSize.h, 100.0f, 125.0f, 88.0f, 67.5f, Colour(0xff3d73d6u), Colour(0xff1f4fb0u),
     Colour(0xff123780u), 72},
    // knob_purple: attack, release (arc at 89, dots at 122)
    {kKnobPurpleSize.w, kKnobPurpleSize.h, 89.0f, 112.0f, 77.0f, 58.5f, Colour(0xff8a6ad8u), Colour(0xff6447b3u),
     Colour(0xff432c85u), 64},
    // knob_up: the three small knobs (collar to radius 76.5, ticks from 78)
    {kKnobUpSize.w, kKnobUpSize.h, 86.5f, 86.5f, 69.0f, 52.0f, Colour(0xff3d73d6u), Colour(0xff1f4fb0u),
     Colour(0xff123780u), 56},
};

struct ButtonWell {
    Point<float> centre;
    float w, h, corner;
};

}  // namespace

// ---- Generator ---------------------------------------------------------------------------------

Generator::Generator(const MemoryBlock& fontData)
    : face(Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize())) {
    jassert(face != nullptr);
    // Measure the cap height once from the outline of "H".
    GlyphArrangement ga;
    ga.addLineOfText(Font(face).withHeight(100.0f), "H", 0.0f, 0.0f);
    Path p;
    ga.createPath(p);
    if (!p.isEmpty())
        capHeightPerHeight = p.getBounds().getHeight() / 100.0f;
}

Path Generator::textPath(const String& text, float capHeight, float tracking, Point<float> centre, float alignX) const {
    Font f = Font(face).withHeight(capHeight / capHeightPerHeight).withExtraKerningFactor(tracking);
    GlyphArrangement ga;
    ga.addLineOfText(f, text, 0.0f, 0.0f);
    Path p;
    ga.createPath(p);
    // Width without the tracking after the last letter; the cap height sits centred on centre.y.
    float width = 0.0f;
    if (ga.getNumGlyphs() > 0) {
        const auto& last = ga.getGlyph(ga.getNumGlyphs() - 1);
        width = last.getLeft() + last.getBounds().getWidth() - f.getHeight() * tracking;
        width = jmax(width, p.getBounds().getRight());
    }
    p.applyTransform(AffineTransform::translation(centre.x - width * alignX, centre.y + capHeight / 2));
    return p;
}

// Captions printed into the plate: ink with a faint light lip below, as the lower wall of an
// engraving catches the light from above.
void Generator::engrave(Graphics& g, const String& text, float capHeight, float tracking, Point<float> centre,
                        Colour ink, float weight, float alignX) const {
    const Path p = textPath(text, capHeight, tracking, centre, alignX);
    const PathStrokeType stroke(weight, PathStrokeType::curved, PathStrokeType::rounded);
    g.setColour(Colours::white.withAlpha(0.7f));
    const auto lip = AffineTransform::translation(0.0f, 1.3f);
    g.fillPath(p, lip);
    if (weight > 0.0f)
        g.strokePath(p, stroke, lip);
    g.setColour(ink);
    g.fillPath(p);
    if (weight > 0.0f)
        g.strokePath(p, stroke);
}

void Generator::legend(Graphics& g, const String& text, float capHeight, float tracking, Point<float> centre,
                       Colour ink, float weight) const {
    const Path p = textPath(text, capHeight, tracking, centre);
    g.setColour(ink);
    g.fillPath(p);
    if (weight > 0.0f)
        g.strokePath(p, PathStrokeType(weight, PathStrokeType::curved, PathStrokeType::rounded));
}

// ---- Knobs -------------------------------------------------------------------------------------

namespace {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba rgba(Colour c, float alpha = 1.0f) {
    return {c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), alpha};
}

Rgba mixRgba(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba lighten(Rgba c, float v) {  // v > 0 towards white, v < 0 towards black
    const float t = std::abs(v);
    const float to = v > 0 ? 1.0f : 0.0f;
    return {c.r + (to - c.r) * t, c.g + (to - c.g) * t, c.b + (to - c.b) * t, c.a};
}

// Piecewise-linear colour ramp over t in 0..1.
Rgba ramp(std::initializer_list<std::pair<float, Rgba>> stops, float t) {
    auto prev = *stops.begin();
    if (t <= prev.first)
        return prev.second;
    for (const auto& s : stops) {
        if (t <= s.first)
            return mixRgba(prev.second, s.second, (t - prev.first) / jmax(1.0e-6f, s.first - prev.first));
        prev = s;
    }
    return prev.second;
}

// Fills an ARGB image from a colour function of polar coordinates about the pivot (radius,
// angle clockwise from straight up), 4 x 4 samples per pixel. The sample grid turns into itself
// under quarter turns about a pivot on a pixel corner or centre, so a function of the radius
// alone comes out the same all round.
template <typename Fn>
void shadeRadial(Image& img, Point<float> pivot, Fn fn) {
    Image::BitmapData bd(img, Image::BitmapData::writeOnly);
    constexpr int n = 4;
    for (int y = 0; y < bd.height; ++y)
        for (int x = 0; x < bd.width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const float dx = (float) x + ((float) i + 0.5f) / n - pivot.x;
                    const float dy = (float) y + ((float) j + 0.5f) / n - pivot.y;
                    const Rgba c = fn(std::sqrt(dx * dx + dy * dy), std::atan2(dx, -dy));
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            const float k = 1.0f / (n * n);
            auto* p = reinterpret_cast<PixelARGB*>(bd.getPixelPointer(x, y));
            const auto u8 = [](float v) { return (uint8) jlimit(0, 255, (int) std::lround(v * 255.0f)); };
            p->setARGB(u8(a * k), u8(r * k), u8(g * k), u8(b * k));  // premultiplied
        }
}

}  // namespace

// Every shade of a knob face is a function of the radius alone (the knurl repeats round the
// skirt): the face turns, the light does not. Only the pointer breaks the symmetry, drawn
// straight up from the pivot.
Image Generator::knob(int which) const {
    const KnobArt& k = kKnobArt[which];
    Image img = newImage(Image::ARGB, k.w, k.h);
    const Point<float> c(k.px, k.py);
    const float grooveR = k.capR + 2.5f, chamferR = k.capR + 4.0f, knurlR = k.capR + 0.5f * (k.skirtR - k.capR);
    const Rgba capHi = rgba(k.capHi), capMid = rgba(k.capMid), capLo = rgba(k.capLo);
    const Rgba metalHi = rgba(Colour(0xffe8ecf2u)), metalLo = rgba(Colour(0xffa3adbcu));
    const Rgba shadow = rgba(Colour(0xff060b14u));
    shadeRadial(img, c, [&](float r, float theta) -> Rgba {
        if (r <= k.capR) {
            // Anodised cap with a spun finish: fine concentric rings of random tone.
            const float t = r / k.capR;
            Rgba col = ramp({{0.0f, capHi},
                             {0.55f, capMid},
                             {0.84f, capLo},
                             {0.90f, lighten(capHi, 0.25f)},
                             {0.95f, capMid},
                             {1.0f, lighten(capLo, -0.45f)}},
                            t);
            if (t < 0.86f)
                col = lighten(col, 0.06f * noise((uint32_t) (r * 1.6f), (uint32_t) which, 7u));
            return col;
        }
        if (r <= grooveR)
            return lighten(metalLo, -0.7f);
        if (r <= chamferR)
            return lighten(metalHi, 0.6f);
        if (r <= k.skirtR) {
            // Satin aluminium skirt, darker to the rim, with a knurled grip on its outer half.
            const float t = (r - chamferR) / (k.skirtR - chamferR);
            Rgba col = mixRgba(metalHi, metalLo, t);
            if (r > knurlR)
                col = lighten(col, 0.16f * std::cos(theta * (float) k.ridges));
            if (r > k.skirtR - 1.3f)
                col = lighten(col, -0.5f);
            return col;
        }
        // Contact shadow round the knob.
        const float d = (r - k.skirtR) / 3.2f;
        Rgba col = shadow;
        col.a = 0.45f * std::exp(-d * d);
        return col;
    });

    Graphics g(img);
    // Pointer: an index line on the knob itself, the same on all three kinds. A white line
    // set into the cap, and in line with it a navy slot cut across the skirt that stops short
    // of the rim, so nothing reaches past the face towards the scale.
    {
        const float w = which == 2 ? 4.5f : 5.5f;
        const auto stroke = [&](float r0, float r1, float width, Colour colour) {
            Path line;
            line.startNewSubPath(c.x, c.y - r0);
            line.lineTo(c.x, c.y - r1);
            g.setColour(colour);
            g.strokePath(line, PathStrokeType(width, PathStrokeType::curved, PathStrokeType::rounded));
        };
        // On the cap: a dark bed, the white inlay on it.
        const float capIn = k.capR * 0.28f, capOut = k.capR - 5.0f;
        stroke(capIn, capOut, w + 2.0f, Colours::black.withAlpha(0.35f));
        stroke(capIn, capOut, w, Colour(0xfff5f8fdu));
        // On the skirt: the navy slot with a faint light edge, from the groove round the cap
        // to just inside the rim.
        const float skirtIn = k.capR + 3.0f, skirtOut = k.skirtR - 2.5f - w * 0.5f;
        stroke(skirtIn, skirtOut, w + 1.5f, Colours::white.withAlpha(0.5f));
        stroke(skirtIn, skirtOut, w, Colour(0xff0b2559u));
    }
    return img;
}

// The collar round each small knob, at (centre - (117.67, 91.33)) in a 235 x 277 image. It stays
// inside radius 77: ticks (78..91) and labels (97..130) fall on the plate. The editor draws it
// at 40 % while the knob's switch is off, so the blue ring reads as the knob's "live" mark.
Image Generator::knobRing() const {
    Image img = newImage(Image::ARGB, kKnobRingSize.w, kKnobRingSize.h);
    Graphics g(img);
    const Point<float> c(kRingDx, kRingDy);
    const float outer = 76.5f, inner = 66.0f;
    // The collar casts a short shadow downwards onto the plate (the light is above the panel).
    softShadow(g, circle(c, outer - 1.0f), Colours::black.withAlpha(0.30f), 2, {0.0f, 2.0f});
    Path ring = circle(c, outer);
    ring.setUsingNonZeroWinding(false);
    ring.addEllipse(c.x - inner, c.y - inner, 2 * inner, 2 * inner);
    ColourGradient grad(Colour(0xff3a74dcu), c.x, c.y - outer, Colour(0xff0d2c72u), c.x, c.y + outer, false);
    grad.addColour(0.5, Colour(0xff1a4cb2u));
    g.setGradientFill(grad);
    g.fillPath(ring);
    g.setColour(Colours::white.withAlpha(0.65f));
    g.strokePath(circle(c, outer - 0.8f), PathStrokeType(1.0f));
    g.setColour(Colour(0xff061a44u).withAlpha(0.8f));
    g.strokePath(circle(c, inner + 0.6f), PathStrokeType(1.4f));
    // Index marks where the knob's travel starts and ends, set into the collar.
    for (float a : {kSmallStart, kSmallEnd}) {
        g.setColour(Colours::white.withAlpha(0.85f));
        g.drawLine(Line<float>(polar(c, a, inner + 2.5f), polar(c, a, outer - 2.5f)), 2.0f);
    }
    return img;
}

// ---- Buttons -----------------------------------------------------------------------------------

namespace {

// A key cap in a rectangle: unlit, a light cap; lit, a dark saturated cap with a blue glow.
void drawCap(Graphics& g, Rectangle<float> r, float corner, bool on, Colour hi, Colour mid, Colour lo, Colour glow) {
    const Path shape = roundRect(r, corner);
    if (on) {
        softShadow(g, shape, glow.withAlpha(0.55f), 2, {}, 1.0f);
        ColourGradient grad(hi, r.getCentreX(), r.getCentreY() - r.getHeight() * 0.1f, lo, r.getCentreX(),
                            r.getBottom() + r.getHeight() * 0.4f, true);
        grad.addColour(0.5, mid);
        g.setGradientFill(grad);
        g.fillPath(shape);
        g.setColour(Colours::white.withAlpha(0.28f));
        g.strokePath(roundRect(r.reduced(1.5f), corner - 1.5f), PathStrokeType(1.0f));
        g.setColour(lo.darker(0.6f));
        g.strokePath(roundRect(r.reduced(0.5f), corner - 0.5f), PathStrokeType(1.0f));
    } else {
        softShadow(g, shape, Colours::black.withAlpha(0.28f), 1, {0.0f, 1.5f});
        ColourGradient grad(kOffCapHi, r.getX(), r.getY(), kOffCapLo, r.getX(), r.getBottom(), false);
        g.setGradientFill(grad);
        g.fillPath(shape);
        // Bevel: bright top wall, shaded bottom wall.
        Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(shape);
        g.setGradientFill(ColourGradient(Colours::white.withAlpha(0.0f), 0.0f, r.getBottom() - 6.0f,
                                         Colour(0xff56657cu).withAlpha(0.28f), 0.0f, r.getBottom(), false));
        g.fillRect(r.withTop(r.getBottom() - 6.0f));
        g.setColour(Colours::white);
        g.strokePath(roundRect(r.reduced(1.5f), corner - 1.5f), PathStrokeType(1.2f));
        g.setColour(kCapEdge);
        g.strokePath(roundRect(r.reduced(0.5f), corner - 0.5f), PathStrokeType(1.0f));
    }
}

void drawLed(Graphics& g, Point<float> c, float r, bool on, Colour lit) {
    if (on) {
        softShadow(g, circle(c, r), lit.withAlpha(0.9f), 2, {}, 1.5f);
        ColourGradient grad(Colours::white, c.x, c.y, lit, c.x + r, c.y, true);
        grad.addColour(0.45, lit.brighter(0.6f));
        g.setGradientFill(grad);
        g.fillPath(circle(c, r));
    } else {
        ColourGradient grad(Colour(0xff4a556bu), c.x, c.y - r, Colour(0xff8892a6u), c.x, c.y + r, false);
        g.setGradientFill(grad);
        g.fillPath(circle(c, r));
        g.setColour(Colour(0xff1d2433u).withAlpha(0.6f));
        g.strokePath(circle(c, r), PathStrokeType(1.0f));
    }
    g.setColour(Colours::white.withAlpha(on ? 0.9f : 0.45f));
    g.fillPath(circle({c.x - r * 0.3f, c.y - r * 0.35f}, r * 0.3f));
}

}  // namespace

// Ratio and meter caps carry no text: the editor writes "4", "GR", "MATCH"... on them, dark on
// the light unlit cap and light on the dark lit cap.
Image Generator::capButton(bool on, bool vu) const {
    const ImageSize sz = vu ? kVuSize : kRatioSize;
    Image img = newImage(Image::ARGB, sz.w, sz.h);
    Graphics g(img);
    const Rectangle<float> r(kCapMargin, kCapMargin, (float) sz.w - 2 * kCapMargin, (float) sz.h - 2 * kCapMargin);
    const float corner = vu ? 12.0f : 8.0f;
    drawCap(g, r, corner, on, kCapBlueHi, kCapBlue, kCapBlueLo, kGlow);
    return img;
}

// Switch keys with an LED and their legend.
Image Generator::switchButton(const String& text, int width, bool on) const {
    Image img = newImage(Image::ARGB, width, kSwitchSize.h);
    Graphics g(img);
    const Rectangle<float> r(kSwitchMarginX, kSwitchMarginY, (float) width - 2 * kSwitchMarginX,
                             (float) kSwitchSize.h - 2 * kSwitchMarginY);
    drawCap(g, r, 9.0f, on, kCapBlueHi, kCapBlue, kCapBlueLo, kGlow);
    const Point<float> led(r.getX() + 22.0f, r.getCentreY());
    drawLed(g, led, 5.5f, on, Colour(0xff7cc4ffu));
    const float textX = (led.x + 12.0f + r.getRight()) * 0.5f;
    legend(g, text, 14.0f, 0.12f, {textX, r.getCentreY()}, on ? kOnText : kOffText, 0.7f);
    return img;
}

// BYPASS: lit red while the plug-in is bypassed. The lit image is 4 pixels larger for its glow;
// both centre on the same cap.
Image Generator::bypassButton(bool on) const {
    const ImageSize sz = on ? kBypassOnSize : kBypassOffSize;
    Image img = newImage(Image::ARGB, sz.w, sz.h);
    Graphics g(img);
    const Rectangle<float> r(((float) sz.w - kBypassCapW) / 2, ((float) sz.h - kBypassCapH) / 2, kBypassCapW,
                             kBypassCapH);
    drawCap(g, r, 10.0f, on, Colour(0xffd83a2eu), Colour(0xffab2218u), Colour(0xff6e120cu), Colour(0xffff4a30u));
    const Point<float> led(r.getX() + 23.0f, r.getCentreY());
    drawLed(g, led, 6.0f, on, Colour(0xffffb08au));
    const float textX = (led.x + 12.0f + r.getRight()) * 0.5f;
    legend(g, "BYPASS", 15.0f, 0.12f, {textX, r.getCentreY()}, on ? Colour(0xfffff0ebu) : kOffText, 0.7f);
    return img;
}

// ---- Panel -------------------------------------------------------------------------------------

namespace {

// Fine brushed grain along x: per-row tone, long streaks and a little pixel grain, a few levels
// of 255 at most, added to the base gradient.
void brush(Image& img) {
    Image::BitmapData bd(img, Image::BitmapData::readWrite);
    const int w = bd.width, h = bd.height;
    std::vector<float> row((size_t) w), streak((size_t) w);
    const int rad = 60;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[(size_t) x] = noise((uint32_t) x, (uint32_t) y, 1u);
        // Running mean over 2 rad + 1 pixels: streaks that fade in and out along the row.
        float sum = 0.0f;
        for (int i = -rad; i <= rad; ++i)
            sum += row[(size_t) jlimit(0, w - 1, i)];
        for (int x = 0; x < w; ++x) {
            streak[(size_t) x] = sum / std::sqrt(float(2 * rad + 1));
            sum += row[(size_t) jmin(w - 1, x + rad + 1)] - row[(size_t) jmax(0, x - rad)];
        }
        const float rowTone = 1.6f * noise(0u, (uint32_t) y, 2u) + 0.8f * noise(0u, (uint32_t) (y / 3), 3u);
        for (int x = 0; x < w; ++x) {
            const float v = rowTone + 1.5f * streak[(size_t) x] + 0.9f * row[(size_t) x];
            uint8* p = bd.getPixelPointer(x, y);
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = (uint8) jlimit(0, 255, (int) std::lround((float) p[ch] + v));
        }
    }
}

void groove(Graphics& g, Line<float> l) {
    const bool vertical = std::abs(l.getStartX() - l.getEndX()) < 0.5f;
    g.setColour(kGroove.withAlpha(0.28f));
    g.drawLine(l, 1.2f);
    g.setColour(Colours::white.withAlpha(0.75f));
    g.drawLine(vertical ? Line<float>(l.getStart() + Point<float>(1.2f, 0.0f), l.getEnd() + Point<float>(1.2f, 0.0f))
                        : Line<float>(l.getStart() + Point<float>(0.0f, 1.2f), l.getEnd() + Point<float>(0.0f, 1.2f)),
               1.0f);
}

// The cut-out in the plate that a key sits in: a dark gap, shaded at the top where the plate's
// edge hides the light, and a bright lip along the lower edge.
void buttonWell(Graphics& g, Rectangle<float> cap, float corner) {
    const Rectangle<float> hole = cap.expanded(3.0f);
    const Path p = roundRect(hole, corner + 3.0f);
    g.setColour(Colours::white.withAlpha(0.8f));
    g.strokePath(roundRect(hole.expanded(1.0f).translated(0.0f, 0.8f), corner + 4.0f), PathStrokeType(1.2f));
    g.setGradientFill(
        ColourGradient(Colour(0xff3b4557u), 0.0f, hole.getY(), Colour(0xff7d889au), 0.0f, hole.getBottom(), false));
    g.fillPath(p);
    innerShadow(g, p, Colours::black.withAlpha(0.45f), 2, {0.0f, 2.0f});
}

}  // namespace

void Generator::drawScrew(Graphics& g, Point<float> c, float r, float slotAngle) const {
    softShadow(g, circle(c, r), Colours::black.withAlpha(0.35f), 2, {0.8f, 2.0f});
    // Countersink.
    g.setGradientFill(ColourGradient(Colour(0xff8d97a6u), c.x, c.y - r, Colour(0xfff4f6f9u), c.x, c.y + r, false));
    g.fillPath(circle(c, r + 1.5f));
    // Head, lit from above.
    ColourGradient head(Colour(0xfff7f9fbu), c.x - r * 0.35f, c.y - r * 0.55f, Colour(0xff8690a0u), c.x + r * 0.5f,
                        c.y + r, true);
    head.addColour(0.55, Colour(0xffc9d0da));
    g.setGradientFill(head);
    g.fillPath(circle(c, r - 0.5f));
    g.setColour(Colour(0xff404a5au).withAlpha(0.8f));
    g.strokePath(circle(c, r - 0.5f), PathStrokeType(1.0f));
    // Cross slot: dark recess with a light lower wall.
    for (float a : {slotAngle, slotAngle + kPi / 2}) {
        const Point<float> d(std::cos(a) * (r - 3.0f), std::sin(a) * (r - 3.0f));
        g.setColour(Colours::white.withAlpha(0.7f));
        g.drawLine(Line<float>(c - d + Point<float>(0.0f, 1.0f), c + d + Point<float>(0.0f, 1.0f)), 3.0f);
        g.setColour(Colour(0xff2a3140u));
        g.drawLine(Line<float>(c - d, c + d), 3.0f);
    }
}

void Generator::drawBranding(Graphics& g) const {
    // Name plate, top left: a dark inlay with the product name in bright metal.
    const Rectangle<float> plate(60.0f, 38.0f, 420.0f, 92.0f);
    softShadow(g, roundRect(plate, 10.0f), Colours::black.withAlpha(0.25f), 3, {0.0f, 3.0f});
    g.setColour(Colours::white.withAlpha(0.85f));
    g.strokePath(roundRect(plate.expanded(1.5f).translated(0.0f, 1.0f), 11.5f), PathStrokeType(1.2f));
    ColourGradient inlay(Colour(0xff16407fu), plate.getX(), plate.getY(), Colour(0xff061b42u), plate.getX(),
                         plate.getBottom(), false);
    g.setGradientFill(inlay);
    g.fillPath(roundRect(plate, 10.0f));
    innerShadow(g, roundRect(plate, 10.0f), Colours::black.withAlpha(0.6f), 3, {0.0f, 3.0f});
    g.setColour(Colour(0xff5d86c8u).withAlpha(0.6f));
    g.strokePath(roundRect(plate.reduced(5.0f), 6.0f), PathStrokeType(1.0f));
    const Path name = textPath("GRAVLIN", 44.0f, 0.28f, {plate.getCentreX() + 6.0f, plate.getCentreY()});
    g.setColour(Colours::black.withAlpha(0.5f));
    g.fillPath(name, AffineTransform::translation(0.0f, 2.0f));
    g.setGradientFill(ColourGradient(Colour(0xfffdfdffu), 0.0f, plate.getCentreY() - 22.0f, Colour(0xffa9bbd6u), 0.0f,
                                     plate.getCentreY() + 22.0f, false));
    g.fillPath(name);
    g.strokePath(name, PathStrokeType(1.6f, PathStrokeType::curved, PathStrokeType::rounded));

    // Maker's name and the model line beside it.
    const float tx = plate.getRight() + 32.0f;
    engrave(g, "KORVEL AUDIO", 17.0f, 0.34f, {tx, 68.0f}, kEngrave, 0.9f, 0.0f);
    const float lineW =
        textPath("STEREO DYNAMICS COMPRESSOR", 11.0f, 0.22f, {tx, 101.0f}, 0.0f).getBounds().getRight() - tx;
    engrave(g, "STEREO DYNAMICS COMPRESSOR", 11.0f, 0.22f, {tx, 101.0f}, kEngrave.withAlpha(0.8f), 0.3f, 0.0f);
    g.setColour(kEngrave.withAlpha(0.55f));
    g.fillRect(Rectangle<float>(tx, 84.0f, lineW, 1.4f));
    g.setColour(Colours::white.withAlpha(0.7f));
    g.fillRect(Rectangle<float>(tx, 85.4f, lineW, 1.0f));
}

void Generator::drawCaptions(Graphics& g) const {
    const float big = 19.0f, mid = 16.0f, small = 13.0f;
    const float bigTrack = 0.26f, midTrack = 0.22f, smallTrack = 0.2f;
    const auto& in = kKnobs[0];
    const auto& out = kKnobs[1];
    const auto& att = kKnobs[2];
    const auto& rel = kKnobs[3];
    const auto& scf = kKnobs[4];
    const auto& ext = kKnobs[5];
    const auto& mix = kKnobs[6];

    // Large dials: captions below, clear of the scale labels (radius ~175 and ~165).
    engrave(g, "INPUT", big, bigTrack, {in.cx, in.cy + 207.0f}, kEngrave, 0.8f);
    engrave(g, "OUTPUT", big, bigTrack, {out.cx, out.cy + 207.0f}, kEngrave, 0.8f);
    engrave(g, "ATTACK", big, bigTrack, {att.cx, att.cy + 196.0f}, kEngrave, 0.8f);
    engrave(g, "RELEASE", big, bigTrack, {rel.cx, rel.cy + 196.0f}, kEngrave, 0.8f);

    // Ratio column and meter buttons.
    engrave(g, "RATIO", mid, midTrack, {kRatioX, kRatioY0 - 4 * kRatioStep - 35.5f - 19.0f}, kEngrave, 0.6f);
    engrave(g, "METER", mid, midTrack, {kMeterBtnX0 + kMeterBtnStep, kMeterBtnY + 35.5f + 28.0f}, kEngrave, 0.6f);

    // Small dials: the function above, the quantity in the gap below the scale.
    engrave(g, "SC FILTER", mid, midTrack, {scf.cx, scf.cy - 158.0f}, kEngrave, 0.6f);
    engrave(g, "FREQ", small, smallTrack, {scf.cx, scf.cy + 104.0f}, kEngrave, 0.45f);
    engrave(g, "EXT SC", mid, midTrack, {kExtBtn.x, kExtBtn.y - 27.5f - 22.0f}, kEngrave, 0.6f);
    engrave(g, "LEVEL", small, smallTrack, {ext.cx, ext.cy + 104.0f}, kEngrave, 0.45f);
    engrave(g, "MIX", mid, midTrack, {mix.cx, mix.cy - 158.0f}, kEngrave, 0.6f);
    engrave(g, "DRY / WET", small, smallTrack, {mix.cx, mix.cy + 104.0f}, kEngrave, 0.45f);

    // Switches.
    engrave(g, "STEREO", small, smallTrack, {kLinkBtn.x, kLinkBtn.y - 27.5f - 19.0f}, kEngrave, 0.45f);
    engrave(g, "MAKE-UP", small, smallTrack, {kHfBtn.x, kHfBtn.y - 27.5f - 19.0f}, kEngrave, 0.45f);
    engrave(g, "SIDECHAIN", small, smallTrack, {kPunchBtn.x, kPunchBtn.y - 27.5f - 20.0f}, kEngrave, 0.45f);
    engrave(g, "LOW LATENCY", small, smallTrack, {kTrackBtn.x, kTrackBtn.y + 35.5f + 22.0f}, kEngrave, 0.45f);
}

void Generator::drawPanelDecor(Graphics& g) const {
    const float W = (float) kPanelW, H = (float) kPanelH;

    // Plate edges: bright top and left, shaded bottom and right (light from above).
    g.setGradientFill(
        ColourGradient(Colours::white.withAlpha(0.9f), 0.0f, 0.0f, Colours::white.withAlpha(0.0f), 0.0f, 6.0f, false));
    g.fillRect(0.0f, 0.0f, W, 6.0f);
    g.setGradientFill(
        ColourGradient(Colours::white.withAlpha(0.6f), 0.0f, 0.0f, Colours::white.withAlpha(0.0f), 5.0f, 0.0f, false));
    g.fillRect(0.0f, 0.0f, 5.0f, H);
    g.setGradientFill(ColourGradient(Colours::black.withAlpha(0.0f), W - 6.0f, 0.0f,
                                     Colour(0xff1a2438u).withAlpha(0.35f), W, 0.0f, false));
    g.fillRect(W - 6.0f, 0.0f, 6.0f, H);
    g.setGradientFill(ColourGradient(Colours::black.withAlpha(0.0f), 0.0f, H - 8.0f,
                                     Colour(0xff1a2438u).withAlpha(0.45f), 0.0f, H - 1.0f, false));
    g.fillRect(0.0f, H - 8.0f, W, 8.0f);

    // Section lines.
    groove(g, {884.0f, 168.0f, 884.0f, 690.0f});
    groove(g, {1553.0f, 150.0f, 1553.0f, 626.0f});
    groove(g, {1722.0f, 150.0f, 1722.0f, 626.0f});
    groove(g, {1553.0f, 626.0f, 2290.0f, 626.0f});

    // Shadows the large knobs cast on the plate, light from above: only the lower rim shows.
    for (int i = 0; i < 4; ++i) {
        const auto& kn = kKnobs[i];
        const auto& art = kKnobArt[kn.image];
        softShadow(g, circle({kn.cx, kn.cy}, art.skirtR - 2.0f), Colour(0xff0c1526u).withAlpha(0.35f), 3, {0.0f, 7.0f});
    }

    // Wells for the keys.
    auto well = [&](Point<float> c, float w, float h, float corner) {
        buttonWell(g, Rectangle<float>(w, h).withCentre(c), corner);
    };
    const float capW = (float) kRatioSize.w - 2 * kCapMargin, capH = (float) kRatioSize.h - 2 * kCapMargin;
    for (int i = 0; i < 5; ++i)
        well({kRatioX, kRatioY0 - kRatioStep * (float) i}, capW, capH, 8.0f);
    for (int i = 0; i < 3; ++i)
        well({kMeterBtnX0 + kMeterBtnStep * (float) i, kMeterBtnY}, capW, capH, 12.0f);
    well(kMatchBtn, capW, capH, 12.0f);
    well(kTrackBtn, capW, capH, 12.0f);
    const float swW = (float) kSwitchSize.w - 2 * kSwitchMarginX, swH = (float) kSwitchSize.h - 2 * kSwitchMarginY;
    for (auto c : {kHfBtn, kPunchBtn, kScfBtn, kExtBtn})
        well(c, swW, swH, 9.0f);
    well(kLinkBtn, (float) kLinkedSize.w - 2 * kSwitchMarginX, swH, 9.0f);
    well(kBypassBtn, kBypassCapW, kBypassCapH, 10.0f);

    // Preset box recess: the editor paints the box itself inside kPresetBox.
    {
        const Rectangle<float> r = kPresetBox.expanded(6.0f);
        const Path p = roundRect(r, 19.0f);
        g.setColour(Colours::white.withAlpha(0.85f));
        g.strokePath(roundRect(r.expanded(1.0f).translated(0.0f, 0.8f), 20.0f), PathStrokeType(1.2f));
        g.setColour(Colour(0xff2c3950u));
        g.fillPath(p);
        innerShadow(g, p, Colours::black.withAlpha(0.5f), 2, {0.0f, 2.0f});
    }

    // Meter window: a navy bezel round meterRect, the plain light face inside.
    {
        const Rectangle<float> face = kMeterRect;
        const Rectangle<float> bezel = face.expanded(16.0f);
        softShadow(g, roundRect(bezel, 14.0f), Colours::black.withAlpha(0.35f), 3, {0.0f, 4.0f});
        g.setColour(Colours::white.withAlpha(0.85f));
        g.strokePath(roundRect(bezel.expanded(1.5f).translated(0.0f, 1.0f), 15.5f), PathStrokeType(1.2f));
        g.setGradientFill(
            ColourGradient(kFrameTop.brighter(0.15f), 0.0f, bezel.getY(), kFrameBot, 0.0f, bezel.getBottom(), false));
        g.fillPath(roundRect(bezel, 14.0f));
        g.setColour(Colours::white.withAlpha(0.35f));
        g.strokePath(roundRect(bezel.reduced(1.0f), 13.0f), PathStrokeType(1.0f));
        // Inner lip round the glass.
        g.setColour(Colour(0xff02112au));
        g.fillPath(roundRect(face.expanded(3.0f), 5.0f));
        g.setColour(Colour(0xff6d8fbau).withAlpha(0.6f));
        g.strokePath(roundRect(face.expanded(4.5f), 6.0f), PathStrokeType(1.0f));
        // Face: the colours of the drawer screens, brightest in the middle.
        ColourGradient fg(kFaceMid, face.getCentreX(), face.getY() + face.getHeight() * 0.45f, kFaceEdge,
                          face.getRight() + 40.0f, face.getBottom(), true);
        g.setGradientFill(fg);
        g.fillRect(face);
        // A shadow under the bezel's upper edge, inside the face.
        innerShadow(g, roundRect(face, 2.0f), Colour(0xff2a2416).withAlpha(0.35f), 2, {0.0f, 3.0f});
        // Four small screws on the bezel.
        const float e = 8.0f;
        for (auto p :
             {Point<float>(bezel.getX() + e, bezel.getY() + e), Point<float>(bezel.getRight() - e, bezel.getY() + e),
              Point<float>(bezel.getX() + e, bezel.getBottom() - e),
              Point<float>(bezel.getRight() - e, bezel.getBottom() - e)}) {
            g.setGradientFill(ColourGradient(Colour(0xffdfe6efu), p.x - 2.0f, p.y - 3.0f, Colour(0xff5b6b84u),
                                             p.x + 3.0f, p.y + 4.0f, true));
            g.fillPath(circle(p, 4.0f));
            g.setColour(Colour(0xff1a2233u));
            g.drawLine(Line<float>(p.x - 2.6f, p.y, p.x + 2.6f, p.y), 1.2f);
        }
    }

    // Rack screws.
    const float m = 27.0f;
    drawScrew(g, {m, m}, 13.0f, 0.35f);
    drawScrew(g, {W - m, m}, 13.0f, 1.1f);
    drawScrew(g, {m, H - m - 1.0f}, 13.0f, 0.8f);
    drawScrew(g, {W - m, H - m - 1.0f}, 13.0f, 0.15f);
}

Image Generator::panel() const {
    Image img = newImage(Image::RGB, kPanelW, kPanelH);
    {
        Graphics g(img);
        g.setGradientFill(ColourGradient(kPlateTop, 0.0f, 0.0f, kPlateBot, 0.0f, (float) kPanelH, false));
        g.fillAll();
    }
    brush(img);
    {
        Graphics g(img);
        drawPanelDecor(g);
        drawBranding(g);
        drawCaptions(g);
        // The drawer's fill starts on the last row: keep it in the border colour.
        g.setColour(kBorder);
        g.fillRect(0, kPanelH - 1, kPanelW, 1);
    }
    return img;
}

std::vector<Artwork> Generator::renderAll() const {
    std::vector<Artwork> out;
    auto add = [&](const char* name, Image im) { out.push_back({name, std::move(im)}); };
    add("bypass_off.png", bypassButton(false));
    add("bypass_on.png", bypassButton(true));
    add("ext_off.png", switchButton("EXT", kSwitchSize.w, false));
    add("ext_on.png", switchButton("EXT", kSwitchSize.w, true));
    add("filter_off.png", switchButton("FILTER", kSwitchSize.w, false));
    add("filter_on.png", switchButton("FILTER", kSwitchSize.w, true));
    add("hf_off.png", switchButton("HF", kSwitchSize.w, false));
    add("hf_on.png", switchButton("HF", kSwitchSize.w, true));
    add("knob_blue.png", knob(0));
    add("knob_purple.png", knob(1));
    add("knob_ring.png", knobRing());
    add("knob_up.png", knob(2));
    add("linked_off.png", switchButton("LINKED", kLinkedSize.w, false));
    add("linked_on.png", switchButton("LINKED", kLinkedSize.w, true));
    add("panel.png", panel());
    add("punch_off.png", switchButton("PUNCH", kSwitchSize.w, false));
    add("punch_on.png", switchButton("PUNCH", kSwitchSize.w, true));
    add("ratio_off.png", capButton(false, false));
    add("ratio_on.png", capButton(true, false));
    add("vu_off.png", capButton(false, true));
    add("vu_on.png", capButton(true, true));
    return out;
}

// ---- Check picture -----------------------------------------------------------------------------

Image Generator::renderPreview(bool lit) const {
    const Image pan = panel();
    Image img = newImage(Image::ARGB, kPanelW, kPanelH);
    Graphics g(img);
    g.drawImageAt(pan, 0, 0);
    const Font labelFont = Font(face).withHeight(26.0f * 3408.0f / 2816.0f);
    const Font smallFont = Font(face).withHeight(21.0f * 3408.0f / 2816.0f);
    auto label = [&](const String& s, Point<float> p, const Font& f, Colour c) {
        GlyphArrangement ga;
        ga.addLineOfText(f, s, 0.0f, 0.0f);
        Path path;
        ga.createPath(path);
        const auto b = path.getBounds();
        g.setColour(c);
        g.fillPath(path, AffineTransform::translation(p.x - b.getCentreX(), p.y - b.getCentreY()));
    };

    const Image ring = knobRing();
    const Image faces[3] = {knob(0), knob(1), knob(2)};
    for (int i = 0; i < 7; ++i) {
        const auto& k = kKnobs[i];
        const Point<float> c(k.cx, k.cy);
        const bool big = i < 4;
        const float span = k.endAngle - k.startAngle;
        if (big) {
            const float ra = k.image == 0 ? 100.0f : 89.0f, rd = k.image == 0 ? 130.0f : 122.0f,
                        rl = k.image == 0 ? 156.0f : 145.0f;
            Path arc;
            arc.addCentredArc(c.x, c.y, ra, ra, 0.0f, k.startAngle, k.endAngle, true);
            g.setColour(kArc);
            g.strokePath(arc, PathStrokeType(3.0f, PathStrokeType::curved, PathStrokeType::rounded));
            const int n = k.image == 0 ? 10 : 7;
            for (int t = 0; t < n; ++t) {
                const float a = k.startAngle + span * (float) t / (float) (n - 1);
                g.setColour(kDot);
                g.fillPath(circle(polar(c, a, rd), 4.0f));
                if (k.image == 0 || t % 2 == 0)
                    label(k.image == 0 ? (t == 0 ? String("00") : String(48 - 6 * (t - 1) < 0 ? 0 : 48 - 6 * (t - 1)))
                                       : String(t + 1),
                          polar(c, a, rl), labelFont, kNavy);
            }
        } else {
            const bool dim = lit ? false : (i == 4 || i == 5);
            const float o = dim ? 0.4f : 1.0f;
            g.setOpacity(o);
            g.drawImageAt(ring, roundToInt(k.cx - kRingDx), roundToInt(k.cy - kRingDy));
            g.setOpacity(1.0f);
            for (int t = 0; t < 7; ++t) {
                const float a = k.startAngle + span * (float) t / 6.0f;
                g.setColour(kTick.withAlpha(o));
                g.drawLine(Line<float>(polar(c, a, 78.0f), polar(c, a, 91.0f)), 2.0f);
                label(i == 4 ? String(t * 300 + 60) : String(t * 10 - 30), polar(c, a, 97.0f + 17.0f), smallFont,
                      kNavy.withAlpha(o));
            }
        }
        const float p = lit ? 0.8f : 0.25f;
        const float angle = k.startAngle + span * p;
        const auto& art = kKnobArt[k.image];
        g.setOpacity(!big && !lit && (i == 4 || i == 5) ? 0.4f : 1.0f);
        g.drawImageTransformed(faces[k.image],
                               AffineTransform::translation(-art.px, -art.py).rotated(angle).translated(c.x, c.y));
        g.setOpacity(1.0f);
    }

    auto button = [&](const Image& im, Point<float> c, const String& text, bool on) {
        g.drawImageAt(im, roundToInt(c.x - (float) im.getWidth() / 2), roundToInt(c.y - (float) im.getHeight() / 2));
        if (text.isNotEmpty())
            label(text, c, Font(face).withHeight(23.0f * 3408.0f / 2816.0f), on ? kOnText : kOffText);
    };
    const Image ratioOn = capButton(true, false), ratioOff = capButton(false, false);
    const Image vuOn = capButton(true, true), vuOff = capButton(false, true);
    const char* names[5] = {"4", "8", "12", "20", "ALL"};
    for (int i = 0; i < 5; ++i) {
        const bool on = lit ? i == 1 : i == 0;
        button(on ? ratioOn : ratioOff, {kRatioX, kRatioY0 - kRatioStep * (float) i}, names[i], on);
    }
    const char* modes[3] = {"GR", "+4", "+8"};
    for (int i = 0; i < 3; ++i) {
        const bool on = i == (lit ? 1 : 0);
        button(on ? vuOn : vuOff, {kMeterBtnX0 + kMeterBtnStep * (float) i, kMeterBtnY}, modes[i], on);
    }
    button(lit ? vuOn : vuOff, kMatchBtn, "MATCH", lit);
    button(lit ? vuOn : vuOff, kTrackBtn, "TRACK", lit);
    button(bypassButton(lit), kBypassBtn, {}, lit);
    button(switchButton("HF", kSwitchSize.w, lit), kHfBtn, {}, lit);
    button(switchButton("PUNCH", kSwitchSize.w, lit), kPunchBtn, {}, lit);
    button(switchButton("FILTER", kSwitchSize.w, lit), kScfBtn, {}, lit);
    button(switchButton("EXT", kSwitchSize.w, lit), kExtBtn, {}, lit);
    button(switchButton("LINKED", kLinkedSize.w, lit), kLinkBtn, {}, lit);

    // What the editor draws on the panel: meter scale, preset box, tab, readout.
    {
        Graphics::ScopedSaveState s(g);
        g.reduceClipRegion(kMeterRect.toNearestInt());
        const auto at = [](double a, float r) { return polar(kPiv, (float) a, r); };
        auto ang = [](double m) { return std::pow(10.0, (m - 3.0) / 20.0) * kMeterSpan - kMeterHalf; };
        Path arc;
        arc.addCentredArc(kPiv.x, kPiv.y, 244.0f, 244.0f, 0.0f, (float) ang(-20), (float) ang(0), true);
        g.setColour(kInk);
        g.strokePath(arc, PathStrokeType(2.4f));
        Path red;
        red.addCentredArc(kPiv.x, kPiv.y, 249.0f, 249.0f, 0.0f, (float) ang(0), (float) kMeterHalf, true);
        g.setColour(kRed);
        g.strokePath(red, PathStrokeType(9.0f));
        for (int m : {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3}) {
            const Colour c = m > 0 ? kRed : kInk;
            g.setColour(c);
            g.drawLine(Line<float>(at(ang(m), 244.0f), at(ang(m), m == 0 || m == -20 ? 260.0f : 256.0f)), 2.4f);
            label(String(std::abs(m)), at(ang(m), 275.0f), Font(face).withHeight(19.0f * 3408.0f / 2816.0f), c);
        }
        label("GAIN REDUCTION dB", {1996.0f, 322.0f}, Font(face).withHeight(16.0f * 3408.0f / 2816.0f), kInk);
        const double a = ang(lit ? -4.0 : -12.0);
        g.setColour(Colour(0xff141414u));
        g.drawLine(Line<float>(at(a, 60.0f), at(a, 260.0f)), 3.0f);
    }
    {
        const auto b = kPresetBox;
        g.setColour(kPresetFill);
        g.fillRoundedRectangle(b, 14.0f);
        g.setColour(kPresetEdge);
        g.drawRoundedRectangle(b.reduced(1.0f), 13.0f, 2.0f);
        label("PRESETS", b.getCentre(), Font(face).withHeight(19.0f * 3408.0f / 2816.0f), kPresetDim);
        const auto t = kTab;
        if (lit) {
            g.setColour(kNavy);
            g.fillRoundedRectangle(t, t.getHeight() / 2);
        } else {
            g.setColour(kPillOff);
            g.fillRoundedRectangle(t, t.getHeight() / 2);
            g.setColour(kNavy);
            g.drawRoundedRectangle(t.reduced(1.0f), t.getHeight() / 2 - 1, 2.0f);
        }
        label("ANALYZER", {t.getCentreX() - 12.0f, t.getCentreY()}, Font(face).withHeight(17.0f * 3408.0f / 2816.0f),
              lit ? kOnText : kNavy);
        if (lit) {
            GlyphArrangement ga;
            ga.addJustifiedText(Font(face).withHeight(19.0f * 3408.0f / 2816.0f), "bypass +1.2 dB", kMatchText.getX(),
                                kMatchText.getCentreY() + 7.0f, kMatchText.getWidth(), Justification::right);
            g.setColour(kNavy);
            ga.draw(g);
        }
    }
    return img;
}

}  // namespace artgen

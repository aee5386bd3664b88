// The panel in two layers: a static layer at the display's physical resolution (skin, dial
// scales, ANALYZER tab, preset box, the drawer's and meter window's fixed parts), rebuilt only
// when marked dirty or when the scale changes, and the moving layer drawn over it at every
// paint, each part only where the repainted area touches it.
#include <cmath>

#include "Scale.h"
#include "SkinEditor.h"
#include "SkinLayout.h"
#include "TextFont.h"

namespace {

// The result depends on when it is asked: paint() calls it before adding the panel scale,
// paintPointer after, so the second value already contains that scale.
float physicalScale(juce::Graphics& g) {
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// The point at angle a (radians clockwise from 12 o'clock) and radius r about c.
juce::Point<float> onDial(juce::Point<float> c, double a, double r) {
    // Uses the same angle convention as JUCE's addCentredArc, so dots and ticks fall on the arcs
    // drawn with the knob's start and end angles.
    return {(float) ((double) c.x + r * std::sin(a)), (float) ((double) c.y - r * std::cos(a))};
}

juce::Rectangle<int> roundedRect(juce::Rectangle<float> r) {
    return {juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
            juce::roundToInt(r.getHeight())};
}

// Clears the sprite mode when the moving layer is left, by return or by exception.
struct SpriteModeScope {
    // Holds a reference, so the flag must outlive the scope. Leaving sets false rather than the
    // earlier value, so two scopes on one flag must not be nested.
    explicit SpriteModeScope(bool& flag) : mode(flag) { mode = true; }
    ~SpriteModeScope() { mode = false; }
    bool& mode;
};

// pos is the fraction of the knob's sweep, 0 at startAngle and 1 at endAngle; an empty label means
// a dot alone.
struct Tick {
    double pos;
    juce::String label;
};

// Unlike Tick, value is in the parameter's own units and becomes a fraction through convertTo0to1.
struct SmallTick {
    float value;
    juce::String label;
};

// Positive values get a plus and negative ones kMinus before their magnitude; 0 stays unsigned.
juce::String signedLabel(int v) {
    if (v < 0)
        return kMinus + juce::String(-v);
    return v > 0 ? "+" + juce::String(v) : juce::String("0");
}

}  // namespace

// The static layer must be up to date before it is drawn, and it must be drawn before the context
// is scaled to panel pixels. The moving parts then go on top in panel coordinates.
void SkinEditor::paint(juce::Graphics& g) {
    const float ps = physicalScale(g);
    const float s = panelScale();
    // Device pixels per panel pixel: a display factor of 2 and a panel scale of 0.5 give 1, and
    // the skin is then used at its own size.
    const float k = ps * s;
    if (staticDirty || std::abs(k - staticScale) > 0.0001f)
        rebuildStatic(k);

    // The static layer, one device pixel per layer pixel, opaque whatever colour g carries.
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Scaling by 1/ps cancels the display factor: at factor 2 a layer 992 rows high covers 496
    // units, one layer row per device row.
    g.drawImageTransformed(staticLayer, juce::AffineTransform::scale(1.0f / ps));

    g.addTransform(juce::AffineTransform::scale(s));
    // Read after the scale is added, so the clip is in panel pixels like the rectangles it is
    // tested against.
    const juce::Rectangle<float> clip = g.getClipBounds().toFloat();
    // Opened after rebuildStatic, so the static layer is not painted under this scope.
    const SpriteModeScope sprites(spriteMode);

    for (const Knob* knob : {&inputKnob, &outputKnob, &attackKnob, &releaseKnob, &scfhzKnob, &extdbKnob, &mixKnob})
        if (pointerBounds(*knob).intersects(clip))
            paintPointer(g, *knob, k);

    if (kMatchText.intersects(clip))
        paintMatchReadout(g);

    if (meterRect.expanded(4.0f).intersects(clip))
        paintMeterMoving(g);

    if (drawerOpen
        && juce::Rectangle<float>(0.0f, (float) kPanelH, (float) kPanelW, (float) kDrawerH).intersects(clip)) {
        paintHistory(g, kPlotH, histSpan * 750, k, true);
        paintDrawerReadouts(g);
        paintScopePlot(g, kPlotS, true);
    }
}

// Allocates a new layer and paints it from back to front: skin, dials, tab, preset box, drawer,
// meter. The click targets are filled along the way, so they match the labels on show.
void SkinEditor::rebuildStatic(float k) {
    ++staticRebuilds;
    staticScale = k;
    // The layer covers the scaled panel (ceil) and the editor's own device pixels: at
    // scale 2 the 496-pixel editor is 992 device rows high, the panel 991.
    const int panelH = drawerOpen ? kOpenH : kPanelH;
    // Recovers the display factor, since k is that factor times the panel scale.
    const float ps = k / panelScale();
    // Taking 0.001 off the editor's size absorbs float error: 992.0003 still gives 992 rows rather
    // than 993.
    const auto cover = [](float a, float b) { return (int) std::max(std::ceil(a), std::ceil(b - 0.001f)); };
    const int w = std::max(1, cover((float) kPanelW * k, (float) getWidth() * ps));
    const int h = std::max(1, cover((float) panelH * k, (float) getHeight() * ps));
    staticLayer = juce::Image(juce::Image::RGB, w, h, true);
    juce::Graphics g(staticLayer);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    // The skin, one to one in device pixels. The resampled panel (rounded size) can be a
    // pixel narrower and lower than the layer: its last column and row are stretched over
    // what is left, so no black line shows at fractional scales. The drawer band starts in
    // the border colour.
    if (drawerOpen)
        g.fillAll(kBorder);
    const juce::Image& skin = panelImg.at(k);
    // With an invalid source, at() returns a single transparent pixel, which must not be stretched
    // over the panel.
    if (panelImg.source.isValid()) {
        const int sw = skin.getWidth(), sh = skin.getHeight();
        // With the drawer open the skin is filled only down to the panel's scaled bottom; the rows
        // below keep the border colour.
        const int bottom = drawerOpen ? std::min(h, (int) std::ceil((float) kPanelH * k)) : h;
        g.drawImageAt(skin, 0, 0);
        if (sw < w)
            g.drawImage(skin, sw, 0, w - sw, sh, sw - 1, 0, 1, sh);
        if (sh < bottom) {
            g.drawImage(skin, 0, sh, sw, bottom - sh, 0, sh - 1, sw, 1);
            // The corner lies outside both strips above, so it is filled from the skin's last
            // pixel.
            if (sw < w)
                g.drawImage(skin, sw, sh, w - sw, bottom - sh, sw - 1, sh - 1, 1, 1);
        }
    }

    // Everything above works in device pixels, everything below in panel pixels, so this must stay
    // after the skin.
    g.addTransform(juce::AffineTransform::scale(k));
    targets.clearQuick();

    // Large dial scales: arc, dots, labels; each dot and label is a click target.
    const juce::String inf(juce::CharPointer_UTF8("\xe2\x88\x9e"));
    std::vector<Tick> levelTicks{{0.0, inf}};
    for (const int db : {48, 36, 30, 24, 18, 12, 6, 0})
        levelTicks.push_back({mx4::scale::levelPos((double) db), juce::String(db)});
    std::vector<Tick> attackTicks, releaseTicks;
    for (int n = 1; n <= 7; ++n) {
        // Odd numbers are labelled 1, 3, 5 and 7; the even ones get a dot only.
        const juce::String label = (n % 2 == 1) ? juce::String(n) : juce::String();
        attackTicks.push_back({mx4::scale::attackPos((double) n), label});
        releaseTicks.push_back({mx4::scale::releasePos((double) n), label});
    }
    // ra, rd and rl are the radii of the arc, the dots and the labels; an ra of 0 leaves out the
    // arc.
    const auto largeScale = [&](Knob& knob, float ra, float rd, float rl, const std::vector<Tick>& ticks) {
        const auto c = knob.centre;
        if (ra > 0.0f) {
            juce::Path arc;
            arc.addCentredArc(c.x, c.y, ra, ra, 0.0f, knob.startAngle, knob.endAngle, true);
            g.setColour(kArc);
            g.strokePath(arc, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        for (const auto& tick : ticks) {
            // paintPointer interpolates between the same two angles, so the pointer meets a dot
            // exactly when the slider's proportion equals tick.pos.
            const double a = (double) knob.startAngle + (double) (knob.endAngle - knob.startAngle) * tick.pos;
            const auto dot = onDial(c, a, rd);
            g.setColour(kDot);
            g.fillEllipse(dot.x - 4.0f, dot.y - 4.0f, 8.0f, 8.0f);
            const auto lp = onDial(c, a, rl);
            if (tick.label.isNotEmpty())
                drawText(g, tick.label, lp, 26.0f, kNavy, 0.6f, 0.5f, 0.0f);
            // The click area is 24 px square around an 8 px dot, and clicking needs no exact aim.
            // It carries the same fraction as the dot.
            targets.add({&knob.slider, (float) tick.pos, {dot.x - 12.0f, dot.y - 12.0f, 24.0f, 24.0f}});
            if (tick.label.isNotEmpty()) {
                // The width is estimated from the character count: 32 px for one character, 48 px
                // for two.
                const float d = 16.0f * (float) tick.label.length() + 16.0f;
                targets.add({&knob.slider, (float) tick.pos, {lp.x - d / 2.0f, lp.y - 18.0f, d, 36.0f}});
            }
        }
    };
    largeScale(inputKnob, 100.0f, 130.0f, 156.0f, levelTicks);
    largeScale(outputKnob, 100.0f, 130.0f, 156.0f, levelTicks);
    largeScale(attackKnob, 89.0f, 122.0f, 145.0f, attackTicks);
    largeScale(releaseKnob, 89.0f, 122.0f, 145.0f, releaseTicks);

    // Small dial scales: ring, ticks and labels, at 40 % while the enabling switch is off.
    const juce::Font labelFont = interFont(21.0f);
    const auto smallScale = [&](Knob& knob, const char* id, const std::vector<SmallTick>& major,
                                std::vector<float> minor) {
        auto* param = proc.apvts.getParameter(id);
        // The switch is read while the layer is built, so flipping it changes these scales only at
        // the next rebuild.
        const float o = dimmed(knob) ? 0.4f : 1.0f;
        const auto c = knob.centre;
        const auto& ringSource = knobRingImg.source;
        g.setOpacity(o);
        // The ring is resampled for k but placed at its source size in panel pixels, so the scaled
        // context brings it back to nearly one image pixel per device pixel.
        g.drawImage(knobRingImg.at(k),
                    {c.x - kRingDx, c.y - kRingDy, (float) ringSource.getWidth(), (float) ringSource.getHeight()},
                    juce::RectanglePlacement::stretchToFit);
        g.setOpacity(1.0f);
        // Without the parameter there is no value mapping, so the dial keeps its ring but gets no
        // ticks, labels or targets.
        if (param == nullptr)
            return;
        const juce::Colour tickColour = kTick.withAlpha(o);
        // The parameter's own range does the conversion, so a skewed range spaces its ticks as the
        // parameter does.
        const auto angleOf = [&](float value) {
            return (double) knob.startAngle
                   + (double) (knob.endAngle - knob.startAngle) * (double) param->convertTo0to1(value);
        };
        g.setColour(tickColour);
        for (const float v : minor) {
            const double a = angleOf(v);
            g.drawLine(juce::Line<float>(onDial(c, a, 79.0), onDial(c, a, 86.0)), 1.6f);
        }
        for (const auto& tick : major) {
            const float p = param->convertTo0to1(tick.value);
            const double a = angleOf(tick.value);
            g.setColour(tickColour);
            g.drawLine(juce::Line<float>(onDial(c, a, 78.0), onDial(c, a, 91.0)), 2.0f);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText(labelFont, tick.label, 0.0f, 0.0f);
            const auto box = glyphs.getBoundingBox(0, -1, true);
            // Half the label's extent along the radius is added to 97, so wide labels at the sides
            // keep clear of the ticks. A 40 x 20 box gives 117 at 3 o'clock, where its width
            // counts, and 104.2 at 12 o'clock, where 0.72 of its height counts.
            const float rl = 97.0f
                             + ((float) std::abs(std::sin(a)) * box.getWidth()
                                + (float) std::abs(std::cos(a)) * 0.72f * box.getHeight())
                                   / 2.0f;
            const auto lp = onDial(c, a, rl);
            drawText(g, tick.label, lp, 21.0f, kNavy.withAlpha(o), 0.5f, 0.5f, 0.0f);
            // The target is 7 px wider than the measured text on each side and has a fixed height
            // of 32 px.
            targets.add({&knob.slider,
                         p,
                         {lp.x - (box.getWidth() + 14.0f) / 2.0f, lp.y - 16.0f, box.getWidth() + 14.0f, 32.0f}});
        }
    };
    const juce::RangedAudioParameter* scf = proc.apvts.getParameter("scfhz");
    // The frequency at half of the range's travel gives an unlabelled tick in the middle of the
    // sweep. The fallback of 0 is never drawn, because smallScale returns early when the same
    // parameter is absent.
    const float scfMid = scf != nullptr ? scf->convertFrom0to1(0.5f) : 0.0f;
    smallScale(scfhzKnob, "scfhz",
               {{60.0f, "60"}, {100.0f, "100"}, {200.0f, "200"}, {500.0f, "500"}, {1000.0f, "1k"}, {2000.0f, "2k"}},
               {scfMid, 700.0f});
    std::vector<SmallTick> extMajor;
    for (int v = -30; v <= 30; v += 10)
        extMajor.push_back({(float) v, signedLabel(v)});
    smallScale(extdbKnob, "extdb", extMajor, {-25.0f, -15.0f, -5.0f, 5.0f, 15.0f, 25.0f});
    smallScale(mixKnob, "mix", {{0.0f, "0"}, {25.0f, "25"}, {50.0f, "50"}, {75.0f, "75"}, {100.0f, "100"}},
               {12.5f, 37.5f, 62.5f, 87.5f});

    // The ANALYZER tab: capsule, caption and an arrow showing where the drawer goes.
    {
        const auto t = kTab;
        const juce::Colour c = drawerOpen ? kOnText : kNavy;
        pill(g, t, {}, drawerOpen, 17.0f);
        // The caption sits 12 px left of centre to make room for the arrow at the right end.
        drawText(g, "ANALYZER", {t.getX() + t.getWidth() / 2.0f - 12.0f, t.getCentreY()}, 17.0f, c, 0.45f, 0.5f, 0.0f);
        const float ax = t.getRight() - 26.0f, cy = t.getCentreY();
        juce::Path arrow;
        // The arrow points up while the drawer is open and down while it is closed.
        if (drawerOpen)
            arrow.addTriangle(ax - 7.0f, cy + 4.0f, ax + 7.0f, cy + 4.0f, ax, cy - 5.0f);
        else
            arrow.addTriangle(ax - 7.0f, cy - 4.0f, ax + 7.0f, cy - 4.0f, ax, cy + 5.0f);
        g.setColour(c);
        g.fillPath(arrow);
    }

    paintPresetBox(g);
    if (drawerOpen)
        paintDrawerStatic(g);
    {
        juce::Graphics::ScopedSaveState saved(g);
        // Keeps the scale or plot inside the meter window; the saved state lifts the clip again.
        g.reduceClipRegion(roundedRect(meterRect));
        paintMeterStatic(g);
    }
    // Cleared last, so if painting throws, a flag that was set stays set and the next paint tries
    // again.
    staticDirty = false;
}

// The square around the circle the image sweeps about its pivot, plus 3 px: a 20 x 100 image with
// its pivot at (10, 90) reaches 90.6 px, so r is 93.6. It does not depend on the angle, so one
// area covers every knob position.
juce::Rectangle<float> SkinEditor::pointerBounds(const Knob& knob) const {
    float w = 0.0f, h = 0.0f;
    if (knob.image != nullptr && knob.image->source.isValid()) {
        w = (float) knob.image->source.getWidth();
        h = (float) knob.image->source.getHeight();
    }
    const float dx = std::max(w - knob.pivot.x, knob.pivot.x);
    const float dy = std::max(h - knob.pivot.y, knob.pivot.y);
    const float r = std::sqrt(dx * dx + dy * dy) + 3.0f;
    return {knob.centre.x - r, knob.centre.y - r, 2.0f * r, 2.0f * r};
}

// Renders the turned pointer into a bitmap of device pixels and reuses it until the angle, scale
// or area changes, so most repaints only copy it.
void SkinEditor::paintPointer(juce::Graphics& g, const Knob& knob, float k) const {
    if (knob.image == nullptr || knob.image->source.isNull())
        return;
    // Slider's proportion lookup is not const, though it changes nothing.
    auto& slider = const_cast<HitKnob&>(knob.slider);
    const float p = (float) slider.valueToProportionOfLength(slider.getValue());
    const float angle = knob.startAngle + (knob.endAngle - knob.startAngle) * p;

    const juce::Image& face = knob.image->at(k);
    // The ratio comes from the real image sizes, because whole pixels make it differ from k: a 33
    // px face that comes back 50 px wide at k 1.5 gives 1.515.
    const float fx = (float) face.getWidth() / (float) knob.image->source.getWidth();
    const float fy = (float) face.getHeight() / (float) knob.image->source.getHeight();
    // The order matters: to panel size, pivot to the origin, turn, then out to the knob's centre.
    // Turning before the pivot is at the origin would swing the image around its corner.
    const auto faceToPanel = juce::AffineTransform::scale(1.0f / fx, 1.0f / fy)
                                 .translated(-knob.pivot.x, -knob.pivot.y)
                                 .rotated(angle)
                                 .translated(knob.centre.x, knob.centre.y);

    const float ps = physicalScale(g);
    const auto b = pointerBounds(knob);
    // Grown outward to whole device pixels, so the bitmap's pixels line up with the display's.
    const juce::Rectangle<int> r =
        juce::Rectangle<float>(b.getX() * ps, b.getY() * ps, b.getWidth() * ps, b.getHeight() * ps)
            .getSmallestIntegerContainer();

    // A first lookup creates an entry with a null bitmap, which forces a render below. The key is
    // the knob's address, so a knob must stay at one address to keep its entry.
    PtrCache& e = ptrCache[&knob];
    // The dimmed state is not part of the test because opacity is applied when the bitmap is
    // drawn, so a switch change needs no new render.
    if (e.bitmap.isNull() || e.angle != angle || e.pixelScale != ps || e.pixelArea != r) {
        ++pointerRenders;
        // Turning a knob keeps the size, so the bitmap is wiped and reused; without the wipe the
        // old pointer would show through.
        if (e.bitmap.isValid() && e.bitmap.getWidth() == r.getWidth() && e.bitmap.getHeight() == r.getHeight())
            e.bitmap.clear(e.bitmap.getBounds());
        else
            e.bitmap = juce::Image(juce::Image::ARGB, std::max(1, r.getWidth()), std::max(1, r.getHeight()), true);
        e.angle = angle;
        e.pixelScale = ps;
        e.pixelArea = r;
        juce::Graphics bg(e.bitmap);
        // Maps panel pixels to bitmap pixels: scale by ps, then shift the area's corner to 0, 0.
        // The draw below applies the inverse.
        bg.addTransform(juce::AffineTransform(ps, 0.0f, (float) -r.getX(), 0.0f, ps, (float) -r.getY()));
        bg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        bg.drawImageTransformed(face, faceToPanel);
    }

    g.setOpacity(dimmed(knob) ? 0.4f : 1.0f);
    // The bitmap lands one to one on device pixels, so smoothing would only cost time. High
    // quality is restored afterwards for the parts painted next.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(e.bitmap, juce::AffineTransform(1.0f / ps, 0.0f, (float) r.getX() / ps, 0.0f, 1.0f / ps,
                                                           (float) r.getY() / ps));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.setOpacity(1.0f);
}

// Used for the scale in the static layer and for the pointer at each paint, so both fade by the
// same rule. A knob without a switch is never dimmed; otherwise a raw value below 0.5 counts as
// off.
bool SkinEditor::dimmed(const Knob& knob) const {
    if (knob.switchId == nullptr)
        return false;
    // A switch the tree does not know leaves the knob lit.
    const std::atomic<float>* raw = proc.apvts.getRawParameterValue(knob.switchId);
    return raw != nullptr && raw->load(std::memory_order_relaxed) < 0.5f;
}

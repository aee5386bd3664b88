// Meter face, preset box and readouts: the needle meter's scale and needle, the compact plots
// of the meter window, the level-match readout, the drawer's history readouts and the preset
// box. All coordinates are panel pixels; the caller has scaled the context.
#include <cmath>

#include "FrameMath.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

namespace {

// The point at angle a (radians clockwise from up) and radius r about the needle's pivot.
juce::Point<float> at(double a, double r) {
    // Panel y grows downward, so the cosine is subtracted: angle 0 gives the point r above the
    // pivot, and a quarter turn gives the point r to its right.
    return {(float) ((double) kPiv.x + r * std::sin(a)), (float) ((double) kPiv.y - r * std::cos(a))};
}

// The 3 s marker in paintMeterMoving goes through the same two conversions, so it always lines up
// with the marks. Change the mapping in both places or in neither.
float markAngle(double db) {
    return (float) gv_frame::scaleAngle(gv_frame::dbToScale(db));
}

// meterRect with each coordinate rounded (halves to even), for clipping.
juce::Rectangle<int> meterClip(juce::Rectangle<float> r) {
    // Position and size are rounded separately, so the right edge is not itself rounded: x 10.4
    // with width 20.4 ends at 30, not at 31. roundedRect in the panel painting rounds the same
    // way, which cuts the static and the moving meter parts along the same edges.
    return {juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
            juce::roundToInt(r.getHeight())};
}

// The factor includes the transforms already added to g, so here, with the context scaled to panel
// pixels, it gives device pixels per panel pixel.
float physicalScale(juce::Graphics& g) {
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

}  // namespace

// The gain reduction is read by itself and orders no other data, so a relaxed load is enough.
double SkinEditor::meterTarget() const {
    return gv_frame::meterTargetFor(meterMode, proc.grNowDb.load(std::memory_order_relaxed), outLevel);
}

void SkinEditor::pill(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, bool on,
                      float size) const {
    // A corner radius of half the height turns both ends into half circles.
    const float c = r.getHeight() / 2.0f;
    juce::Colour text = kNavy;
    if (on) {
        g.setColour(kNavy);
        g.fillRoundedRectangle(r, c);
        text = kOnText;
    } else {
        g.setColour(kPillOff);
        g.fillRoundedRectangle(r, c);
        // A 2 px stroke lies half on each side of its path, so the path is inset by 1 px to stay
        // inside r. At height 40 the fill has radius 20 and the outline radius 19. The limits at 0
        // keep a tiny r from giving a negative size.
        const juce::Rectangle<float> inner(r.getX() + 1.0f, r.getY() + 1.0f, std::max(r.getWidth() - 2.0f, 0.0f),
                                           std::max(r.getHeight() - 2.0f, 0.0f));
        g.setColour(kNavy);
        g.drawRoundedRectangle(inner, c - 1.0f, 2.0f);
    }
    // An empty label leaves the bare capsule; the ANALYZER tab uses this to place its own caption
    // off centre.
    if (label.isNotEmpty())
        drawText(g, label, r.getCentre(), size, text, 0.45f, 0.5f, 0.0f);
}

// This goes into the static layer, so a change of drawerOpen, faceView or meterMode shows only
// after that layer is rebuilt. An open drawer forces the needle scale whatever faceView says;
// paintMeterMoving must choose by the same rule, or the needle would move over a plot grid.
void SkinEditor::paintMeterStatic(juce::Graphics& g) {
    if (drawerOpen || faceView == 0) {
        // The needle scale: ink arc to 0 dB, red arc from 0 dB to +3 dB, marks and labels.
        const float a20 = markAngle(-20.0), a0 = markAngle(0.0);
        const juce::PathStrokeType::JointStyle mitered = juce::PathStrokeType::mitered;
        // Butt ends stop both arcs exactly at the 0 dB angle, so neither colour runs into the
        // other's range.
        const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;
        juce::Path arc;
        arc.addCentredArc(kPiv.x, kPiv.y, 244.0f, 244.0f, 0.0f, a20, a0, true);
        g.setColour(kInk);
        g.strokePath(arc, juce::PathStrokeType(2.4f, mitered, butt));
        juce::Path red;
        // The 9 px stroke about radius 249 covers 244.5 to 253.5, so the red band rises outward
        // from the ink arc's radius of 244.
        red.addCentredArc(kPiv.x, kPiv.y, 249.0f, 249.0f, 0.0f, a0, (float) kMeterHalf, true);
        g.setColour(kRed);
        g.strokePath(red, juce::PathStrokeType(9.0f, mitered, butt));

        static constexpr int kMajor[] = {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
        for (const int m : kMajor) {
            const double a = markAngle(m);
            const juce::Colour colour = m > 0 ? kRed : kInk;
            // The marks at -20 and 0 reach 4 px further out than the rest.
            const double outer = (m == -20 || m == 0) ? 260.0 : 256.0;
            g.setColour(colour);
            g.drawLine(juce::Line<float>(at(a, 244.0), at(a, outer)), m == 0 ? 3.4f : 2.4f);
            // Only the two ends carry a sign: -7 is labelled 7, and 2 is labelled 2 and told apart
            // by its red colour.
            const juce::String label =
                m == -20 ? kMinus + "20" : (m == 3 ? juce::String("+3") : juce::String(std::abs(m)));
            drawText(g, label, at(a, 275.0), 19.0f, colour, 0.5f, 0.5f, 0.0f);
        }
        static constexpr int kMinor[] = {-15, -8, -6, -4};
        g.setColour(kInk);
        for (const int m : kMinor) {
            const double a = markAngle(m);
            g.drawLine(juce::Line<float>(at(a, 244.0), at(a, 251.0)), 2.0f);
        }
        static const char* const kCaptions[] = {"GAIN REDUCTION dB", "OUTPUT VU  +4", "OUTPUT VU  +8"};
        // The limit keeps the index inside the three captions for any meterMode.
        drawText(g, kCaptions[juce::jlimit(0, 2, meterMode)], {1996.0f, 322.0f}, 16.0f, kInk.withAlpha(0.85f), 0.4f,
                 0.5f, 0.0f);
        return;
    }

    // The compact plots: gain-reduction grid (0..24 dB), and for the scope the time lines.
    for (int d = 0; d <= 24; d += 6) {
        // Reduction grows downward from the top edge: 6 dB lies a quarter of the way down, 24 dB
        // on the bottom edge. The 0 line is drawn stronger.
        const float y = kPlot.getY() + kPlot.getHeight() * (float) d / 24.0f;
        g.setColour(kInk.withAlpha(d == 0 ? 0.45f : 0.2f));
        g.drawLine(kPlot.getX(), y, kPlot.getRight(), y, d == 0 ? 1.6f : 1.0f);
        drawText(g, juce::String(d), {kPlot.getX() - 20.0f, y}, 15.0f, kInk.withAlpha(0.75f), 0.3f, 0.5f, 0.0f);
    }
    if (faceView == 2) {
        // The lines stand at 2, 7, 12 and 17 twentieths of the width, for a 400 px plot at 40,
        // 140, 240 and 340 px; the first is the strong one.
        for (int t = 2; t <= 17; t += 5) {
            const float x = kPlot.getX() + kPlot.getWidth() * (float) t / 20.0f;
            g.setColour(kInk.withAlpha(t == 2 ? 0.45f : 0.2f));
            g.drawLine(x, kPlot.getY(), x, kPlot.getBottom(), t == 2 ? 1.6f : 1.0f);
        }
    }
}

void SkinEditor::paintMeterMoving(juce::Graphics& g) const {
    if (!drawerOpen && faceView == 1) {
        // 3750 is 5 times the 750 by which paint() multiplies histSpan, in keeping with the "5 s"
        // caption below.
        paintHistory(g, kPlot, 3750, physicalScale(g), false);
        const float y = meterRect.getY() + meterRect.getHeight() - 11.0f;
        drawText(g, "GR " + gv_frame::signedDb(histNowDb) + " dB", {kPlot.getX() + 70.0f, y}, 15.0f, kInk, 0.45f, 0.5f,
                 0.0f);
        drawText(g, "max 3 s " + gv_frame::signedDb(histMax3sDb) + " dB",
                 {kPlot.getX() + kPlot.getWidth() / 2.0f + 20.0f, y}, 15.0f, kRed, 0.45f, 0.5f, 0.0f);
        drawText(g, "5 s", {kPlot.getRight() - 16.0f, y}, 13.0f, kInk.withAlpha(0.7f), 0.3f, 0.5f, 0.0f);
        return;
    }
    if (!drawerOpen && faceView == 2) {
        paintScopePlot(g, kPlot, false);
        return;
    }

    const auto clip = meterClip(meterRect);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        const double a = gv_frame::needleAngle(needleX);
        const juce::Point<float> shadow(3.0f, 4.0f);
        // The shadow comes first so that the needle covers it. Its offset is added after the angle
        // is applied, so it falls to the lower right at every needle position.
        g.setColour(juce::Colours::black.withAlpha(0.18f));
        g.drawLine(juce::Line<float>(at(a, 60.0) + shadow, at(a, 260.0) + shadow), 3.0f);
        g.setColour(juce::Colour(0xff141414u));
        g.drawLine(juce::Line<float>(at(a, 60.0), at(a, 260.0)), 3.0f);
    }
    // Shown in the gain-reduction mode only, and hidden while the peak is shallower than 0.2 dB,
    // so no marker sits at the rest position.
    if (meterMode == 0 && grPeak3s <= -0.2f) {
        // The deepest gain reduction of the last 3 s: a red triangle pointing out at the scale.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(clip);
        const double b = gv_frame::scaleAngle(gv_frame::dbToScale(grPeak3s));
        juce::Path marker;
        // The tip at radius 241 stops just short of the ink arc, whose inner edge is at 242.8. The
        // base spans 0.044 rad at radius 225, about 10 px.
        marker.addTriangle(at(b, 241.0), at(b - 0.022, 225.0), at(b + 0.022, 225.0));
        g.setColour(kRed);
        g.fillPath(marker);
    }
}

void SkinEditor::paintMatchReadout(juce::Graphics& g) const {
    if (!matchButton.getToggleState())
        return;
    // The flag is loaded first and with acquire, so the relaxed load of matchDb below cannot move
    // ahead of it.
    const bool valid = proc.matchValid.load(std::memory_order_acquire) != 0;
    const juce::String text = gv_frame::matchText(valid, proc.matchDb.load(std::memory_order_relaxed));
    drawText(g, text, {kMatchText.getRight(), 76.0f}, 19.0f, kNavy, 0.45f, 1.0f, 0.0f);
}

void SkinEditor::paintDrawerReadouts(juce::Graphics& g) const {
    const float y = kPlotH.getBottom() + 46.0f;
    // Each readout starts at a fixed offset from the plot's left edge, so a longer number does not
    // push its neighbours along.
    drawText(g, "GR now " + gv_frame::signedDb(histNowDb) + " dB", {kPlotH.getX(), y}, 19.0f, kInk, 0.45f, 0.0f, 0.0f);
    drawText(g, "max " + gv_frame::signedDb(histMaxDb) + " dB", {kPlotH.getX() + 270.0f, y}, 19.0f, kRed, 0.45f, 0.0f,
             0.0f);
    drawText(g, "average " + gv_frame::signedDb(histAvgDb) + " dB", {kPlotH.getX() + 480.0f, y}, 19.0f, kInk, 0.45f,
             0.0f, 0.0f);
}

// Painted into the static layer: a new preset name or modified mark appears only after a rebuild.
void SkinEditor::paintPresetBox(juce::Graphics& g) const {
    const auto b = kPresetBox;
    const float cy = b.getY() + b.getHeight() / 2.0f;
    g.setColour(kPresetFill);
    g.fillRoundedRectangle(b, 14.0f);
    g.setColour(kPresetEdge);
    g.drawRoundedRectangle(
        {b.getX() + 1.0f, b.getY() + 1.0f, std::max(b.getWidth() - 2.0f, 0.0f), std::max(b.getHeight() - 2.0f, 0.0f)},
        13.0f, 2.0f);

    // The previous and next arrows mark the two click zones.
    juce::Path arrows;
    // Each arrow is 12 px wide and 18 px high, with its tip pointing outward, 19 px from the box
    // edge.
    arrows.addTriangle(b.getX() + 31.0f, cy - 9.0f, b.getX() + 31.0f, cy + 9.0f, b.getX() + 19.0f, cy);
    arrows.addTriangle(b.getRight() - 31.0f, cy - 9.0f, b.getRight() - 31.0f, cy + 9.0f, b.getRight() - 19.0f, cy);
    g.setColour(kPresetDim);
    g.fillPath(arrows);

    const juce::Point<float> centre(b.getCentreX(), cy);
    juce::String name;
    // -2 selects the user preset's own name, 0 to kNumPresets - 1 a built-in one. Any other index,
    // such as -1, shows the dimmed caption and returns before the modified mark can be added.
    if (presetIndex == -2)
        name = userPresetName;
    else if (presetIndex >= 0 && presetIndex < gv_presets::kNumPresets)
        name = juce::String::fromUTF8(gv_presets::kPresets[presetIndex].name);
    else {
        drawText(g, "PRESETS", centre, 19.0f, kPresetDim, 0.45f, 0.5f, 0.0f);
        return;
    }
    if (presetModified)
        name << " *";
    // The width less 104 px leaves 52 px on each side of the centred name, clear of the arrows,
    // which reach 31 px in.
    drawText(g, name, centre, 20.0f, kOnText, 0.45f, 0.5f, b.getWidth() - 104.0f);
}

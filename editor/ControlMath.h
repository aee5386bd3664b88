// Plain decisions of the editor shell and its controls: the size rule, image rescaling
// steps, the knob hit circle and drag law, and what a point of the panel is.
// Pure functions, shared by the editor and its tests.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

#include "SkinLayout.h"

namespace gv_shell {

// Editor height for a width: the panel's aspect with or without the drawer, computed in
// single precision and rounded half away from zero (1159 gives 496 closed, 736 open).
inline int editorHeight(int width, bool drawerOpen) {
    const float h = (float) width * (float) (drawerOpen ? kOpenH : kPanelH) / (float) kPanelW;
    return (int) std::lround(h);
}

// Whether the drawer is open after the editor was given width x height from outside (a host
// that refused a resize puts back the previous size): at the closed height or less it is
// closed, at the open height or more open, else it stays as it was.
inline bool drawerFits(int width, int height, bool drawerOpen) {
    if (width <= 0)
        return drawerOpen;
    if (height <= editorHeight(width, false))
        return false;
    if (height >= editorHeight(width, true))
        return true;
    return drawerOpen;
}

// The sizes a rescale of a w x h image by scale goes through: halvings (each side halved
// by integer division) while both sides stay at least twice the target, then the target
// itself when the last halving did not land on it. The last entry is always the target.
struct RescalePlan {
    int targetW = 1, targetH = 1;
    std::vector<juce::Point<int>> halvings;  // sizes after each halving step
    bool finalDraw = true;                   // one more (high quality) resampling to the target
};

inline RescalePlan rescalePlan(int w, int h, float scale) {
    RescalePlan plan;
    plan.targetW = juce::jmax(1, juce::roundToInt((float) w * scale));
    plan.targetH = juce::jmax(1, juce::roundToInt((float) h * scale));
    int cw = w, ch = h;
    while (cw >= 2 * plan.targetW && ch >= 2 * plan.targetH) {
        cw /= 2;
        ch /= 2;
        plan.halvings.push_back({cw, ch});
    }
    plan.finalDraw = !(cw == plan.targetW && ch == plan.targetH);
    return plan;
}

// Knob hit test: the pixel (x, y) is inside when its centre lies in the circle inscribed in
// a w x h component (radius w / 2, kept fractional for odd widths).
inline bool insideKnob(int x, int y, int w, int h) {
    const float r = (float) w / 2.0f;
    const float dx = (float) x + 0.5f - r;
    const float dy = (float) y + 0.5f - (float) h / 2.0f;
    return dx * dx + dy * dy <= r * r;
}

// Knob drag law: the proportion a move from `from` to `to` (component pixels) adds. Right
// and up raise, left and down lower; 250 pixels cover the range, 2500 with shift.
inline double dragDelta(juce::Point<float> from, juce::Point<float> to, bool shift) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    double d = (double) (dx - dy) / 250.0;
    if (shift)
        d *= 0.1;
    return d;
}

// The proportion after a drag step, kept within 0..1.
inline double dragClamp(double pos) {
    return pos < 0.0 ? 0.0 : std::min(pos, 1.0);
}

// What a point of the panel (in panel pixels) is, apart from the dial labels, which the
// editor tests first. The same map serves the cursor and the clicks.
enum class Zone { None, PresetBack, PresetMenu, PresetForward, Tab, MeterFace, Hold, Span0, Span1, Span2 };

inline Zone zoneAt(juce::Point<float> p, bool drawerOpen, juce::Rectangle<float> meterRect) {
    if (kPresetBox.contains(p)) {
        if (p.x < kPresetBox.getX() + 48.0f)
            return Zone::PresetBack;
        if (p.x > kPresetBox.getRight() - 48.0f)
            return Zone::PresetForward;
        return Zone::PresetMenu;
    }
    if (kTab.contains(p))
        return Zone::Tab;
    if (!drawerOpen)
        return meterRect.contains(p) ? Zone::MeterFace : Zone::None;
    if (kHold.contains(p))
        return Zone::Hold;
    if (p.y >= kSpanY0 && p.y < kSpanY1) {
        for (int i = 0; i < 3; ++i) {
            const float x0 = kSpanX0 + kSpanStep * (float) i;
            if (p.x >= x0 && p.x < x0 + kSpanW)
                return (Zone) ((int) Zone::Span0 + i);
        }
    }
    return Zone::None;
}

// Whether the pointer over a zone shows the pointing hand.
inline bool zoneIsClickable(Zone z) {
    return z != Zone::None;
}

}  // namespace gv_shell

// The analyzer drawer's plain decisions: plot scales, history columns, fades and texts.
#include "DrawerMath.h"

#include <algorithm>
#include <cmath>

#include "FrameMath.h"
#include "SkinLayout.h"

namespace gv_drawer {

// Stateless mappings from analyzer values to pixels, opacities and text. Columns and scroll
// snapping share ppc, the history points per column, and must get the same value for columns to
// stay on the pixel grid. The rise texts combine timeLabel with gv_frame's rise and dB helpers.
float grY(float grDb, float top, float height) {
    return top + juce::jlimit(0.0f, 1.0f, -grDb / 24.0f) * height;
}

float peakY(float peak, float bottom, float height) {
    float v = 0.0f;
    // Keeps log10 away from zero; v then stays 0, which is the bottom edge. A peak of 0.5 is about
    // -6 dB and gives v of about 0.87.
    if (peak > 1.0e-6f)
        v = juce::jlimit(0.0f, 1.0f, (20.0f * std::log10(peak) + 48.0f) / 48.0f);
    return bottom - v * height;
}

void columnRange(std::int64_t j, double ppc, std::int64_t lo, std::int64_t hi, std::int64_t& from, std::int64_t& to) {
    // A column starts where its left neighbour ends: with ppc 2.5, column 0 owns points 0 to 2 and
    // column 1 owns 3 and 4.
    const auto a = (std::int64_t) std::ceil((double) j * ppc);
    // Below one point per column two starts can coincide; the max still gives the column one
    // point, shared with a neighbour.
    const auto b = std::max(a + 1, (std::int64_t) std::ceil((double) (j + 1) * ppc));
    from = std::max(a, lo);
    to = std::min(b, hi);
}

double snappedScroll(double scrollPos, double ppc, double k) {
    // With ppc 2.5 and k 2 the grid is 1.25 points, so 10.4 snaps to 10.
    return std::round(scrollPos / ppc * k) * ppc / k;
}

float freshness(double frameNow, double lastShown) {
    return (float) juce::jlimit(0.0, 1.0, (frameNow - lastShown) / kFadeIn);
}

float ghostAlpha(double age) {
    return (float) (kGhostStart * std::exp(-age / kGhostTau));
}

juce::String timeLabel(float ms, float sampleRate) {
    const juce::String us = juce::String(juce::CharPointer_UTF8("\xc2\xb5s"));  // µs
    if (ms * sampleRate / 1000.0f < 1.0f)
        return "< " + juce::String(juce::roundToInt(1.0e6f / sampleRate)) + " " + us;
    if (ms * 1000.0f < 1000.0f)
        return juce::String(juce::roundToInt(ms * 1000.0f)) + " " + us;
    return juce::String(ms, 2) + " ms";
}

int histAxisStep(int span) {
    return span > 19 ? 2 : 1;
}

juce::String histAxisLabel(int seconds) {
    return seconds == 0 ? juce::String("now") : kMinus + juce::String(seconds) + " s";
}

juce::StringArray histAxisLabels(int span) {
    juce::StringArray labels;
    for (int i = 0; i <= span; i += histAxisStep(span))
        labels.add(histAxisLabel(i));
    return labels;
}

namespace {
juce::String riseWords() {
    return juce::String(
        juce::CharPointer_UTF8("rise 10\xe2\x80\x93"
                               "90 %  "));
}
}  // namespace

juce::String riseText(int riseCount, float riseMedian, const SkinEditor::RiseInfo& shownRise, float sampleRate,
                      bool drawer) {
    if (riseCount > 0) {
        juce::String text = riseWords() + timeLabel(riseMedian, sampleRate);
        if (drawer && riseCount != 1)
            text << "  (median of " << riseCount << ")";
        return text;
    }
    // After a settings change riseCount is 0, so the capture on screen supplies the time until a
    // new rise is counted.
    if (shownRise.valid)
        return riseWords() + timeLabel(gv_frame::riseMs(shownRise, sampleRate), sampleRate);
    return "GR under 0.5 dB";
}

juce::String referenceText(const SkinEditor::RiseInfo& refRise, float sampleRate) {
    // The depth is printed even without a valid rise, since measureRise fills deep before its 0.5
    // dB test.
    return "before the last change (dashed):  "
           + (refRise.valid ? riseWords() + timeLabel(gv_frame::riseMs(refRise, sampleRate), sampleRate)
                            : juce::String("GR under 0.5 dB"))
           + ",  GR " + gv_frame::signedDb(refRise.deep) + " dB";
}

}  // namespace gv_drawer

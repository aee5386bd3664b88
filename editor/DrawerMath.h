// The analyzer drawer's decisions as plain functions: the scales of the plots, the history's
// columns (fixed in index space so a column always aggregates the same points while the plot
// scrolls), the fades of the scope captures and the drawer's texts. The painters call them;
// the tests call them directly.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

#include "SkinEditor.h"

namespace gv_drawer {

constexpr int kMaxHistoryPoints = 15000;
constexpr double kFadeIn = 0.15;      // a new capture fades in over 0.15 s
constexpr double kGhostStart = 0.3;   // opacity of a capture when it becomes a ghost
constexpr double kGhostTau = 0.8;     // its fade time constant, s
constexpr double kGhostFloor = 0.02;  // ghosts fainter than this are not drawn

// Gain reduction: 0 dB at the top of the plot, 24 dB at the bottom.
float grY(float grDb, float top, float height);
// Peak level: 0 dBFS at the top, -48 dBFS (and anything at or below 1e-6) at the bottom.
float peakY(float peak, float bottom, float height);

// Absolute history indices [from, to) that column j owns with ppc points per column,
// clipped to [lo, hi) (the points the ring still holds). Empty when from >= to.
void columnRange(std::int64_t j, double ppc, std::int64_t lo, std::int64_t hi, std::int64_t& from, std::int64_t& to);
// The scroll position moved to whole device pixels: k device pixels per column.
double snappedScroll(double scrollPos, double ppc, double k);

// Opacity of the newest capture, 0..1 over the fade-in.
float freshness(double frameNow, double lastShown);
// Opacity of a past capture that stopped being shown `age` seconds ago.
float ghostAlpha(double age);

// Time label of the scope: under one sample "< 21 µs" (at 48 kHz), below 1 ms whole
// microseconds, else milliseconds with two decimals.
juce::String timeLabel(float ms, float sampleRate);

// History axis: a label every `histAxisStep` seconds, "now" at the right edge, then
// "−1 s", "−2 s" ... down to the span.
int histAxisStep(int span);
juce::String histAxisLabel(int seconds);
juce::StringArray histAxisLabels(int span);

// The scope's readout line: the rise time (median of the rises since the last settings
// change, the drawer naming the count), or "GR under 0.5 dB".
juce::String riseText(int riseCount, float riseMedian, const SkinEditor::RiseInfo& shownRise, float sampleRate,
                      bool drawer);
// The line describing the dashed reference trace.
juce::String referenceText(const SkinEditor::RiseInfo& refRise, float sampleRate);

}  // namespace gv_drawer

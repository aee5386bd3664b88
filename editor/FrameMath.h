// The decisions of the editor's frame step and meter face as plain functions: which clock runs
// a frame, the time step, the scroll follower of the history plots, the rise measurement and
// its median, statistics over the history ring, the needle's target and motion, the readout
// texts and the rectangles the editor asks to be repainted. The editor calls them; the tests
// call them directly with chosen values.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

#include "SkinEditor.h"

namespace gv_frame {

constexpr int kHistLen = SkinEditor::kHistLen;  // ring entries (21 s at 750 points per second)
constexpr double kPointsPerSecond = 750.0;
constexpr int kPeakWindow = 2250;            // newest ring entries of the 3 s maximum
constexpr float kHeldDecay = 0.97368574f;    // e^(-1/37.5): held peaks fall 50 ms per e
constexpr double kMinFrameGap = 1.0 / 75.0;  // vertical blanks run at most 75 frames/s
constexpr double kTimerTakeover = 0.1;       // the timer runs frames after 0.1 s without blanks
constexpr double kShowInterval = 0.4;        // a new capture is shown at most every 0.4 s
constexpr double kReferenceQuiet = 1.5;      // settings unchanged this long: next change takes a reference
constexpr double kStatsInterval = 0.2;
constexpr double kNeedleLow = -0.02, kNeedleHigh = 1.06;  // the needle's end stops on the scale

// ---- Frame clock ----------------------------------------------------------------------------
// A vertical blank at ts runs a frame unless the previous frame (at lastFrameTs, 0 for none)
// was less than 1/75 s earlier on the same clock.
bool vblankRunsFrame(double ts, double lastFrameTs);
// The timer runs a frame only when no vertical blank came for more than 0.1 s.
bool timerRunsFrame(double now, double lastVBlank);
// Seconds the frame advances: the frame clock's own step when it is plausible (0..0.25 s),
// else the monotonic step; 1/60 for the first frame; always within [0, 0.1].
double frameDt(double ts, double now, double lastFrameTs, double lastFrameNow);

// ---- History ----------------------------------------------------------------------------------
// Moves the right edge of the history plots: nominal speed 750 points/s, trailing the newest
// point by 15..187.5 points depending on how bursty the arrivals are (n points this frame),
// snapping when more than 0.5 s off, never past histTotal.
void followScroll(double& burst, double& scrollPos, std::int64_t histTotal, int n, double dt);
// min(0, lowest grDb of the newest `window` entries before `write` in the ring).
float newestLow(const SkinEditor::HistPoint* ring, int write, int window);
// Lowest (min with 0) and mean grDb over the absolute indices [from, to), clipped to what the
// ring still holds; an empty range gives 0 and 0.
void historyStats(const SkinEditor::HistPoint* ring, std::int64_t histTotal, std::int64_t from, std::int64_t to,
                  float& low, float& mean);

// ---- Captures ---------------------------------------------------------------------------------
float capturePeak(const float* wave, int len);  // largest |wave[i]|, i < len
// The capture with this peak replaces the pending one (strictly louder, or nothing pending).
bool replacesPending(int pendingCount, float pendingPeak, float peak);
// The pending capture goes on screen now.
bool showDue(bool hold, int pendingCount, int shownCount, double frameNow, double lastShown);
// 10-90 % rise of a capture's gain reduction. Fills `rise` (valid only when the reduction
// deepens by 0.5 dB or more) and returns the rise time in ms (0 when not valid).
float measureRise(const float* grDb, int count, int pre, float sampleRate, SkinEditor::RiseInfo& rise);
// Rise time of a measurement in ms.
float riseMs(const SkinEditor::RiseInfo& rise, float sampleRate);
// Median of the newest `count` (<= 8) entries of a ring whose next write index is `next`.
float newestMedian(const std::array<float, 8>& ring, int count, int next);

// ---- Settings ---------------------------------------------------------------------------------
constexpr int kSigParams = 13;
extern const char* const kSigIds[kSigParams];  // input ... extdb, in signature order
// Weighted sum of the raw values (weights 1, 1.37, 1.37^2 ..., all float).
float signature(const float* raw);
bool signatureChanged(float sig, float lastSig);  // a NaN always counts as a change
bool takesReference(double frameNow, double lastSigChange, int shownCount);
int spanFromProperty(const juce::var& v);  // 5 or 20 as given, anything else 10

// ---- Meter --------------------------------------------------------------------------------------
// Output level from the two exchanged meter words; false (level unchanged) when the left word
// has no samples or a non-finite sum.
bool outputLevel(std::uint64_t wordL, std::uint64_t wordR, float& level);
// Needle target on the scale (0..1 spans the dial): gain reduction, or output VU at +4 / +8.
double meterTargetFor(int meterMode, float grNowDb, float outLevel);
// Position on the scale of a dB mark, and its angle (radians clockwise from straight up).
double dbToScale(double db);
double scaleAngle(double x);
// Angle at which the needle is drawn: the scale angle, held at the end stops.
double needleAngle(double x);
// Moves the needle for dt seconds: a damped spring in steps of at most 1 ms, end stops that
// only stop motion into them. A non-finite target is ignored; a non-finite position or
// velocity restarts the needle at rest on the target.
void stepNeedle(double& x, double& v, double target, double dt);

// ---- Texts --------------------------------------------------------------------------------------
// dB with one decimal and a true minus sign; everything from -0.05 up reads "0.0".
juce::String signedDb(float db);
// Level-match readout text, and the key that changes exactly when the readout does.
juce::String matchText(bool valid, float matchDb);
int matchKeyFor(bool buttonOn, bool valid, float matchDb);
constexpr int kMatchKeyNone = -2000000, kMatchKeyNoResult = -1000000, kMatchKeyOff = -1000001;

// ---- Repaint areas ------------------------------------------------------------------------------
// A panel rectangle as the editor area to repaint, grown by 2 editor pixels on every side
// (s = editor width / 2318; halves round to even).
juce::Rectangle<int> marginRect(juce::Rectangle<float> panel, float s);
// The drawer band (panel y 991..1471) in editor pixels, no margin.
juce::Rectangle<int> drawerArea(float s);
// What the timer step asks the native view to redraw after a frame: the meter area, the
// drawer while open, and the whole editor when `whole`. Returns the number of rectangles.
int nativeRepaintAreas(int editorW, int editorH, juce::Rectangle<float> meterRect, bool drawerOpen, bool whole,
                       std::array<juce::Rectangle<int>, 3>& out);
// A rectangle in the top component's coordinates in the units of its window (peer bounds).
juce::Rectangle<float> toPeerUnits(juce::Rectangle<float> r, float topW, float topH, float peerW, float peerH);

}  // namespace gv_frame

// The frame clock and the frame step: the decisions as tables, then the editor driven frame by
// frame with injected clocks and fed FIFOs.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "AllocationCounter.h"
#include "EditorFixture.h"
#include "FrameMath.h"

using namespace gv_frame;

// ---- Clock ------------------------------------------------------------------------------------

TEST(FrameClock, VerticalBlankSkipRule) {
    struct Case {
        double ts, lastFrameTs;
        bool runs;
    };
    const Case cases[] = {
        {1.010, 1.000, false},  // 10 ms after the last frame: skipped
        {1.014, 1.000, true},   // 14 ms: runs
        {1.000 + 1.0 / 75.0 + 1e-9, 1.000, true},
        {0.500, 1.000, true},  // clock went backwards
        {1.000, 1.000, true},  // same stamp: not "later", runs
        {5.000, 0.0, true},    // no frame yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(vblankRunsFrame(c.ts, c.lastFrameTs), c.runs) << c.ts << " after " << c.lastFrameTs;
}

TEST(FrameClock, TimerTakesOverAfterATenthOfASecond) {
    EXPECT_FALSE(timerRunsFrame(1.05, 1.0));
    EXPECT_FALSE(timerRunsFrame(1.0999, 1.0));
    EXPECT_TRUE(timerRunsFrame(1.1001, 1.0));
    EXPECT_TRUE(timerRunsFrame(0.0, -10.0));  // no blank ever (or timer-only mode)
}

TEST(FrameClock, TimeStep) {
    struct Case {
        double ts, now, lastTs, lastNow, dt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {3.0, 3.0, 0.0, 0.0, 1.0 / 60.0},  // first frame
        {2.016, 9.0, 2.0, 8.5, 0.016},     // own clock plausible
        {2.3, 9.0, 2.0, 8.95, 0.05},       // own step >= 0.25: monotonic step
        {1.9, 9.0, 2.0, 8.98, 0.02},       // own clock backwards: monotonic step
        {2.0, 9.0, 2.0, 8.99, 0.01},       // zero step: monotonic step
        {12.0, 12.0, 2.0, 2.0, 0.1},       // long stall: clamped
        {2.01, 8.0, 2.0, 9.0, 0.01},       // plausible own step, whatever now does
        {2.5, 8.0, 2.0, 9.0, 0.0},         // monotonic step negative: 0
        {nan, 9.0, 2.0, 8.97, 0.03},       // unusable stamp
    };
    for (const auto& c : cases)
        EXPECT_NEAR(frameDt(c.ts, c.now, c.lastTs, c.lastNow), c.dt, 1e-12) << c.ts << " " << c.now;
}

// ---- Scroll follower ------------------------------------------------------------------------------

TEST(ScrollFollower, BurstSnapsAndSteadyFlowTrailsByAbout25Points) {
    double burst = 0.0, pos = 0.0;
    std::int64_t total = 0;
    const double dt = 1.0 / 60.0;
    // Steady 12.5 points per frame (12 and 13 alternating) for 10 s.
    for (int f = 0; f < 600; ++f) {
        const int n = 12 + (f & 1);
        total += n;
        followScroll(burst, pos, total, n, dt);
        ASSERT_LE(pos, (double) total);
    }
    const double lag = (double) total - pos;
    EXPECT_NEAR(lag, 25.0, 1.5);
    const double before = pos;
    for (int f = 0; f < 60; ++f) {
        total += 12 + (f & 1);
        followScroll(burst, pos, total, 12 + (f & 1), dt);
    }
    EXPECT_NEAR(pos - before, 750.0, 10.0);  // one second of scrolling

    // 1000 points in one frame: error above 375, so it snaps to the longest lag behind.
    total += 1000;
    followScroll(burst, pos, total, 1000, dt);
    EXPECT_DOUBLE_EQ(pos, (double) total - 187.5);
}

TEST(ScrollFollower, NeverPastTheNewestPoint) {
    double burst = 0.0, pos = 0.0;
    std::int64_t total = 0;
    juce::Random rng(7);
    for (int f = 0; f < 5000; ++f) {
        // Bursty, stalling and irregular arrivals with irregular frame steps.
        const int n = rng.nextInt(10) == 0 ? rng.nextInt(900) : (rng.nextInt(3) == 0 ? 0 : rng.nextInt(30));
        const double dt = rng.nextInt(20) == 0 ? 0.1 : rng.nextDouble() * 0.04;
        total += n;
        followScroll(burst, pos, total, n, dt);
        ASSERT_LE(pos, (double) total) << "frame " << f;
    }
}

// ---- History ring ---------------------------------------------------------------------------------

TEST(HistoryRing, ThreeSecondLowWrapsBelowIndexZero) {
    std::vector<SkinEditor::HistPoint> ring((std::size_t) kHistLen);
    // Newest 2250 entries before write = 5: indices 4..0 and 15749 down to 13505.
    ring[15749].grDb = -7.0f;
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 5, kPeakWindow), -7.0f);
    ring[13505].grDb = -9.0f;
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 5, kPeakWindow), -9.0f);
    ring[13504].grDb = -12.0f;  // one older than the window
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 5, kPeakWindow), -9.0f);
    ring[5].grDb = -15.0f;  // the next write position is not yet written
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 5, kPeakWindow), -9.0f);
    ring[0].grDb = -20.0f;
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 0, kPeakWindow), -12.0f);  // write 0: 15749..13500
    EXPECT_FLOAT_EQ(newestLow(ring.data(), 1, kPeakWindow), -20.0f);
    // Gain never above 0.
    std::vector<SkinEditor::HistPoint> up((std::size_t) kHistLen, SkinEditor::HistPoint{3.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(newestLow(up.data(), 100, kPeakWindow), 0.0f);
}

TEST(HistoryRing, StatsClipToWhatTheRingHolds) {
    std::vector<SkinEditor::HistPoint> ring((std::size_t) kHistLen);
    // Absolute index i holds -(i mod 100) / 10 for a ring that has seen 20000 points.
    const std::int64_t total = 20000;
    for (std::int64_t i = total - kHistLen; i < total; ++i)
        ring[(std::size_t)(i % kHistLen)].grDb = -(float) (i % 100) / 10.0f;
    float low = 1.0f, mean = 1.0f;
    historyStats(ring.data(), total, 19900, 20000, low, mean);
    EXPECT_FLOAT_EQ(low, -9.9f);
    EXPECT_NEAR(mean, -4.95f, 1e-5);
    historyStats(ring.data(), total, 19950, 30000, low, mean);  // clipped at histTotal
    EXPECT_NEAR(mean, -7.45f, 1e-5);
    historyStats(ring.data(), total, 0, total - kHistLen + 10, low, mean);  // clipped at the oldest point
    EXPECT_FLOAT_EQ(low, -(float) ((total - kHistLen + 9) % 100) / 10.0f);
    historyStats(ring.data(), total, 500, 500, low, mean);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(mean, 0.0f);
    historyStats(ring.data(), total, 20000, 20100, low, mean);  // nothing arrived there yet
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(mean, 0.0f);
    historyStats(ring.data(), 0, -100, 10, low, mean);  // empty history
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(mean, 0.0f);
}

// ---- Captures and rise ----------------------------------------------------------------------------

TEST(Captures, PendingAndShowRules) {
    EXPECT_TRUE(replacesPending(0, 0.0f, 0.0f));  // nothing pending: any capture, even silent
    EXPECT_TRUE(replacesPending(0, 5.0f, 0.1f));
    EXPECT_TRUE(replacesPending(960, 0.5f, 0.6f));
    EXPECT_FALSE(replacesPending(960, 0.5f, 0.5f));  // a tie keeps the earlier one
    EXPECT_FALSE(replacesPending(960, 0.5f, 0.4f));

    EXPECT_TRUE(showDue(false, 960, 0, 1.0, 0.95));    // nothing shown yet: at once
    EXPECT_FALSE(showDue(false, 960, 960, 1.0, 0.7));  // shown 0.3 s ago
    EXPECT_TRUE(showDue(false, 960, 960, 1.1, 0.7));
    EXPECT_FALSE(showDue(true, 960, 960, 9.0, 0.7));  // HOLD
    EXPECT_FALSE(showDue(false, 0, 960, 9.0, 0.7));   // nothing pending
    const float wave[] = {0.1f, -0.8f, 0.5f, 0.9f};
    EXPECT_FLOAT_EQ(capturePeak(wave, 4), 0.9f);
    EXPECT_FLOAT_EQ(capturePeak(wave, 2), 0.8f);
    EXPECT_FLOAT_EQ(capturePeak(wave, 0), 0.0f);
}

namespace {
// A gain reduction that falls linearly from 0 at `start` to `depth` over `ramp` samples.
std::vector<float> ramp(int count, int start, int ramp, float depth) {
    std::vector<float> gr((std::size_t) count, 0.0f);
    for (int i = start; i < count; ++i)
        gr[(std::size_t) i] = i >= start + ramp ? depth : depth * (float) (i - start) / (float) ramp;
    return gr;
}
}  // namespace

TEST(Rise, HalfADecibelIsTheThreshold) {
    SkinEditor::RiseInfo r;
    auto gr = ramp(960, 96, 60, -0.5f);
    const float ms = measureRise(gr.data(), 960, 96, 48000.0f, r);
    EXPECT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.top, 0.0f);
    EXPECT_FLOAT_EQ(r.deep, -0.5f);
    EXPECT_NEAR(r.t10, 96.0f + 6.0f, 1e-3f);
    EXPECT_NEAR(r.t90, 96.0f + 54.0f, 1e-3f);
    EXPECT_NEAR(ms, 1.0f, 1e-4f);  // 48 samples at 48 kHz

    gr = ramp(960, 96, 60, -0.49f);
    EXPECT_EQ(measureRise(gr.data(), 960, 96, 48000.0f, r), 0.0f);
    EXPECT_FALSE(r.valid);
    EXPECT_FLOAT_EQ(r.deep, -0.49f);  // top and deep are still stored
}

TEST(Rise, MeasuresFromTheLaterOfTwoEqualMaxima) {
    // Before the trigger: dips, then two equal highs at 10 and 40; the fall starts at 41.
    std::vector<float> gr(200, -3.0f);
    gr[10] = -1.0f;
    gr[40] = -1.0f;
    for (int i = 41; i < 200; ++i)
        gr[(std::size_t) i] = -1.0f - 0.1f * (float) (i - 40);  // reaches -11 at 140
    for (int i = 141; i < 200; ++i)
        gr[(std::size_t) i] = -11.0f;
    SkinEditor::RiseInfo r;
    measureRise(gr.data(), 200, 50, 48000.0f, r);
    ASSERT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.top, -1.0f);
    EXPECT_FLOAT_EQ(r.deep, -11.0f);
    EXPECT_NEAR(r.t10, 50.0f, 1e-3f);   // level -2 reached 10 samples after 40
    EXPECT_NEAR(r.t90, 130.0f, 1e-3f);  // level -10
}

TEST(Rise, RefusedShapes) {
    SkinEditor::RiseInfo r;
    auto gr = ramp(960, 96, 60, -6.0f);
    EXPECT_EQ(measureRise(gr.data(), 3, 1, 48000.0f, r), 0.0f);  // shorter than 4
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(measureRise(gr.data(), 960, 0, 48000.0f, r), 0.0f);  // trigger at the start
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(measureRise(gr.data(), 960, 960, 48000.0f, r), 0.0f);  // trigger past the end
    EXPECT_FALSE(r.valid);
    // Never reaching the 90 % level after the start (a step at the last sample): count - 1.
    std::vector<float> step(100, 0.0f);
    step[99] = -4.0f;
    measureRise(step.data(), 100, 10, 48000.0f, r);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.t10, 98.1f, 1e-4f);
    EXPECT_NEAR(r.t90, 98.9f, 1e-4f);
}

TEST(Rise, MedianOfTheNewestEntries) {
    std::array<float, 8> ring{};
    int next = 0, count = 0;
    for (int ms = 1; ms <= 8; ++ms) {
        ring[(std::size_t) next] = (float) ms;
        next = (next + 1) % 8;
        count = std::min(count + 1, 8);
    }
    EXPECT_FLOAT_EQ(newestMedian(ring, count, next), 4.5f);
    EXPECT_FLOAT_EQ(newestMedian(ring, 3, next), 7.0f);  // 6, 7, 8
    EXPECT_FLOAT_EQ(newestMedian(ring, 2, next), 7.5f);
    EXPECT_FLOAT_EQ(newestMedian(ring, 1, next), 8.0f);
    // Wrapped: the newest three are at 7, 0 and 1.
    ring = {10.0f, 30.0f, 99.0f, 99.0f, 99.0f, 99.0f, 99.0f, 20.0f};
    EXPECT_FLOAT_EQ(newestMedian(ring, 3, 2), 20.0f);
    EXPECT_FLOAT_EQ(newestMedian(ring, 0, 2), 0.0f);
}

// ---- Settings, meter words, properties -------------------------------------------------------------

TEST(FrameDecisions, SignatureAndReference) {
    float raw[kSigParams] = {};
    raw[0] = 1.0f;
    EXPECT_FLOAT_EQ(signature(raw), 1.0f);
    raw[1] = 1.0f;
    EXPECT_FLOAT_EQ(signature(raw), 2.37f);
    raw[0] = raw[1] = 0.0f;
    raw[12] = 2.0f;
    float w = 1.0f;
    for (int i = 0; i < 12; ++i)
        w *= 1.37f;
    EXPECT_FLOAT_EQ(signature(raw), 2.0f * w);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(signatureChanged(nan, nan));
    EXPECT_TRUE(signatureChanged(1.0f, nan));
    EXPECT_FALSE(signatureChanged(1.0f, 1.0f));
    EXPECT_TRUE(takesReference(10.0, 8.4, 960));
    EXPECT_FALSE(takesReference(10.0, 8.5, 960));  // not more than 1.5 s of quiet
    EXPECT_FALSE(takesReference(10.0, -10.0, 1));  // nothing worth keeping on screen
}

TEST(FrameDecisions, OutputLevelFromMeterWords) {
    const auto word = GravlinProcessor::packMeter;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    float level = 0.25f;
    EXPECT_TRUE(outputLevel(word(30.0f, 100.0f), word(50.0f, 100.0f), level));
    EXPECT_FLOAT_EQ(level, 0.5f);
    EXPECT_TRUE(outputLevel(word(30.0f, 100.0f), 0, level));  // mono: the right word stays empty
    EXPECT_FLOAT_EQ(level, 0.3f);
    EXPECT_TRUE(outputLevel(word(30.0f, 100.0f), word(nan, 100.0f), level));  // bad right word counts 0
    EXPECT_FLOAT_EQ(level, 0.3f);
    level = 0.25f;
    EXPECT_FALSE(outputLevel(word(nan, 100.0f), word(50.0f, 100.0f), level));
    EXPECT_FALSE(outputLevel(word(inf, 100.0f), word(50.0f, 100.0f), level));
    EXPECT_FALSE(outputLevel(0, word(50.0f, 100.0f), level));  // no samples since the last frame
    EXPECT_FLOAT_EQ(level, 0.25f);
}

TEST(FrameDecisions, HistorySpanProperty) {
    EXPECT_EQ(spanFromProperty(5), 5);
    EXPECT_EQ(spanFromProperty(20), 20);
    EXPECT_EQ(spanFromProperty(10), 10);
    EXPECT_EQ(spanFromProperty(7), 10);
    EXPECT_EQ(spanFromProperty("abc"), 10);
    EXPECT_EQ(spanFromProperty(juce::var()), 10);
}

// ---- Repaint areas ---------------------------------------------------------------------------------

TEST(RepaintAreas, MarginRuleAndDrawerAtNormalAndDoubleWidth) {
    const juce::Rectangle<float> meter{1761.0f, 168.0f, 471.7f, 203.7f};
    EXPECT_EQ(marginRect(meter, 0.5f), juce::Rectangle<int>(878, 82, 240, 106));  // 878.5 to even
    EXPECT_EQ(drawerArea(0.5f), juce::Rectangle<int>(0, 496, 1159, 240));         // 495.5 to even
    EXPECT_EQ(marginRect(meter, 1.0f), juce::Rectangle<int>(1759, 166, 476, 208));
    EXPECT_EQ(drawerArea(1.0f), juce::Rectangle<int>(0, 991, 2318, 480));
    EXPECT_EQ(marginRect(kPresetBox, 0.5f), juce::Rectangle<int>(21, 336, 184, 32));  // 184.5 to even
    EXPECT_EQ(marginRect({10.0f, 10.0f, -50.0f, 0.0f}, 0.5f), juce::Rectangle<int>(3, 3, 0, 4));
}

TEST(RepaintAreas, NativeRequestsAndPeerScaling) {
    std::array<juce::Rectangle<int>, 3> out;
    EXPECT_EQ(nativeRepaintAreas(1159, 496, kMeterRect, false, false, out), 1);
    EXPECT_EQ(out[0], juce::Rectangle<int>(878, 82, 240, 106));
    EXPECT_EQ(nativeRepaintAreas(1159, 736, kMeterRect, true, true, out), 3);
    EXPECT_EQ(out[1], juce::Rectangle<int>(0, 496, 1159, 240));
    EXPECT_EQ(out[2], juce::Rectangle<int>(0, 0, 1159, 736));
    EXPECT_EQ(nativeRepaintAreas(1159, 496, kMeterRect, false, true, out), 2);
    EXPECT_EQ(out[1], juce::Rectangle<int>(0, 0, 1159, 496));

    // A window twice the editor's size gets every request doubled; a zero-sized top is left alone.
    const auto doubled = toPeerUnits(juce::Rectangle<int>(878, 82, 240, 106).toFloat(), 1159, 736, 2318, 1472);
    EXPECT_EQ(doubled, juce::Rectangle<float>(1756.0f, 164.0f, 480.0f, 212.0f));
    EXPECT_EQ(toPeerUnits({0, 496, 1159, 240}, 1159, 736, 2318, 1472), juce::Rectangle<float>(0, 992, 2318, 480));
    EXPECT_EQ(toPeerUnits({1, 2, 3, 4}, 0, 736, 2318, 1472), juce::Rectangle<float>(1, 2, 3, 4));
}

// ---- The editor, frame by frame -------------------------------------------------------------------

class FrameStepTest : public EditorFixture {
protected:
    double t = 100.0;  // injected clock, seconds

    void frame(double dt = 1.0 / 60.0) {
        t += dt;
        editor->frame(t, t);
    }
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double end = t + seconds; t < end - 1e-9;)
            frame(dt);
    }

    void pushPoints(int n, float grDb, float outPeak = 0.1f, float inPeak = 0.2f) {
        pushGrPoints(*proc, n, grDb, outPeak, inPeak);
    }

    // One capture: a wave peak and a gain reduction that falls from 0 after the trigger over
    // rampSamples to depth. A tag goes into the last wave sample to tell captures apart (small,
    // so that it never is the capture's peak); tagOf reads it back.
    bool pushCapture(float peak, float depth = -6.0f, int rampSamples = 60, int count = 960, float tag = 0.0f) {
        int s1 = 0, b1 = 0, s2 = 0, b2 = 0;
        proc->scopeFifo.prepareToWrite(1, s1, b1, s2, b2);
        if (b1 + b2 == 0)
            return false;
        auto& w = proc->scopeWins[(std::size_t)(b1 > 0 ? s1 : s2)];
        w.count = count;
        w.pre = 96;
        w.sampleRate = 48000.0f;
        const auto gr = ramp(GravlinProcessor::kScopeMax, 96, rampSamples, depth);
        for (int i = 0; i < GravlinProcessor::kScopeMax; ++i) {
            w.wave[i] = i == 100 ? peak : 0.01f;
            w.grDb[i] = gr[(std::size_t) i];
        }
        w.wave[GravlinProcessor::kScopeMax - 1] = tag * 1e-4f;
        if (count > 0 && count <= GravlinProcessor::kScopeMax)
            w.wave[count - 1] = tag * 1e-4f;
        proc->scopeFifo.finishedWrite(1);
        return true;
    }
    static int tagOf(const std::unique_ptr<SkinEditor::ScopeWin>& w) {
        return juce::roundToInt(w->wave[w->count - 1] * 1e4f);
    }
};

TEST_F(FrameStepTest, FirstFrameStartsTheClocksAndReadoutsOnce) {
    ASSERT_EQ(editor->matchKey, kMatchKeyNone);
    editor->frame(50.0, 50.0);
    EXPECT_EQ(editor->lastFrameTs, 50.0);
    EXPECT_EQ(editor->frameNow, 50.0);
    EXPECT_EQ(editor->lastMatchCheck, 50.0);  // the 0.2 s block ran at once
    EXPECT_EQ(editor->matchKey, kMatchKeyOff);
    // The level-match key follows the button and the result; a result that rounds to the same
    // tenth keeps the key (no repaint).
    EXPECT_EQ(matchKeyFor(true, true, 2.34f), 23);
    EXPECT_EQ(matchKeyFor(true, true, 2.26f), 23);
    EXPECT_EQ(matchKeyFor(true, true, -1.26f), -13);
    EXPECT_EQ(matchKeyFor(true, false, 2.34f), kMatchKeyNoResult);
    EXPECT_EQ(matchKeyFor(false, true, 2.34f), kMatchKeyOff);
}

TEST_F(FrameStepTest, VerticalBlanksAndTimerShareTheFrames) {
    editor->vblankStep(10.000, 10.000);
    EXPECT_EQ(editor->lastFrameTs, 10.000);
    editor->vblankStep(10.010, 10.010);  // 10 ms later: skipped, but it still counts as a blank
    EXPECT_EQ(editor->lastFrameTs, 10.000);
    EXPECT_EQ(editor->lastVBlank, 10.010);
    editor->vblankStep(10.024, 10.024);  // 14 ms after the last frame: runs
    EXPECT_EQ(editor->lastFrameTs, 10.024);

    editor->timerStep(10.100);  // blanks still fresh: the timer does nothing
    EXPECT_EQ(editor->lastFrameTs, 10.024);
    editor->timerStep(10.125);  // 0.115 s without a blank: the timer runs the frame
    EXPECT_EQ(editor->lastFrameTs, 10.125);
    EXPECT_EQ(editor->lastFrameNow, 10.125);
    EXPECT_EQ(editor->lastFullRepaint, 10.125);
    editor->timerStep(10.160);
    EXPECT_EQ(editor->lastFullRepaint, 10.125);  // once a second
    EXPECT_EQ(editor->lastFrameNow, 10.160);
}

TEST_F(FrameStepTest, TimerOnlyModeIgnoresVerticalBlanks) {
    editor->guiTimerOnly = true;
    editor->vblankStep(10.0, 10.0);
    EXPECT_EQ(editor->lastVBlank, -10.0);
    EXPECT_EQ(editor->lastFrameTs, 0.0);
    editor->timerStep(10.02);
    EXPECT_EQ(editor->lastFrameTs, 10.02);
}

TEST_F(FrameStepTest, EnvironmentSwitchCountsEvenWhenEmpty) {
    editor.reset();
    ASSERT_EQ(setenv("GRAVLIN_GUI_TIMER", "", 1), 0);
    auto timerOnly = std::make_unique<SkinEditor>(*proc);
    EXPECT_TRUE(timerOnly->guiTimerOnly);
    timerOnly.reset();
    ASSERT_EQ(unsetenv("GRAVLIN_GUI_TIMER"), 0);
    auto normal = std::make_unique<SkinEditor>(*proc);
    EXPECT_FALSE(normal->guiTimerOnly);
}

TEST_F(FrameStepTest, FullFifoIsDroppedUnreadThenPointsCount) {
    pushPoints(proc->grFifo.getFreeSpace(), -50.0f);
    ASSERT_EQ(proc->grFifo.getNumReady(), 8191);
    frame();
    EXPECT_EQ(editor->histTotal, 0);
    EXPECT_EQ(editor->histWrite, 0);
    EXPECT_EQ(proc->grFifo.getNumReady(), 0);
    EXPECT_EQ(editor->grPeak3s, 0.0f);
    EXPECT_EQ(editor->heldIn, 0.0f);

    pushPoints(10, -4.0f, 0.5f, 0.25f);
    frame();
    EXPECT_EQ(editor->histTotal, 10);
    EXPECT_EQ(editor->histWrite, 10);
    EXPECT_FLOAT_EQ(editor->grHistory[9].grDb, -4.0f);
    EXPECT_FLOAT_EQ(editor->grHistory[0].outPeakHeld, 0.5f);
    EXPECT_FLOAT_EQ(editor->grHistory[9].inPeakHeld, 0.25f);
    EXPECT_FLOAT_EQ(editor->grPeak3s, -4.0f);

    // 8190 ready is not a full FIFO: all of it is taken.
    pushPoints(8190, -1.0f);
    frame();
    EXPECT_EQ(editor->histTotal, 8200);
}

TEST_F(FrameStepTest, HeldPeaksDecayPerPoint) {
    pushPoints(1, 0.0f, 1.0f, 1.0f);
    pushPoints(2, 0.0f, 0.0f, 0.0f);
    frame();
    EXPECT_FLOAT_EQ(editor->grHistory[1].outPeakHeld, kHeldDecay);
    EXPECT_FLOAT_EQ(editor->grHistory[2].inPeakHeld, kHeldDecay * kHeldDecay);
}

TEST_F(FrameStepTest, HistoryWrapsAndReadoutsFollow) {
    // 30 s of points at 750 per second with a -3 dB stretch 2..1 s before the end.
    for (int sec = 0; sec < 30; ++sec) {
        for (int f = 0; f < 60; ++f) {
            pushPoints(12 + (f & 1), sec == 28 ? -3.0f : -1.0f);
            frame();
            ASSERT_LE(editor->scrollPos, (double) editor->histTotal);
        }
    }
    EXPECT_GT(editor->histTotal, kHistLen);
    EXPECT_EQ(editor->histWrite, (int) (editor->histTotal % kHistLen));
    run(0.25);  // one more 0.2 s block
    EXPECT_FLOAT_EQ(editor->histNowDb, -1.0f);
    EXPECT_FLOAT_EQ(editor->histMax3sDb, -3.0f);
    EXPECT_FLOAT_EQ(editor->histMaxDb, -3.0f);
    EXPECT_NEAR(editor->histAvgDb, -1.2f, 0.02f);  // 1 s of -3 in 10 s of -1
    EXPECT_FLOAT_EQ(editor->grPeak3s, -3.0f);
}

TEST_F(FrameStepTest, LoudestCaptureIsShownTiesKeepTheEarlier) {
    ASSERT_TRUE(pushCapture(0.3f, -6.0f, 60, 960, 1.0f));
    frame();  // nothing shown yet: shown at once
    ASSERT_EQ(editor->shownWin->count, 960);
    EXPECT_EQ(tagOf(editor->shownWin), 1);

    // Three captures within 0.4 s: the loudest of them, the earlier of two equal ones.
    ASSERT_TRUE(pushCapture(0.5f, -6.0f, 60, 960, 2.0f));
    frame();
    ASSERT_TRUE(pushCapture(0.9f, -6.0f, 60, 960, 3.0f));
    ASSERT_TRUE(pushCapture(0.9f, -6.0f, 60, 960, 4.0f));
    frame();
    EXPECT_EQ(tagOf(editor->shownWin), 1);
    EXPECT_EQ(tagOf(editor->pendingWin), 3);
    run(0.4);
    EXPECT_EQ(tagOf(editor->shownWin), 3);
    EXPECT_EQ(editor->pastCount, 2);  // the first show step moved the empty start buffer along
    EXPECT_EQ(tagOf(editor->pastWins[0]), 1);
    EXPECT_EQ(editor->pendingWin->count, 0);
    EXPECT_EQ(editor->pendingPeak, 0.0f);
}

TEST_F(FrameStepTest, OversizedAndEmptyCaptures) {
    ASSERT_TRUE(pushCapture(0.3f, -6.0f, 60, 9000));
    frame();
    EXPECT_EQ(editor->shownWin->count, GravlinProcessor::kScopeMax);

    // An empty capture only replaces an empty pending one and is never shown.
    run(0.5);
    ASSERT_TRUE(pushCapture(0.3f, -6.0f, 60, -5));
    frame();
    EXPECT_EQ(editor->pendingWin->count, 0);
    EXPECT_EQ(editor->shownWin->count, GravlinProcessor::kScopeMax);
    EXPECT_EQ(editor->pastCount, 1);  // only the first show step
}

TEST_F(FrameStepTest, ShowStepRotatesTheNineBuffersAndPrunesCaches) {
    std::set<const SkinEditor::ScopeWin*> buffers{editor->pendingWin.get(), editor->shownWin.get(),
                                                  editor->refWin.get()};
    for (auto& p : editor->pastWins)
        buffers.insert(p.get());
    ASSERT_EQ(buffers.size(), 9u);

    for (int i = 0; i < 9; ++i) {
        // Caches as the drawer leaves them: an entry with both images for each capture shown.
        for (auto& cache : editor->winCache) {
            cache[editor->shownWin.get()].full = juce::Image(juce::Image::ARGB, 1, 1, true);
            cache[editor->shownWin.get()].ghost = juce::Image(juce::Image::ARGB, 1, 1, true);
        }
        ASSERT_TRUE(pushCapture(0.5f, -6.0f, 60, 960, (float) (i + 1)));
        frame();
        run(0.45);
    }
    EXPECT_EQ(editor->pastCount, 6);
    EXPECT_EQ(tagOf(editor->shownWin), 9);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tagOf(editor->pastWins[(std::size_t) i]), 8 - i);
    std::set<const SkinEditor::ScopeWin*> after{editor->pendingWin.get(), editor->shownWin.get(), editor->refWin.get()};
    for (auto& p : editor->pastWins)
        after.insert(p.get());
    EXPECT_EQ(after, buffers);

    // After the last show step: the new shown buffer has no entry, the newest past one keeps
    // both images, the older ones only their ghost, anything else is gone.
    for (auto& cache : editor->winCache) {
        EXPECT_EQ(cache.count(editor->shownWin.get()), 0u);
        ASSERT_EQ(cache.count(editor->pastWins[0].get()), 1u);
        EXPECT_TRUE(cache[editor->pastWins[0].get()].full.isValid());
        for (std::size_t i = 1; i < 6; ++i) {
            ASSERT_EQ(cache.count(editor->pastWins[i].get()), 1u) << i;
            EXPECT_FALSE(cache[editor->pastWins[i].get()].full.isValid());
            EXPECT_TRUE(cache[editor->pastWins[i].get()].ghost.isValid());
        }
        EXPECT_EQ(cache.size(), 6u);
    }
}

TEST_F(FrameStepTest, HoldFreezesTheScopeAndPendingCollects) {
    ASSERT_TRUE(pushCapture(0.5f, -6.0f, 60, 960, 1.0f));
    frame();
    editor->holdScope = true;
    ASSERT_TRUE(pushCapture(0.2f, -6.0f, 60, 960, 2.0f));
    run(1.0);
    ASSERT_TRUE(pushCapture(0.7f, -6.0f, 60, 960, 3.0f));
    run(1.0);
    EXPECT_EQ(tagOf(editor->shownWin), 1);
    EXPECT_EQ(tagOf(editor->pendingWin), 3);
    editor->holdScope = false;
    frame();
    EXPECT_EQ(tagOf(editor->shownWin), 3);
}

TEST_F(FrameStepTest, RiseMedianRestartsAtASettingsChange) {
    run(2.0);
    for (int ms = 1; ms <= 8; ++ms) {
        ASSERT_TRUE(pushCapture(0.5f, -6.0f, 60 * ms));
        run(0.45);
    }
    EXPECT_EQ(editor->riseCount, 8);
    EXPECT_NEAR(editor->riseMedian, 4.5f, 1e-3f);

    setParam(*proc, "attack", 0.3f);
    frame();
    EXPECT_EQ(editor->riseCount, 0);
    ASSERT_TRUE(pushCapture(0.5f, -6.0f, 60 * 3));
    run(0.45);
    EXPECT_EQ(editor->riseCount, 1);
    EXPECT_NEAR(editor->riseMedian, 3.0f, 1e-3f);

    // A capture whose reduction stays under 0.5 dB adds nothing.
    ASSERT_TRUE(pushCapture(0.5f, -0.49f, 60));
    run(0.45);
    EXPECT_FALSE(editor->shownRise.valid);
    EXPECT_EQ(editor->riseCount, 1);
}

TEST_F(FrameStepTest, TurningAKnobTakesOneReference) {
    ASSERT_TRUE(pushCapture(0.5f, -6.0f, 120, 960, 7.0f));
    run(2.0);
    ASSERT_EQ(tagOf(editor->shownWin), 7);
    ASSERT_EQ(editor->refWin->count, 0);
    editor->refDirty = false;

    int references = 0;
    for (int f = 0; f < 300; ++f) {  // 5 s of continuous turning, new captures meanwhile
        setParam(*proc, "input", 0.3f + 0.002f * (float) f);
        if (f % 30 == 15) {
            ASSERT_TRUE(pushCapture(0.5f, -3.0f, 60, 960, 100.0f + (float) f));
        }
        frame();
        if (editor->refDirty) {
            ++references;
            editor->refDirty = false;
        }
        EXPECT_EQ(editor->riseCount, 0) << f;
    }
    EXPECT_EQ(references, 1);
    EXPECT_EQ(tagOf(editor->refWin), 7);  // what was on screen before the turning
    EXPECT_EQ(editor->refWin->count, 960);
    EXPECT_TRUE(editor->refRise.valid);
    EXPECT_NEAR(riseMs(editor->refRise, 48000.0f), 2.0f, 1e-3f);

    // After 1.5 s of quiet, the next change takes a new reference.
    run(1.6);
    setParam(*proc, "input", 0.5f);
    frame();
    EXPECT_TRUE(editor->refDirty);
    EXPECT_NE(tagOf(editor->refWin), 7);
}

TEST_F(FrameStepTest, NeedleFollowsGainReductionAndStaysFinite) {
    proc->grNowDb.store(-20.0f);
    run(3.0);
    EXPECT_NEAR(editor->needleX, dbToScale(-20.0), 1e-3);
    proc->grNowDb.store(0.0f);
    run(3.0);
    EXPECT_NEAR(editor->needleX, std::pow(10.0, -0.15), 1e-3);

    // A NaN level reaching the needle is ignored.
    proc->grNowDb.store(std::numeric_limits<float>::quiet_NaN());
    run(0.5);
    EXPECT_TRUE(std::isfinite(editor->needleX));
    editor->needleX = std::numeric_limits<double>::quiet_NaN();
    proc->grNowDb.store(-10.0f);
    frame();
    EXPECT_TRUE(std::isfinite(editor->needleX));
    EXPECT_TRUE(std::isfinite(editor->needleV));
}

TEST_F(FrameStepTest, OutputLevelForTheVuNeedle) {
    proc->meterSumL.store(GravlinProcessor::packMeter(10.0f, 100.0f));
    proc->meterSumR.store(GravlinProcessor::packMeter(20.0f, 100.0f));
    frame();
    EXPECT_FLOAT_EQ(editor->outLevel, 0.2f);
    EXPECT_EQ(proc->meterSumL.load(), 0u);
    EXPECT_EQ(proc->meterSumR.load(), 0u);
    proc->meterSumL.store(GravlinProcessor::packMeter(std::numeric_limits<float>::quiet_NaN(), 100.0f));
    frame();
    EXPECT_FLOAT_EQ(editor->outLevel, 0.2f);
    frame();  // nothing new: unchanged
    EXPECT_FLOAT_EQ(editor->outLevel, 0.2f);
}

TEST_F(FrameStepTest, StateLoadRereadsTheViewProperties) {
    proc->apvts.state.setProperty("histSpan", 20, nullptr);
    proc->apvts.state.setProperty("analyzer", true, nullptr);
    proc->stateLoads.fetch_add(1);
    editor->staticDirty = false;
    frame();
    EXPECT_EQ(editor->stateLoadsSeen, proc->stateLoads.load());
    EXPECT_EQ(editor->histSpan, 20);
    EXPECT_TRUE(editor->drawerOpen);
    EXPECT_TRUE(editor->staticDirty);

    proc->apvts.state.setProperty("histSpan", "x", nullptr);
    proc->apvts.state.setProperty("analyzer", false, nullptr);
    proc->stateLoads.fetch_add(1);
    frame();
    EXPECT_EQ(editor->histSpan, 10);
    EXPECT_FALSE(editor->drawerOpen);
}

TEST_F(FrameStepTest, DimmingChangeMarksTheStaticLayer) {
    frame();
    editor->staticDirty = false;
    setParam(*proc, "scf", 1.0f);
    frame();
    EXPECT_EQ(editor->dimFlags & 1, 0);
    EXPECT_TRUE(editor->staticDirty);
    editor->staticDirty = false;
    frame();
    EXPECT_FALSE(editor->staticDirty);
    setParam(*proc, "scf", 0.0f);
    frame();
    EXPECT_EQ(editor->dimFlags & 1, 1);
    EXPECT_TRUE(editor->staticDirty);
}

TEST_F(FrameStepTest, PresetMarkFollowsTheParametersWithinAFifthOfASecond) {
    editor->presetIndex = 0;  // "Default", parameters at their defaults
    editor->presetModified = true;
    frame();
    EXPECT_FALSE(editor->presetModified);  // the first frame checks at once
    editor->staticDirty = false;
    setParam(*proc, "attack", 0.8f);
    frame();
    EXPECT_FALSE(editor->presetModified);  // not before 0.2 s have passed
    run(0.2);
    EXPECT_TRUE(editor->presetModified);
    EXPECT_TRUE(editor->staticDirty);
    editor->staticDirty = false;
    run(0.5);
    EXPECT_FALSE(editor->staticDirty);  // only a change of the mark rebuilds the layer

    editor->presetIndex = -1;  // no preset: nothing is checked
    setParam(*proc, "attack", 0.5f);
    run(0.5);
    EXPECT_TRUE(editor->presetModified);
}

TEST_F(FrameStepTest, SteadyFrameAllocatesNothing) {
    editor->setDrawer(true);
    editor->presetIndex = 3;  // the preset check runs in the 0.2 s blocks
    // Warm up: every path of the frame once, at its first use.
    for (int f = 0; f < 120; ++f) {
        pushPoints(12 + (f & 1), -2.0f);
        if (f % 20 == 0)
            pushCapture(0.2f + 0.01f * (float) f, -6.0f, 60 + f);
        frame();
    }
    long allocations = 0;
    for (int f = 0; f < 600; ++f) {
        pushPoints(f == 300 ? 900 : 12 + (f & 1), f % 100 < 50 ? -2.0f : -8.0f);
        if (f % 20 == 0)
            pushCapture(0.2f + 0.001f * (float) f, -6.0f, 60 + f % 200);
        if (f % 150 == 0)
            setParam(*proc, "attack", 0.3f + 0.001f * (float) f);
        proc->meterSumL.store(GravlinProcessor::packMeter(5.0f, 100.0f));
        proc->grNowDb.store(-0.05f * (float) (f % 100));
        alloc_counter::start();
        frame();
        allocations += alloc_counter::stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(editor->pastCount, 0);
}

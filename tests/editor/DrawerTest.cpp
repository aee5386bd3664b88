// The analyzer drawer: its plain decisions as tables, then the painters probed headless on
// images (history and scope from fed state, the dashed reference, the trace caches), and the
// rectangle a native repaint request ends up with.
#include <cmath>
#include <functional>

#include "../../platform/mac/NativeRepaintRect.h"
#include "DrawerMath.h"
#include "EditorFixture.h"

using namespace gv_drawer;

namespace {
juce::String utf8(const char* s) {
    return juce::String(juce::CharPointer_UTF8(s));
}
}  // namespace

// ---- Plain decisions ------------------------------------------------------------------------------

TEST(DrawerMath, TimeLabels) {
    struct Case {
        float ms, rate;
        const char* text;
    };
    const Case cases[] = {
        {0.01f, 48000.0f, "< 21 \xc2\xb5s"},  // under one sample
        {0.35f, 48000.0f, "350 \xc2\xb5s"},  {1.5f, 48000.0f, "1.50 ms"},        {1.0f, 48000.0f, "1.00 ms"},
        {0.999f, 48000.0f, "999 \xc2\xb5s"}, {0.0f, 44100.0f, "< 23 \xc2\xb5s"},  // 22.7 us per sample
        {0.01f, 96000.0f, "< 10 \xc2\xb5s"}, {0.011f, 96000.0f, "11 \xc2\xb5s"},  // just over one sample
        {12.345f, 48000.0f, "12.35 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeLabel(c.ms, c.rate), utf8(c.text)) << c.ms << " ms at " << c.rate;
}

TEST(DrawerMath, HistoryAxisLabels) {
    const juce::String m = utf8("\xe2\x88\x92");
    juce::StringArray twenty{"now"};
    for (int i = 2; i <= 20; i += 2)
        twenty.add(m + juce::String(i) + " s");
    EXPECT_EQ(histAxisStep(20), 2);
    EXPECT_EQ(histAxisLabels(20), twenty);

    EXPECT_EQ(histAxisStep(5), 1);
    juce::StringArray five{"now"};
    for (int i = 1; i <= 5; ++i)
        five.add(m + juce::String(i) + " s");
    EXPECT_EQ(histAxisLabels(5), five);
    EXPECT_EQ(five[5], utf8("\xe2\x88\x92"
                            "5 s"));
    EXPECT_EQ(histAxisStep(10), 1);
    EXPECT_EQ(histAxisLabels(10).size(), 11);
    EXPECT_EQ(histAxisLabels(10)[10], m + "10 s");
}

TEST(DrawerMath, PlotScales) {
    // Gain reduction: 0 dB at the top, 24 dB at the bottom, clamped at both ends.
    EXPECT_FLOAT_EQ(grY(0.0f, 100.0f, 240.0f), 100.0f);
    EXPECT_FLOAT_EQ(grY(-12.0f, 100.0f, 240.0f), 220.0f);
    EXPECT_FLOAT_EQ(grY(-30.0f, 100.0f, 240.0f), 340.0f);
    EXPECT_FLOAT_EQ(grY(2.0f, 100.0f, 240.0f), 100.0f);
    // Peaks: 0 dBFS at the top, -48 dBFS and anything at or below 1e-6 at the bottom.
    EXPECT_FLOAT_EQ(peakY(1.0f, 340.0f, 240.0f), 100.0f);
    EXPECT_FLOAT_EQ(peakY(4.0f, 340.0f, 240.0f), 100.0f);
    EXPECT_NEAR(peakY(std::pow(10.0f, -24.0f / 20.0f), 340.0f, 240.0f), 220.0f, 1e-3);
    EXPECT_FLOAT_EQ(peakY(1.0e-6f, 340.0f, 240.0f), 340.0f);
    EXPECT_FLOAT_EQ(peakY(0.0f, 340.0f, 240.0f), 340.0f);
    EXPECT_FLOAT_EQ(peakY(std::nanf(""), 340.0f, 240.0f), 340.0f);
}

TEST(DrawerMath, ColumnsPartitionTheHistory) {
    // With at least one point per column, the columns own every index exactly once.
    for (const double ppc : {7500.0 / 685.0, 15000.0 / 2740.0, 3750.0 / 207.0, 1.0, 2.5}) {
        const std::int64_t lo = 1000, hi = 9000;
        std::int64_t next = lo;
        for (std::int64_t j = (std::int64_t) std::floor((double) lo / ppc) - 2; j <= (std::int64_t)(hi / ppc) + 2;
             ++j) {
            std::int64_t from = 0, to = 0;
            columnRange(j, ppc, lo, hi, from, to);
            if (from >= to)
                continue;
            ASSERT_EQ(from, next) << "ppc " << ppc << " column " << j;
            next = to;
        }
        EXPECT_EQ(next, hi) << "ppc " << ppc;
    }
    // Fewer points than columns: every column still takes one point.
    std::int64_t from = 0, to = 0;
    columnRange(3, 0.4, 0, 100, from, to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 3);
    columnRange(-5, 10.0, 0, 100, from, to);  // before the first point: empty
    EXPECT_GE(from, to);
}

TEST(DrawerMath, SnappedScrollMovesInWholeDevicePixels) {
    const double ppc = 7500.0 / 685.0;
    for (const double k : {1.0, 2.0, 0.75})
        for (double pos = 0.0; pos < 3000.0; pos += 17.3) {
            const double snapped = snappedScroll(pos, ppc, k);
            const double pixels = snapped / ppc * k;
            EXPECT_NEAR(pixels, std::round(pixels), 1e-9);
            EXPECT_LE(std::abs(snapped - pos), ppc / k / 2.0 + 1e-9);
        }
}

TEST(DrawerMath, Fades) {
    EXPECT_FLOAT_EQ(freshness(10.0, 10.0), 0.0f);
    EXPECT_FLOAT_EQ(freshness(10.075, 10.0), 0.5f);
    EXPECT_FLOAT_EQ(freshness(10.5, 10.0), 1.0f);
    EXPECT_FLOAT_EQ(freshness(9.0, 10.0), 0.0f);
    EXPECT_FLOAT_EQ(ghostAlpha(0.0), 0.3f);
    EXPECT_NEAR(ghostAlpha(0.8), 0.3 / std::exp(1.0), 1e-6);
    // A ghost vanishes (below 2 %) after 0.8 ln 15 = 2.17 s.
    EXPECT_GE(ghostAlpha(2.16), (float) kGhostFloor);
    EXPECT_LT(ghostAlpha(2.17), (float) kGhostFloor);
}

TEST(DrawerMath, RiseTexts) {
    const juce::String rise = utf8(
        "rise 10\xe2\x80\x93"
        "90 %  ");
    SkinEditor::RiseInfo valid{true, 0.0f, -6.0f, 100.0f, 116.8f};  // 16.8 samples at 48 kHz = 350 us
    const SkinEditor::RiseInfo none{};
    // The first rise after a settings change stands alone; from the second on the drawer names
    // the count, the face view never does.
    EXPECT_EQ(riseText(1, 0.35f, valid, 48000.0f, true), rise + utf8("350 \xc2\xb5s"));
    EXPECT_EQ(riseText(2, 1.5f, valid, 48000.0f, true), rise + "1.50 ms  (median of 2)");
    EXPECT_EQ(riseText(8, 1.5f, valid, 48000.0f, false), rise + "1.50 ms");
    // No rise since the change: the shown capture's own rise, or none at all.
    EXPECT_EQ(riseText(0, 9.0f, valid, 48000.0f, true), rise + utf8("350 \xc2\xb5s"));
    EXPECT_EQ(riseText(0, 9.0f, none, 48000.0f, true), "GR under 0.5 dB");

    EXPECT_EQ(referenceText(valid, 48000.0f), "before the last change (dashed):  " + rise
                                                  + utf8("350 \xc2\xb5s,  GR \xe2\x88\x92"
                                                         "6.0 dB"));
    SkinEditor::RiseInfo shallow{};
    shallow.deep = -0.03f;
    EXPECT_EQ(referenceText(shallow, 48000.0f), "before the last change (dashed):  GR under 0.5 dB,  GR 0.0 dB");
}

// ---- The painters ------------------------------------------------------------------------------

class DrawerTest : public EditorFixture {
protected:
    double t = 100.0;

    // Paints `fn` (drawing in panel pixels) into a white image of the panel area `area` at k
    // device pixels per panel pixel.
    static juce::Image paintPanel(juce::Rectangle<float> area, float k,
                                  const std::function<void(juce::Graphics&)>& fn) {
        juce::Image img(juce::Image::ARGB, (int) std::ceil(area.getWidth() * k), (int) std::ceil(area.getHeight() * k),
                        true);
        juce::Graphics g(img);
        g.fillAll(juce::Colours::white);
        g.addTransform(juce::AffineTransform::translation(-area.getX(), -area.getY()).scaled(k));
        fn(g);
        return img;
    }
    static juce::Colour at(const juce::Image& img, juce::Rectangle<float> area, float k, float x, float y) {
        return img.getPixelAt((int) ((x - area.getX()) * k), (int) ((y - area.getY()) * k));
    }
    static bool reddish(juce::Colour c) { return c.getRed() > c.getGreen() + 12; }
    static bool tinted(juce::Colour c) { return c.getRed() > c.getGreen() + 3; }  // a faint red wash
    void setDrawerOpen() { editor->setDrawer(true); }
    static bool white(juce::Colour c) { return c.getRed() > 250 && c.getGreen() > 250 && c.getBlue() > 250; }

    juce::Image paintHistory(float k, juce::Rectangle<float> area = kPlotH) {
        const juce::Rectangle<float> big = area.expanded(20.0f);
        return paintPanel(big, k, [&](juce::Graphics& g) { editor->paintHistory(g, area, 7500, k, true); });
    }
    juce::Image paintScope(float k, bool drawer = true) {
        const juce::Rectangle<float> area = drawer ? kPlotS : kPlot;
        return paintPanel(area, k, [&](juce::Graphics& g) { editor->paintScopePlot(g, area, drawer); });
    }

    // Writes `count` history points straight into the ring, as the frame step would.
    void fillHistory(std::int64_t count, const std::function<SkinEditor::HistPoint(std::int64_t)>& point) {
        for (std::int64_t i = 0; i < count; ++i) {
            editor->grHistory[(std::size_t) editor->histWrite] = point(editor->histTotal);
            editor->histWrite = (editor->histWrite + 1) % SkinEditor::kHistLen;
            ++editor->histTotal;
        }
    }

    static void makeCapture(SkinEditor::ScopeWin& w, float depth, int count = 960) {
        w.count = count;
        w.pre = 96;
        w.sampleRate = 48000.0f;
        for (int i = 0; i < GravlinProcessor::kScopeMax; ++i) {
            w.wave[i] = i == 100 ? 0.8f : 0.01f * std::sin((float) i * 0.3f);
            w.grDb[i] = i <= 96 ? 0.0f : depth * std::min(1.0f, (float) (i - 96) / 60.0f);
        }
    }
    bool pushCapture(float depth) {
        int s1 = 0, b1 = 0, s2 = 0, b2 = 0;
        proc->scopeFifo.prepareToWrite(1, s1, b1, s2, b2);
        if (b1 + b2 == 0)
            return false;
        makeCapture(proc->scopeWins[(std::size_t)(b1 > 0 ? s1 : s2)], depth);
        proc->scopeFifo.finishedWrite(1);
        return true;
    }
    void pushPoints(int n, float grDb, float outPeak, float inPeak) { pushGrPoints(*proc, n, grDb, outPeak, inPeak); }
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double end = t + seconds; t < end - 1e-9;) {
            t += dt;
            editor->frame(t, t);
        }
    }
    // Red pixels in a band of rows around the panel height y across the scope plot.
    static int redInRow(const juce::Image& img, float k, float y, int minDiff = 12) {
        int n = 0;
        const int row = (int) ((y - kPlotS.getY()) * k);
        for (int x = 0; x < img.getWidth(); ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if (const auto c = img.getPixelAt(x, row + dy); c.getRed() > c.getGreen() + minDiff) {
                    ++n;
                    break;
                }
        return n;
    }
};

TEST_F(DrawerTest, HistoryShowsGainReductionAndPeaksAndStartsEmptyOnTheLeft) {
    // 4 s of history at -12 dB with input peaks at -6 dBFS, in a 10 s plot.
    fillHistory(3000, [](std::int64_t) { return SkinEditor::HistPoint{-12.0f, 0.05f, 0.5f}; });
    editor->scrollPos = (double) editor->histTotal - 20.0;
    for (const float k : {0.5f, 0.75f, 1.0f}) {
        const auto img = paintHistory(k);
        const auto px = [&](float fx, float fy) {
            return at(img, kPlotH.expanded(20.0f), k, kPlotH.getX() + fx * kPlotH.getWidth(),
                      kPlotH.getY() + fy * kPlotH.getHeight());
        };
        // Recent part: red above the -12 dB line, grey input-peak area below it.
        EXPECT_TRUE(reddish(px(0.9f, 0.25f))) << k;
        const auto below = px(0.9f, 0.75f);
        EXPECT_FALSE(reddish(below)) << k;
        EXPECT_LT(below.getBrightness(), 0.97f) << k;
        // Older than the history: 0 dB, no peaks.
        EXPECT_TRUE(white(px(0.2f, 0.25f))) << k;
        EXPECT_TRUE(white(px(0.2f, 0.75f))) << k;
        // The gain-reduction curve itself at -12 dB, and the dot at the right edge on it.
        EXPECT_TRUE(reddish(px(0.8f, 0.5f))) << k;
        const auto dot = at(img, kPlotH.expanded(20.0f), k, kPlotH.getRight() + 3.0f, kPlotH.getCentreY());
        EXPECT_TRUE(reddish(dot)) << k;
    }
}

TEST_F(DrawerTest, HistoryColumnsStayFixedWhileScrolling) {
    // Random peaks: if a column's points changed with the scroll position, the envelope would
    // change shape; with columns fixed in index space it only moves by whole device pixels.
    juce::Random rng(7);
    fillHistory(12000, [&](std::int64_t) {
        return SkinEditor::HistPoint{0.0f, 0.0f, std::pow(rng.nextFloat(), 8.0f)};
    });
    const float k = 0.5f;
    const int cols = (int) (kPlotH.getWidth() * k);
    const double ppc = 7500.0 / cols;
    editor->scrollPos = 600.0 * ppc + 0.05 * ppc;
    const auto a = paintHistory(k);
    editor->scrollPos += ppc;  // one column later: the envelope moves one device pixel left
    const auto b = paintHistory(k);
    editor->scrollPos += 0.4 * ppc;  // still nearest the same column: the envelope stays put
    const auto c = paintHistory(k);

    const int x0 = (int) (20.0f * k) + 40, x1 = x0 + cols - 80;
    const int y0 = (int) ((20.0f + 4.0f) * k), y1 = (int) ((20.0f + kPlotH.getHeight()) * k) - 2;
    int worstShift = 0, worstStill = 0, differsUnshifted = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto pa = a.getPixelAt(x + 1, y), pb = b.getPixelAt(x, y), pc = c.getPixelAt(x, y);
            worstShift = std::max(worstShift, std::abs((int) pa.getGreen() - (int) pb.getGreen()));
            worstStill = std::max(worstStill, std::abs((int) pb.getGreen() - (int) pc.getGreen()));
            if (std::abs((int) a.getPixelAt(x, y).getGreen() - (int) pb.getGreen()) > 8)
                ++differsUnshifted;
        }
    EXPECT_LE(worstShift, 2);
    EXPECT_LE(worstStill, 2);
    EXPECT_GT(differsUnshifted, 100);  // the envelope really has a shape that moved
}

TEST_F(DrawerTest, ScopeWaitsForATransientThenShowsTheCapture) {
    const float k = 0.5f;
    const auto empty = paintScope(k);
    // "waiting for a transient" in the middle, no red anywhere.
    int red = 0;
    for (int y = 0; y < empty.getHeight(); ++y)
        for (int x = 0; x < empty.getWidth(); ++x)
            red += reddish(empty.getPixelAt(x, y)) ? 1 : 0;
    EXPECT_EQ(red, 0);
    EXPECT_EQ(editor->scopeRenders, 0);

    makeCapture(*editor->shownWin, -12.0f);
    editor->lastShown = 10.0;
    editor->frameNow = 11.0;
    for (const float scale : {0.5f, 0.75f, 1.0f}) {
        const auto img = paintScope(scale);
        // Gain-reduction curve flat at -12 dB (the plot's middle) over the later part.
        EXPECT_GT(redInRow(img, scale, kPlotS.getCentreY()), (int) (0.7f * kPlotS.getWidth() * scale)) << scale;
        // The red fill above the curve; nothing red below it.
        EXPECT_TRUE(tinted(at(img, kPlotS, scale, kPlotS.getX() + 500.0f, kPlotS.getY() + 40.0f))) << scale;
        EXPECT_TRUE(white(at(img, kPlotS, scale, kPlotS.getX() + 500.0f, kPlotS.getY() + 200.0f))) << scale;
        EXPECT_EQ(redInRow(img, scale, kPlotS.getY() + 0.85f * kPlotS.getHeight()), 0) << scale;
    }
}

TEST_F(DrawerTest, TracesAreRenderedOnceAndAgainOnlyWhenTheirInputsChange) {
    setDrawerOpen();
    const float k = 0.5f;
    ASSERT_TRUE(pushCapture(-12.0f));
    run(0.3);
    ASSERT_GT(editor->shownWin->count, 1);
    paintScope(k);
    paintScope(k);
    EXPECT_EQ(editor->scopeRenders, 1);  // the shown capture's trace, once

    // A new capture: its trace is made, the previous one's full trace is kept for the
    // cross-fade.
    ASSERT_TRUE(pushCapture(-6.0f));
    run(0.5);
    editor->frameNow = editor->lastShown + 0.075;  // half-way through the fade
    paintScope(k);
    paintScope(k);
    EXPECT_EQ(editor->scopeRenders, 2);
    // Faded in: the previous capture is a ghost now, its ghost trace is made once.
    editor->frameNow = editor->lastShown + 0.3;
    paintScope(k);
    paintScope(k);
    EXPECT_EQ(editor->scopeRenders, 3);
    // The face view keeps caches of its own.
    paintScope(k, false);
    EXPECT_EQ(editor->scopeRenders, 5);
    paintScope(k, false);
    EXPECT_EQ(editor->scopeRenders, 5);
    // Another device scale: both drawer images again.
    paintScope(1.0f);
    EXPECT_EQ(editor->scopeRenders, 7);
    EXPECT_EQ(editor->refRenders, 0);  // no settings change yet, no reference
}

TEST_F(DrawerTest, ReferenceTraceAppearsAfterASettingsChange) {
    setDrawerOpen();
    const float k = 0.5f;
    const float deepY = kPlotS.getY() + 20.0f / 24.0f * kPlotS.getHeight();  // -20 dB
    ASSERT_TRUE(pushCapture(-20.0f));
    run(2.0);
    // The deep capture is on screen; now a shallow one takes its place and the deep one fades.
    ASSERT_TRUE(pushCapture(-3.0f));
    run(4.0);
    ASSERT_NEAR(editor->shownRise.deep, -3.0f, 1e-4);
    EXPECT_EQ(redInRow(paintScope(k), k, deepY), 0);

    // Settings unchanged for 1.5 s, then a change: the capture on screen becomes the reference.
    setParam(*proc, "attack", getParam(*proc, "attack") + 1.0f);
    run(0.1);
    ASSERT_EQ(editor->refWin->count, editor->shownWin->count);
    ASSERT_TRUE(editor->refDirty);
    ASSERT_TRUE(pushCapture(-20.0f));  // the new picture after the change is deep again
    run(4.0);
    ASSERT_NEAR(editor->shownRise.deep, -20.0f, 1e-4);
    ASSERT_NEAR(editor->refRise.deep, -3.0f, 1e-4);

    const float shallowY = kPlotS.getY() + 3.0f / 24.0f * kPlotS.getHeight();
    const auto img = paintScope(k);
    EXPECT_EQ(editor->refRenders, 1);
    EXPECT_FALSE(editor->refDirty);
    // Dashed: red along the -3 dB line, with gaps (9 on, 7 off).
    const int red = redInRow(img, k, shallowY);
    const int span = (int) (kPlotS.getWidth() * k * 0.85f);
    EXPECT_GT(red, span * 4 / 10);
    EXPECT_LT(red, span * 8 / 10);

    // Drawn from its cache until the reference, the scale or the plot changes.
    paintScope(k);
    paintScope(k);
    EXPECT_EQ(editor->refRenders, 1);
    paintScope(1.0f);
    EXPECT_EQ(editor->refRenders, 2);
    paintScope(1.0f);
    EXPECT_EQ(editor->refRenders, 2);
    // The face view shows no reference.
    paintScope(k, false);
    EXPECT_EQ(editor->refRenders, 2);
}

TEST_F(DrawerTest, PastCapturesCrossFadeThenFadeOutAsGhosts) {
    makeCapture(*editor->shownWin, -3.0f);
    makeCapture(*editor->pastWins[0], -20.0f);
    editor->pastCount = 1;
    editor->pastTimes[0] = 10.0;
    editor->lastShown = 10.0;
    const float k = 1.0f;  // the faint ghost's 1.5-pixel line covers whole device rows
    const float deepY = kPlotS.getY() + 20.0f / 24.0f * kPlotS.getHeight();
    const int flat = (int) (0.7f * kPlotS.getWidth() * k);
    struct Case {
        double now;
        bool visible;
    };
    const Case cases[] = {
        {10.05, true},  // cross-fade: the previous capture's full trace at 2/3
        {10.3, true},   // a ghost at 0.3 e^(-0.3/0.8)
        {11.5, true},   // faint, still above 2 %
        {12.3, false},  // gone (below 2 %: not drawn at all)
    };
    for (const auto& c : cases) {
        editor->frameNow = c.now;
        const int red = redInRow(paintScope(k), k, deepY, c.visible ? 4 : 0);
        if (c.visible)
            EXPECT_GT(red, flat) << c.now;
        else
            EXPECT_EQ(red, 0) << c.now;
    }
    // Held (HOLD lit: the frame step shows nothing new), the ghost still fades with the clock.
    editor->holdScope = true;
    editor->frameNow = 13.0;
    EXPECT_EQ(redInRow(paintScope(k), k, deepY, 0), 0);
}

TEST_F(DrawerTest, SilentCaptureDrawsFlatLines) {
    makeCapture(*editor->shownWin, -12.0f);
    std::fill(editor->shownWin->wave, editor->shownWin->wave + GravlinProcessor::kScopeMax, 0.0f);
    editor->lastShown = 10.0;
    editor->frameNow = 11.0;
    const float k = 0.5f;
    const auto img = paintScope(k);
    // Both waves on the middle line (where the -12 dB curve also runs), nothing above or below.
    EXPECT_GT(redInRow(img, k, kPlotS.getCentreY()), (int) (0.7f * kPlotS.getWidth() * k));
    int dark = 0;
    for (const float fy : {0.3f, 0.7f})
        for (int x = 0; x < img.getWidth(); ++x)
            if (const auto c = img.getPixelAt(x, (int) (fy * kPlotS.getHeight() * k)); !reddish(c))
                dark += c.getBrightness() < 0.8f ? 1 : 0;  // the gain-reduction ramp crosses; waves must not
    EXPECT_EQ(dark, 0);
}

TEST_F(DrawerTest, EditorPaintsTheDrawerFromTheProcessorsFifos) {
    setDrawerOpen();
    ASSERT_EQ(editor->getHeight(), 736);
    run(0.1);                        // the first frame discards whatever waited
    for (int f = 0; f < 300; ++f) {  // 5 s of points at -12 dB, 12.5 per frame
        pushPoints(12 + (f & 1), -12.0f, 0.1f, 0.5f);
        if (f == 200)
            pushCapture(-12.0f);
        run(1.0 / 60.0);
    }
    ASSERT_GT(editor->histTotal, 3000);
    ASSERT_GT(editor->shownWin->count, 1);
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        const auto img = paint(scale);
        const float s = 0.5f * scale;  // device pixels per panel pixel
        const auto px = [&](juce::Rectangle<float> r, float fx, float fy) {
            return img.getPixelAt((int) ((r.getX() + fx * r.getWidth()) * s),
                                  (int) ((r.getY() + fy * r.getHeight()) * s));
        };
        EXPECT_TRUE(reddish(px(kPlotH, 0.9f, 0.25f))) << scale;   // recent gain reduction
        EXPECT_FALSE(reddish(px(kPlotH, 0.1f, 0.25f))) << scale;  // before the history began
        EXPECT_TRUE(reddish(px(kPlotS, 0.7f, 0.5f))) << scale;    // the capture's curve at -12 dB
        EXPECT_FALSE(reddish(px(kPlotS, 0.7f, 0.85f))) << scale;
    }
}

// ---- Native repaint rectangle ------------------------------------------------------------------

TEST(NativeRepaintRect, EditorAreasReachTheWindowScaled) {
    // The editor inside a holder, scaled by the host by 2: the window is the holder's size.
    juce::Component holder, editor;
    holder.setSize(2318, 1472);
    editor.setSize(1159, 736);
    holder.addAndMakeVisible(editor);
    editor.setTransform(juce::AffineTransform::scale(2.0f));
    const juce::Rectangle<int> window(0, 0, 2318, 1472);
    EXPECT_EQ(gv_mac::windowRect(holder, editor, {878, 82, 240, 106}, window),
              juce::Rectangle<float>(1756, 164, 480, 212));
    EXPECT_EQ(gv_mac::windowRect(holder, editor, {0, 496, 1159, 240}, window),
              juce::Rectangle<float>(0, 992, 2318, 480));

    // Unscaled editor in a window of twice its size (a scale on the top component).
    editor.setTransform({});
    holder.setSize(1159, 736);
    EXPECT_EQ(gv_mac::windowRect(holder, editor, {878, 82, 240, 106}, window),
              juce::Rectangle<float>(1756, 164, 480, 212));
    // Same size: unchanged; an empty top component: no scaling.
    EXPECT_EQ(gv_mac::windowRect(holder, editor, {878, 82, 240, 106}, {0, 0, 1159, 736}),
              juce::Rectangle<float>(878, 82, 240, 106));
    holder.setSize(0, 0);
    EXPECT_EQ(gv_mac::windowRect(holder, editor, {878, 82, 240, 106}, window),
              juce::Rectangle<float>(878, 82, 240, 106));

    // Not in any window: no owner, nothing is sent.
    EXPECT_EQ(gv_mac::windowOwner(editor), nullptr);
}

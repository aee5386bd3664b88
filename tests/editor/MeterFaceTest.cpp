// The meter face, the readouts and the preset box: the number and text laws as tables, then the
// painters drawn headless into images at display scales 1, 1.5 and 2 and probed by pixel.
#include <cmath>
#include <functional>
#include <limits>

#include "EditorFixture.h"
#include "FrameMath.h"

using namespace gv_frame;

namespace {
// The sign in the readouts is a multi-byte UTF-8 character, not the ASCII hyphen. It goes through
// CharPointer_UTF8 because a plain char literal given to juce::String is expected to be ASCII.
const juce::String minus = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"));
}

TEST(MeterLaws, SignedDb) {
    struct Case {
        float db;
        juce::String text;
    };
    // The readout shows reduction only, so positive input prints as "0.0", even at 12 dB. Halves
    // go towards zero: -0.05 gives "0.0" while -0.051 gives a signed 0.1. A value that rounds to
    // zero carries no sign.
    const Case cases[] = {
        {-3.26f, minus + "3.3"}, {-0.05f, "0.0"},          {0.2f, "0.0"},           {0.0f, "0.0"},
        {-0.0f, "0.0"},          {-0.051f, minus + "0.1"}, {-0.06f, minus + "0.1"}, {-24.0f, minus + "24.0"},
        {12.0f, "0.0"},          {-0.0499f, "0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signedDb(c.db), c.text) << c.db;
}

TEST(MeterLaws, Target) {
    struct Case {
        int mode;
        float gr, out;
        double x;
    };
    // Every non-silent row follows x = 10^((L - 3) / 20). In mode 0, L is the gain reduction, held
    // at 0 when positive, so 1 dB lands on the same spot as 0 dB. In modes 1 and 2, L comes from
    // the output level: the 1.1107 cancels, 0.1 is -20 dB, and the expected L of -2 and -6 means
    // 18 and 14 dB are added. Mode 1 thus gives 10^(-5/20) and mode 2 gives 10^(-9/20).
    const Case cases[] = {
        {0, -20.0f, 0.0f, std::pow(10.0, -23.0 / 20.0)},  // the -20 mark, 0.0708
        {0, 0.0f, 0.0f, 0.70794578438},                   // the 0 dB mark
        {0, 1.0f, 0.0f, 0.70794578438},
        {0, -0.001f, 0.0f, std::pow(10.0, -3.001 / 20.0)},
        {1, 0.0f, 0.1f / 1.1107f, std::pow(10.0, -0.25)},  // "+4": L = -2
        {2, 0.0f, 0.1f / 1.1107f, std::pow(10.0, -0.45)},  // "+8": L = -6
        {1, -20.0f, 0.0f, 0.0},                            // silence: left end
        {2, 0.0f, 0.9e-9f / 1.1107f, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(meterTargetFor(c.mode, c.gr, c.out), c.x, 1e-6) << c.mode << " " << c.gr << " " << c.out;
    // These fix the two ends of the law: +3 dB is the right end of the scale at x = 1, and x from
    // 0 to 1 spans the angles from -kMeterHalf to +kMeterHalf.
    EXPECT_NEAR(dbToScale(3.0), 1.0, 1e-12);
    EXPECT_NEAR(scaleAngle(1.0), kMeterHalf, 1e-12);
    EXPECT_NEAR(scaleAngle(0.0), -kMeterHalf, 1e-12);
}

TEST(MeterLaws, MatchReadoutText) {
    EXPECT_EQ(matchText(true, 2.04f), "bypass +2.0 dB");
    EXPECT_EQ(matchText(true, -1.26f), "bypass " + minus + "1.3 dB");
    EXPECT_EQ(matchText(true, 0.03f), "bypass 0.0 dB");
    // Half a tenth is treated differently on each side of zero: +0.05 shows as +0.1, but -0.05
    // shows as an unsigned 0.0, the same rule signedDb keeps.
    EXPECT_EQ(matchText(true, 0.05f), "bypass +0.1 dB");
    EXPECT_EQ(matchText(true, -0.05f), "bypass 0.0 dB");
    EXPECT_EQ(matchText(false, 2.0f), "play to learn");
}

TEST(MeterLaws, NeedleStaysBetweenTheStops) {
    // The drawn angle holds at the stops.
    EXPECT_DOUBLE_EQ(needleAngle(1.2), 0.9637010);
    EXPECT_DOUBLE_EQ(needleAngle(-0.5), -0.8948652);
    // The stops lie slightly outside the scale, at x = 1.06 and x = -0.02. On the linear scale
    // these are 1.12 and -1.04 times kMeterHalf, so positions beyond them must give the same
    // angles.
    EXPECT_NEAR(needleAngle(1.06), 0.9637010, 1e-6);
    EXPECT_NEAR(needleAngle(-0.02), -0.8948652, 1e-6);

    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The fixed seed makes a failure repeatable. About five targets in twelve are NaN, infinite or
    // huge; the others lie between -1 and 2, so they often push past both stops.
    juce::Random rng(3);
    double x = 0.5, v = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const int pick = rng.nextInt(12);
        const double target = pick == 0   ? nan
                              : pick == 1 ? inf
                              : pick == 2 ? -inf
                              : pick == 3 ? 1e300
                              : pick == 4 ? -1e300
                                          : rng.nextDouble() * 3.0 - 1.0;
        // One step in ten is a long 0.1 s frame. Since x and v carry over from step to step, a
        // single bad value or an unstable long step would show up in the checks that follow.
        const double dt = rng.nextInt(10) == 0 ? 0.1 : rng.nextDouble() * 0.03;
        stepNeedle(x, v, target, dt);
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(v)) << i;
        ASSERT_GE(x, kNeedleLow);
        ASSERT_LE(x, kNeedleHigh);
    }

    // Into a stop it stays there without bouncing back.
    x = 0.9;
    v = 0.0;
    bool reached = false;
    for (int i = 0; i < 600; ++i) {
        stepNeedle(x, v, 5.0, 1.0 / 60.0);
        // The flag is updated after the check, so the frame that first touches the stop is not
        // tested but every later one is. The exact comparison needs stepNeedle to put the needle
        // on kNeedleHigh itself, not merely near it.
        if (reached) {
            ASSERT_EQ(x, kNeedleHigh) << i;
        }
        reached = reached || x == kNeedleHigh;
    }
    EXPECT_TRUE(reached);

    // A non-finite target is ignored; a non-finite position restarts at rest on the target.
    x = 0.3;
    v = 0.2;
    stepNeedle(x, v, nan, 0.1);
    EXPECT_EQ(x, 0.3);
    EXPECT_EQ(v, 0.2);
    x = nan;
    // With a time step of zero the spring cannot move the needle, so x must be exactly the target
    // and v exactly zero after the restart.
    stepNeedle(x, v, 0.4, 0.0);
    EXPECT_EQ(x, 0.4);
    EXPECT_EQ(v, 0.0);
    x = inf;
    v = nan;
    // Here position, speed and target are all unusable, so there is no target to restart on; the
    // test asks only for a finite state.
    stepNeedle(x, v, nan, 0.1);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(v));

    // The spring settles on its target within a second (no end stop involved).
    x = 0.1;
    v = 0.0;
    for (int i = 0; i < 60; ++i)
        stepNeedle(x, v, 0.6, 1.0 / 60.0);
    EXPECT_NEAR(x, 0.6, 0.01);
}

// ---- Painting --------------------------------------------------------------------------------------

class MeterFaceTest : public EditorFixture, public ::testing::WithParamInterface<float> {
protected:
    // Draws fn (panel coordinates) over a white background into an image of the panel area at
    // display scale `scale` (editor at its normal width, so k = scale / 2).
    juce::Image render(const std::function<void(juce::Graphics&)>& fn, juce::Rectangle<float> area) {
        // k and origin are kept as members because at() and darkest() use them to turn panel
        // points into pixels. Probe an image before rendering another area, or the points are
        // mapped with the wrong origin.
        k = GetParam() * editor->panelScale();
        origin = area.getPosition();
        juce::Image img(juce::Image::ARGB, (int) std::ceil(area.getWidth() * k), (int) std::ceil(area.getHeight() * k),
                        true);
        juce::Graphics g(img);
        g.fillAll(juce::Colours::white);
        // The area's corner is moved to zero first and then scaled. With k = 0.75, a panel point
        // 100 to the right of the origin lands on pixel column 75, which is what at() computes.
        g.addTransform(juce::AffineTransform::translation(-origin.x, -origin.y).scaled(k));
        fn(g);
        return img;
    }
    juce::Colour at(const juce::Image& img, juce::Point<float> panel) const {
        return img.getPixelAt((int) std::floor((panel.x - origin.x) * k), (int) std::floor((panel.y - origin.y) * k));
    }
    // The angle is measured from straight up and grows clockwise, with the radius in panel pixels
    // from kPiv. The cosine is subtracted because y runs downwards.
    static juce::Point<float> onScale(double angle, double r) {
        return {(float) (kPiv.x + r * std::sin(angle)), (float) (kPiv.y - r * std::cos(angle))};
    }
    // The darkest device pixel around a panel point (a thin line need not cover the pixel the
    // point falls in).
    juce::Colour darkest(const juce::Image& img, juce::Point<float> panel) const {
        // Keep the point at least one device pixel inside the image: getPixelAt returns
        // transparent black outside it, which would pass as dark.
        const int px = (int) std::floor((panel.x - origin.x) * k), py = (int) std::floor((panel.y - origin.y) * k);
        juce::Colour best = juce::Colours::white;
        for (int y = py - 1; y <= py + 1; ++y)
            for (int x = px - 1; x <= px + 1; ++x)
                if (img.getPixelAt(x, y).getPerceivedBrightness() < best.getPerceivedBrightness())
                    best = img.getPixelAt(x, y);
        return best;
    }
    static bool dark(juce::Colour c) { return c.getPerceivedBrightness() < 0.35f; }
    // Compares each colour channel on its own and ignores alpha; the tolerance leaves room for
    // antialiasing.
    static bool near(juce::Colour c, juce::Colour want, int tol = 24) {
        return std::abs(c.getRed() - want.getRed()) <= tol && std::abs(c.getGreen() - want.getGreen()) <= tol
               && std::abs(c.getBlue() - want.getBlue()) <= tol;
    }
    // Runs the editor's frames at 60 per second, so 0.05 s is 3 frames and 3 s is 180. t is a
    // member and keeps growing, so a second call carries on where the first ended.
    void frames(double seconds) {
        for (int i = 0; i < (int) std::lround(seconds * 60.0); ++i) {
            t += 1.0 / 60.0;
            editor->frame(t, t);
        }
    }
    // Paints the moving part alone on white, without the static scale, so its arcs and marks
    // cannot be mistaken for the needle or the marker.
    juce::Image moving() {
        return render([this](juce::Graphics& g) { editor->paintMeterMoving(g); }, kMeterRect);
    }

    float k = 1.0f;
    juce::Point<float> origin;
    double t = 100.0;
};

INSTANTIATE_TEST_SUITE_P(Scales, MeterFaceTest, ::testing::Values(1.0f, 1.5f, 2.0f));

TEST_P(MeterFaceTest, NeedleMovesWithGainReduction) {
    const double aDeep = scaleAngle(dbToScale(-20.0)), aZero = scaleAngle(dbToScale(0.0));
    // The value takes the real path: the processor's atomic, then frame(), then the painter. Both
    // angles are probed after each settling, so a face that is dark everywhere would fail too.
    proc->grNowDb.store(-20.0f);
    frames(3.0);
    auto img = moving();
    EXPECT_TRUE(dark(darkest(img, onScale(aDeep, 160.0))));
    EXPECT_FALSE(dark(darkest(img, onScale(aZero, 160.0))));

    proc->grNowDb.store(0.0f);
    frames(0.05);  // on its way: neither end yet
    img = moving();
    EXPECT_FALSE(dark(darkest(img, onScale(aZero, 160.0))));
    frames(3.0);
    img = moving();
    EXPECT_TRUE(dark(darkest(img, onScale(aZero, 160.0))));
    EXPECT_FALSE(dark(darkest(img, onScale(aDeep, 160.0))));
}

TEST_P(MeterFaceTest, NeedleIsDrawnAtTheStops) {
    // The position is set directly and no frame runs, so this checks the painter's own limit and
    // not the one in stepNeedle.
    editor->needleX = 1.2;
    auto img = moving();
    EXPECT_TRUE(dark(darkest(img, onScale(0.9637010, 200.0))));
    editor->needleX = -0.5;
    img = moving();
    EXPECT_TRUE(dark(darkest(img, onScale(-0.8948652, 200.0))));
    // At radius 200, 0.05 radians is 10 panel pixels, or 5 device pixels at scale 1, well clear of
    // the 3 by 3 block that darkest() searches.
    EXPECT_FALSE(dark(darkest(img, onScale(-0.8948652 - 0.05, 200.0))));
}

TEST_P(MeterFaceTest, MaximumMarkerFromTwoTenthsOfADecibel) {
    const auto tip = [](float db) { return onScale(scaleAngle(dbToScale(db)), 232.0); };
    // The needle is parked at the left end so that it does not cover the marker's tip near 0 dB.
    editor->needleX = 0.0;
    editor->grPeak3s = -0.2f;
    auto img = moving();
    EXPECT_TRUE(near(at(img, tip(-0.2f)), kRed));
    editor->grPeak3s = -0.19f;
    img = moving();
    EXPECT_FALSE(near(at(img, tip(-0.19f)), kRed));
    editor->grPeak3s = -6.0f;
    editor->meterMode = 1;  // never in the VU modes
    img = moving();
    EXPECT_FALSE(near(at(img, tip(-6.0f)), kRed));
    editor->meterMode = 0;
    img = moving();
    EXPECT_TRUE(near(at(img, tip(-6.0f)), kRed));
}

TEST_P(MeterFaceTest, FaceViewsAndTheOpenDrawer) {
    editor->needleX = 0.5;
    const auto needle = onScale(scaleAngle(0.5), 160.0);
    editor->faceView = 1;
    auto img = moving();
    EXPECT_FALSE(dark(darkest(img, needle)));  // the short history instead of the needle
    editor->drawerOpen = true;                 // with the drawer open: always the needle
    img = moving();
    EXPECT_TRUE(dark(darkest(img, needle)));
    editor->faceView = 2;
    img = moving();
    EXPECT_TRUE(dark(darkest(img, needle)));
    editor->drawerOpen = false;
    img = moving();
    EXPECT_FALSE(dark(darkest(img, needle)));
}

TEST_P(MeterFaceTest, StaticScaleAndPlotGrid) {
    const auto scale = [this] {
        return render(
            [this](juce::Graphics& g) {
                // The transform is already in place, so this clip is given in panel coordinates.
                g.reduceClipRegion(kMeterRect.toNearestInt());
                editor->paintMeterStatic(g);
            },
            kMeterRect);
    };
    auto img = scale();
    // Red arc from 0 to +3 dB (9 thick at radius 249), ink arc below 0 dB, the 0 dB mark.
    EXPECT_TRUE(near(at(img, onScale(scaleAngle(dbToScale(1.5)), 249.0)), kRed));
    EXPECT_TRUE(dark(darkest(img, onScale(scaleAngle(dbToScale(-10.0)), 252.0))));
    EXPECT_TRUE(dark(darkest(img, onScale(scaleAngle(dbToScale(0.0)), 257.0))));

    editor->faceView = 1;
    img = scale();
    EXPECT_FALSE(near(at(img, onScale(scaleAngle(dbToScale(1.5)), 249.0)), kRed));
    const auto zeroLine = at(img, {kPlot.getX() + 100.0f, kPlot.getY()});
    EXPECT_LT(zeroLine.getPerceivedBrightness(), 0.85f);  // ink at 45 %
    // The same point, a tenth of the way across the plot, is probed in both views: blank in view 1
    // and inked by a time line in view 2.
    const auto timeLine = at(img, {kPlot.getX() + kPlot.getWidth() * 2.0f / 20.0f, kPlot.getCentreY() + 7.0f});
    EXPECT_GT(timeLine.getPerceivedBrightness(), 0.99f);  // no time lines in the history view
    editor->faceView = 2;
    img = scale();
    EXPECT_LT(
        at(img, {kPlot.getX() + kPlot.getWidth() * 2.0f / 20.0f, kPlot.getCentreY() + 7.0f}).getPerceivedBrightness(),
        0.85f);
}

TEST_P(MeterFaceTest, PresetBoxAndPills) {
    const auto b = kPresetBox;
    // The margin of 4 brings the point 2 pixels left of the box into the image, where it must
    // still be white.
    auto img = render([this](juce::Graphics& g) { editor->paintPresetBox(g); }, b.expanded(4.0f));
    EXPECT_TRUE(near(at(img, {b.getX() + 60.0f, b.getY() + 8.0f}), kPresetFill, 8));
    EXPECT_TRUE(near(at(img, {b.getX() + 27.0f, b.getCentreY()}), kPresetDim, 30));
    EXPECT_TRUE(near(at(img, {b.getRight() - 27.0f, b.getCentreY()}), kPresetDim, 30));
    EXPECT_TRUE(near(at(img, {b.getX() + 40.0f, b.getY() + 1.5f}), kPresetEdge, 40));
    EXPECT_TRUE(near(at(img, {b.getX() - 2.0f, b.getCentreY()}), juce::Colours::white, 4));

    const juce::Rectangle<float> r{100.0f, 100.0f, 80.0f, 30.0f};
    img = render([&](juce::Graphics& g) { editor->pill(g, r, {}, true, 16.0f); }, r.expanded(4.0f));
    EXPECT_TRUE(near(at(img, {r.getX() + 20.0f, r.getY() + 5.0f}), kNavy, 8));
    img = render([&](juce::Graphics& g) { editor->pill(g, r, {}, false, 16.0f); }, r.expanded(4.0f));
    EXPECT_TRUE(near(at(img, {r.getX() + 20.0f, r.getY() + 8.0f}), kPillOff, 8));
    EXPECT_LT(at(img, {r.getX() + 20.0f, r.getY() + 1.0f}).getPerceivedBrightness(), 0.75f);  // outline
}

TEST_P(MeterFaceTest, MatchReadoutOnlyWhileMatchIsLit) {
    const auto inked = [](const juce::Image& img) {
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt(x, y).getPerceivedBrightness() < 0.6f ? 1 : 0;
        return n;
    };
    // A negative trim moves the left edge outwards, so the area reaches 200 panel pixels further
    // left and text drawn there is counted too.
    const auto area = kMatchText.expanded(4.0f).withTrimmedLeft(-200.0f);
    auto img = render([this](juce::Graphics& g) { editor->paintMatchReadout(g); }, area);
    EXPECT_EQ(inked(img), 0);
    editor->matchButton.setToggleState(true, juce::dontSendNotification);
    img = render([this](juce::Graphics& g) { editor->paintMatchReadout(g); }, area);
    EXPECT_GT(inked(img), 20);  // "play to learn"
}

// The whole editor painted as a host would show it: the needle follows the gain reduction
// through the panel painting's layers and clips.
TEST_P(MeterFaceTest, WholeEditorShowsTheNeedle) {
    const float scale = GetParam();
    // The fixture's paint() does not set the mapping as render() does, so it is set by hand, with
    // the panel starting at the image's top left corner.
    k = scale * editor->panelScale();
    origin = {};
    const double aDeep = scaleAngle(dbToScale(-20.0)), aZero = scaleAngle(dbToScale(0.0));
    proc->grNowDb.store(-20.0f);
    frames(3.0);
    auto img = paint(scale);
    EXPECT_TRUE(dark(darkest(img, onScale(aDeep, 200.0))));
    EXPECT_FALSE(dark(darkest(img, onScale(aZero, 200.0))));
    proc->grNowDb.store(0.0f);
    frames(3.0);
    img = paint(scale);
    EXPECT_TRUE(dark(darkest(img, onScale(aZero, 200.0))));
    EXPECT_FALSE(dark(darkest(img, onScale(aDeep, 200.0))));
}

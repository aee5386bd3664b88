// Plain decisions of the shell and the controls, as tables.
#include <gtest/gtest.h>

#include "ControlMath.h"

using namespace gv_shell;

TEST(ControlMath, SizeRule) {
    struct Case {
        int width;
        bool open;
        int height;
    };
    const Case cases[] = {
        {1159, false, 496},  // 495.5 rounds up
        {1159, true, 736},   // 735.5 rounds up
        {2318, false, 991}, {2318, true, 1471}, {580, false, 248}, {1, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorHeight(c.width, c.open), c.height) << c.width << (c.open ? " open" : " closed");
}

TEST(ControlMath, DrawerFollowsAnOutsideSize) {
    struct Case {
        int w, h;
        bool before, after;
    };
    const Case cases[] = {
        {1159, 496, true, false},  // a refused opening put the closed size back
        {1159, 736, false, true},  // a refused closing put the open size back
        {1159, 496, false, false}, {1159, 736, true, true}, {1159, 600, true, true},  // in between: unchanged
        {1159, 600, false, false}, {0, 0, true, true},                                // not laid out yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(drawerFits(c.w, c.h, c.before), c.after) << c.w << "x" << c.h << " " << c.before;
}

TEST(ControlMath, RescaleSizesAndHalvingSteps) {
    struct Case {
        int w, h;
        float scale;
        int tw, th;
        std::vector<juce::Point<int>> halvings;
        bool finalDraw;
    };
    const Case cases[] = {
        {2318, 991, 0.5f, 1159, 496, {}, true},                    // 495.5 to even; 991 < 2 x 496
        {200, 225, 0.25f, 50, 56, {{100, 112}, {50, 56}}, false},  // lands on the target
        {200, 225, 1.5f, 300, 338, {}, true},                      // upscale: 337.5 to even
        {2318, 991, 0.25f, 580, 248, {{1159, 495}}, true},         // one halving, then a step under 2
        {171, 71, 0.125f, 21, 9, {{85, 35}, {42, 17}}, true},      // odd sides halve by integer division
        {1, 1, 0.1f, 1, 1, {}, false},                             // never below one pixel
        {128, 71, 1.0f, 128, 71, {}, false},                       // the source size itself
    };
    for (const auto& c : cases) {
        const auto plan = rescalePlan(c.w, c.h, c.scale);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.scale);
        EXPECT_EQ(plan.targetW, c.tw);
        EXPECT_EQ(plan.targetH, c.th);
        EXPECT_EQ(plan.halvings, c.halvings);
        EXPECT_EQ(plan.finalDraw, c.finalDraw);
        // The halving stops as soon as one side would fall below the target.
        const auto last = plan.halvings.empty() ? juce::Point<int>(c.w, c.h) : plan.halvings.back();
        EXPECT_TRUE(last.x < 2 * plan.targetW || last.y < 2 * plan.targetH);
    }
}

TEST(ControlMath, KnobHitCircle) {
    struct Case {
        int x, y, w;
        bool inside;
    };
    const Case cases[] = {
        {52, 52, 105, true},   // centre of an odd width
        {0, 52, 105, true},    // left edge
        {104, 52, 105, true},  // right edge: needs the half-pixel radius
        {52, 0, 105, true},    // top
        {52, 104, 105, true},  // bottom
        {0, 0, 105, false},    // corners fall through to the editor
        {104, 0, 105, false}, {0, 104, 105, false},  {104, 104, 105, false},
        {14, 14, 105, false},                                             // just outside the circle on the diagonal
        {15, 15, 105, true},                                              // just inside
        {-1, 52, 105, false}, {105, 52, 105, false}, {47, 47, 95, true},  // 95 and 80 wide knobs
        {94, 47, 95, true},   {0, 0, 80, false},     {79, 40, 80, true},
        {40, 79, 80, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insideKnob(c.x, c.y, c.w, c.w), c.inside) << c.x << "," << c.y << " in " << c.w;
}

TEST(ControlMath, DragLaw) {
    struct Case {
        juce::Point<float> from, to;
        bool shift;
        double delta;
    };
    const Case cases[] = {
        {{0, 0}, {250, 0}, false, 1.0},      // 250 pixels right: the whole range
        {{0, 0}, {0, -250}, false, 1.0},     // up raises
        {{0, 0}, {0, 250}, false, -1.0},     // down lowers
        {{0, 0}, {-100, -100}, false, 0.0},  // up and left cancel
        {{0, 0}, {100, -100}, false, 0.8},   // diagonals add
        {{0, 0}, {250, 0}, true, 0.1},       // shift: a tenth
        {{0, 0}, {-25, 0}, true, -0.01},
        {{10.6f, 50}, {10.6f, 47}, false, 0.012},  // fractional x, vertical move: nothing sideways
        {{10.25f, 3.5f}, {10.75f, 3.5f}, false, 0.002},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dragDelta(c.from, c.to, c.shift), c.delta, 1e-9) << c.from.toString() << " -> " << c.to.toString();

    EXPECT_EQ(dragClamp(-0.5), 0.0);
    EXPECT_EQ(dragClamp(1.5), 1.0);
    EXPECT_EQ(dragClamp(0.25), 0.25);
}

TEST(ControlMath, PanelZones) {
    const juce::Rectangle<float> meter = kMeterRect;
    struct Case {
        float x, y;
        bool open;
        Zone zone;
    };
    const Case cases[] = {
        {46.0f, 700.0f, false, Zone::PresetBack},
        {93.9f, 700.0f, false, Zone::PresetBack},
        {94.0f, 700.0f, false, Zone::PresetMenu},
        {359.0f, 700.0f, false, Zone::PresetMenu},  // exactly box right - 48: the menu
        {359.01f, 700.0f, true, Zone::PresetForward},
        {406.9f, 700.0f, false, Zone::PresetForward},
        {407.0f, 700.0f, false, Zone::None},  // right edge excluded
        {45.9f, 700.0f, false, Zone::None},
        {1059.0f, 937.0f, false, Zone::Tab},
        {1258.9f, 974.9f, true, Zone::Tab},
        {1259.0f, 950.0f, true, Zone::None},
        {1800.0f, 200.0f, false, Zone::MeterFace},
        {1800.0f, 200.0f, true, Zone::None},  // meter window inert with the drawer open
        {2200.0f, 1050.0f, true, Zone::Hold},
        {2200.0f, 1050.0f, false, Zone::None},
        {1265.0f, 1038.0f, true, Zone::Span0},
        {1326.9f, 1067.9f, true, Zone::Span0},
        {1330.0f, 1050.0f, true, Zone::None},  // between two pills
        {1333.0f, 1050.0f, true, Zone::Span1},
        {1401.0f, 1050.0f, true, Zone::Span2},
        {1463.0f, 1050.0f, true, Zone::None},
        {1300.0f, 1068.0f, true, Zone::None},
        {1300.0f, 1050.0f, false, Zone::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ((int) zoneAt({c.x, c.y}, c.open, meter), (int) c.zone)
            << c.x << "," << c.y << (c.open ? " open" : "");
}
